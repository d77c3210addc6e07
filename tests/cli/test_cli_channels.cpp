// `kv8m channels export|import`: the Channels tab's CSV from the command line.
#include "cli_runner.h"
#include "sample_codeplug.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

using kv8m::test::peak_kib_of_run;
using kv8m::test::run_cli_text;

// Exercises the export and import of channels as CSV, in the editor's own layout and as a CHIRP
// list. Each test starts from a sample codeplug saved to a temporary directory, runs the command
// on files there, and parses what was written, so the checks see the stored result and not objects
// in memory. Where the output should equal the editor's, the expected value comes from calling the
// same library functions directly. Refusals are checked for the exit code, 2 for usage and 1 for
// other failures, and for leaving no new or changed codeplug behind. The last test bounds the
// memory a long import takes.
QByteArray read_all(const QString& path) {
    QFile f(path);
    // A file that cannot be opened gives the same empty result as an empty file, so a comparison
    // with real contents fails in either case.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The sample holds a digital channel "DMR Local" at position 1 and an analog one "PMR446 Ch1" at
// position 5, both members of one zone. The gap between the positions matters: it tells adding
// after the last channel from filling the first free place.
class CliChannels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        CodeplugSerializer::to_file(sample.cp, path("radio.8kvcp"));
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    // Parses the file anew on every call, so two loads share no records and a test may change one
    // without touching the other.
    Codeplug load(const QString& name) const { return CodeplugParser::from_file(path(name)).parse(); }
    // Joins position and name, as in "5 PMR446 Ch1", so one list comparison checks order,
    // numbering and names together.
    QStringList names(const Codeplug& cp) const {
        QStringList out;
        for (const ChannelPtr& c : cp.get_active_channels())
            out << QStringLiteral("%1 %2").arg(c->position).arg(c->name);
        return out;
    }

    QTemporaryDir dir;
    kv8m::test::SampleCodeplug sample;
};

// The export is the editor's: the same bytes as the Channels tab's Export CSV writes
// for the codeplug read from the file; importing it back (replace) gives the same list.
TEST_F(CliChannels, ExportIsTheEditorsAndImportsBack) {
    const auto exported = run_cli_text({"channels", "export", path("radio.8kvcp"), "-o", path("ch.csv")});
    ASSERT_EQ(exported.exit_code, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out.trimmed(), "Exported 2 channels to " + path("ch.csv"));
    const Codeplug original = load("radio.8kvcp");
    // The references are taken from the codeplug parsed from the file, as the command has to do,
    // and not from the sample in memory.
    EXPECT_EQ(read_all(path("ch.csv")), channels_to_csv(original.channels, channel_csv_references(original)));

    const auto imported =
        run_cli_text({"channels", "import", path("radio.8kvcp"), path("ch.csv"), "-o", path("out.8kvcp")});
    ASSERT_EQ(imported.exit_code, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains("2")) << imported.err.toStdString();
    const Codeplug back = load("out.8kvcp");
    EXPECT_EQ(names(back), names(original));
    // Both uuids come from the same parsed codeplug. The comparison shows that the imported
    // channel found its contact again, without assuming that uuids stay equal from one file to
    // another.
    EXPECT_EQ(back.get_active_channels()[0]->contact_uuid, back.get_active_contacts()[0]->uuid);
}

