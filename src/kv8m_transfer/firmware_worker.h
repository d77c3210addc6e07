#pragma once
// A firmware update through the radio's bootloader: probe, three-step
// handshake, erase, then all 246 chunks of the padded image.
//
// The editor starts it as a thread; the command-line tool calls execute().
// Every run emits `finished` exactly once.
#include "kv8m_uart/kv8m_uart.h"

#include <QString>
#include <QThread>

namespace kv8m {

// The progress text of probe attempt `attempt` (from 1) of `max_attempts` once the
// bootloader has been silent, with the time the attempts left may take and what to do.
QString probe_progress_text(int attempt, int max_attempts, double seconds_left);

class FirmwareWorker : public QThread {
    Q_OBJECT
public:
    FirmwareWorker(const QString& port, const QString& firmware_file, QObject* parent = nullptr);

    // Ports other than the real serial port (the virtual radio in tests).
    void set_port_factory(KV8MUART::PortFactory factory) { _factory = std::move(factory); }
    // Replaces the pause between a bootloader frame and its answer (tests skip it).
    void set_delay_function(KV8MUART::DelayFunction delay) { _delay = std::move(delay); }

    // The whole update, on the calling thread.
    void execute();

signals:
    void progress(int percent, const QString& message);
    // The image's bytes written so far and in all, chunk by chunk, each time just
    // before the `progress` step it belongs to.
    void bytes_progress(qint64 done, qint64 total);
    // The `progress` step that follows says its own time left (a probe attempt the
    // bootloader has not answered yet); a progress line adds no estimate of its own.
    void step_says_time_left();
    void finished(bool success, const QString& message);

protected:
    void run() override;

private:
    QString _port;
    QString _firmware_file;
    KV8MUART::PortFactory _factory;
    KV8MUART::DelayFunction _delay;
};

}  // namespace kv8m
