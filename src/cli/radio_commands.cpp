// Radio transfers from the command line: `kv8m ports`, `kv8m radio read|write`
// and `kv8m firmware flash`. They run the editor's own transfer workers on this
// thread; progress goes to standard error, the final message to standard output.
#include "cli/commands.h"
#include "cli/progress.h"

#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_uart/firmware_worker.h"
#include "kv8m_uart/radio_worker.h"
#include "kv8m_uart/serial_ports.h"


namespace kv8m::cli {
namespace {

// Options of the radio commands: "--name value" pairs, flags and positionals.
struct Args {
    QMap<QString, QString> values;
    QSet<QString> flags;
    QStringList positionals;
};

// Parses args; `valued` lists the options that take a value. Returns an error text.
QString parse(const QStringList& args, const QStringList& valued, const QStringList& flags, Args& out) {
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (valued.contains(a)) {
            if (i + 1 >= args.size()) return QStringLiteral("%1 needs a value").arg(a);
            out.values.insert(a, args[++i]);
        } else if (flags.contains(a)) {
            out.flags.insert(a);
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return QStringLiteral("unknown option '%1'").arg(a);
        } else {
            out.positionals.append(a);
        }
    }
    return QString();
}

// "main_settings,channels" -> the list, checked against the codeplug regions.
QString parse_regions(const QString& text, QStringList& out) {
    const QStringList known = codeplug_regions();
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!known.contains(name))
            return QStringLiteral("unknown region '%1' (known: %2)").arg(name, known.join(u','));
        if (!out.contains(name)) out.append(name);
    }
    if (out.isEmpty()) return QStringLiteral("--regions names no region");
    return QString();
}

// Runs a worker on this thread and turns its result into the exit status.
template <class Worker>
int run_worker(Worker& worker) {
    ProgressLine line = ProgressLine::for_stderr();
    bool success = false;
    QString message = QStringLiteral("The transfer ended without a result");
    QObject::connect(&worker, &Worker::progress, [&](int p, const QString& m) { line.update(p, m); });
    QObject::connect(&worker, &Worker::finished, [&](bool ok, const QString& m) {
        success = ok;
        message = m;
    });
    worker.execute();
    line.finish();
    if (!success) return fail(message);
    out_line(message);
    return EXIT_OK;
}

int run_ports(const QStringList& args) {
    if (!args.isEmpty()) return usage_error(QStringLiteral("ports takes no arguments"));
    const QList<PortInfo> ports = list_serial_ports();
    if (ports.isEmpty()) err_line(QStringLiteral("No serial ports found"));
    for (const PortInfo& p : ports) out_line(port_entry_text(p));
    return EXIT_OK;
}

int radio_read(const QStringList& rest) {
    Args a;
    const QString error = parse(rest, {"--port", "-o", "--output", "--regions"}, {"--full"}, a);
    if (!error.isEmpty()) return usage_error(error);
    if (!a.positionals.isEmpty()) return usage_error(QStringLiteral("radio read takes no FILE; use -o FILE"));
    const QString port = a.values.value("--port");
    const QString file = a.values.value("-o", a.values.value("--output"));
    if (port.isEmpty()) return usage_error(QStringLiteral("radio read needs --port PORT"));
    if (file.isEmpty()) return usage_error(QStringLiteral("radio read needs -o FILE"));
    const bool full = a.flags.contains("--full");
    QStringList regions;
    if (a.values.contains("--regions")) {
        if (full) return usage_error(QStringLiteral("--full reads the whole flash; it takes no --regions"));
        const QString e = parse_regions(a.values.value("--regions"), regions);
        if (!e.isEmpty()) return usage_error(e);
    } else if (!full) {
        regions = codeplug_regions();  // what the backup dialog ticks by default
    }
    RadioWorker worker(QStringLiteral("backup"), port, file, full ? std::nullopt : std::optional(regions));
    return run_worker(worker);
}

