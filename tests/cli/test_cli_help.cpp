// kv8m explains itself: --version, `kv8m help COMMAND`, `kv8m COMMAND --help` for
// every command and sub-command, usage errors that name the wrong word.
#include "cli_runner.h"
#include "kv8m_codeplug/version.h"

#include <gtest/gtest.h>

namespace {

using kv8m::test::run_cli_text;

// Every command and sub-command of kv8m: each must have its own help.
const char* const COMMANDS[] = {
    "info",
    "dump",
    "build",
    "convert",
    "check",
    "diff",
    "tables",
    "ports",
    "channels",
    "channels export",
    "channels import",
    "contacts",
    "contacts add-talkgroups",
    "addressbook",
    "addressbook download",
    "addressbook search",
    "addressbook convert",
    "addressbook radio-image",
    "addressbook upload",
    "radio",
    "radio read",
    "radio write",
    "messages",
    "messages read",
    "messages write",
    "firmware",
    "firmware flash",
    "help",
};

// Goes by the COMMANDS list, so a new command is covered only once it has an entry there. An entry
// with a space is split into separate arguments.
TEST(CliHelp, EveryCommandPrintsItsUsageOptionsAndExample) {
    for (const char* command : COMMANDS) {
        const QStringList words = QString::fromLatin1(command).split(u' ');
        SCOPED_TRACE(command);
        // For "radio read" the three forms are `radio read --help`, `help radio read` and `radio
        // read -h`.
        for (const QStringList& args :
             {words + QStringList{"--help"}, QStringList{"help"} + words, words + QStringList{"-h"}}) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const auto r = run_cli_text(args);
            EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
            // The usage line must begin with the full command, sub-command included.
            EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: kv8m %1").arg(command))) << r.out.toStdString();
            EXPECT_TRUE(r.out.contains(QStringLiteral("\nExample"))) << r.out.toStdString();
            // Help that was asked for belongs on stdout and leaves stderr empty.
            EXPECT_TRUE(r.err.isEmpty());
        }
    }
    // Options are listed with what they do.
    const auto write = run_cli_text({"radio", "write", "--help"});
    for (const char* option :
         {"--port PORT", "--regions", "--backup-dir DIR", "--keep-backups N", "--no-backup", "--no-verify", "--quiet"})
        EXPECT_TRUE(write.out.contains(QLatin1String(option))) << option;
    // A command with sub-commands lists them.
    EXPECT_TRUE(run_cli_text({"radio", "--help"}).out.contains("\nSub-commands:\n  read --port PORT"));
}

TEST(CliHelp, VersionAndOverview) {
    const auto version = run_cli_text({"--version"});
    EXPECT_EQ(version.exit_code, 0);
    // Compared with the library's own constant, so a new version number needs no change here.
    EXPECT_EQ(version.out.trimmed(), QStringLiteral("kv8m %1").arg(QLatin1String(kv8m::VERSION)));

    for (const QStringList& args : {QStringList{"--help"}, QStringList{"help"}}) {
        const auto r = run_cli_text(args);
        EXPECT_EQ(r.exit_code, 0);
        // The newline and two spaces tie the name to the start of a list line, and the space after
        // it marks its end, so a mention elsewhere in the text does not count.
        for (const char* command : {"addressbook", "radio", "messages", "firmware", "check", "diff", "tables"})
            EXPECT_TRUE(r.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(command)))) << command;
    }
}

// A usage error names the word that is wrong and the help to read; exit status 2.
TEST(CliHelp, UsageErrorsNameTheWrongWordAndTheHelp) {
    // `error` and `pointer` are parts of the stderr text, looked up with contains(), so the
    // wording around them may change.
    struct Case {
        QStringList args;
        QString error;
        QString pointer;
    };
    // The pointer follows the words that were recognised: `radio write` is known, so its misspelt
    // option leads to that command's help, while `radio erase` leads only to radio. Options belong
    // to single commands: `radio write` lists --no-verify, but `messages read` must refuse it.
    const Case cases[] = {
        {{"frobnicate"}, "unknown command 'frobnicate'", "Run 'kv8m --help'"},
        {{"--frobnicate"}, "unknown option '--frobnicate'", "Run 'kv8m --help'"},
        {{"radio", "write", "x.8kvcp", "--port", "p", "--verfy"},
         "unknown option '--verfy'",
         "Run 'kv8m help radio write'"},
        {{"radio", "erase"}, "'erase'", "Run 'kv8m help radio'"},
        {{"messages", "read", "--port", "p", "--no-verify"},
         "unknown option '--no-verify'",
         "Run 'kv8m help messages read'"},
        {{"help", "radio", "erase"}, "radio has no sub-command 'erase'", "Run 'kv8m help radio'"},
        {{"help", "frobnicate"}, "no command 'frobnicate'", "Run 'kv8m --help'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const auto r = run_cli_text(c.args);
        EXPECT_EQ(r.exit_code, 2);
        // This prefix sets wrong arguments apart from failures with a file, which start with
        // "error: ".
        EXPECT_TRUE(r.err.startsWith("usage error: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.error)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.pointer)) << r.err.toStdString();
    }
}

// "--" ends the options: a file named like an option is still a file.
TEST(CliHelp, HelpAfterDoubleDashIsAnArgument) {
    // After "--" the word --help is a file name. The test counts on no such file in the working
    // directory, so info has to fail; which non-zero status it gives is left open.
    const auto r = run_cli_text({"info", "--", "--help"});
    EXPECT_NE(r.exit_code, 0);
    EXPECT_FALSE(r.out.startsWith("Usage:"));
}

}  // namespace
