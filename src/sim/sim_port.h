#pragma once
// Plugs a VirtualRadio straight into the link's SerialPort interface. A read
// that would time out returns at once with what there is, so time-out paths
// cost no waiting. Only when the radio paces its answers at the line rate does
// a read wait, until the answer's last byte would have arrived.
#include "kv8m_uart/serial_port.h"
#include "sim/line_pacer.h"
#include "sim/virtual_radio.h"

#include <deque>
#include <memory>

namespace kv8m {

class SimPort : public SerialPort {
public:
    explicit SimPort(std::shared_ptr<VirtualRadio> radio);

    void open(const QString& port_name, int baud_rate, int read_timeout_ms, int write_timeout_ms) override;
    void close() override;
    bool is_open() const override { return _open; }
    void write(const QByteArray& data) override;
    void flush() override;
    QByteArray read(qsizetype n) override;
    qsizetype bytes_waiting() override;
    void reset_input_buffer() override;

    VirtualRadio& radio() { return *_radio; }
    // The rate of the last open.
    int baud_rate() const { return _baud; }

private:
    struct Chunk {
        QByteArray bytes;
        LinePacer::Clock::time_point ready;
    };
    void _check_usable() const;
    qsizetype _ready_bytes(LinePacer::Clock::time_point now) const;

    std::shared_ptr<VirtualRadio> _radio;
    bool _open = false;
    int _baud = 0;
    int _read_timeout_ms = 0;
    LinePacer _pacer;
    std::deque<Chunk> _rx;
};

// A factory for KV8MUART that opens SimPorts on one shared radio.
inline auto sim_port_factory(std::shared_ptr<VirtualRadio> radio) {
    return [radio]() -> std::unique_ptr<SerialPort> { return std::make_unique<SimPort>(radio); };
}

}  // namespace kv8m
