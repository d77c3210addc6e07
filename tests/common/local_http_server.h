// A small HTTP/1.1 server on 127.0.0.1 with its own thread, for the download tests:
// the test thread may block in a download (or wait for a child kv8m process) while
// the server answers. Each path is answered by a route the test sets.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QSemaphore>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <functional>
#include <memory>
#include <optional>

namespace kv8m::test {

struct HttpRequest {
    QByteArray method, path;
    QMap<QByteArray, QByteArray> headers;  // names in lower case
};

struct HttpResponse {
    int status = 200;
    QByteArray reason = "OK";
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Bytes of the body sent before the server stops (-1: all of it). The Content-Length
    // still names the whole body.
    qint64 send_only = -1;
    // After send_only bytes: keep the connection open until the client goes (true), or
    // close it at once (false, a truncated body).
    bool hold = false;
    bool content_length = true;
};

class LocalHttpServer : public QThread {
public:
    using Route = std::function<HttpResponse(const HttpRequest&)>;

    // With a TLS configuration it serves https (a certificate the client does not
    // trust, for the TLS failures).
    explicit LocalHttpServer(std::optional<QSslConfiguration> tls = std::nullopt) : _tls(std::move(tls)) {
        start();
        _ready.acquire();
    }
    ~LocalHttpServer() override {
        quit();
        wait();
    }

    quint16 port() const { return _port; }
    QString url(const QString& path) const {
        return QStringLiteral("%1://127.0.0.1:%2%3").arg(_tls ? "https" : "http").arg(_port).arg(path);
    }

    void route(const QByteArray& path, Route r) {
        QMutexLocker lock(&_mutex);
        _routes[path] = std::move(r);
    }
    void serve(const QByteArray& path, const HttpResponse& response) {
        route(path, [response](const HttpRequest&) { return response; });
    }
    // Requests seen, in order.
    QList<HttpRequest> requests() const {
        QMutexLocker lock(&_mutex);
        return _requests;
    }
    // Waits until a held connection has been closed by its client.
    bool wait_for_held_close(int ms = 20000) { return _held_closed.tryAcquire(1, ms); }

protected:
    void run() override {
        std::unique_ptr<QTcpServer> owned;
        if (_tls) {
            auto ssl = std::make_unique<QSslServer>();
            ssl->setSslConfiguration(*_tls);
            owned = std::move(ssl);
        } else {
            owned = std::make_unique<QTcpServer>();
        }
        QTcpServer& server = *owned;
        server.listen(QHostAddress::LocalHost, 0);
        _port = server.serverPort();
        QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, &server, [&] {
            while (QTcpSocket* socket = server.nextPendingConnection()) accept(socket);
        });
        _ready.release();
        exec();
    }

private:
    void accept(QTcpSocket* socket) {
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            HttpRequest request;
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
            }
            buffer->clear();
            Route r;
            {
                QMutexLocker lock(&_mutex);
                _requests.append(request);
                r = _routes.value(request.path);
            }
            HttpResponse response = r ? r(request) : HttpResponse{404, "Not Found", {}, "no such file"};
            respond(socket, response);
        });
    }

    void respond(QTcpSocket* socket, const HttpResponse& r) {
        QByteArray head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + r.reason + "\r\n";
        for (const auto& [name, value] : r.headers) head += name + ": " + value + "\r\n";
        if (r.content_length) head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        if (r.send_only < 0) {
            socket->write(r.body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(r.body.left(r.send_only));
        if (r.hold) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [this] { _held_closed.release(); });
            return;
        }
        socket->flush();
        socket->disconnectFromHost();
    }

    mutable QMutex _mutex;
    QHash<QByteArray, Route> _routes;
    QList<HttpRequest> _requests;
    QSemaphore _ready;
    QSemaphore _held_closed;
    quint16 _port = 0;
    std::optional<QSslConfiguration> _tls;
};

}  // namespace kv8m::test
