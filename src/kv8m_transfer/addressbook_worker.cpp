/*
 * Uploads an address book to the radio on a worker thread, and words the size and failure messages
 * that go with it. The constructor builds the whole image and cuts it to what an upload carries,
 * so the counts are known before the thread starts. run() calls execute(), which wraps _upload():
 * connect, send the image, close the session. A failure while building the image is kept as text
 * and raised again in _upload(), where it can be reported. The outcome reaches listeners through
 * write_finished, the steps before it through log_message and progress_updated.
 */
#include "kv8m_transfer/addressbook_worker.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_transfer/radio_worker.h"

namespace kv8m {

using abook::thousands;

namespace {
// Two digits with a leading zero: 5 becomes "05", 171 becomes "AB".
QString hex2(std::uint8_t b) { return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper(); }
}  // namespace

// Compares the image plus its 4 length bytes with the capacity the radio reported, if there is
// one: at 1,000 bytes an image of 996 fits and one of 997 does not. The number shown in the text
// is the image alone.
QString upload_summary(qsizetype selected, qsizetype total, qsizetype image_bytes, std::optional<qint64> capacity) {
    const qint64 payload = qint64(image_bytes) + 4;  // the length in front of the image
    const QString head = QStringLiteral("%1 of %2 contacts selected, %3 bytes to send: ")
                             .arg(thousands(selected), thousands(total), thousands(image_bytes));
    if (capacity) {
        if (payload <= *capacity)
            return head + QStringLiteral("fits the radio (%1 bytes reported)").arg(thousands(*capacity));
        return head + QStringLiteral("does not fit the radio (%1 bytes reported); it will refuse the rest")
                          .arg(thousands(*capacity));
    }
    // The same 4 bytes are on both sides, so this allows exactly the images that fit_image()
    // leaves uncut.
    const qint64 most = ADDRESSBOOK_MAX_DATA + 4;
    if (payload <= most)
        return head + QStringLiteral("fits an upload (at most %1 bytes; the radio has not reported its capacity)")
                          .arg(thousands(most));
    return head + QStringLiteral("more than an upload carries (%1 bytes): only whole contacts up to that are sent")
                      .arg(thousands(most));
}

// Expects counts that narrow step by step. With 120 matched, 100 selected and 90 fitting it gives
// "; left out: 20 past the maximum, 10 that do not fit"; a step that drops nothing is not
// mentioned.
QString left_out_text(qint64 matched, qint64 selected, qint64 fitting) {
    QStringList parts;
    if (matched > selected) parts << QStringLiteral("%1 past the maximum").arg(thousands(matched - selected));
    if (selected > fitting) parts << QStringLiteral("%1 that do not fit").arg(thousands(selected - fitting));
    if (parts.isEmpty()) return QString();
    return QStringLiteral("; left out: ") + parts.join(QStringLiteral(", "));
}

qsizetype contacts_within(const QByteArray& image, qint64 limit) {
    if (image.isEmpty()) return 0;
    // Line breaks stand between contacts, with none after the last, so there is one contact more
    // than there are breaks.
    const qsizetype lines = image.count('\n') + 1;
    if (image.size() <= limit) return lines;
    // The search starts at index limit itself, because a break there leaves exactly limit bytes
    // before it. For "aa\nbb\ncc" and a limit of 5, the break at 5 is found and "aa\nbb" makes 2
    // contacts; a limit of 1 finds none and gives 0. The limit must not be negative: QByteArray
    // would count it from the end.
    const qsizetype end = image.lastIndexOf('\n', qsizetype(limit));
    return end < 0 ? 0 : QByteArrayView(image.constData(), end).count('\n') + 1;
}

AddressBookWriteThread::AddressBookWriteThread(const QString& port_name, int baudrate,
                                               const GlobalContactDatabase& database, QObject* parent)
    : AddressBookWriteThread(port_name, baudrate, database.contacts(), parent) {}

AddressBookWriteThread::AddressBookWriteThread(const QString& port_name, int baudrate, const ContactList& entries,
                                               QObject* parent)
    : QThread(parent), _port_name(port_name), _baudrate(baudrate), _count(qsizetype(entries.size())) {
    // Stands when the image fits uncut, which fit_image() reports as -1.
    _sent = _count;
    try {
        _image = GlobalContactCSVParser::export_for_radio(entries);
        // Taken before the cut below, so it is the size of the full selection and not of what is
        // sent.
        _image_bytes = _image.size();
        const qsizetype kept = fit_image(_image, ADDRESSBOOK_MAX_DATA);
        if (kept >= 0) _sent = kept;
    } catch (const std::exception& e) {
        // Nothing can be connected to the signals during construction, so the text waits for
        // _upload() to report it.
        _image_error = error_text(e);
    }
}

// Cuts the image in place at the last contact boundary within limit, so no contact is sent in
// part. Returns -1 if nothing was cut, else the number of contacts left; 0 means that not even the
// first one fits and the image is now empty. "aa\nbb\ncc" with a limit of 6 becomes "aa\nbb" and
// gives 2.
qsizetype AddressBookWriteThread::fit_image(QByteArray& image, qsizetype limit) {
    if (image.size() <= limit) return -1;
    const qsizetype end = image.lastIndexOf('\n', limit);
    image.truncate(std::max<qsizetype>(end, 0));
    return image.isEmpty() ? 0 : image.count('\n') + 1;
}

void AddressBookWriteThread::run() { execute(); }

// Besides wording the failure, this records the capacity a full radio reveals, so it has an effect
// even where the text is not needed.
QString AddressBookWriteThread::failure_reason(const KV8MUART::AddressBookFailure& f) {
    using F = KV8MUART::AddressBookFailure;
    // Frames are counted from 0 inside and from 1 in the messages.
    const QString frame = QStringLiteral("frame %1 of %2").arg(thousands(f.frame + 1), thousands(f.frames));
    switch (f.kind) {
        case F::CAPACITY_FULL:
            // The index of the refused frame equals the number of frames taken before it: a
            // refusal at index 10 means 10 full frames went in.
            _reported_capacity = qint64(f.frame) * FRAME_DATA_SIZE;
            return QStringLiteral("The radio refused %1: its address book is full (it took %2 bytes)")
                .arg(frame, thousands(*_reported_capacity));
        case F::CAPACITY_MISMATCH:
            return QStringLiteral("The radio refused %1: its flash chip does not match the capacity it expects")
                .arg(frame);
        case F::REFUSED: return QStringLiteral("The radio refused %1 (answer 0x%2)").arg(frame, hex2(f.answer));
        case F::TIMEOUT: return QStringLiteral("No answer from the radio to %1").arg(frame);
        case F::WRITE_ERROR:
        case F::READ_ERROR:
            // The port failed under the upload: the cable or the radio went away.
            return QStringLiteral("The connection to the radio was lost (%1) at %2").arg(f.error, frame);
        case F::NONE: break;
    }
    return QStringLiteral("The upload failed at %1").arg(frame);
}

void AddressBookWriteThread::execute() {
    // A factory, when set, supplies what the connection runs on; otherwise KV8MUART uses its
    // default.
    KV8MUART uart = _factory ? KV8MUART(_factory) : KV8MUART();
    try {
        _upload(uart);
    } catch (const SerialPortError& e) {
        emit write_finished(false, port_failure_message(_port_name, e.message()));
    } catch (const std::exception& e) {
        emit write_finished(false, QStringLiteral("Error: %1").arg(error_text(e)));
    }
    // Runs after success and failure alike. The result has been emitted by now, so an exception
    // from closing is dropped and cannot escape the thread.
    try {
        uart.close();
    } catch (...) {
    }
}

void AddressBookWriteThread::_upload(KV8MUART& uart) {
    emit log_message(QStringLiteral("Opening %1 at %2 baud...").arg(_port_name).arg(_baudrate));
    if (_baudrate > DEFAULT_BAUDRATE)
        emit log_message(QStringLiteral("Note: High-speed mode requires holding # during radio boot"));

    const KV8MUART::FallbackResult connection =
        uart.open_with_fallback(_port_name, _baudrate, [this](const QString& step) { emit log_message(step); });
    if (!connection.success) {
        // Silence is not a refusal: the radio is off, or not on this port.
        const QString advice = uart.notify_answered() ? QString() : QStringLiteral("\n\n") + no_answer_advice();
        emit write_finished(false, QStringLiteral("Connection failed: %1").arg(connection.message) + advice);
        return;
    }
    // The fallback may have settled on another speed than the one asked for, so the messages go by
    // this value.
    const int actual = connection.baudrate;
    if (actual != _baudrate) {
        emit log_message(QStringLiteral("⚠️ Using %1 baud (fallback from %2)").arg(actual).arg(_baudrate));
        emit log_message(QStringLiteral("Tip: Hold # during radio boot for high-speed mode"));
    } else {
        emit log_message(QStringLiteral("✓ Connected at %1 baud").arg(actual));
    }
    emit log_message(QStringLiteral("Radio connected successfully"));
    emit log_message(
        QStringLiteral("Preparing %1 for upload...").arg(count_text_thousands(_count, QStringLiteral("contact"))));
    if (!_image_error.isEmpty()) {
        // Nothing was sent: end the session before reporting.
        uart.command_close();
        // Caught in execute(), which turns it into the single write_finished(false) for this run.
        throw Error(_image_error);
    }
    emit log_message(QStringLiteral("Data size: %1 bytes").arg(thousands(_image.size())));
    if (_sent < _count)
        emit log_message(
            QStringLiteral("⚠️ The radio holds at most %1 bytes: only the first %2 of %3 contacts are written")
                .arg(thousands(ADDRESSBOOK_MAX_DATA), thousands(_sent), thousands(_count)));

    emit log_message(QStringLiteral("Writing address book to radio..."));
    // Called back during the upload, on this same thread. The division is done in double, since
    // whole numbers would give 0 until the end: block 1 of 8 shows 12.5%.
    const bool ok = uart.command_write_addressbook(_image, [this](int current, int total) {
        emit progress_updated(current, total);
        emit log_message(QStringLiteral("Block %1/%2 (%3%)")
                             .arg(current)
                             .arg(total)
                             .arg(double(current) / total * 100.0, 0, 'f', 1));
    });
    // Must come before write_finished, so that a listener reacting to the signal finds the
    // reported capacity already set.
    if (!ok) emit log_message(failure_reason(uart.last_addressbook_failure()));
    emit log_message(QStringLiteral("Closing connection..."));
    // Sent after a failed write too, so the session is ended before the outcome is announced.
    uart.command_close();
    // Counts _sent and not _count: contacts cut from the image are not claimed as written.
    if (ok)
        emit write_finished(true, QStringLiteral("Successfully wrote %1 to radio! Address book written; "
                                                 "this radio cannot read it back to verify.")
                                      .arg(count_text_thousands(_sent, QStringLiteral("contact"))));
    else
        emit write_finished(false, QStringLiteral("Write operation failed. Check logs for details."));
}

}  // namespace kv8m
