/*
 * Fetches one address over HTTPS, or over plain HTTP from a loopback host, and blocks the calling
 * thread in a nested event loop until the reply finishes. Handlers on the reply and three timers
 * share the function's locals: they fill the result, pass the body to memory or the caller's sink,
 * and abort on a limit, a timeout or a cancellation. Afterwards the outcome is judged in a fixed
 * order: cancelled, stopped here, TLS, not modified, server status, network error, length.
 */
#include "kv8m_net/https_download.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/version.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QThread>
#include <QTimer>
#include <memory>

namespace kv8m {

bool is_loopback_host(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

QString download_url_problem(const QUrl& url) {
    if (url.isEmpty()) return QStringLiteral("No address is configured");
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("Not a web address: %1").arg(url.toDisplayString());
    if (url.scheme() == QLatin1String("https")) return QString();
    if (url.scheme() == QLatin1String("http") && is_loopback_host(url.host())) return QString();
    return QStringLiteral("Not an https address: %1").arg(url.toDisplayString());
}

DownloadResult https_download(const DownloadRequest& req) {
    DownloadResult result;
    result.final_url = req.url;
    if (const QString problem = download_url_problem(req.url); !problem.isEmpty()) {
        result.error = problem;
        return result;
    }

    QNetworkAccessManager manager;
    QNetworkRequest request(req.url);
    request.setRawHeader("User-Agent", QByteArray("KV-8M-Editor/") + VERSION);
    // Caller headers come after the User-Agent and may replace it, while etag and last_modified,
    // if given, replace a matching caller header.
    for (const auto& [name, value] : req.headers) request.setRawHeader(name, value);
    if (!req.etag.isEmpty()) request.setRawHeader("If-None-Match", req.etag);
    if (!req.last_modified.isEmpty()) request.setRawHeader("If-Modified-Since", req.last_modified);
    // Every redirect comes to us first and is checked by the rule the first address met.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // Declared after the manager so that the reply is destroyed first; the manager is its parent
    // and would otherwise delete it a second time.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));

    QEventLoop loop;
    QString stop_reason;  // set when we end the download ourselves
    bool cancelled = false;
    qint64 total = -1;
    auto stop = [&](const QString& why) {
        // The first reason stays; the abort makes the reply finish, which ends the loop.
        if (stop_reason.isEmpty() && !cancelled) stop_reason = why;
        reply->abort();
    };

    QString tls_error;
    // Nothing calls ignoreSslErrors, so the connection still fails; only the first text is kept
    // for the message.
    QObject::connect(reply.get(), &QNetworkReply::sslErrors, &loop, [&](const QList<QSslError>& errors) {
        if (tls_error.isEmpty() && !errors.isEmpty()) tls_error = errors.first().errorString();
    });
    QObject::connect(reply.get(), &QNetworkReply::redirected, &loop, [&](const QUrl& target) {
        // A relative target is resolved against the last accepted address, not the first one. The
        // request goes on only once redirectAllowed is emitted.
        const QUrl next = result.final_url.resolved(target);
        if (const QString problem = download_url_problem(next); !problem.isEmpty()) {
            stop(QStringLiteral("Refused a redirect to %1: %2").arg(next.toDisplayString(), problem));
            return;
        }
        result.final_url = next;
        emit reply->redirectAllowed();
    });
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        total = length.isValid() ? length.toLongLong() : -1;
        // Stops on the announced length alone; readyRead counts the real bytes as well, because a
        // length may be absent.
        if (req.max_bytes > 0 && total > req.max_bytes)
            stop(QStringLiteral("The file is %1 bytes, more than the %2 bytes allowed")
                     .arg(abook::thousands(total), abook::thousands(req.max_bytes)));
        else if (total > 0 && !req.sink && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() < 300)
            result.body.reserve(qsizetype(total));
    });

    QTimer idle;
    idle.setSingleShot(true);
    QObject::connect(&idle, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("The server sent nothing for %1 seconds").arg(req.idle_timeout_ms / 1000.0));
    });
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        stop(QStringLiteral("The request timed out after %1 seconds").arg(req.deadline_ms / 1000.0));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] {
        // Each arrival starts the idle time anew, while the deadline is set once and runs on.
        if (req.idle_timeout_ms > 0) idle.start(req.idle_timeout_ms);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300) {
            reply->readAll();  // an error page: not kept
            return;
        }
        const QByteArray chunk = reply->readAll();
        result.body_size += chunk.size();
        // Checked before the chunk is stored, so the chunk that passes the limit reaches neither
        // sink nor body; exactly max_bytes is accepted.
        if (req.max_bytes > 0 && result.body_size > req.max_bytes) {
            stop(QStringLiteral("The file grew past the %1 bytes allowed").arg(abook::thousands(req.max_bytes)));
            return;
        }
        if (req.sink) {
            if (result.body.size() < DownloadRequest::HEAD_BYTES)
                result.body += chunk.left(DownloadRequest::HEAD_BYTES - result.body.size());
            if (req.sink->write(chunk) != chunk.size()) {
                stop(QStringLiteral("Could not store the download: %1").arg(req.sink->errorString()));
                return;
            }
        } else {
            result.body += chunk;
        }
        if (req.progress) req.progress(result.body_size, total);
    });
    // Polling lets a cancel take effect even when no data arrives; the callback runs on this
    // thread.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((req.cancelled && req.cancelled()) || QThread::currentThread()->isInterruptionRequested()) {
            cancelled = true;
            reply->abort();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (req.idle_timeout_ms > 0) idle.start(req.idle_timeout_ms);
    if (req.deadline_ms > 0) deadline.start(req.deadline_ms);
    poll.start(50);
    // A reply that has already finished does not emit finished again, so nothing would quit the
    // loop.
    if (!reply->isFinished()) loop.exec();
    poll.stop();
    idle.stop();
    deadline.stop();

    result.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.etag = reply->rawHeader("ETag");
    result.last_modified = reply->rawHeader("Last-Modified");
    // Leaves status code, headers and final_url in the result; bytes already written to the sink
    // stay there.
    auto failed = [&](const QString& error) {
        result.status = DownloadResult::Status::FAILED;
        result.error = error;
        result.body.clear();
        return result;
    };
    if (cancelled) {
        result.status = DownloadResult::Status::CANCELLED;
        result.error = QStringLiteral("Cancelled");
        result.body.clear();
        return result;
    }
    // Aborting also sets an error on the reply, so our own reason is looked at first to report the
    // real cause.
    if (!stop_reason.isEmpty()) return failed(stop_reason);
    if (!tls_error.isEmpty()) return failed(QStringLiteral("TLS error: %1").arg(tls_error));
    if (result.http_status == 304) {
        result.status = DownloadResult::Status::NOT_MODIFIED;
        result.body.clear();
        return result;
    }
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString answered = QStringLiteral("The server answered %1 %2").arg(result.http_status).arg(reason).trimmed();
    // Qt reports these as reply errors too; checking the status first gives the server's answer
    // instead of Qt's text.
    if (result.http_status >= 400) return failed(answered);
    if (reply->error() != QNetworkReply::NoError) return failed(reply->errorString());
    if (result.http_status < 200 || result.http_status >= 300) return failed(answered);
    // total is -1 when no length was announced, and the check is then skipped.
    if (total >= 0 && result.body_size != total)
        return failed(QStringLiteral("The download ended early: %1 of %2 bytes")
                          .arg(abook::thousands(result.body_size), abook::thousands(total)));
    result.status = DownloadResult::Status::OK;
    return result;
}

}  // namespace kv8m
