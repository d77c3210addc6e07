// The download client against a server of our own on 127.0.0.1.
#include "kv8m_net/https_download.h"
#include "local_http_server.h"
#include "qt_printers.h"

#include <gtest/gtest.h>

using namespace kv8m;
using kv8m::test::HttpResponse;
using kv8m::test::LocalHttpServer;

namespace {

// Fetches with the address and size cap set and the rest of the request left at its defaults. The
// call returns when the download has ended, so tests can check the result straight away.
DownloadResult get(const QString& url, qint64 cap = DEFAULT_DOWNLOAD_CAP) {
    DownloadRequest r;
    r.url = QUrl(url);
    r.max_bytes = cap;
    return https_download(r);
}

}  // namespace

// Plain http is accepted for this machine alone, which is what lets the tests below use a local
// server without a certificate. Other hosts need https.
TEST(HttpsDownload, AddressRule) {
    EXPECT_EQ(download_url_problem(QUrl("https://example.org/user.csv")), "");
    EXPECT_EQ(download_url_problem(QUrl("http://127.0.0.1:8080/x")), "");
    EXPECT_EQ(download_url_problem(QUrl("http://[::1]/x")), "");
    EXPECT_EQ(download_url_problem(QUrl("http://localhost/x")), "");
    EXPECT_EQ(download_url_problem(QUrl("http://example.org/x")), "Not an https address: http://example.org/x");
    EXPECT_EQ(download_url_problem(QUrl("http://127.0.0.1.example.org/x")),
              "Not an https address: http://127.0.0.1.example.org/x");
    EXPECT_EQ(download_url_problem(QUrl("file:///etc/passwd")), "Not a web address: file:///etc/passwd");
    EXPECT_EQ(download_url_problem(QUrl("ftp://example.org/x")), "Not an https address: ftp://example.org/x");
    EXPECT_EQ(download_url_problem(QUrl()), "No address is configured");
    // Refused before any request.
    const DownloadResult r = get("http://example.invalid/user.csv");
    EXPECT_EQ(r.status, DownloadResult::Status::FAILED);
    EXPECT_EQ(r.error, "Not an https address: http://example.invalid/user.csv");
}

TEST(HttpsDownload, BodyWithProgressAndValidators) {
    LocalHttpServer server;
    const QByteArray body(100000, 'x');
    server.serve(
        "/f", HttpResponse{200, "OK", {{"ETag", "\"v1\""}, {"Last-Modified", "Sat, 02 Jan 2027 00:00:00 GMT"}}, body});
    qint64 last_received = 0, last_total = 0;
    DownloadRequest r;
    r.url = QUrl(server.url("/f"));
    // The first argument is the running total and not the size of the latest piece, so it may
    // never go down. The callback writes to locals by reference, which must outlive the download.
    r.progress = [&](qint64 received, qint64 total) {
        EXPECT_GE(received, last_received);
        last_received = received;
        last_total = total;
    };
    const DownloadResult got = https_download(r);
    ASSERT_EQ(got.status, DownloadResult::Status::OK) << got.error.toStdString();
    EXPECT_EQ(got.body, body);
    // The tag keeps its quotes. They are part of the value and must go back unchanged in a later
    // request for the server to recognise it.
    EXPECT_EQ(got.etag, "\"v1\"");
    EXPECT_EQ(got.last_modified, "Sat, 02 Jan 2027 00:00:00 GMT");
    EXPECT_EQ(last_received, body.size());
    EXPECT_EQ(last_total, body.size());
}

TEST(HttpsDownload, NotModifiedWhenTheValidatorMatches) {
    LocalHttpServer server;
    // The answer depends on the tag the client sends: 304 without a body for "v1", the new file
    // for anything else. This shows that the request's etag really travels as If-None-Match.
    server.route("/f", [](const kv8m::test::HttpRequest& req) {
        if (req.headers.value("if-none-match") == "\"v1\"")
            return HttpResponse{304, "Not Modified", {{"ETag", "\"v1\""}}, {}, -1, false, false};
        return HttpResponse{200, "OK", {{"ETag", "\"v2\""}}, "new"};
    });
    DownloadRequest r;
    r.url = QUrl(server.url("/f"));
    r.etag = "\"v1\"";
    r.last_modified = "Sat, 02 Jan 2027 00:00:00 GMT";
    const DownloadResult same = https_download(r);
    EXPECT_EQ(same.status, DownloadResult::Status::NOT_MODIFIED);
    // After a 304 there is nothing to store, so a caller has to look at the status and keep the
    // copy it has; the empty body is not the new content.
    EXPECT_TRUE(same.body.isEmpty());
    EXPECT_EQ(server.requests().last().headers.value("if-modified-since"), "Sat, 02 Jan 2027 00:00:00 GMT");
    // The date stays set while the tag is now out of date, so the request still carries both
    // validators and gets the full file.
    r.etag = "\"v0\"";
    const DownloadResult changed = https_download(r);
    EXPECT_EQ(changed.status, DownloadResult::Status::OK);
    EXPECT_EQ(changed.body, "new");
}

