/*
 * Uploads the contact database to the radio as an address book on a worker thread. The constructor
 * exports and trims the data on the calling thread, so the run works on finished bytes and two
 * counts. execute() turns exceptions from _upload into the final signal and then closes the port,
 * while _upload connects, sends the image and ends the session.
 */
#include "kv8m_uart/addressbook_worker.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_uart/radio_worker.h"

namespace kv8m {

using abook::thousands;

AddressBookWriteThread::AddressBookWriteThread(const QString& port_name, int baudrate,
                                               const GlobalContactDatabase& database, QObject* parent)
    : QThread(parent), _port_name(port_name), _baudrate(baudrate), _count(database.size()) {
    // Assumes all contacts fit; replaced below only when fit_image had to cut something.
    _sent = _count;
    try {
        _image = GlobalContactCSVParser::export_for_radio(database);
        const qsizetype kept = fit_image(_image, ADDRESSBOOK_MAX_DATA);
        if (kept >= 0) _sent = kept;
    } catch (const std::exception& e) {
        // Held back until the radio is connected, when _upload throws it.
        _image_error = error_text(e);
    }
}

qsizetype AddressBookWriteThread::fit_image(QByteArray& image, qsizetype limit) {
    if (image.size() <= limit) return -1;
    // The search starts at index limit, one past the last byte allowed, because a line break there
    // means the line before it fits exactly. For "aa\nbb\ncc" and limit 5 the cut is at 5, leaving
    // "aa\nbb" and a result of 2; limit 4 leaves "aa" and 1. Without a line break in reach nothing
    // is kept.
    const qsizetype end = image.lastIndexOf('\n', limit);
    image.truncate(std::max<qsizetype>(end, 0));
    // The cut drops the last line break, so there is one line more than there are breaks.
    return image.isEmpty() ? 0 : image.count('\n') + 1;
}

void AddressBookWriteThread::run() { execute(); }

void AddressBookWriteThread::execute() {
    KV8MUART uart = _factory ? KV8MUART(_factory) : KV8MUART();
    try {
        _upload(uart);
    } catch (const SerialPortError& e) {
        emit write_finished(false, port_failure_message(_port_name, e.message()));
    } catch (const std::exception& e) {
        emit write_finished(false, QStringLiteral("Error: %1").arg(error_text(e)));
    }
    // The result is already out, so a failed close is ignored.
    try {
        uart.close();
    } catch (...) {
    }
}

void AddressBookWriteThread::_upload(KV8MUART& uart) {
    emit log_message(QStringLiteral("Opening %1 at %2 baud...").arg(_port_name).arg(_baudrate));
    if (_baudrate > DEFAULT_BAUDRATE)
        emit log_message(QStringLiteral("Note: High-speed mode requires holding # during radio boot"));

    // Includes the connect test, so success means the radio has answered. The speed in the result
    // may be lower than the one asked for.
    const KV8MUART::FallbackResult connection = uart.open_with_fallback(_port_name, _baudrate);
    if (!connection.success) {
        emit write_finished(false, QStringLiteral("Connection failed: %1").arg(connection.message));
        return;
    }
    const int actual = connection.baudrate;
    if (actual != _baudrate) {
        emit log_message(QStringLiteral("⚠️ Using %1 baud (fallback from %2)").arg(actual).arg(_baudrate));
        emit log_message(QStringLiteral("Tip: Hold # during radio boot for high-speed mode"));
    } else {
        emit log_message(QStringLiteral("✓ Connected at %1 baud").arg(actual));
    }
    emit log_message(QStringLiteral("Radio connected successfully"));
    emit log_message(QStringLiteral("Preparing %1 contacts for upload...").arg(thousands(_count)));
    if (!_image_error.isEmpty()) {
        // Nothing was sent: end the session before reporting.
        uart.command_close();
        throw Error(_image_error);
    }
    emit log_message(QStringLiteral("Data size: %1 bytes").arg(thousands(_image.size())));
    // The two counts differ only after a cut, so this warning is given before the first block goes
    // out.
    if (_sent < _count)
        emit log_message(QStringLiteral("⚠️ The radio holds at most %1 bytes: only the first %2 of %3 contacts are written")
                             .arg(thousands(ADDRESSBOOK_MAX_DATA), thousands(_sent), thousands(_count)));

    emit log_message(QStringLiteral("Writing address book to radio..."));
    const bool ok = uart.command_write_addressbook(_image, [this](int current, int total) {
        emit progress_updated(current, total);
        emit log_message(QStringLiteral("Block %1/%2 (%3%)")
                             .arg(current)
                             .arg(total)
                             .arg(double(current) / total * 100.0, 0, 'f', 1));
    });
    emit log_message(QStringLiteral("Closing connection..."));
    // Sent whether or not the write succeeded, and before the result is announced.
    uart.command_close();
    if (ok)
        emit write_finished(true, QStringLiteral("Successfully wrote %1 contacts to radio! Address book written; "
                                                 "this radio cannot read it back to verify.")
                                      .arg(thousands(_sent)));
    else
        emit write_finished(false, QStringLiteral("Write operation failed. Check logs for details."));
}

}  // namespace kv8m
