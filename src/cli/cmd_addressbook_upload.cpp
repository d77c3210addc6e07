// kv8m addressbook upload: writes an address book CSV (or the entries chosen
// from it) into the radio with the editor's own upload worker, on this thread.
// Log lines go to standard error (frame lines once per percent), the final
// message to standard output.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/progress.h"

#include "kv8m_codeplug/addressbook_selection.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_transfer/addressbook_worker.h"

namespace kv8m::cli {

GlobalContactDatabase read_address_book(const QString& path);  // cmd_addressbook.cpp

// The selection options (--country, --state, --callsign-prefix, --id-prefix: each may
// be given more than once, the values add up; --max) into `filter`. Returns the error
// text for an option without a usable value.
QString take_selection(const CommandLine& cl, AddressBookFilter& filter) {
    const std::pair<QString, QStringList*> lists[] = {{QStringLiteral("country"), &filter.countries},
                                                      {QStringLiteral("state"), &filter.states},
                                                      {QStringLiteral("callsign-prefix"), &filter.callsign_prefixes},
                                                      {QStringLiteral("id-prefix"), &filter.id_prefixes}};
    for (const auto& [name, list] : lists) {
        for (const QString& value : cl.values(name)) {
            const QStringList values = AddressBookFilter::values(value);
            if (values.isEmpty()) return QStringLiteral("--%1 needs a value").arg(name);
            *list += values;
        }
    }
    for (const QString& value : cl.values(QStringLiteral("max"))) {
        bool ok = false;
        filter.max_entries = value.toLongLong(&ok);
        if (!ok || filter.max_entries < 1) return QStringLiteral("--max takes a whole number of at least 1");
    }
    return QString();
}

int run_addressbook_upload(const QStringList& args) {
    const QString usage = QStringLiteral(
        "usage: kv8m addressbook upload CSV --port PORT [--fast] [--country A,B] [--state S] "
        "[--callsign-prefix P] [--id-prefix N] [--max N] [--dry-run] [--allow-empty]");
    CommandLine cl;
    if (!cl.parse(QStringLiteral("addressbook upload"), args)) return EXIT_USAGE;
    AddressBookFilter filter;
    const QString error = take_selection(cl, filter);
    if (!error.isEmpty()) return usage_error(error);
    const QString port = cl.value(QStringLiteral("port"));
    const bool fast = cl.is_set(QStringLiteral("fast"));
    const bool dry_run = cl.is_set(QStringLiteral("dry-run"));
    const bool allow_empty = cl.is_set(QStringLiteral("allow-empty"));
    if (cl.positionals().size() != 1 || (port.isEmpty() && !dry_run)) return usage_error(usage);
    const QString csv = cl.positionals()[0];
    set_diag_stream(stderr);  // standard output carries only the result

    const GlobalContactDatabase book = read_address_book(csv);
    const ContactList selected = select_contacts(book.contacts(), filter);
    AddressBookWriteThread worker(port, fast ? HIGH_SPEED_BAUDRATE : DEFAULT_BAUDRATE, selected);
    // The line is a dry run's result; otherwise it is said before the transfer, unless quiet.
    if (dry_run || !quiet())
        err_line(upload_summary(qsizetype(selected.size()), book.size(), worker.image().size(), std::nullopt));
    if (dry_run) return EXIT_OK;
    if (selected.empty() && !allow_empty)
        return fail(QStringLiteral("no contacts to upload: writing would empty the radio's address book "
                                   "(give --allow-empty to do that)"));

    bool success = false;
    QString message = QStringLiteral("The upload ended without a result");
    ProgressLine line = ProgressLine::for_stderr();
    const qsizetype image_bytes = worker.image().size();
    // The log line between the last block and the close is why the radio stopped: the
    // error line says it, so that a quiet run (and a log's last line) tells the reason.
    bool writing = false;
    QString reason;
    QObject::connect(&worker, &AddressBookWriteThread::log_message, [&](const QString& text) {
        if (text.startsWith(QLatin1String("Block "))) return;  // shown by progress below
        if (text == QLatin1String("Writing address book to radio..."))
            writing = true;
        else if (text == QLatin1String("Closing connection..."))
            writing = false;
        else if (writing)
            reason = text;
        line.note(text);
    });
    QObject::connect(&worker, &AddressBookWriteThread::progress_updated, [&](int current, int total) {
        if (total <= 0) return;
        line.update(int(qint64(current) * 100 / total), QStringLiteral("Block %1/%2, %3/%4 bytes")
                                                            .arg(current)
                                                            .arg(total)
                                                            .arg(image_bytes * current / total)
                                                            .arg(image_bytes));
    });
    QObject::connect(&worker, &AddressBookWriteThread::write_finished, [&](bool ok, const QString& m) {
        success = ok;
        message = m;
    });
    worker.execute();
    line.finish();
    if (!success) {
        if (!reason.isEmpty() && message.endsWith(QLatin1String(" Check logs for details."))) {
            message.chop(int(qstrlen(" Check logs for details.")));
            if (message.endsWith(u'.')) message.chop(1);
            message += QStringLiteral(": ") + reason;
        }
        return fail(message);
    }
    out_line(message);
    return EXIT_OK;
}

}  // namespace kv8m::cli
