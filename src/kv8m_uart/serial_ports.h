#pragma once
// The serial ports present on this system, as every radio dialog and
// `kv8m ports` list them.
#include <QList>
#include <QString>
#include <functional>

namespace kv8m {

struct PortInfo {
    QString device;       // what the port is opened by ("/dev/ttyUSB0", "COM3")
    QString description;  // the driver's description
};

// The system's ports in its own order, except on Linux, where the USB ports (by
// device name or description) come first, each group keeping its order. Each
// port with a stable name in /dev/serial/by-id follows it under that name, with
// the same description.
QList<PortInfo> list_serial_ports();

// The folder of stable names (tests); an empty text restores /dev/serial/by-id on
// Linux (elsewhere there is none).
void set_serial_by_id_directory(const QString& dir);

// The reorder rule on its own.
QList<PortInfo> usb_ports_first(const QList<PortInfo>& ports);

// "{device} - {description}", or the device alone when it has no description.
QString port_entry_text(const PortInfo& port);

// Replaces the system's port list (tests); an empty function restores it.
void set_port_lister(std::function<QList<PortInfo>()> lister);

// Whether the USB-first order applies (Linux); tests may change it.
bool port_order_is_linux();
void set_port_order_linux(bool linux_order);

}  // namespace kv8m
