#pragma once
#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace kv8m {

// Failure of the serial port itself (cannot open, device vanished, write failed).
class SerialPortError : public std::runtime_error {
public:
    explicit SerialPortError(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The device itself went away (unplugged, switched off, the terminal closed): no
// second try on the same port can succeed.
class PortGoneError : public SerialPortError {
public:
    using SerialPortError::SerialPortError;
};

// The small port interface the serial link talks to. The real implementation
// wraps QSerialPort in blocking mode; tests plug the virtual radio in directly.
class SerialPort {
public:
    virtual ~SerialPort() = default;
    virtual void open(const QString& port_name, int baud_rate, int read_timeout_ms, int write_timeout_ms) = 0;
    virtual void close() = 0;
    virtual bool is_open() const = 0;
    virtual void write(const QByteArray& data) = 0;
    virtual void flush() = 0;
    // Returns when n bytes arrived or the read time-out passed since the call began.
    virtual QByteArray read(qsizetype n) = 0;
    virtual qsizetype bytes_waiting() = 0;
    virtual void reset_input_buffer() = 0;
};

}  // namespace kv8m