TEST(HttpsDownload, FailuresSayWhy) {
    LocalHttpServer server;
    server.serve("/missing", HttpResponse{404, "Not Found", {}, "<html>gone</html>"});
    server.serve("/broken", HttpResponse{500, "Internal Server Error", {}, "oops"});
    // Announces 1000 bytes, sends 500 and then closes the connection.
    server.serve("/short", HttpResponse{200, "OK", {}, QByteArray(1000, 'a'), 500, false});
    server.serve("/big", HttpResponse{200, "OK", {}, QByteArray(5000, 'b')});
    // The same 5000 bytes as /big, but sent without a length. The client cannot refuse it up front
    // and has to count while receiving, hence the different error text.
    server.serve("/growing", HttpResponse{200, "OK", {}, QByteArray(5000, 'b'), -1, false, false});
    server.serve("/away", HttpResponse{302, "Found", {{"Location", "http://example.invalid/user.csv"}}, {}});
    // Redirects to itself, so the download ends only if the client limits how many redirects it
    // follows.
    server.serve("/loop", HttpResponse{302, "Found", {{"Location", "/loop"}}, {}});
    struct Case {
        const char* path;
        qint64 cap;
        QString error;
    };
    const Case cases[] = {
        {"/missing", DEFAULT_DOWNLOAD_CAP, "The server answered 404 Not Found"},
        {"/broken", DEFAULT_DOWNLOAD_CAP, "The server answered 500 Internal Server Error"},
        {"/big", 4096, "The file is 5,000 bytes, more than the 4,096 bytes allowed"},
        {"/growing", 4096, "The file grew past the 4,096 bytes allowed"},
        {"/away", DEFAULT_DOWNLOAD_CAP,
         "Refused a redirect to http://example.invalid/user.csv: Not an https address: http://example.invalid/user.csv"},
    };
    for (const Case& c : cases) {
        const DownloadResult r = get(server.url(c.path), c.cap);
        EXPECT_EQ(r.status, DownloadResult::Status::FAILED) << c.path;
        EXPECT_EQ(r.error, c.error) << c.path;
        // The 404 and 500 answers do carry a body. It is dropped, so that an error page cannot be
        // saved as if it were the file.
        EXPECT_TRUE(r.body.isEmpty()) << c.path;
    }
    // A body that stops short of its length is a failure, whatever words the stack uses.
    const DownloadResult short_body = get(server.url("/short"));
    EXPECT_EQ(short_body.status, DownloadResult::Status::FAILED);
    EXPECT_FALSE(short_body.error.isEmpty());
    EXPECT_TRUE(short_body.body.isEmpty());
    const DownloadResult loop = get(server.url("/loop"));
    EXPECT_EQ(loop.status, DownloadResult::Status::FAILED)
        << loop.http_status << " " << loop.error.toStdString() << " " << loop.body.toStdString();
    // The refused redirect never reached the other host: one request only to us, none followed.
    int away = 0;
    // The comparison adds 1 for a request to /away and 0 for others.
    for (const auto& req : server.requests()) away += req.path == "/away";
    EXPECT_EQ(away, 1);
}

TEST(HttpsDownload, RedirectOnTheSameRuleIsFollowed) {
    LocalHttpServer server;
    // The target is a full http address on the local server, so it passes the same address rule
    // that refused /away above.
    server.serve("/old", HttpResponse{301, "Moved Permanently", {{"Location", server.url("/new").toUtf8()}}, {}});
    server.serve("/new", HttpResponse{200, "OK", {}, "here"});
    const DownloadResult r = get(server.url("/old"));
    ASSERT_EQ(r.status, DownloadResult::Status::OK) << r.error.toStdString();
    EXPECT_EQ(r.body, "here");
    // The result names the address that delivered the body, not the one asked for.
    EXPECT_EQ(r.final_url, QUrl(server.url("/new")));
}

TEST(HttpsDownload, CancelHalfwayEndsTheConnection) {
    LocalHttpServer server;
    // Half the body, then the server holds the rest until the client goes.
    server.serve("/slow", HttpResponse{200, "OK", {}, QByteArray(20000, 's'), 10000, true});
    bool cancel = false;
    qint64 seen = 0;
    DownloadRequest r;
    r.url = QUrl(server.url("/slow"));
    // Cancelling takes two steps: progress raises the flag once the first half has arrived, and
    // the cancelled callback then reports it to the client. The total is the announced 20000 from
    // the start, although only 10000 bytes are ever sent.
    r.progress = [&](qint64 received, qint64 total) {
        seen = received;
        EXPECT_EQ(total, 20000);
        if (received >= 10000) cancel = true;
    };
    r.cancelled = [&] { return cancel; };
    const DownloadResult got = https_download(r);
    EXPECT_EQ(got.status, DownloadResult::Status::CANCELLED);
    EXPECT_EQ(got.error, "Cancelled");
    // The 10000 bytes already received are not handed out, so a caller never sees half a file.
    EXPECT_TRUE(got.body.isEmpty());
    EXPECT_EQ(seen, 10000);
    // Returning early is not enough: the server must also see the connection close, or a cancelled
    // download would go on holding it.
    EXPECT_TRUE(server.wait_for_held_close());
}

TEST(HttpsDownload, SilentServerTimesOut) {
    LocalHttpServer server;
    // Sends 100 of 20000 bytes and then keeps the connection open in silence. With no close and no
    // error to react to, the idle timeout alone can end this download.
    server.serve("/stuck", HttpResponse{200, "OK", {}, QByteArray(20000, 's'), 100, true});
    DownloadRequest r;
    r.url = QUrl(server.url("/stuck"));
    // Short enough to keep the test quick. The error text gives the same limit in seconds, 300 ms
    // as 0.3.
    r.idle_timeout_ms = 300;
    const DownloadResult got = https_download(r);
    EXPECT_EQ(got.status, DownloadResult::Status::FAILED);
    EXPECT_EQ(got.error, "The server sent nothing for 0.3 seconds");
    EXPECT_TRUE(server.wait_for_held_close());
}
