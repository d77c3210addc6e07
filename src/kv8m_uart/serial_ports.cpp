#include "kv8m_uart/serial_ports.h"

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

}  // namespace

void set_port_lister(std::function<QList<PortInfo>()> f) { lister() = std::move(f); }

bool port_order_is_linux() { return linux_order(); }
void set_port_order_linux(bool on) { linux_order() = on; }

QList<PortInfo> usb_ports_first(const QList<PortInfo>& ports) {
    QList<PortInfo> usb;
    QList<PortInfo> rest;
    for (const PortInfo& p : ports) {
        const bool is_usb = p.device.toUpper().contains(QLatin1String("USB")) ||
                            p.description.toUpper().contains(QLatin1String("USB"));
        (is_usb ? usb : rest).append(p);
    }
    return usb + rest;
}

QList<PortInfo> list_serial_ports() {
    const QList<PortInfo> ports = lister() ? lister()() : system_ports();
    return port_order_is_linux() ? usb_ports_first(ports) : ports;
}

QString port_entry_text(const PortInfo& port) { return port.device + QStringLiteral(" - ") + port.description; }

}  // namespace kv8m
