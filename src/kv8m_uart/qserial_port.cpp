#include "kv8m_uart/qserial_port.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <unistd.h>
#endif

namespace kv8m {

namespace {

// Whether this user may read and write the device (a name without a path is looked
// for in /dev, as Qt does).
bool user_may_read_write(const QString& port_name) {
#ifdef Q_OS_UNIX
    const QString path = port_name.contains(u'/') ? port_name : QStringLiteral("/dev/") + port_name;
    // Only EACCES counts as a refusal. Other failures, such as a missing device, return true, so
    // they are not reported as a lack of rights.
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0 || errno != EACCES;
#else
    Q_UNUSED(port_name);
    return true;
#endif
}

}  // namespace

// The access result matters only after a permission error; otherwise the answer is OTHER whatever
// its value.
PortOpenProblem port_open_problem(bool permission_error, bool may_read_write) {
    if (!permission_error) return PortOpenProblem::OTHER;
    return may_read_write ? PortOpenProblem::IN_USE : PortOpenProblem::NOT_PERMITTED;
}

QString port_open_failure_text(const QString& port_name, const QString& reason, PortOpenProblem problem) {
    switch (problem) {
        case PortOpenProblem::NOT_PERMITTED:
            return QStringLiteral(
                       "could not open port %1: permission denied. On Linux, add your user to the dialout group "
                       "(sudo usermod -aG dialout $USER), then log out and log in again.")
                .arg(port_name);
        case PortOpenProblem::IN_USE:
            return QStringLiteral("could not open port %1: it is in use by another program. Close that program and "
                                  "try again.")
                .arg(port_name);
        case PortOpenProblem::OTHER: break;
    }
    return QStringLiteral("could not open port %1: %2").arg(port_name, reason);
}

QtSerialPort::QtSerialPort() = default;

QtSerialPort::~QtSerialPort() { close(); }

void QtSerialPort::_fail(const QString& what) {
    const QString reason = _port ? _port->errorString() : QString();
    // A resource error is what the toolkit reports for a device that was removed;
    // a device file that is no longer there says the same.
    bool gone = _port && _port->error() == QSerialPort::ResourceError;
#ifdef Q_OS_UNIX
    if (_port && !gone) {
        const QString name = _port->portName();  // "ttyUSB0", "pts/3": /dev taken off
        gone = !QFile::exists(name.startsWith(u'/') ? name : QStringLiteral("/dev/") + name);
    }
#endif
    if (_port) _port->clearError();
    const QString message = reason.isEmpty() ? what : QStringLiteral("%1: %2").arg(what, reason);
    if (gone) throw PortGoneError(message);
    throw SerialPortError(message);
}

// Anything but a time-out or "no error" means the device is gone or broken.
void QtSerialPort::_check_error() {
    // The error stays set on the port until cleared, so an old time-out would otherwise show up
    // again at the next check.
    const QSerialPort::SerialPortError e = _port->error();
    if (e == QSerialPort::NoError) return;
    if (e == QSerialPort::TimeoutError) {
        _port->clearError();
        return;
    }
    _fail(QStringLiteral("Serial port error"));
}

void QtSerialPort::open(const QString& port_name, int baud_rate, int read_timeout_ms, int write_timeout_ms) {
    close();
    _read_timeout_ms = read_timeout_ms;
    _write_timeout_ms = write_timeout_ms;
    _port = std::make_unique<QSerialPort>();
    _port->setPortName(port_name);
    if (!_port->open(QIODevice::ReadWrite)) {
        // The text and error code must be copied out before reset destroys the port object.
        const QString reason = _port->errorString();
        const bool permission = _port->error() == QSerialPort::PermissionError;
        _port.reset();
        throw SerialPortError(port_open_failure_text(
            port_name, reason, port_open_problem(permission, !permission || user_may_read_write(port_name))));
    }
    // The chain stops at the first setting that fails, so errorString below describes that one.
    const bool ok = _port->setBaudRate(baud_rate) && _port->setDataBits(QSerialPort::Data8) &&
                    _port->setParity(QSerialPort::NoParity) && _port->setStopBits(QSerialPort::OneStop) &&
                    _port->setFlowControl(QSerialPort::NoFlowControl);
    if (!ok) {
        const QString reason = _port->errorString();
        _port->close();
        _port.reset();
        throw SerialPortError(QStringLiteral("could not configure port %1: %2").arg(port_name, reason));
    }
}

void QtSerialPort::close() {
    if (!_port) return;
    if (_port->isOpen()) _port->close();
    _port.reset();
}

bool QtSerialPort::is_open() const { return _port && _port->isOpen(); }

void QtSerialPort::write(const QByteArray& data) {
    if (!is_open()) throw SerialPortError(QStringLiteral("Port is not open"));
    if (_port->write(data) != data.size()) _fail(QStringLiteral("Write failed"));
    flush();
}

void QtSerialPort::flush() {
    if (!is_open()) throw SerialPortError(QStringLiteral("Port is not open"));
    QDeadlineTimer deadline(_write_timeout_ms);
    while (_port->bytesToWrite() > 0) {
        if (deadline.hasExpired()) throw SerialPortError(QStringLiteral("Write timeout"));
        // The wait is at least 1 ms, as the time left can reach 0 after the check above. A
        // timed-out wait returns to the loop, where the expired deadline throws.
        if (!_port->waitForBytesWritten(int(std::max<qint64>(1, deadline.remainingTime())))) _check_error();
    }
}

QByteArray QtSerialPort::read(qsizetype n) {
    if (!is_open()) throw SerialPortError(QStringLiteral("Port is not open"));
    QDeadlineTimer deadline(_read_timeout_ms);
    // What already sits in the buffer counts before any wait.
    QByteArray out = _port->read(n);
    // One deadline covers the whole call. With n = 8 and 3 bytes buffered, the loop asks for 5; if
    // only 2 arrive in time, the caller gets 5 bytes and no exception, so it must check the size.
    while (out.size() < n) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0) break;
        // A wait that ends early (a signal, a partial chunk) just goes round again
        // until n bytes are in or the deadline has passed.
        if (!_port->waitForReadyRead(int(left))) _check_error();
        out += _port->read(n - out.size());
    }
    return out;
}

qsizetype QtSerialPort::bytes_waiting() {
    if (!is_open()) throw SerialPortError(QStringLiteral("Port is not open"));
    // Pick up what the driver holds without waiting for it.
    _port->waitForReadyRead(0);
    // With nothing pending, the zero wait ends as a time-out, which this check clears.
    _check_error();
    return _port->bytesAvailable();
}

void QtSerialPort::reset_input_buffer() {
    if (!is_open()) throw SerialPortError(QStringLiteral("Port is not open"));
    _port->clear(QSerialPort::Input);
    _port->readAll();
    _check_error();
}

}  // namespace kv8m