// Replace is the default; --append adds the rows after the last channel. The summary
// (imported, skipped, changed) is the editor's, on standard error.
TEST_F(CliChannels, ReplaceOrAppendAndTheSummary) {
    ASSERT_EQ(run_cli_text({"channels", "export", path("radio.8kvcp"), "-o", path("ch.csv")}).exit_code, 0);
    QByteArray csv = read_all(path("ch.csv"));
    const QList<QByteArray> lines = csv.split('\n');
    // Header and the first channel, plus a row whose frequency cannot be read.
    QByteArray bad = lines[1];
    // This depends on the sample channel having the frequency 438.5 MHz: replace() changes nothing
    // when the text is absent, and the row would then be a second valid channel instead of a
    // skipped one.
    bad.replace("438.50000", "not-a-freq");
    QFile f(path("one.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines[0] + "\n" + lines[1] + "\n" + bad + "\n");
    // f lives until the end of the test, so it must be closed here; otherwise the rows could still
    // sit in its buffer when the command reads the file.
    f.close();
    const Codeplug original = load("radio.8kvcp");
    // Importing alters the codeplug it is given, so the expected summary is worked out on a copy
    // loaded for this purpose.
    const ChannelCsvImportResult expected = [&] {
        Codeplug copy = load("radio.8kvcp");
        return import_channel_csv(copy, QString::fromUtf8(read_all(path("one.csv"))), ChannelCsvMode::REPLACE,
                                  channel_csv_references(copy));
    }();

    const auto replaced =
        run_cli_text({"channels", "import", path("radio.8kvcp"), path("one.csv"), "-o", path("replaced.8kvcp")});
    ASSERT_EQ(replaced.exit_code, 0) << replaced.err.toStdString();
    EXPECT_TRUE(replaced.err.contains(channel_csv_import_summary(expected))) << replaced.err.toStdString();
    EXPECT_FALSE(replaced.err.contains("CHIRP")) << "the editor's own layout: " << replaced.err.toStdString();
    // Of the two rows one is skipped, and replacing also removes the channel at position 5 that
    // the file does not mention.
    EXPECT_EQ(names(load("replaced.8kvcp")), QStringList{"1 DMR Local"});

    const auto appended = run_cli_text(
        {"channels", "import", path("radio.8kvcp"), path("one.csv"), "--append", "-o", path("appended.8kvcp")});
    ASSERT_EQ(appended.exit_code, 0) << appended.err.toStdString();
    // The added channel gets position 6, one after the highest in use, although 2 to 4 are free.
    EXPECT_EQ(names(load("appended.8kvcp")), (QStringList{"1 DMR Local", "5 PMR446 Ch1", "6 DMR Local"}));
}

// --update changes the channels the file numbers in place and adds the others: a
// zone keeps its members (replace would empty it), a channel the file does not name
// stays. It goes with neither --append nor a CHIRP list.
TEST_F(CliChannels, UpdateKeepsWhatRefersToTheChannels) {
    // Number 5 exists and is to be changed, 7 is new, and 1 is not mentioned. The columns are few
    // on purpose, so that fields without a column can be seen to keep their values.
    const QString csv = kv8m::test::write_file(dir, "update.csv",
                                               "Channel Number,Rx Frequency,Channel Name\n"
                                               "5,446.01875,PMR446 Ch2\n"
                                               "7,145.5,New\n");
    const auto updated =
        run_cli_text({"channels", "import", path("radio.8kvcp"), csv, "--update", "-o", path("updated.8kvcp")});
    ASSERT_EQ(updated.exit_code, 0) << updated.err.toStdString();
    EXPECT_TRUE(updated.err.contains("2 row(s) imported, 0 skipped")) << updated.err.toStdString();
    const Codeplug back = load("updated.8kvcp");
    EXPECT_EQ(names(back), (QStringList{"1 DMR Local", "5 PMR446 Ch2", "7 New"}));
    const ZonePtr home = back.get_active_zones().at(0);
    QStringList members;
    // Members are stored as uuids. Resolving them to names shows that the zone still points at the
    // channel that was updated in place.
    for (const QString& uuid : home->channels) members << back.get_channel(uuid)->name;
    EXPECT_EQ(members, (QStringList{"DMR Local", "PMR446 Ch2"}));
    // 446.01875 MHz is stored in units of 10 Hz, which makes 44601875.
    EXPECT_EQ(back.get_channel(home->channels.at(1))->rx_freq, 44601875);
    EXPECT_EQ(back.get_channel(home->channels.at(1))->rx_ctcss, QStringLiteral("67.0"));  // no tone column: kept

    // Replace empties the zone; update refuses a file of which no row could be imported.
    ASSERT_EQ(run_cli_text({"channels", "import", path("radio.8kvcp"), csv, "-o", path("replaced.8kvcp")}).exit_code,
              0);
    EXPECT_TRUE(load("replaced.8kvcp").get_active_zones().at(0)->channels.isEmpty());
    // The row numbers an existing channel but its frequency cannot be read, so nothing remains to
    // be updated.
    const QString bad = kv8m::test::write_file(dir, "bad.csv", "Channel Number,Rx Frequency\n5,abc\n");
    const auto refused =
        run_cli_text({"channels", "import", path("radio.8kvcp"), bad, "--update", "-o", path("refused.8kvcp")});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err.contains("error: No row of the file became a channel")) << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("refused.8kvcp")));

    // Two modes that exclude each other are a usage error, so 2 is expected here and not the 1 of
    // the refused file above.
    const auto both =
        run_cli_text({"channels", "import", path("radio.8kvcp"), csv, "--update", "--append", "-o", path("x.8kvcp")});
    EXPECT_EQ(both.exit_code, 2);
    EXPECT_TRUE(both.err.contains("--update")) << both.err.toStdString();
    const QString chirp = kv8m::test::write_file(
        dir, "chirp.csv",
        "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,TStep,Skip,"
        "Comment,URCALL,RPT1CALL,RPT2CALL\n"
        "0,A,145.500000,,0.000000,,88.5,88.5,023,NN,FM,5.00,,,,,\n");
    // No --format is given, so the command learns that this is a CHIRP list from the file's
    // header. The clash with --update still counts as a usage error.
    const auto chirp_update =
        run_cli_text({"channels", "import", path("radio.8kvcp"), chirp, "--update", "-o", path("y.8kvcp")});
    EXPECT_EQ(chirp_update.exit_code, 2) << chirp_update.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.8kvcp")));
    EXPECT_FALSE(QFile::exists(path("y.8kvcp")));
}

