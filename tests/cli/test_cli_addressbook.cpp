/*
 * Runs the `addressbook` commands through `run_cli` and checks exit codes, standard output,
 * standard error and the files written. Most tests share the small CSV the fixture writes to a
 * temporary directory; those about size, memory and progress build larger ones. Data and messages
 * are checked apart, as warnings and progress belong on standard error.
 */
#include "cli_runner.h"
#include "kv8m_codeplug/addressbook_text.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv8m::test::CliRun;
using kv8m::test::peak_kib_of_run;
using kv8m::test::read_file;
using kv8m::test::run_cli;

// The rows are out of ID order and carry one difficulty apiece: a name with a comma and quotes, a
// row with remarks, an ID out of range, and a non-ASCII name whose callsign, not its ID, starts
// with 31. Three of the four are valid contacts.
class CliAddressBook : public ::testing::Test {
protected:
    void SetUp() override {
        csv = dir.filePath("users.csv");
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Radio ID,CallSign,Name,City,State,Country,Remarks\n"
                "3106,K1AB,\"Lee, \"\"Al\"\"\",Boston,MA,US,\n"
                "31,W1AW,Hiram Percy,Newington,CT,US,club\n"
                "99999999,BAD,Out Of Range,,,,\n"
                "5,31XYZ,J\xC3\xB6rg,,,Germany,\n");
    }
    QTemporaryDir dir;
    QString csv;
};

}  // namespace

// Searching for 31 lists the contact with exactly that ID first, then 3106, then the callsign
// 31XYZ, although the file has 3106 on top. The warning's row number counts the header as row 1,
// so the bad ID is in row 4.
TEST_F(CliAddressBook, SearchPrintsJsonLinesInResultOrder) {
    const CliRun r = run_cli({"addressbook", "search", csv, "31"});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_EQ(
        r.out,
        "{\"dmr_id\":31,\"callsign\":\"W1AW\",\"name\":\"Hiram Percy\",\"city\":\"Newington\",\"state\":\"CT\","
        "\"country\":\"US\",\"remarks\":\"club\"}\n"
        "{\"dmr_id\":3106,\"callsign\":\"K1AB\",\"name\":\"Lee, \\\"Al\\\"\",\"city\":\"Boston\",\"state\":\"MA\","
        "\"country\":\"US\",\"remarks\":\"\"}\n"
        "{\"dmr_id\":5,\"callsign\":\"31XYZ\",\"name\":\"J\xC3\xB6rg\",\"city\":\"\",\"state\":\"\","
        "\"country\":\"Germany\",\"remarks\":\"\"}\n");
    // the importer's warning goes to standard error, never into the data
    EXPECT_TRUE(r.err.contains("Warning: Skipping row 4: Invalid DMR ID: 99999999"));
    // No match leaves standard output empty, without even a blank line.
    EXPECT_EQ(run_cli({"addressbook", "search", csv, "nomatch"}).out, "");
}

// Both outputs are sorted by ID and leave out the bad row. The CSV keeps header, quoting and
// remarks and ends its lines with CR LF. The radio image has none of these: plain fields parted by
// commas, a single line feed between contacts and none after the last.
TEST_F(CliAddressBook, ConvertAndRadioImage) {
    const QString out = dir.filePath("out.csv");
    CliRun r = run_cli({"addressbook", "convert", csv, "-o", out});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_EQ(read_file(out), "Radio ID,CallSign,Name,City,State,Country,Remarks\r\n"
                              "5,31XYZ,J\xC3\xB6rg,,,Germany,\r\n"
                              "31,W1AW,Hiram Percy,Newington,CT,US,club\r\n"
                              "3106,K1AB,\"Lee, \"\"Al\"\"\",Boston,MA,US,\r\n");

    const QString image = dir.filePath("book.bin");
    r = run_cli({"addressbook", "radio-image", csv, "-o", image});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    // ö has no GBK form here, so the image is Latin-1
    EXPECT_EQ(read_file(image), "5,31XYZ,J\xF6rg,,,Germany\n31,W1AW,Hiram Percy,Newington,CT,US\n"
                                "3106,K1AB,Lee, \"Al\",Boston,MA,US");
}

