/*
 * Builds the list of serial ports: the entries come from a replaceable lister or from Qt, by-id
 * names are added after the ports they lead to, and entries that mention USB move to the front
 * when the Linux order is on. The replacements and the order switch live in function-local statics
 * that are changed without a lock, so set them while no other thread is listing ports.
 */
#include "kv8m_uart/serial_ports.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

namespace kv8m {
namespace {

std::function<QList<PortInfo>()>& lister() {
    static std::function<QList<PortInfo>()> f;
    return f;
}

bool& linux_order() {
#ifdef Q_OS_LINUX
    static bool on = true;
#else
    static bool on = false;
#endif
    return on;
}

QList<PortInfo> system_ports() {
    QList<PortInfo> out;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
#ifdef Q_OS_WIN
        // "COM3" rather than the "\\.\COM3" device path.
        out.append({info.portName(), info.description()});
#else
        out.append({info.systemLocation(), info.description()});
#endif
    }
    return out;
}

QString& by_id_override() {
    static QString dir;
    return dir;
}

QString by_id_directory() {
    if (!by_id_override().isEmpty()) return by_id_override();
#ifdef Q_OS_LINUX
    return QStringLiteral("/dev/serial/by-id");
#else
    return QString();
#endif
}

// Each port followed by the stable names that lead to it: a USB adapter keeps
// its by-id name whichever ttyUSBn it gets on the day.
QList<PortInfo> with_stable_names(const QList<PortInfo>& ports) {
    const QString dir = by_id_directory();
    // The folder may be absent on Linux too; the ports then go back unchanged.
    if (dir.isEmpty() || !QFileInfo(dir).isDir()) return ports;
    // QDir::System is needed because links to device nodes count as system files and would be left
    // out without it.
    const QFileInfoList links =
        QDir(dir).entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QList<PortInfo> out;
    for (const PortInfo& p : ports) {
        out.append(p);
        const QString device = QFileInfo(p.device).canonicalFilePath();
        // A port without a real path is skipped: a dangling link also resolves to an empty path,
        // and the two would wrongly match.
        if (device.isEmpty()) continue;
        for (const QFileInfo& link : links)
            if (link.canonicalFilePath() == device) out.append({link.absoluteFilePath(), p.description});
    }
    return out;
}

}  // namespace

void set_serial_by_id_directory(const QString& dir) { by_id_override() = dir; }

void set_port_lister(std::function<QList<PortInfo>()> f) { lister() = std::move(f); }

bool port_order_is_linux() { return linux_order(); }
void set_port_order_linux(bool on) { linux_order() = on; }

QList<PortInfo> usb_ports_first(const QList<PortInfo>& ports) {
    QList<PortInfo> usb;
    QList<PortInfo> rest;
    for (const PortInfo& p : ports) {
        // Either text is enough: "/dev/ttyACM0" described as "usb serial" counts as USB.
        const bool is_usb = p.device.toUpper().contains(QLatin1String("USB")) ||
                            p.description.toUpper().contains(QLatin1String("USB"));
        (is_usb ? usb : rest).append(p);
    }
    return usb + rest;
}

QList<PortInfo> list_serial_ports() {
    const QList<PortInfo> ports = with_stable_names(lister() ? lister()() : system_ports());
    return port_order_is_linux() ? usb_ports_first(ports) : ports;
}

QString port_entry_text(const PortInfo& port) {
    const QString description = port.description.trimmed();
    return description.isEmpty() ? port.device : port.device + QStringLiteral(" - ") + description;
}

}  // namespace kv8m
