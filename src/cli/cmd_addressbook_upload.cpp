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
#include "kv8m_net/user_list.h"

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
    const QString order = cl.value(QStringLiteral("order"));
    if (order == QLatin1String("closest"))
        filter.order = AddressBookFilter::Order::CLOSEST;
    else if (!order.isEmpty() && order != QLatin1String("id"))
        return QStringLiteral("--order takes id or closest, not '%1'").arg(order);
    if (cl.is_set(QStringLiteral("near"))) {
        bool ok = false;
        filter.near_id = cl.value(QStringLiteral("near")).toLongLong(&ok);
        if (!ok || filter.near_id < 0 || filter.near_id > GlobalContact::MAX_DMR_ID)
            return QStringLiteral("--near takes a DMR ID (0 to 16777215)");
    }
    if (filter.order == AddressBookFilter::Order::CLOSEST && filter.near_id < 0)
        return QStringLiteral("--order closest needs --near ID (the radio's own DMR ID)");
    return QString();
}

// The CSV a command reads: its one positional argument, or with --cached the user list
// `kv8m addressbook download` keeps. Empty when neither is usable, with `error` (empty:
// show the usage) and `is_usage` telling a usage error from a missing list.
QString book_path(const CommandLine& cl, QString& error, bool& is_usage) {
    const bool cached = cl.is_set(QStringLiteral("cached"));
    is_usage = true;
    if (cl.positionals().size() != (cached ? 0 : 1)) {
        error = cached ? QStringLiteral("--cached takes the place of the CSV argument") : QString();
        return QString();
    }
    if (!cached) return cl.positionals()[0];
    const ListCache cache = user_list_cache();
    if (!cache.has_data()) {
        is_usage = false;
        error = QStringLiteral("no cached user list in %1: run `kv8m addressbook download` first").arg(cache.folder());
        return QString();
    }
    if (!quiet()) err_line(user_list_age_text(cache) + QStringLiteral(" (") + cache.data_path() + QLatin1Char(')'));
    return cache.data_path();
}

// The summary line of a selection, with what it leaves out.
QString selection_summary(qint64 matched, const ContactList& selected, qsizetype total, const QByteArray& image) {
    return upload_summary(qsizetype(selected.size()), total, image.size(), std::nullopt) +
           left_out_text(matched, qint64(selected.size()), contacts_within(image, ADDRESSBOOK_MAX_DATA));
}

int run_addressbook_upload(const QStringList& args) {
    const QString usage = QStringLiteral(
        "usage: kv8m addressbook upload CSV --port PORT [--fast] [--country A,B] [--state S] "
        "[--callsign-prefix P] [--id-prefix N] [--max N] [--order id|closest --near ID] [--cached] [--dry-run] "
        "[--allow-empty]");
    CommandLine cl;
    if (!cl.parse(QStringLiteral("addressbook upload"), args)) return EXIT_USAGE;
    AddressBookFilter filter;
    const QString error = take_selection(cl, filter);
    if (!error.isEmpty()) return usage_error(error);
    const QString port = cl.value(QStringLiteral("port"));
    const bool fast = cl.is_set(QStringLiteral("fast"));
    const bool dry_run = cl.is_set(QStringLiteral("dry-run"));
    const bool allow_empty = cl.is_set(QStringLiteral("allow-empty"));
    if (port.isEmpty() && !dry_run) return usage_error(usage);
    QString path_error;
    bool is_usage = false;
    const QString csv = book_path(cl, path_error, is_usage);
    if (csv.isEmpty()) return is_usage ? usage_error(path_error.isEmpty() ? usage : path_error) : fail(path_error);
    set_diag_stream(stderr);  // standard output carries only the result

    const GlobalContactDatabase book = read_address_book(csv);
    qint64 matched = 0;
    const ContactList selected = select_contacts(book.contacts(), filter, &matched);
    AddressBookWriteThread worker(port, fast ? HIGH_SPEED_BAUDRATE : DEFAULT_BAUDRATE, selected);
    // The line is a dry run's result; otherwise it is said before the transfer, unless quiet.
    if (dry_run || !quiet())
        err_line(upload_summary(qsizetype(selected.size()), book.size(), worker.image_bytes(), std::nullopt) +
                 left_out_text(matched, qint64(selected.size()), worker.sent_count()));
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