int radio_write(const QStringList& rest) {
    Args a;
    const QString error =
        parse(rest, {"--port", "--regions", "--backup-dir", "--keep-backups"}, {"--no-backup", "--no-verify"}, a);
    if (!error.isEmpty()) return usage_error(error);
    const QString port = a.values.value("--port");
    if (port.isEmpty()) return usage_error(QStringLiteral("radio write needs --port PORT"));
    if (a.positionals.size() != 1) return usage_error(QStringLiteral("radio write takes exactly one FILE"));
    WriteSafety safety;
    safety.backup = !a.flags.contains("--no-backup");
    safety.verify = !a.flags.contains("--no-verify");
    safety.backup_dir = a.values.value("--backup-dir");
    if (a.values.contains("--keep-backups")) {
        bool ok = false;
        safety.keep_backups = a.values.value("--keep-backups").toInt(&ok);
        if (!ok || safety.keep_backups < 0)
            return usage_error(QStringLiteral("--keep-backups takes a number (0 keeps every backup)"));
    }
    QStringList regions = codeplug_regions();  // what the write dialog ticks by default
    if (a.values.contains("--regions")) {
        regions.clear();
        const QString e = parse_regions(a.values.value("--regions"), regions);
        if (!e.isEmpty()) return usage_error(e);
    }
    Codeplug codeplug = CodeplugParser::from_file(a.positionals[0]).parse();
    RadioWorker worker(QStringLiteral("flash"), port, std::nullopt, regions, &codeplug);
    worker.set_write_safety(safety);
    // The backup's place is known before anything is written to the radio.
    QObject::connect(&worker, &RadioWorker::backup_saved,
                     [](const QString& path) { out_line(QStringLiteral("Backup saved to %1").arg(path)); });
    QObject::connect(&worker, &RadioWorker::phase, [](const QString& text) { err_line(text); });
    return run_worker(worker);
}

int run_radio(const QStringList& args) {
    set_diag_stream(stderr);  // standard output carries only the result
    if (args.isEmpty()) return usage_error(QStringLiteral("radio needs a sub-command: read or write"));
    const QStringList rest = args.mid(1);
    if (args[0] == QLatin1String("read")) return radio_read(rest);
    if (args[0] == QLatin1String("write")) return radio_write(rest);
    return usage_error(QStringLiteral("unknown radio sub-command '%1'").arg(args[0]));
}

int run_firmware(const QStringList& args) {
    set_diag_stream(stderr);
    if (args.isEmpty() || args[0] != QLatin1String("flash"))
        return usage_error(QStringLiteral("firmware needs the sub-command flash"));
    Args a;
    const QString error = parse(args.mid(1), {"--port"}, {"--yes"}, a);
    if (!error.isEmpty()) return usage_error(error);
    const QString port = a.values.value("--port");
    if (port.isEmpty()) return usage_error(QStringLiteral("firmware flash needs --port PORT"));
    if (a.positionals.size() != 1) return usage_error(QStringLiteral("firmware flash takes exactly one FILE"));
    const FirmwareValidation v = validate_firmware_file(a.positionals[0]);
    if (!v.valid) return fail(QStringLiteral("Invalid firmware file: %1").arg(v.message.value_or(QString())));
    if (!a.flags.contains("--yes"))
        return fail(QStringLiteral(
            "this erases the radio's firmware and writes %1; the radio must be in bootloader mode "
            "(power on while holding PTT). Add --yes to go ahead.")
                        .arg(a.positionals[0]));
    FirmwareWorker worker(port, a.positionals[0]);
    return run_worker(worker);
}

const Registrar ports_cmd("ports", "ports            list the serial ports, USB ports first on Linux", run_ports);
const Registrar radio_cmd("radio",
                          "radio read --port P -o FILE [--regions a,b,...] [--full] | "
                          "radio write --port P FILE [--regions a,b,...] [--backup-dir DIR] [--keep-backups N] "
                          "[--no-backup] [--no-verify]",
                          run_radio);
const Registrar firmware_cmd("firmware", "firmware flash --port P FILE --yes   replace the radio's firmware",
                             run_firmware);

}  // namespace
}  // namespace kv8m::cli
