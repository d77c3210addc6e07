#pragma once
// A message transfer with the radio: "read" fetches message regions into a
// MessageStore, "write" replaces the presets region with the messages handed
// over (slots without a message are written erased).
//
// The editor starts it as a thread (start() runs run() on the worker thread); the
// command-line tool calls execute() on its own thread. Every run emits `finished`
// exactly once; the store travels with it after a successful read.
#include "kv8m_codeplug/messages.h"
#include "kv8m_uart/kv8m_uart.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QThread>
#include <optional>

namespace kv8m {

// The four message regions in reading order.
QStringList all_message_regions();

class MessageWorker : public QThread {
    Q_OBJECT
public:
    // `regions` (read): absent or empty reads all four. `messages` and
    // `region_name` (write): what to write where. The messages are copied here,
    // on the constructing thread.
    MessageWorker(const QString& operation, const QString& port,
                  const std::optional<QStringList>& regions = std::nullopt, const QList<Message>& messages = {},
                  const QString& region_name = QString(), QObject* parent = nullptr);

    // Ports other than the real serial port (the virtual radio in tests).
    void set_port_factory(KV8MUART::PortFactory factory) { _factory = std::move(factory); }
    // A write reads the region back and compares it with what was sent (on unless set off).
    void set_verify(bool verify) { _verify = verify; }

    // The whole transfer, on the calling thread.
    void execute();

    const QString& operation() const { return _operation; }
    const QStringList& regions() const { return _regions; }

signals:
    void progress(int percent, const QString& message);
    // The bytes moved so far in the current phase (the read, the write, the read-back)
    // and in the whole phase; each phase counts from 0. Emitted block by block, each
    // time just before the `progress` step it belongs to.
    void bytes_progress(qint64 done, qint64 total);
    // The transfer's own end (the thread's end is QThread::finished()).
    void finished(bool success, const QString& message, const std::optional<kv8m::MessageStore>& result);

protected:
    void run() override;

private:
    void _read(KV8MUART& uart);
    void _write(KV8MUART& uart);
    // What a write that stopped at a frame says: why, and what the radio holds now.
    QString _write_failure_text(const KV8MUART::WriteFailure& failure, int frames) const;

    QString _operation;
    QString _port;
    QStringList _regions;
    QList<Message> _messages;
    QString _region_name;
    KV8MUART::PortFactory _factory;
    bool _verify = true;
    QString _doing;  // the read the transfer is at ("reading inbox"), for a connection lost there
};

}  // namespace kv8m
