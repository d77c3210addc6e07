// kv8m contacts add-talkgroups: from a saved list, from a download into the cache,
// and failures that leave the codeplug and the cached list as they were.
#include "cli_runner.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"
#include "local_http_server.h"
#include "qt_printers.h"
#include "sample_codeplug.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv8m::test::CliTextRun;
using kv8m::test::HttpResponse;

// Four entries, each there for a reason: 2621 has a 22-character name that has to be cut, 9 is
// already a contact in the sample codeplug under another name ("Local"), and the count of 4 is
// what the download message reports.
const QByteArray LIST = R"({"91": "Worldwide", "262": "Germany", "2621": "Bayern Landesweit Sued", "9": "Lokal"})";

// A file that can't be opened reads as empty, so comparing the result with the non-empty LIST also
// fails when the file is missing.
QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct CliTalkGroups : ::testing::Test {
    // Has to stay declared before radio and out, whose initializers call home.filePath() and so
    // need a constructed directory.
    QTemporaryDir home;
    kv8m::test::LocalHttpServer server;
    QString radio = home.filePath("radio.8kvcp");
    QString out = home.filePath("new.8kvcp");

    void SetUp() override {
        kv8m::test::SampleCodeplug sample;
        kv8m::CodeplugSerializer::to_file(sample.cp, radio);
    }

    CliTextRun run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program's data folder into this test's own directory, so each test starts
        // with an empty cache and the user's real one is not touched. It must be set before
        // start(), because the child gets its environment then.
        env.insert("XDG_DATA_HOME", home.filePath("share"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV8M_CLI_PATH), args);
        CliTextRun r;
        if (!p.waitForFinished(60000)) return r;
        // A crash gives -1, so it can't pass for an ordinary exit code.
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
};

}  // namespace

TEST_F(CliTalkGroups, FromASavedListWithAGroupList) {
    const QString saved = kv8m::test::write_file(home, "tg.json", LIST);
    // The IDs come from a comma-separated --ids and a repeated one, and are handled in that order:
    // 2621 and 91 are added, while 9 is skipped as a duplicate but still joins the group list,
    // hence 2 added and 3 in "DL".
    const CliTextRun r = run({"contacts", "add-talkgroups", radio, "--ids", "2621,91", "--ids", "9", "--group-list",
                              "DL", "--from", saved, "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.endsWith("Added 2 talk group(s) as group call contacts\n"
                               "Name cut to fit the radio: 2621 \"Bayern Landesweit Sued\" -> \"Bayern Landeswei\"\n"
                               "Already group contacts, not added again: 9 (\"Local\")\n"
                               "Group list \"DL\" made with 3 contact(s)\n"))
        << r.err.toStdString();
    const kv8m::Codeplug cp = kv8m::CodeplugParser::from_file(out).parse();
    const auto contacts = cp.get_active_contacts();
    // Two contacts from the sample plus the two new ones. The new ones are appended in request
    // order, so 2621 sits at position 2 and 91 at position 3.
    ASSERT_EQ(contacts.size(), 4u);
    EXPECT_EQ(contacts[2]->name, "Bayern Landeswei");
    EXPECT_EQ(contacts[3]->dmr_id, 91);
    EXPECT_EQ(cp.get_active_group_lists().back()->name, "DL");
}

TEST_F(CliTalkGroups, DownloadIsCachedAndFailuresChangeNothing) {
    server.serve("/tg", HttpResponse{200, "OK", {{"ETag", "\"t\""}}, LIST});
    server.serve("/html", HttpResponse{200, "OK", {}, "<html>maintenance</html>"});
    const QString cache = home.filePath("share/kv8m/talkgroups/talkgroups.json");

    // Must come before the download below, while the cache is still empty. With neither --from nor
    // --download, the cached list is the only source.
    const CliTextRun none = run({"contacts", "add-talkgroups", radio, "--ids", "91", "-o", out});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_TRUE(none.err.startsWith("error: no cached talk group list in ")) << none.err.toStdString();

    // LIST has 4 entries, and --min-entries 2 sets the required number below that.
    const CliTextRun got = run({"contacts", "add-talkgroups", radio, "--ids", "262", "--download", "--url",
                                server.url("/tg"), "--min-entries", "2", "-o", out});
    ASSERT_EQ(got.exit_code, 0) << got.err.toStdString();
    EXPECT_TRUE(got.err.startsWith("Downloaded 4 talk groups from " + server.url("/tg") + "\n"))
        << got.err.toStdString();
    EXPECT_EQ(read_all(cache), LIST);
    // Then from the cache alone.
    QFile::remove(out);
    // The output was removed just before, so its existence afterwards proves that this run wrote
    // it without --download.
    const CliTextRun cached = run({"contacts", "add-talkgroups", radio, "--ids", "262", "-o", out});
    EXPECT_EQ(cached.exit_code, 0) << cached.err.toStdString();
    EXPECT_TRUE(QFile::exists(out));

    // Nothing may recreate this file from here on: the check at the end covers both the HTML
    // answer and the unknown ID.
    QFile::remove(out);
    const CliTextRun html = run(
        {"contacts", "add-talkgroups", radio, "--ids", "262", "--download", "--url", server.url("/html"), "-o", out});
    EXPECT_EQ(html.exit_code, 1);
    EXPECT_TRUE(html.err.startsWith("error: " + server.url("/html") +
                                    " did not send a talk group list (Not a talk "
                                    "group list: "))
        << html.err.toStdString();
    EXPECT_TRUE(html.err.endsWith(" is kept\n")) << html.err.toStdString();
    // 262 is in the cached list and 777 is not. One unknown ID refuses the whole request, and the
    // message names only that ID.
    const CliTextRun unknown = run({"contacts", "add-talkgroups", radio, "--ids", "262,777", "-o", out});
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(unknown.err, "error: not in the talk group list: 777\n");
    EXPECT_FALSE(QFile::exists(out)) << "no codeplug written on a failure";
    EXPECT_EQ(read_all(cache), LIST);
}
