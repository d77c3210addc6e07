// The options of every kv8m command: `--name value` and `--name=value`, before, between
// and after the positionals, repeated; wrong options and missing values are usage errors
// that name the word and the command's help.
#include "cli_runner.h"
#include "sample_codeplug.h"
#include "kv8m_codeplug/serializer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

using kv8m::test::CliTextRun;
using kv8m::test::read_file;
using kv8m::test::run_cli_text;
using kv8m::test::SimProcess;
using kv8m::test::write_file;

// Checks how the command line is read by running whole commands and comparing exit status, both
// output streams and the files written. The fixture gives each test its own folder with one valid
// input of each kind the commands take: a codeplug, a JSON file, an address book and a channel
// table. Valid spellings are run in pairs that must agree, or against a simulated radio for the
// transfer options. Wrong ones are compared with the exact error text.
class CliOptions : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        cp = path("radio.8kvcp");
        CodeplugSerializer::to_file(sample.cp, cp);
        json = write_file(dir, "empty.json", "{}");
        // Four contacts, chosen so that the filters tell them apart: two in the US in different
        // states, one in DE and one in FR. The selection counts expected later depend on these
        // rows.
        book = write_file(dir, "users.csv",
                          "Radio ID,CallSign,Name,City,State,Country,Remarks\n"
                          "3106,K1AB,Al,Boston,MA,US,\n"
                          "3107,W1AW,Hiram,Newington,CT,US,club\n"
                          "2621,DL1ABC,Bernd,Berlin,Berlin,DE,\n"
                          "2081,F1XYZ,Jean,Paris,,FR,\n");
        // The channel table comes from the tool's own export, so the import case below gets the
        // columns it expects. If the export fails, SetUp stops and the test body is not run.
        ASSERT_EQ(run_cli_text({"channels", "export", cp, "-o", path("channels.csv")}).exit_code, 0);
        channels = path("channels.csv");
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    kv8m::test::SampleCodeplug sample;
    QString cp, json, book, channels;
};

// Two spellings of one command line: the same exit status, output and file written.
TEST_F(CliOptions, BothFormsAndAnyPlacementDoTheSame) {
    const QString out = path("out");
    struct Case {
        QStringList a, b;
    };
    // Positions matter: the checks after the loop pick the radio-image and upload cases by index 6
    // and 7, so a row inserted before them shifts both.
    const Case cases[] = {
        {{"build", json, "-o", out}, {"build", "--output=" + out, json}},
        {{"convert", cp, "--output", out}, {"convert", "-o", out, cp}},
        {{"check", cp, "--json"}, {"check", "--json", cp}},
        {{"channels", "export", cp, "-o", out}, {"channels", "export", "--output=" + out, cp}},
        {{"channels", "import", cp, channels, "--append", "-o", out},
         {"channels", "import", "--append", cp, "--output=" + out, channels}},
        {{"addressbook", "convert", book, "-o", out}, {"addressbook", "convert", "--output=" + out, book}},
        // Repeated selection options add up: US,DE is --country US --country DE.
        {{"addressbook", "radio-image", book, "--country", "US", "--country", "DE", "--max", "2", "-o", out},
         {"addressbook", "radio-image", "--country=US,DE", "--max=2", book, "--output=" + out}},
        {{"addressbook", "upload", book, "--dry-run", "--state", "MA", "--callsign-prefix", "K", "--id-prefix", "31"},
         {"addressbook", "upload", "--id-prefix=31", "--callsign-prefix=K", "--state=MA", book, "--dry-run"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b.join(u' ').toStdString());
        // Both forms write to the same path. Removing the file before each run keeps one left by
        // an earlier run from passing as this run's output.
        QFile::remove(out);
        const CliTextRun a = run_cli_text(c.a);
        // The first result has to be held in memory, since the file is deleted before the second
        // form runs.
        const QByteArray a_file = read_file(out);
        QFile::remove(out);
        const CliTextRun b = run_cli_text(c.b);
        EXPECT_EQ(a.exit_code, 0) << a.err.toStdString();
        EXPECT_EQ(b.exit_code, a.exit_code) << b.err.toStdString();
        EXPECT_EQ(b.out, a.out);
        EXPECT_EQ(b.err, a.err);
        EXPECT_EQ(read_file(out), a_file);
    }
    // Equal results alone would also come from two forms that both ignored the selection. US,DE
    // matches three contacts and --max=2 cuts them to two.
    const CliTextRun chosen = run_cli_text(cases[6].b);
    EXPECT_TRUE(chosen.err.contains("2 of 4 contacts selected")) << chosen.err.toStdString();
    // State MA, prefix K and id prefix 31 together leave only 3106, K1AB; 3107 also starts with 31
    // but is in CT.
    const CliTextRun filtered = run_cli_text(cases[7].b);
    EXPECT_TRUE(filtered.err.contains("1 of 4 contacts selected")) << filtered.err.toStdString();
}

// The transfer options in the `=` form against the virtual radio.
TEST_F(CliOptions, TransferOptionsWithEqualsSign) {
    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    const QString backups = path("backups");
    // Two rounds, because a single backup could not show that --keep-backups=1 removes the older
    // one.
    for (int i = 0; i < 2; ++i) {
        // The second round finds the radio already holding this codeplug. With --all the regions
        // are sent all the same, so both rounds end with the same closing line.
        const CliTextRun w = run_cli_text({"radio", "write", cp, "--port=" + sim.path, "--regions=channels,zones",
                                           "--backup-dir=" + backups, "--keep-backups=1", "--no-verify", "--all"});
        ASSERT_EQ(w.exit_code, 0) << w.out.toStdString() << w.err.toStdString();
        EXPECT_TRUE(w.out.startsWith("Backup saved to " + backups + "/")) << w.out.toStdString();
        EXPECT_TRUE(w.out.trimmed().endsWith("(not verified)")) << w.out.toStdString();
    }
    EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), 1) << "--keep-backups=1";

    // Nothing is written to the radio between the two reads, so any difference between the files
    // comes from how the options were understood.
    const CliTextRun r1 =
        run_cli_text({"radio", "read", "--port", sim.path, "-o", path("a.8kvcp"), "--regions", "channels"});
    const CliTextRun r2 =
        run_cli_text({"radio", "read", "--regions=channels", "--output=" + path("b.8kvcp"), "--port=" + sim.path});
    ASSERT_EQ(r1.exit_code, 0) << r1.err.toStdString();
    ASSERT_EQ(r2.exit_code, 0) << r2.err.toStdString();
    EXPECT_EQ(read_file(path("a.8kvcp")), read_file(path("b.8kvcp")));

    const CliTextRun m1 =
        run_cli_text({"messages", "read", "--port", sim.path, "--regions", "presets", "-o", path("a.json")});
    const CliTextRun m2 =
        run_cli_text({"messages", "read", "--output=" + path("b.json"), "--regions=presets", "--port=" + sim.path});
    ASSERT_EQ(m1.exit_code, 0) << m1.err.toStdString();
    ASSERT_EQ(m2.exit_code, 0) << m2.err.toStdString();
    EXPECT_EQ(read_file(path("a.json")), read_file(path("b.json")));
}