// The results count in the singular for one: export, import and build.
TEST_F(CliChannels, ResultsSayOneInTheSingular) {
    kv8m::test::SampleCodeplug one;
    // pmr refers to a channel held by one.cp, so clearing its frequency takes effect in the file
    // saved next.
    one.pmr->rx_freq = 0;  // no longer listed
    CodeplugSerializer::to_file(one.cp, path("one.8kvcp"));
    const QString json = path("sample.json");
    {
        // The inner block closes the JSON file before the build case reads it.
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(run_cli_text({"dump", path("radio.8kvcp")}).out.toUtf8());
    }
    // The order matters: the first case writes one.csv, which the second imports.
    const struct {
        QStringList args;
        QString out;
    } cases[] = {
        {{"channels", "export", path("one.8kvcp"), "-o", path("one.csv")}, "Exported 1 channel to " + path("one.csv")},
        {{"channels", "import", path("one.8kvcp"), path("one.csv"), "-o", path("back.8kvcp")},
         "Wrote " + path("back.8kvcp") + " (1 channel)"},
        {{"channels", "export", path("radio.8kvcp"), "-o", path("two.csv")},
         "Exported 2 channels to " + path("two.csv")},
        {{"build", json, "-o", path("built.8kvcp")},
         "Wrote " + path("built.8kvcp") + " (2 channels, 2 contacts, 1 group list, 1 zone, 1 encryption key)"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.args.join(u' ').toStdString());
        const auto r = run_cli_text(t.args);
        ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), t.out);
    }
}