// The prefix is matched against the ID alone, so contact 5 stays out although its callsign starts
// with 31. The size adds up as 35 bytes, a line feed and 32 bytes, 68 in all.
TEST_F(CliAddressBook, RadioImageOfASelection) {
    const QString image = dir.filePath("book.bin");
    CliRun r = run_cli({"addressbook", "radio-image", csv, "-o", image, "--id-prefix", "31", "--max", "2"});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_EQ(read_file(image), "31,W1AW,Hiram Percy,Newington,CT,US\n3106,K1AB,Lee, \"Al\",Boston,MA,US");
    EXPECT_TRUE(r.err.contains("\n2 of 3 contacts selected, 68 bytes to send: fits an upload")) << r.err.constData();
    // Removed first, since the file from the first run would make the check below fail. The dry
    // run also shows that `-o` is not needed when nothing is written.
    QFile::remove(image);
    r = run_cli({"addressbook", "radio-image", csv, "--dry-run"});
    EXPECT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_FALSE(QFile::exists(image));
}

// A book larger than an upload carries: the image holds what an upload sends,
// whole contacts up to the limit, and the command says so.
TEST_F(CliAddressBook, RadioImageOfABookLargerThanAnUpload) {
    // At 92 bytes a contact with its line feed, 320,000 contacts need 29,439,999 bytes, more than
    // the 29,360,124 an upload has room for.
    const QString big = dir.filePath("big.csv");
    {
        // The block around this closes the file, and so flushes it, before the command reads it.
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("Radio ID,CallSign,Name,City,State,Country,Remarks\n");
        // 91 bytes a line in the image.
        for (int i = 0; i < 320000; ++i) {
            // Padding to fixed widths keeps the lines equally long: 8 digits of ID, fields of 16,
            // 15, 15, 16 and 16, and five commas make 91. IDs from 10,000,000 up have eight digits
            // throughout and are already in order.
            const QString n = QString::number(i);
            f.write(QStringLiteral("%1,%2,%3,%4,%5,%6,\n")
                        .arg(10000000 + i)
                        .arg(("C" + n).leftJustified(16, 'x'), ("N" + n).leftJustified(15, 'x'),
                             ("T" + n).leftJustified(15, 'x'), ("S" + n).leftJustified(16, 'x'),
                             ("K" + n).leftJustified(16, 'x'))
                        .toUtf8());
        }
    }
    const QString image = dir.filePath("book.bin");
    const CliRun r = run_cli({"addressbook", "radio-image", big, "-o", image, "--quiet"});
    ASSERT_EQ(r.exit_code, 0) << r.err.constData();
    const qint64 most = 29360124;   // the upload's 29,360,128 bytes less the length in front
    // Gives 319,131 contacts. The file is one byte short of 92 times that, 29,360,051 bytes,
    // because the last contact has no line feed; one more contact would pass the limit.
    const qint64 kept = most / 92;  // whole lines of 91 bytes and their line feeds
    // Its numbers grouped as in the selection line above it.
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("Wrote the first %1 of 320,000 contacts (%2 bytes) to %3: an upload sends "
                                      "whole contacts up to 29,360,128 bytes, no more")
                           .arg(kv8m::abook::thousands(kept), kv8m::abook::thousands(kept * 92 - 1), image)
                           .toUtf8()))
        << r.err.constData();
    QFile f(image);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.size(), kept * 92 - 1);
    // It ends with the last whole contact that fits.
    f.seek(f.size() - 92);
    // Starts at the line feed before the last contact, 92 bytes from the end, so asking for 100
    // returns 92. The contact should be ID 10319130, and no further line feed may follow.
    const QByteArray tail = f.read(100);
    EXPECT_EQ(tail.left(1), "\n");
    EXPECT_TRUE(tail.mid(1).startsWith(QStringLiteral("%1,C%2x").arg(10000000 + kept - 1).arg(kept - 1).toUtf8()))
        << tail.constData();
    EXPECT_FALSE(tail.mid(1).contains('\n'));
}

