#pragma once
// A link wired to a virtual radio in-process: time-outs cost nothing, and the
// radio records every frame it heard.
#include "kv8m_codeplug/diag.h"
#include "kv8m_uart/kv8m_uart.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"

#include <QByteArray>
#include <QStringList>
#include <memory>
#include <ostream>

// Readable failure messages for Qt strings.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (const QString& s : l) *os << '"' << s.toStdString() << "\", ";
    *os << ']';
}

namespace kv8m::test {

inline QByteArray hex_bytes(const char* hex) { return QByteArray::fromHex(hex); }

// A SimPort whose read or write can be made to fail like a broken device, and
// whose reads can be cut into small pieces.
class FlakyPort : public SimPort {
public:
    using SimPort::SimPort;
    bool fail_read = false;
    bool fail_write = false;
    qsizetype max_chunk = 0;  // 0: no limit
    int reads = 0;

    void write(const QByteArray& data) override {
        if (fail_write) throw SerialPortError(QStringLiteral("write failed"));
        SimPort::write(data);
    }
    QByteArray read(qsizetype n) override {
        ++reads;
        if (fail_read) throw SerialPortError(QStringLiteral("read failed"));
        return SimPort::read(max_chunk > 0 ? std::min(n, max_chunk) : n);
    }
};

struct Link {
    std::shared_ptr<VirtualRadio> radio = std::make_shared<VirtualRadio>();
    FlakyPort* last_port = nullptr;  // owned by the link while open
    KV8MUART uart{[this]() -> std::unique_ptr<SerialPort> {
        auto p = std::make_unique<FlakyPort>(radio);
        last_port = p.get();
        return p;
    }};

    Link() {
        uart.set_delay_function([](double) {});
    }
    FlakyPort& open(int baud = DEFAULT_BAUDRATE) {
        uart.open(QStringLiteral("sim"), baud);
        return *last_port;
    }
    const QList<QByteArray>& frames() const { return radio->frames(); }
};

}  // namespace kv8m::test