// Errors write nothing: a CSV that is no CSV, a missing file, usage errors.
TEST_F(CliChannels, FailuresWriteNothing) {
    // The quote opens in the second line and never closes. The header counts as row 1, so the
    // error names row 2.
    QFile f(path("open.csv"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("Channel Number,Name\n1,\"never closed\n");
    f.close();
    const auto broken =
        run_cli_text({"channels", "import", path("radio.8kvcp"), path("open.csv"), "-o", path("out.8kvcp")});
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_TRUE(broken.err.contains("error: CSV row 2: a quoted field is not closed")) << broken.err.toStdString();
    // The message has to name the path, so that the user can tell which of the two input files is
    // missing.
    const auto missing =
        run_cli_text({"channels", "import", path("radio.8kvcp"), path("missing.csv"), "-o", path("out.8kvcp")});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_TRUE(missing.err.contains(path("missing.csv"))) << missing.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("out.8kvcp")));

    // In turn: an export without -o, an import without a CSV, and an export given --append, which
    // belongs to importing.
    for (const QStringList& args : {QStringList{"channels", "export", path("radio.8kvcp")},
                                    QStringList{"channels", "import", path("radio.8kvcp"), "-o", path("x")},
                                    QStringList{"channels", "export", path("radio.8kvcp"), "--append", "-o", "x"}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(run_cli_text(args).exit_code, 2);
    }
}

// A file that is no channel CSV of this layout is refused: exit 1, the columns it
// has named, and nothing written, not even over the codeplug given as the output.
TEST_F(CliChannels, FilesNobodyUnderstoodWriteNothing) {
    const QByteArray good_header = "Channel Number,Rx Frequency,Channel Name\r\n";
    QByteArray utf16 = QByteArray("\xFF\xFE", 2);
    // Following an ASCII byte with a zero byte gives its UTF-16 form with the low byte first: '1'
    // becomes 31 00.
    for (const char c : good_header + "1,145.5,A\r\n") utf16 += QByteArray(1, c) + QByteArray(1, '\0');
    // The column name "RX Frequency" differs from "Rx Frequency" in one capital, and that is
    // enough to be refused. Taking mid(2) of the UTF-16 bytes removes the mark, so the encoding
    // must be recognised from the text itself. The last case has a correct header but no rows, and
    // is refused for yielding no channel.
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"header case", "Channel Number,RX Frequency,Channel Name\n1,145.5,A\n",
         "Columns found: \"Channel Number\", \"RX Frequency\""},
        {"semicolons", "Channel Number;Rx Frequency;Channel Name\n1;145.5;A\n", "separated by ';'"},
        {"UTF-16", utf16, "UTF-16"},
        {"UTF-16 without a byte-order mark", utf16.mid(2), "UTF-16"},
        {"empty", "", "Columns found: none"},
        {"header only", good_header, "No row of the file became a channel"},
    };
    const QByteArray before = read_all(path("radio.8kvcp"));
    for (const Case& c : cases) {
        // Both modes are tried, because appending nothing would leave the channels as they are and
        // could otherwise pass for success.
        for (const char* mode : {"replace", "append"}) {
            SCOPED_TRACE(std::string(c.name) + " " + mode);
            // Opening with WriteOnly truncates the file, so nothing of a longer earlier case
            // remains behind a shorter one.
            QFile f(path("in.csv"));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(c.bytes);
            f.close();
            // Input and output are the same codeplug, so a write before the refusal would destroy
            // the user's data. The byte comparison below would show it.
            QStringList args{"channels", "import", path("radio.8kvcp"), path("in.csv"), "-o", path("radio.8kvcp")};
            if (QByteArray(mode) == "append") args << "--append";
            const auto r = run_cli_text(args);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_TRUE(r.err.contains(QStringLiteral("error: "))) << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
            EXPECT_FALSE(r.out.contains("Wrote")) << r.out.toStdString();
            EXPECT_EQ(read_all(path("radio.8kvcp")), before);
        }
    }
}

