// kv8m addressbook upload: writes an address book CSV into the radio with the
// editor's own upload worker, on this thread. Log lines go to standard error
// (frame lines once per percent), the final message to standard output.
#include "cli/commands.h"

#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_uart/addressbook_worker.h"

namespace kv8m::cli {

int run_addressbook_upload(const QStringList& args) {
    const QString usage = QStringLiteral("usage: kv8m addressbook upload CSV --port PORT [--fast]");
    QString csv, port;
    bool fast = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--port")) {
            if (i + 1 >= args.size()) return usage_error(QStringLiteral("--port needs a value"));
            port = args[++i];
        } else if (a == QLatin1String("--fast")) {
            fast = true;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return usage_error(QStringLiteral("unknown option '%1'").arg(a));
        } else if (csv.isEmpty()) {
            csv = a;
        } else {
            return usage_error(usage);
        }
    }
    if (csv.isEmpty() || port.isEmpty()) return usage_error(usage);
    set_diag_stream(stderr);  // standard output carries only the result

    const GlobalContactDatabase book = GlobalContactCSVParser::parse_csv(csv);
    AddressBookWriteThread worker(port, fast ? HIGH_SPEED_BAUDRATE : DEFAULT_BAUDRATE, book);
    bool success = false;
    QString message = QStringLiteral("The upload ended without a result");
    int last_percent = -1;
    QObject::connect(&worker, &AddressBookWriteThread::log_message, [&](const QString& text) {
        if (text.startsWith(QLatin1String("Block "))) return;  // shown by progress below
        err_line(text);
    });
    QObject::connect(&worker, &AddressBookWriteThread::progress_updated, [&](int current, int total) {
        const int percent = int(double(current) / total * 100);
        if (percent == last_percent && current != total) return;
        last_percent = percent;
        err_line(QStringLiteral("Block %1/%2 (%3%)").arg(current).arg(total).arg(double(current) / total * 100.0, 0, 'f', 1));
    });
    QObject::connect(&worker, &AddressBookWriteThread::write_finished, [&](bool ok, const QString& m) {
        success = ok;
        message = m;
    });
    worker.execute();
    out_line(message);
    return success ? EXIT_OK : EXIT_FAILURE_;
}

}  // namespace kv8m::cli
