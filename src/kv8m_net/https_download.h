#pragma once
// One blocking download over HTTPS, on the calling thread: the release check, the DMR
// user list and the talk group list all fetch through it.
//
// What it guarantees, whoever calls it:
// - https only; plain http only for a loopback address (a server on this machine). A
//   redirect is checked by the same rule before it is followed.
// - A TLS error ends the download: nothing is ever ignored.
// - A size cap: a Content-Length above it is refused at once, a body growing past it
//   is stopped.
// - A time-out when no data arrives for a while, and optionally a deadline for the whole.
// - Validators: an ETag / Last-Modified from an earlier download are sent, and a 304
//   answer is reported as unchanged.
// - Progress (bytes of total, total -1 when the server does not say) and cancel.
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <functional>

class QIODevice;

namespace kv8m {

inline constexpr qint64 DEFAULT_DOWNLOAD_CAP = 200LL * 1024 * 1024;
inline constexpr int DEFAULT_DOWNLOAD_IDLE_TIMEOUT_MS = 30000;

// Empty when the address may be fetched, else why not ("Not an https address: {url}").
QString download_url_problem(const QUrl& url);
// A host that is this machine: 127.0.0.0/8, ::1 or "localhost".
bool is_loopback_host(const QString& host);

struct DownloadRequest {
    QUrl url;
    QList<QPair<QByteArray, QByteArray>> headers;  // extra request headers
    qint64 max_bytes = DEFAULT_DOWNLOAD_CAP;
    int idle_timeout_ms = DEFAULT_DOWNLOAD_IDLE_TIMEOUT_MS;  // no data for this long ends it
    int deadline_ms = 0;                                     // 0: no limit for the whole
    // Validators of the copy the caller holds (empty: none), sent as If-None-Match and
    // If-Modified-Since.
    QByteArray etag;
    QByteArray last_modified;
    // Called as data arrives; total is -1 when the server gave no length.
    std::function<void(qint64 received, qint64 total)> progress;
    // Polled while waiting; true cancels. The thread's interruption request also does.
    std::function<bool()> cancelled;
    // Where the body goes as it arrives (a large list need not sit in memory twice);
    // the result's body then holds only its first HEAD_BYTES. A write that fails ends
    // the download. Null: the body is kept in memory.
    QIODevice* sink = nullptr;
    static constexpr qsizetype HEAD_BYTES = 64 * 1024;
};

struct DownloadResult {
    enum class Status { OK, NOT_MODIFIED, FAILED, CANCELLED };
    Status status = Status::FAILED;
    QByteArray body;       // the whole body, or its head when it went to a sink
    qint64 body_size = 0;  // bytes of the whole body
    QString error;         // FAILED and CANCELLED: a sentence without the address
    int http_status = 0;
    QByteArray etag;  // the server's validators of the body
    QByteArray last_modified;
    QUrl final_url;  // after redirects

    bool ok() const { return status == Status::OK; }
};

DownloadResult https_download(const DownloadRequest& request);

}  // namespace kv8m
