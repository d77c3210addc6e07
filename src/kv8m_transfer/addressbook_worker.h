#pragma once
// Upload of the address book into the radio: connect (at 256,000 baud when
// asked, falling back to 115,200), send the radio image in address book frames,
// close.
//
// The radio image is built when the worker is made, on the constructing thread,
// and the book is not kept: the worker thread never reads a book the editor
// owns, so the editor may change or drop its book while an upload runs on.
//
// The editor starts it as a thread; the command-line tool calls execute(). Every
// run emits `write_finished` exactly once.
#include "kv8m_uart/kv8m_uart.h"

#include "kv8m_codeplug/global_contact.h"

#include <QByteArray>
#include <QString>
#include <QThread>
#include <optional>

namespace kv8m {

class GlobalContactDatabase;

// The line said before an upload starts: how many of the book's contacts and
// how many bytes go out, and whether they fit the radio: the capacity it
// reported (when an earlier upload ran out of room), else the most an upload
// can carry.
QString upload_summary(qsizetype selected, qsizetype total, qsizetype image_bytes, std::optional<qint64> capacity);

// What a selection leaves out, to follow the summary: "; left out: 1,234 past the
// maximum, 5,678 that do not fit" (only the parts that are not zero; empty when
// nothing is left out). `matched` passed the filters, `selected` the maximum too,
// and the first `fitting` of those fit `limit` bytes of image (the capacity the
// radio reported, else the most an upload carries).
QString left_out_text(qint64 matched, qint64 selected, qint64 fitting);
// Entries of an image (one per line) that fit in its first `limit` bytes.
qsizetype contacts_within(const QByteArray& image, qint64 limit);

class AddressBookWriteThread : public QThread {
    Q_OBJECT
public:
    AddressBookWriteThread(const QString& port_name, int baudrate, const GlobalContactDatabase& database,
                           QObject* parent = nullptr);
    // Only these entries (a selection from a book), in their order.
    AddressBookWriteThread(const QString& port_name, int baudrate, const ContactList& entries,
                           QObject* parent = nullptr);

    // Ports other than the real serial port (the virtual radio in tests).
    void set_port_factory(KV8MUART::PortFactory factory) { _factory = std::move(factory); }

    // The whole upload, on the calling thread.
    void execute();

    const QString& port_name() const { return _port_name; }
    int baudrate() const { return _baudrate; }
    qsizetype contact_count() const { return _count; }
    const QByteArray& image() const { return _image; }
    // Bytes of the image of every entry given, before it was cut to what an upload carries.
    qsizetype image_bytes() const { return _image_bytes; }
    // Entries in the image (fewer than the book's when it had to be cut).
    qsizetype sent_count() const { return _sent; }
    // After a run the radio ended for want of room: the payload bytes it took,
    // which is its capacity.
    std::optional<qint64> reported_capacity() const { return _reported_capacity; }

    // Cuts an image longer than `limit` bytes after its last whole line within the
    // limit (the link would cut it anywhere, leaving half an entry); returns the
    // number of lines kept, or -1 when nothing was cut.
    static qsizetype fit_image(QByteArray& image, qsizetype limit);

signals:
    void progress_updated(int current, int total);
    void write_finished(bool success, const QString& message);
    void log_message(const QString& text);

protected:
    void run() override;

private:
    void _upload(KV8MUART& uart);
    // The log line that says why the upload failed (and notes a reported capacity).
    QString failure_reason(const KV8MUART::AddressBookFailure& failure);

    QString _port_name;
    int _baudrate;
    qsizetype _count = 0;
    qsizetype _sent = 0;
    QByteArray _image;
    qsizetype _image_bytes = 0;
    QString _image_error;
    std::optional<qint64> _reported_capacity;
    KV8MUART::PortFactory _factory;
};

}  // namespace kv8m
