#pragma once
// The real serial port: QSerialPort used in blocking mode on the calling
// thread. Create, open, use and close it on the thread that runs the transfer.
#include "kv8m_uart/serial_port.h"

#include <QString>
#include <memory>

class QSerialPort;

namespace kv8m {

// Why a port that exists could not be opened. Qt reports a device the user may
// not use and one another program holds alike, as a permission error; whether the
// user may read and write the device tells them apart.
enum class PortOpenProblem { OTHER, NOT_PERMITTED, IN_USE };
PortOpenProblem port_open_problem(bool permission_error, bool user_may_read_write);
// The error text for a port that could not be opened, saying what to do about it.
QString port_open_failure_text(const QString& port_name, const QString& reason, PortOpenProblem problem);

class QtSerialPort : public SerialPort {
public:
    QtSerialPort();
    ~QtSerialPort() override;

    // `port_name` is a device name from the port list ("ttyUSB0", "COM3") or a
    // full path, which is used as it stands (pseudo-terminals are not listed).
    void open(const QString& port_name, int baud_rate, int read_timeout_ms, int write_timeout_ms) override;
    void close() override;
    bool is_open() const override;
    void write(const QByteArray& data) override;
    void flush() override;
    QByteArray read(qsizetype n) override;
    qsizetype bytes_waiting() override;
    void reset_input_buffer() override;

private:
    [[noreturn]] void _fail(const QString& what);
    void _check_error();

    std::unique_ptr<QSerialPort> _port;
    int _read_timeout_ms = 10000;
    int _write_timeout_ms = 2000;
};

}  // namespace kv8m
