// kv8m addressbook download against a local server, and the commands that read the
// list it keeps (--cached) with the closest-first order.
#include "cli_runner.h"
#include "local_http_server.h"
#include "qt_printers.h"
#include "user_csv.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv8m::test::CliTextRun;
using kv8m::test::HttpResponse;
using kv8m::test::LocalHttpServer;

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct CliUserList : ::testing::Test {
    QTemporaryDir home;
    LocalHttpServer server;
    // 50 entries: enough for the minimum of 10 that download() passes, far too few for the default
    // of 10,000.
    QByteArray list = kv8m::test::make_user_csv(50, 2620001);
    QString today = QDate::currentDate().toString(Qt::ISODate);

    QString cache_file() const { return home.filePath("share/kv8m/userlist/user.csv"); }

    // kv8m with its data folder in the test's own folder; the server answers meanwhile.
    CliTextRun run(const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", home.filePath("share"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV8M_CLI_PATH), args);
        CliTextRun r;
        // ADD_FAILURE records the failure without returning, which is why it works in a function
        // that returns a value; ASSERT_* and FAIL need a void one. The caller then gets a default
        // CliTextRun.
        if (!p.waitForFinished(60000)) {
            ADD_FAILURE() << "kv8m did not finish";
            return r;
        }
        r.exit_code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }
    // Lowers the minimum to 10 so that the 50-entry list is accepted; whatever is in more goes
    // after the common arguments.
    CliTextRun download(const char* path, QStringList more = {}) {
        return run(QStringList{"addressbook", "download", "--url", server.url(path), "--min-entries", "10"} + more);
    }
};

}  // namespace

TEST_F(CliUserList, DownloadKeepsTheListAndAsksWhetherItChanged) {
    // Behaves like a server with one fixed version of the list: a request that sends the tag "e1"
    // back gets 304 without a body, any other gets the full list with that tag. The first download
    // has no tag to send, so it takes the 200 path.
    server.route("/user.csv", [this](const kv8m::test::HttpRequest& req) {
        if (req.headers.value("if-none-match") == "\"e1\"")
            return HttpResponse{304, "Not Modified", {}, {}, -1, false, false};
        return HttpResponse{200, "OK", {{"ETag", "\"e1\""}}, list};
    });
    const QString copy = home.filePath("copy.csv");
    const CliTextRun first = download("/user.csv", {"-o", copy});
    ASSERT_EQ(first.exit_code, 0) << first.err.toStdString();
    // The summary of the kept list goes to standard output, while the progress message checked
    // next goes to standard error.
    EXPECT_EQ(first.out, "User list from " + today + ", 50 entries (" + cache_file() + ")\n");
    EXPECT_TRUE(first.err.contains("Downloaded 50 entries from " + server.url("/user.csv"))) << first.err.toStdString();
    EXPECT_EQ(read_all(cache_file()), list);
    // With -o the list ends up in two places, the cache and the named copy, both byte for byte as
    // served.
    EXPECT_EQ(read_all(copy), list);

    const CliTextRun second = download("/user.csv");
    EXPECT_EQ(second.exit_code, 0) << second.err.toStdString();
    EXPECT_TRUE(second.err.contains("The user list has not changed since " + today)) << second.err.toStdString();
    // Shows that the "has not changed" message came from a conditional request: the tag of the
    // first answer was kept between two separate processes.
    EXPECT_EQ(server.requests().last().headers.value("if-none-match"), "\"e1\"");
}