// A wrong option, a missing or unwanted value: exit 2, nothing on standard output, the
// word named and the help of the command that ran pointed at.
TEST_F(CliOptions, WrongOptionsAndMissingValuesAreUsageErrors) {
    // The error is the text after "usage error: " in full, and help is the command with its
    // subcommand, as typed after "kv8m help".
    struct Case {
        QStringList args;
        QString error;
        QString help;
    };
    // Names such as p, f and x stand for ports and files that need not exist, since the usage
    // error ends the command first. A cluster such as -xv is reported as one word, and -o with
    // --output counts as the same option given twice.
    const Case cases[] = {
        {{"info", "--bad", cp}, "unknown option '--bad'", "info"},
        {{"dump", cp, "-xv"}, "unknown option '-xv'", "dump"},
        {{"build", json, "-o"}, "-o needs a value", "build"},
        {{"convert", cp, "-o", "a", "--output", "b"}, "-o is given twice", "convert"},
        {{"check", cp, "--verbose"}, "unknown option '--verbose'", "check"},
        {{"diff", cp, cp, "--json=yes"}, "--json takes no value", "diff"},
        {{"tables", "--all"}, "unknown option '--all'", "tables"},
        {{"channels", "export", cp, "--append", "-o", "x"},
         "unknown option '--append' (channels import has it)",
         "channels export"},
        {{"channels", "import", cp, channels, "--output"}, "--output needs a value", "channels import"},
        {{"addressbook", "search", book, "K1", "--exact"}, "unknown option '--exact'", "addressbook search"},
        {{"addressbook", "radio-image", book, "-o", "x", "--max"}, "--max needs a value", "addressbook radio-image"},
        {{"addressbook", "radio-image", book, "--dry-run", "--port", "p"},
         "unknown option '--port' (addressbook upload has it)",
         "addressbook radio-image"},
        {{"addressbook", "upload", book, "--port", "p", "--country=US", "--country"},
         "--country needs a value",
         "addressbook upload"},
        {{"addressbook", "upload", book, "--port=p", "--max=many"},
         "--max takes a whole number of at least 1",
         "addressbook upload"},
        {{"radio", "read", "--port", "p", "-o", "x", "--regions"}, "--regions needs a value", "radio read"},
        {{"radio", "write", "--port=p", "f", "--keep-backups=some"},
         "--keep-backups takes a number (0 keeps every backup)",
         "radio write"},
        {{"radio", "write", "--port", "p", "f", "--no-backup=1"}, "--no-backup takes no value", "radio write"},
        {{"messages", "write", "f.json", "--port"}, "--port needs a value", "messages write"},
        {{"messages", "read", "--port", "p", "--no-verify"},
         "unknown option '--no-verify' (messages write has it)",
         "messages read"},
        {{"firmware", "flash", "--port", "p", "f", "--force"}, "unknown option '--force'", "firmware flash"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const CliTextRun r = run_cli_text(c.args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        // The comparison is exact, so any further line on standard error fails the case. Passing
        // both strings to one arg call fills the two places in a single pass, so a percent sign in
        // the error text would not be taken for a place marker.
        EXPECT_EQ(r.err, QStringLiteral("usage error: %1\nRun 'kv8m help %2' for its usage.\n").arg(c.error, c.help));
    }
}

// "--" ends the options: after it a word starting with a dash is a file (before it,
// an option).
TEST_F(CliOptions, DoubleDashEndsTheOptions) {
    ASSERT_TRUE(QFile::copy(cp, path("-radio.8kvcp")));
    // The file has to be named by a bare word that starts with a dash, which a full path does not,
    // so the test moves into the folder. The working directory belongs to the whole process and
    // must be put back for later tests.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const CliTextRun r = run_cli_text({"info", "--", "-radio.8kvcp"});
    const CliTextRun without = run_cli_text({"info", "-radio.8kvcp"});
    // Restored before the results are checked, so a failing check cannot leave the process in a
    // folder that is about to be deleted.
    QDir::setCurrent(before);
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("File: -radio.8kvcp\n")) << r.out.toStdString();
    EXPECT_EQ(without.exit_code, 2);
}

}  // namespace
