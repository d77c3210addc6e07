// kv8m addressbook upload over a pseudo-terminal to kv8m-radio-sim.
#include "cli_runner.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv8m::test::CliTextRun;
using kv8m::test::run_cli_text;
using kv8m::test::SimProcess;

// Runs the addressbook upload command against a simulated radio and checks the exit code, standard
// output and standard error separately. Before each test the fixture writes a CSV of three
// contacts into its own temporary directory; tests that reach a radio start a SimProcess and pass
// its path as --port. The result sentence is expected on standard output, while progress, warnings
// and errors belong on standard error. An upload that fails or would be empty exits with 1, and a
// wrong command line with 2.
class CliAddressBookUpload : public ::testing::Test {
protected:
    void SetUp() override {
        csv = dir.filePath("users.csv");
        // The local QFile is closed when SetUp returns, so the rows are on disk before a test
        // hands the path to the command.
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The selection tests depend on these values: one contact is in Germany, K1AB and W1AW
        // match the prefixes k1 and w while 31XYZ matches neither, and no Radio ID starts with 9.
        // The last row also has an empty city and state.
        f.write("Radio ID,CallSign,Name,City,State,Country,Remarks\n"
                "3106,K1AB,Al,Boston,MA,US,\n"
                "31,W1AW,Hiram,Newington,CT,US,club\n"
                "5,31XYZ,Jo,,,Germany,\n");
    }
    QTemporaryDir dir;
    QString csv;
};

}  // namespace

TEST_F(CliAddressBookUpload, UploadsWithProgressOnStandardError) {
    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    const CliTextRun r = run_cli_text({"addressbook", "upload", csv, "--port", sim.path});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    // Comparing the whole of standard output also proves that no progress line leaked into it.
    EXPECT_EQ(
        r.out,
        "Successfully wrote 3 contacts to radio! Address book written; this radio cannot read it back to verify.\n");
    EXPECT_TRUE(r.err.contains("✓ Connected at 115200 baud")) << r.err.toStdString();
    // The back-reference \1 demands that the bytes sent equal the total without fixing the size
    // here: "120/120 bytes" matches and "60/120 bytes" does not.
    EXPECT_TRUE(r.err.contains(QRegularExpression("\\[100%\\] Block 1/1, (\\d+)/\\1 bytes\\n"))) << r.err.toStdString();
}

TEST_F(CliAddressBookUpload, RefusedUploadFailsWithTheLinkReason) {
    SimProcess sim({"--flash-mismatch"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliTextRun r = run_cli_text({"addressbook", "upload", csv, "--port", sim.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Flash IC capacity mismatch!")) << r.err.toStdString();
    // The failure is the last line, an error line that says why.
    EXPECT_TRUE(r.err.endsWith("\nerror: Write operation failed: The radio refused frame 1 of 1: its flash chip does "
                               "not match the capacity it expects\n"))
        << r.err.toStdString();
}

// Standard error without the progress lines of reading the CSV ("[ 99%] ...").
static QString without_progress(const QString& err) {
    // Lines are dropped by their leading '[', so upload progress such as "[100%] Block 1/1" goes
    // as well. The empty piece after a final newline is kept: "[ 99%] x\nabc\n" becomes "abc\n".
    QStringList kept;
    for (const QString& line : err.split(u'\n'))
        if (!line.startsWith(u'[')) kept << line;
    return kept.join(u'\n');
}

TEST_F(CliAddressBookUpload, SendsTheSelectionAfterALineThatSaysWhatGoes) {
    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    // The countries are a comma-separated list matched without regard to case: "germany" finds the
    // contact in Germany, and "Atlantis", which matches nobody, is no error.
    const CliTextRun r =
        run_cli_text({"addressbook", "upload", csv, "--port", sim.path, "--country", "germany,Atlantis"});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out,
        "Successfully wrote 1 contact to radio! Address book written; this radio cannot read it back to verify.\n");
    // With the progress lines removed, startsWith proves that the selection is announced before
    // anything about the connection.
    EXPECT_TRUE(without_progress(r.err).startsWith("1 of 3 contacts selected, 20 bytes to send: fits an upload"))
        << r.err.toStdString();
}

TEST_F(CliAddressBookUpload, DryRunStopsAfterTheLine) {
    // There is no --port and no simulator, so a dry run must finish without a radio. The prefixes
    // match K1AB and W1AW, and --max 1 then leaves one of the two.
    const CliTextRun r =
        run_cli_text({"addressbook", "upload", csv, "--callsign-prefix", "k1,w", "--max", "1", "--dry-run"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(without_progress(r.err).startsWith("1 of 3 contacts selected, ")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Opening"));
}

// A file in which nothing is recognised (here UTF-16) reads as no contacts; an
// upload of it would empty the radio's address book, so it needs asking for.
TEST_F(CliAddressBookUpload, AnEmptyUploadNeedsAllowEmpty) {
    const QString utf16 = dir.filePath("utf16.csv");
    {
        // The inner block closes the file before the command reads it.
        QFile f(utf16);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString text = "Radio ID,CallSign,Name\n3106,K1AB,Al\n";
        f.write("\xFF\xFE");
        // QString holds 16-bit units, so the byte count is twice size(). They are written in the
        // host's byte order, which agrees with the FF FE mark on a little-endian machine.
        f.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    }
    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    CliTextRun r = run_cli_text({"addressbook", "upload", utf16, "--port", sim.path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(r.err.contains("Warning: No column of the CSV header was recognised")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("error: no contacts to upload")) << r.err.toStdString();
    // The Radio IDs are 3106, 31 and 5, so the prefix 9 filters out every contact of a file that
    // reads well.
    r = run_cli_text({"addressbook", "upload", csv, "--port", sim.path, "--id-prefix", "9"});
    EXPECT_EQ(r.exit_code, 1) << "a selection that keeps nothing is empty too";
    r = run_cli_text({"addressbook", "upload", utf16, "--port", sim.path, "--allow-empty"});
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(
        r.out,
        "Successfully wrote 0 contacts to radio! Address book written; this radio cannot read it back to verify.\n");
}

TEST_F(CliAddressBookUpload, UsageErrors) {
    // The cases are a missing port, a missing CSV, options left without a value, a maximum of
    // zero, and a state list with nothing but blanks around a comma. They expect 2, where a failed
    // upload gives 1.
    for (const QStringList& args :
         {QStringList{"addressbook", "upload", csv}, QStringList{"addressbook", "upload", "--port", "/dev/null"},
          QStringList{"addressbook", "upload", csv, "--port", "p", "--baud"},
          QStringList{"addressbook", "upload", csv, "--port"},
          QStringList{"addressbook", "upload", csv, "--port", "p", "--max", "0"},
          QStringList{"addressbook", "upload", csv, "--port", "p", "--country"},
          QStringList{"addressbook", "upload", csv, "--port", "p", "--state", " , "}}) {
        const CliTextRun r = run_cli_text(args);
        EXPECT_EQ(r.exit_code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
    }
}