TEST_F(CliUserList, RefusalsKeepTheCachedList) {
    server.serve("/user.csv", HttpResponse{200, "OK", {}, list});
    // Fills the cache first. ASSERT stops the test here on failure, since every later check
    // compares with this kept list.
    ASSERT_EQ(download("/user.csv").exit_code, 0);
    const QByteArray kept = read_all(cache_file());
    // Answered with status 200, so only a look at the content can tell this page from a list.
    server.serve("/maintenance", HttpResponse{200, "OK", {}, "<html><body>Back soon</body></html>"});
    server.serve("/gone", HttpResponse{410, "Gone", {}, ""});
    server.serve("/elsewhere", HttpResponse{302, "Found", {{"Location", "http://mirror.example/user.csv"}}, {}});
    // Every refusal ends with this, telling the user that the earlier list is still there and from
    // which day.
    const QString tail = "; the list from " + today + " is kept\n";
    const QString u = server.url("");
    struct Case {
        QString url, error;
    };
    // Four ways to fail: a body that is no list, an HTTP error status, a redirect to a plain http
    // address, and a plain http address given directly. For the redirect the message names both
    // the address asked for and the one refused.
    const Case cases[] = {
        {u + "/maintenance", u + "/maintenance did not send a user list (no CSV header with DMR IDs and call signs; it "
                                 "starts with \"<html><body>Back soon</body></html>\")"},
        {u + "/gone", "Could not reach " + u + "/gone: The server answered 410 Gone"},
        {u + "/elsewhere", "Could not reach " + u +
                               "/elsewhere: Refused a redirect to http://mirror.example/user.csv: "
                               "Not an https address: http://mirror.example/user.csv"},
        {"http://radioid.example/user.csv",
         "Could not reach http://radioid.example/user.csv: Not an https address: http://radioid.example/user.csv"},
    };
    for (const Case& c : cases) {
        const CliTextRun r = run({"addressbook", "download", "--url", c.url, "-q"});
        EXPECT_EQ(r.exit_code, 1) << c.url.toStdString();
        // Compares the whole of standard error, so with -q nothing but the error line may appear.
        EXPECT_EQ(r.err, "error: " + c.error + tail);
        EXPECT_EQ(r.out, "");
        // Checked after each case rather than once at the end, so damage shows up with the request
        // that caused it.
        EXPECT_EQ(read_all(cache_file()), kept);
    }
    // Too few entries for a user list (the default minimum).
    const CliTextRun few = run({"addressbook", "download", "--url", u + "/user.csv", "-q"});
    // The same address and list that succeeded at the start of this test. Only --min-entries 10 is
    // missing here, so the default minimum of 10,000 applies and 50 entries are refused.
    EXPECT_EQ(few.err, "error: " + u + "/user.csv sent 50 entries, fewer than the 10,000 a user list has" + tail);
    EXPECT_EQ(read_all(cache_file()), kept);
}

TEST_F(CliUserList, CachedListClosestToTheRadioFirst) {
    // Runs before anything is downloaded, so --cached has no list to read.
    const CliTextRun none = run({"addressbook", "radio-image", "--cached", "--dry-run"});
    EXPECT_EQ(none.exit_code, 1);
    EXPECT_EQ(none.err, "error: no cached user list in " + home.filePath("share/kv8m/userlist") +
                            ": run `kv8m addressbook download` first\n");
    server.serve("/user.csv", HttpResponse{200, "OK", {}, list});
    ASSERT_EQ(download("/user.csv").exit_code, 0);

    const QString image = home.filePath("book.bin");
    // The three lines expected below start at the radio's own ID and go up: 2620030, 2620031,
    // 2620032. All share the leading digits 262003; 2620029 is only one away from 2620030 but is
    // not expected among them.
    const CliTextRun r = run({"addressbook", "radio-image", "--cached", "--order", "closest", "--near", "2620030",
                              "--max", "3", "-o", image});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith("User list from " + today + ", 50 entries (" + cache_file() + ")\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("3 of 50 contacts selected")) << r.err.toStdString();
    // 50 entries less the 3 that --max allows leaves 47.
    EXPECT_TRUE(r.err.contains("; left out: 47 past the maximum\n")) << r.err.toStdString();
    const QList<QByteArray> lines = read_all(image).split('\n');
    // Exactly 3 pieces also means that the image has no newline after its last record, as split()
    // would then give an empty fourth piece.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("2620030,"));
    EXPECT_TRUE(lines[1].startsWith("2620031,"));
    EXPECT_TRUE(lines[2].startsWith("2620032,"));

    // The cached list exists by now, so this and the next run fail on their arguments alone. Such
    // usage errors exit with 2, while the missing list above exited with 1.
    const CliTextRun no_near = run({"addressbook", "radio-image", "--cached", "--order", "closest", "--dry-run"});
    EXPECT_EQ(no_near.exit_code, 2);
    EXPECT_TRUE(no_near.err.startsWith("usage error: --order closest needs --near ID (the radio's own DMR ID)\n"));
    const CliTextRun both = run({"addressbook", "upload", "--cached", "users.csv", "--dry-run"});
    EXPECT_EQ(both.exit_code, 2);
    EXPECT_TRUE(both.err.startsWith("usage error: --cached takes the place of the CSV argument\n"))
        << both.err.toStdString();
}
