#pragma once
// A codeplug transfer with the radio: "backup" reads the chosen regions into a
// codeplug image (or dumps the whole flash) and writes it to a file; "flash"
// writes the chosen regions of a codeplug image into the radio.
//
// The editor starts it as a thread (start() runs run() on the worker thread); the
// command-line tool calls execute() on its own thread. Both report through the
// same two signals, and every run emits `finished` exactly once.
#include "kv8m_uart/kv8m_uart.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>
#include <optional>

namespace kv8m {

struct Codeplug;

class RadioWorker : public QThread {
    Q_OBJECT
public:
    // For "flash" the codeplug is serialized here, on the constructing thread,
    // and not kept: the worker thread never touches a codeplug the window owns.
    // A refusal of the serializer is reported by the run once the radio is
    // connected, before any region frame is sent.
    RadioWorker(const QString& operation, const QString& port, const std::optional<QString>& file_path,
                const std::optional<QStringList>& regions, Codeplug* codeplug = nullptr,
                QObject* parent = nullptr);

    // Ports other than the real serial port (the virtual radio in tests).
    void set_port_factory(KV8MUART::PortFactory factory) { _factory = std::move(factory); }

    // The whole transfer, on the calling thread.
    void execute();

    // The two steps execute() runs between the connect test and the close command.
    void backup(KV8MUART& uart);
    void flash(KV8MUART& uart);

    const QString& operation() const { return _operation; }
    const QString& port_name() const { return _port; }

signals:
    void progress(int percent, const QString& message);
    // The transfer's own end (the thread's end is QThread::finished()).
    void finished(bool success, const QString& message);

protected:
    void run() override;

private:
    void _backup_full(KV8MUART& uart);
    void _backup_regions(KV8MUART& uart);

    QString _operation;
    QString _port;
    std::optional<QString> _file_path;
    QStringList _regions;
    std::optional<QByteArray> _image;
    QString _serialize_error;
    KV8MUART::PortFactory _factory;
};

// The message of a transfer that a port failure ended.
QString port_failure_message(const QString& port, const QString& error);

}  // namespace kv8m
