// kv8m addressbook upload: writes an address book CSV (or the entries chosen
// from it) into the radio with the editor's own upload worker, on this thread.
// Log lines go to standard error (frame lines once per percent), the final
// message to standard output.
#include "cli/commands.h"
#include "cli/progress.h"

#include "kv8m_codeplug/addressbook_selection.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_uart/addressbook_worker.h"

namespace kv8m::cli {

GlobalContactDatabase read_address_book(const QString& path);  // cmd_addressbook.cpp

// Takes the selection option at args[i] (and its value); false when args[i] is
// no selection option. Sets `error` for an option without a usable value.
bool take_selection_option(const QStringList& args, int& i, AddressBookFilter& filter, QString& error) {
    const QString& a = args[i];
    QStringList* list = nullptr;
    if (a == QLatin1String("--country")) list = &filter.countries;
    else if (a == QLatin1String("--state")) list = &filter.states;
    else if (a == QLatin1String("--callsign-prefix")) list = &filter.callsign_prefixes;
    else if (a == QLatin1String("--id-prefix")) list = &filter.id_prefixes;
    else if (a != QLatin1String("--max")) return false;
    if (i + 1 >= args.size()) {
        error = QStringLiteral("%1 needs a value").arg(a);
        return true;
    }
    const QString value = args[++i];
    if (list) {
        const QStringList values = AddressBookFilter::values(value);
        if (values.isEmpty()) error = QStringLiteral("%1 needs a value").arg(a);
        *list += values;
        return true;
    }
    bool ok = false;
    filter.max_entries = value.toLongLong(&ok);
    if (!ok || filter.max_entries < 1) error = QStringLiteral("--max takes a whole number of at least 1");
    return true;
}

int run_addressbook_upload(const QStringList& args) {
    const QString usage = QStringLiteral(
        "usage: kv8m addressbook upload CSV --port PORT [--fast] [--country A,B] [--state S] "
        "[--callsign-prefix P] [--id-prefix N] [--max N] [--dry-run] [--allow-empty]");
    QString csv, port;
    bool fast = false, dry_run = false, allow_empty = false;
    AddressBookFilter filter;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        QString error;
        if (take_selection_option(args, i, filter, error)) {
            if (!error.isEmpty()) return usage_error(error);
        } else if (a == QLatin1String("--port")) {
            if (i + 1 >= args.size()) return usage_error(QStringLiteral("--port needs a value"));
            port = args[++i];
        } else if (a == QLatin1String("--fast")) {
            fast = true;
        } else if (a == QLatin1String("--dry-run")) {
            dry_run = true;
        } else if (a == QLatin1String("--allow-empty")) {
            allow_empty = true;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return usage_error(QStringLiteral("unknown option '%1'").arg(a));
        } else if (csv.isEmpty()) {
            csv = a;
        } else {
            return usage_error(usage);
        }
    }
    if (csv.isEmpty() || (port.isEmpty() && !dry_run)) return usage_error(usage);
    set_diag_stream(stderr);  // standard output carries only the result

    const GlobalContactDatabase book = read_address_book(csv);
    const ContactList selected = select_contacts(book.contacts(), filter);
    AddressBookWriteThread worker(port, fast ? HIGH_SPEED_BAUDRATE : DEFAULT_BAUDRATE, selected);
    err_line(upload_summary(qsizetype(selected.size()), book.size(), worker.image().size(), std::nullopt));
    if (dry_run) return EXIT_OK;
    if (selected.empty() && !allow_empty)
        return fail(QStringLiteral("no contacts to upload: writing would empty the radio's address book "
                                   "(give --allow-empty to do that)"));

    bool success = false;
    QString message = QStringLiteral("The upload ended without a result");
    ProgressLine line = ProgressLine::for_stderr();
    const qsizetype image_bytes = worker.image().size();
    QObject::connect(&worker, &AddressBookWriteThread::log_message, [&](const QString& text) {
        if (text.startsWith(QLatin1String("Block "))) return;  // shown by progress below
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
    out_line(message);
    return success ? EXIT_OK : EXIT_FAILURE_;
}

}  // namespace kv8m::cli