// --format chirp writes the analog channels as a CHIRP list, digital ones counted;
// import recognises the list by its header, and --format refuses the other layout.
TEST_F(CliChannels, ChirpListsBothWays) {
    // Of the two sample channels the digital one has no place in a CHIRP list. It must be reported
    // as left out rather than vanish silently.
    const auto exported =
        run_cli_text({"channels", "export", path("radio.8kvcp"), "--format", "chirp", "-o", path("chirp.csv")});
    ASSERT_EQ(exported.exit_code, 0) << exported.err.toStdString();
    EXPECT_EQ(exported.out.trimmed(), "Exported 1 channel(s) to " + path("chirp.csv") +
                                          "\n1 digital channel(s) left out: CHIRP's CSV holds analog channels only.");
    EXPECT_EQ(read_all(path("chirp.csv")), chirp_csv_export(load("radio.8kvcp")).bytes);

    const auto appended = run_cli_text({"channels", "import", path("radio.8kvcp"), path("chirp.csv"), "--append",
                                        "--new-zone", "--low-power-max", "6", "-o", path("out.8kvcp")});
    ASSERT_EQ(appended.exit_code, 0) << appended.err.toStdString();
    EXPECT_TRUE(appended.err.contains("\nRead as a CHIRP list (by its header).\nCSV imported successfully\n\n"))
        << appended.err.toStdString();
    // The new zone takes its name from the CSV file, chirp.csv without its ending.
    EXPECT_TRUE(appended.err.contains("Zone 'chirp' made with 1 channel(s)")) << appended.err.toStdString();
    const Codeplug out = load("out.8kvcp");
    EXPECT_EQ(names(out), (QStringList{"1 DMR Local", "5 PMR446 Ch1", "6 PMR446 Ch1"}));
    EXPECT_EQ(out.get_channel_by_position(6)->power, PowerLevel::LOW);  // 5 W at or below 6 W
    // The tone went out through the CHIRP columns and came back, so this covers both directions.
    EXPECT_EQ(out.get_channel_by_position(6)->rx_ctcss, "67.0");
    // The zone of the sample stays and the new one is added to it.
    ASSERT_EQ(out.get_active_zones().size(), 2u);

    // Naming a format overrides recognition by the header. The mismatch is found in the file's
    // contents, not in the arguments, hence 1.
    const auto wrong = run_cli_text(
        {"channels", "import", path("radio.8kvcp"), path("chirp.csv"), "--format", "kv8m", "-o", path("x.8kvcp")});
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_TRUE(wrong.err.contains("the file is a CHIRP list, not the editor's layout")) << wrong.err.toStdString();
    // --new-zone was accepted above together with --append; without it the combination is a usage
    // error.
    EXPECT_EQ(run_cli_text(
                  {"channels", "import", path("radio.8kvcp"), path("chirp.csv"), "--new-zone", "-o", path("x.8kvcp")})
                  .exit_code,
              2);
    EXPECT_FALSE(QFile::exists(path("x.8kvcp")));
}

}  // namespace

// A long channel CSV takes a few times its size in memory while it is imported (the
// text and the notes on its rows), not a string for every cell of every row.
TEST_F(CliChannels, ALongFileTakesAFewTimesItsSize) {
    if (kv8m::test::UNDER_ADDRESS_SANITIZER) GTEST_SKIP() << "the sanitizer's own memory hides the program's";
    // Writes a header and the given number of rows, alternately digital and analog, and returns
    // the size of the file in bytes. Cells that are not set stay empty.
    const auto write_rows = [this](const QString& name, int rows) {
        QFile f(path(name));
        // A fatal ASSERT needs a function that returns void, and this lambda returns the size, so
        // EXPECT is used.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(csv_record_line(CHANNEL_CSV_HEADERS()).toUtf8());
        for (int i = 0; i < rows; ++i) {
            QStringList cells(CHANNEL_CSV_HEADERS().size());
            cells[0] = QString::number(i % MAX_CHANNELS + 1);  // later rows fill the same channels again
            cells[1] = "438.50000";
            cells[2] = "430.90000";
            cells[3] = i % 2 ? "Analog" : "Digital";
            cells[7] = QStringLiteral("Channel %1").arg(i);
            f.write(csv_record_line(cells).toUtf8());
        }
        return f.size();
    };
    // The import of one row is the baseline: it carries the cost of the program and the codeplug,
    // which the difference below takes away.
    write_rows("one.csv", 1);
    const qint64 size = write_rows("long.csv", 80000);
    const long small =
        peak_kib_of_run({"channels", "import", path("radio.8kvcp"), path("one.csv"), "-o", path("a.8kvcp")});
    const long big =
        peak_kib_of_run({"channels", "import", path("radio.8kvcp"), path("long.csv"), "-o", path("b.8kvcp")});
    // A reading that is not positive is no measurement, and the ratio worked out from it would
    // mean nothing.
    ASSERT_GT(small, 0);
    ASSERT_GT(big, 0);
    // Peaks are in KiB and the file size in bytes. If the peaks were 20000 KiB apart for a file of
    // 8000000 bytes, the ratio would be 20480000 / 8000000 = 2.56.
    const double times = double(big - small) * 1024 / double(size);
    // The lower bound guards the measurement itself: QString takes two bytes for an ASCII
    // character, so a ratio of 1 or less would mean that the long import was not really measured.
    EXPECT_GT(times, 1.0) << "the text alone takes twice the file";
    // The upper bound leaves room for the text and the notes on the rows, but not for a separate
    // string for every cell of all 80000 rows.
    EXPECT_LT(times, 6.0) << times << " peak " << big << " KiB for " << size << " bytes, " << small
                          << " KiB for one row";
}
