/*
 * Joins the port interface to a virtual radio in the same process, without a terminal or a second
 * thread. write() runs the radio at once and queues its answer with the time it becomes ready;
 * read() takes bytes from the front of that queue, waiting for paced ones. open() must come first,
 * and both open() and close() discard unread answers.
 */
#include "sim/sim_port.h"

#include <thread>

namespace kv8m {

SimPort::SimPort(std::shared_ptr<VirtualRadio> radio) : _radio(std::move(radio)) {}

void SimPort::open(const QString& port_name, int baud_rate, int read_timeout_ms, int /*write_timeout_ms*/) {
    if (_radio->dropped())
        throw SerialPortError(QStringLiteral("could not open port %1: No such file or directory").arg(port_name));
    _open = true;
    _baud = baud_rate;
    _read_timeout_ms = read_timeout_ms;
    _pacer = LinePacer(baud_rate);
    _rx.clear();
    _radio->set_line_baud(baud_rate);
}

void SimPort::close() {
    _open = false;
    _rx.clear();
}

void SimPort::_check_usable() const {
    if (!_open) throw SerialPortError(QStringLiteral("Port is not open"));
    if (_radio->dropped()) throw PortGoneError(QStringLiteral("Device disconnected"));
}

void SimPort::write(const QByteArray& data) {
    _check_usable();
    const auto now = LinePacer::Clock::now();
    QByteArray answer = _radio->feed(data);
    if (answer.isEmpty()) return;
    auto ready = now;
    // At 9600 baud, 48 bytes in take 50 ms and 96 bytes out 100 ms, so on an idle line the answer
    // is ready 150 ms after now.
    if (_radio->pacing()) ready = _pacer.send(_pacer.receive(now, data.size()), answer.size());
    _rx.push_back({std::move(answer), ready});
}

void SimPort::flush() {
    // The frame is already with the radio; a drop shows on the next write or read.
    if (!_open) throw SerialPortError(QStringLiteral("Port is not open"));
}

qsizetype SimPort::_ready_bytes(LinePacer::Clock::time_point now) const {
    qsizetype n = 0;
    for (const Chunk& c : _rx)
        if (c.ready <= now) n += c.bytes.size();
    return n;
}

QByteArray SimPort::read(qsizetype n) {
    if (!_open) throw SerialPortError(QStringLiteral("Port is not open"));
    // Answers queued before the drop can still be read; the loss shows once the queue is empty.
    if (_rx.empty() && _radio->dropped()) throw PortGoneError(QStringLiteral("Device disconnected"));
    const auto deadline = LinePacer::Clock::now() + std::chrono::milliseconds(_read_timeout_ms);
    QByteArray out;
    // An empty queue ends the read without waiting for the time-out, since new answers come from
    // write() alone. An answer due after the deadline also ends it at once and stays queued for a
    // later read.
    while (out.size() < n && !_rx.empty()) {
        Chunk& c = _rx.front();
        if (c.ready > LinePacer::Clock::now()) {
            // Only paced answers lie in the future: wait as a real line would make us.
            if (c.ready > deadline) break;
            LinePacer::wait_until(c.ready);
        }
        const qsizetype take = std::min<qsizetype>(n - out.size(), c.bytes.size());
        out += c.bytes.left(take);
        c.bytes.remove(0, take);
        if (c.bytes.isEmpty()) _rx.pop_front();
    }
    return out;
}

qsizetype SimPort::bytes_waiting() {
    if (!_open) throw SerialPortError(QStringLiteral("Port is not open"));
    return _ready_bytes(LinePacer::Clock::now());
}

void SimPort::reset_input_buffer() {
    if (!_open) throw SerialPortError(QStringLiteral("Port is not open"));
    _rx.clear();
}

}  // namespace kv8m
