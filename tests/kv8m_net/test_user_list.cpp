// The user list download: what reaches the cache, and that every refusal keeps it.
#include "kv8m_net/user_list.h"
#include "local_http_server.h"
#include "qt_printers.h"
#include "user_csv.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using kv8m::test::HttpResponse;
using kv8m::test::LocalHttpServer;

namespace {

QByteArray read_all(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

struct UserListFixture : ::testing::Test {
    QTemporaryDir dir;
    LocalHttpServer server;
    QByteArray list = test::make_user_csv(50);

    UserListRequest request(const char* path) {
        UserListRequest r;
        r.url = QUrl(server.url(path));
        r.cache_folder = dir.path();
        r.min_entries = 20;
        return r;
    }
};

}  // namespace

TEST_F(UserListFixture, DownloadFillsTheCacheAndAskesWhetherItChanged) {
    server.route("/user.csv", [this](const test::HttpRequest& req) {
        if (req.headers.value("if-none-match") == "\"abc\"")
            return HttpResponse{304, "Not Modified", {}, {}, -1, false, false};
        return HttpResponse{200, "OK", {{"ETag", "\"abc\""}}, list};
    });
    const ListCache cache = user_list_cache(dir.path());
    EXPECT_EQ(user_list_age_text(cache), "");
    const UserListOutcome first = download_user_list(request("/user.csv"));
    ASSERT_EQ(first.kind, UserListOutcome::Kind::DOWNLOADED) << first.message.toStdString();
    ASSERT_TRUE(first.book);
    EXPECT_EQ(first.book->size(), 50);
    EXPECT_EQ(first.message, "Downloaded 50 entries from " + server.url("/user.csv"));
    EXPECT_EQ(read_all(cache.data_path()), list);
    EXPECT_EQ(first.path, cache.data_path());
    const std::optional<CachedListInfo> info = cache.info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->etag, "\"abc\"");
    EXPECT_EQ(info->entries, 50);
    EXPECT_EQ(info->url, server.url("/user.csv"));
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    EXPECT_EQ(user_list_age_text(cache), "User list from " + today + ", 50 entries");
    EXPECT_FALSE(QFile::exists(cache.staging_path()));

    const UserListOutcome second = download_user_list(request("/user.csv"));
    EXPECT_EQ(second.kind, UserListOutcome::Kind::UNCHANGED);
    EXPECT_EQ(second.message, "The user list has not changed since " + today);
    EXPECT_FALSE(second.book);
    EXPECT_EQ(server.requests().last().headers.value("if-none-match"), "\"abc\"");
    EXPECT_EQ(read_all(cache.data_path()), list);
}

TEST_F(UserListFixture, EveryRefusalKeepsTheCachedList) {
    const ListCache cache = user_list_cache(dir.path());
    server.serve("/good", HttpResponse{200, "OK", {}, list});
    ASSERT_EQ(download_user_list(request("/good")).kind, UserListOutcome::Kind::DOWNLOADED);
    const QByteArray kept = read_all(cache.data_path());
    const QByteArray kept_info = read_all(cache.info_path());
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const QString tail = "; the list from " + today + " is kept";

    server.serve("/html", HttpResponse{200,
                                       "OK",
                                       {{"Content-Type", "text/html"}},
                                       "<!DOCTYPE html><html><body>Down for maintenance</body></html>"});
    server.serve("/few", HttpResponse{200, "OK", {}, test::make_user_csv(5)});
    server.serve("/missing", HttpResponse{404, "Not Found", {}, "gone"});
    server.serve("/short", HttpResponse{200, "OK", {}, list, 300, false});
    server.serve("/away", HttpResponse{302, "Found", {{"Location", "http://radioid.example/user.csv"}}, {}});
    const QByteArray big = test::make_user_csv(2000);
    server.serve("/big", HttpResponse{200, "OK", {}, big});
    server.serve("/ids", HttpResponse{200, "OK", {}, "RADIO_ID\n" + QByteArray("1\n").repeated(30)});
    struct Case {
        const char* path;
        QString message;  // without the tail; empty: only that it is refused
    };
    const QString u = server.url("");
    const Case cases[] = {
        {"/html", u + "/html did not send a user list (no CSV header with DMR IDs and call signs; it starts with "
                      "\"<!DOCTYPE html><html><body>Down for main\")"},
        {"/few", u + "/few sent 5 entries, fewer than the 20 a user list has"},
        {"/ids", u + "/ids did not send a user list (no CSV header with DMR IDs and call signs; it starts with "
                     "\"RADIO_ID 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1\")"},
        {"/missing", "Could not reach " + u + "/missing: The server answered 404 Not Found"},
        {"/away", "Could not reach " + u +
                      "/away: Refused a redirect to http://radioid.example/user.csv: Not an https address: "
                      "http://radioid.example/user.csv"},
        {"/big", "Could not reach " + u + "/big: The file is " + QLocale(QLocale::English).toString(big.size()) +
                     " bytes, more than the 100,000 bytes allowed"},
        {"/short", ""},
    };
    for (const Case& c : cases) {
        UserListRequest r = request(c.path);
        r.max_bytes = 100000;
        const UserListOutcome out = download_user_list(r);
        EXPECT_EQ(out.kind, UserListOutcome::Kind::REFUSED) << c.path;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(out.message, c.message + tail) << c.path;
        }
        EXPECT_TRUE(out.message.endsWith(tail)) << out.message.toStdString();
        EXPECT_FALSE(out.book) << c.path;
        EXPECT_EQ(read_all(cache.data_path()), kept) << c.path;
        EXPECT_EQ(read_all(cache.info_path()), kept_info) << c.path;
        EXPECT_FALSE(QFile::exists(cache.data_path() + ".download")) << c.path;
    }

    // Cancelled halfway: the server holds the rest until the client goes.
    server.serve("/slow", HttpResponse{200, "OK", {}, test::make_user_csv(100), 2000, true});
    UserListRequest r = request("/slow");
    bool cancel = false;
    r.progress = [&](qint64 received, qint64) { cancel = received >= 2000; };
    r.cancelled = [&] { return cancel; };
    const UserListOutcome cancelled = download_user_list(r);
    EXPECT_EQ(cancelled.kind, UserListOutcome::Kind::CANCELLED);
    EXPECT_EQ(cancelled.message, "Download cancelled" + tail);
    EXPECT_TRUE(server.wait_for_held_close());
    EXPECT_EQ(read_all(cache.data_path()), kept);
}

TEST_F(UserListFixture, RefusalWithoutAnEarlierList) {
    server.serve("/missing", HttpResponse{503, "Service Unavailable", {}, "later"});
    const UserListOutcome out = download_user_list(request("/missing"));
    EXPECT_EQ(out.message, "Could not reach " + server.url("/missing") +
                               ": The server answered 503 Service Unavailable; there is no earlier list");
    EXPECT_FALSE(user_list_cache(dir.path()).has_data());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}