// Exit code 1 stands for a command that was understood but failed, here on a missing file. Code 2
// stands for a wrong command line: `convert` without an output, an unknown subcommand, or none at
// all.
TEST_F(CliAddressBook, Failures) {
    CliRun r = run_cli({"addressbook", "search", dir.filePath("missing.csv"), "1"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.err.trimmed(),
              "error: Could not open " + dir.filePath("missing.csv").toUtf8() + ": No such file or directory");
    EXPECT_EQ(run_cli({"addressbook", "convert", csv}).exit_code, 2);
    EXPECT_EQ(run_cli({"addressbook", "frobnicate"}).exit_code, 2);
    EXPECT_EQ(run_cli({"addressbook"}).exit_code, 2);
}

// Blank lines cost no memory: a book behind 32 MiB of blank lines takes about
// what the same book takes without them.
TEST_F(CliAddressBook, BlankLinesCostNoMemory) {
    const QByteArray rows = "3106,K1AB,Al,Boston,MA,US,\n31,W1AW,Hiram,Newington,CT,US,club\n";
    const QByteArray header = "Radio ID,CallSign,Name,City,State,Country,Remarks\n";
    const QString plain = kv8m::test::write_file(dir, "plain.csv", header + rows);
    const QString blank = dir.filePath("blank.csv");
    {
        QFile f(blank);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(header);
        // Written a mebibyte at a time, so the test itself does not hold the whole file in memory.
        const QByteArray mebibyte(1 << 20, '\n');
        for (int i = 0; i < 32; ++i) f.write(mebibyte);
        f.write(rows);
    }
    const QString out_plain = dir.filePath("plain.out.csv");
    const QString out_blank = dir.filePath("blank.out.csv");
    const long without = peak_kib_of_run({"addressbook", "convert", plain, "-o", out_plain});
    const long with = peak_kib_of_run({"addressbook", "convert", blank, "-o", out_blank});
    // A peak of zero would mean nothing was measured, and the difference below would then prove
    // nothing.
    ASSERT_GT(without, 0);
    ASSERT_GT(with, 0);
    // Even a single byte kept for every blank line would add 32 MiB, four times the 8 MiB allowed
    // for ordinary variation between runs.
    EXPECT_LT(with - without, 8 * 1024) << "peak " << with << " KiB with the blank lines, " << without << " without";
    // Shows that the rows behind the blank lines were really read and not lost with them.
    EXPECT_EQ(read_file(out_blank), read_file(out_plain));
}

// Reading a user CSV reports its progress on standard error as the transfers do
// (plain lines here, as standard error is no terminal), and --quiet silences it.
TEST_F(CliAddressBook, ReadingReportsProgressUnlessQuiet) {
    const QString big = dir.filePath("big.csv");
    QFile f(big);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Radio ID,CallSign,Name,City,State,Country,Remarks\n");
    for (int id = 1; id <= 1000; ++id) f.write(QStringLiteral("%1,K%1,Name %1,,,US,\n").arg(id).toUtf8());
    // Closed by hand because `f` lives to the end of the test, and rows still in its buffer would
    // be missing from what the command reads.
    f.close();

    const CliRun r = run_cli({"addressbook", "convert", big, "-o", dir.filePath("out.csv")});
    ASSERT_EQ(r.exit_code, 0) << r.err.constData();
    EXPECT_TRUE(r.err.contains("[ 50%] Reading contacts: 500 of about 1000\n")) << r.err.constData();
    EXPECT_TRUE(r.err.contains("[100%] Read 1000 contacts\n")) << r.err.constData();

    const CliRun quiet = run_cli({"addressbook", "convert", big, "-o", dir.filePath("out.csv"), "--quiet"});
    ASSERT_EQ(quiet.exit_code, 0) << quiet.err.constData();
    // `%]` ends progress labels such as `[ 50%]`, so its absence covers them whatever the number.
    // The closing summary still has to appear: `--quiet` silences the progress, not the result.
    EXPECT_FALSE(quiet.err.contains("%]")) << quiet.err.constData();
    EXPECT_TRUE(quiet.err.contains("Wrote 1000 contacts")) << quiet.err.constData();
}
