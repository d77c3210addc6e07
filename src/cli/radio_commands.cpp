// Radio transfers from the command line: `kv8m ports`, `kv8m radio read|write`
// and `kv8m firmware flash`. They run the editor's own transfer workers on this
// thread; progress goes to standard error, the final message to standard output.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/progress.h"

#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_transfer/firmware_worker.h"
#include "kv8m_transfer/radio_backups.h"
#include "kv8m_transfer/radio_worker.h"
#include "kv8m_uart/serial_ports.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace kv8m::cli {
namespace {

// "main_settings,channels" -> the list, checked against the codeplug regions.
QString parse_regions(const QString& text, QStringList& out) {
    const QStringList known = codeplug_regions();
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        const QString name = part.trimmed();
        if (!known.contains(name)) return QStringLiteral("unknown region '%1' (known: %2)").arg(name, known.join(u','));
        if (!out.contains(name)) out.append(name);
    }
    if (out.isEmpty()) return QStringLiteral("--regions names no region");
    return QString();
}

// A word as the shell takes it: quoted when it holds anything but plain characters.
QString shell_word(const QString& word) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:=@%+-]+$"));
    if (plain.match(word).hasMatch()) return word;
    QString quoted = word;
    quoted.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + quoted + u'\'';
}

// Runs a worker on this thread and turns its result into the exit status.
template <class Worker>
int run_worker(Worker& worker) {
    ProgressLine line = ProgressLine::for_stderr();
    bool success = false;
    // This text is reported, with the failure status, if execute() returns without having emitted
    // finished.
    QString message = QStringLiteral("The transfer ended without a result");
    show_progress(line, worker);
    // Connected without a context object, the lambda is called directly in the emitting thread. It
    // writes to locals of this function, so the worker must not emit finished after run_worker()
    // has returned.
    QObject::connect(&worker, &Worker::finished, [&](bool ok, const QString& m) {
        success = ok;
        message = m;
    });
    worker.execute();
    // The redrawn line has to be ended before the result is printed, or on a terminal the message
    // would continue on the progress line.
    line.finish();
    if (!success) return fail(message);
    out_line(message);
    return EXIT_OK;
}

int run_ports(const QStringList& args) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("ports"), args)) return EXIT_USAGE;
    if (!cl.positionals().isEmpty()) return usage_error(QStringLiteral("ports takes no arguments"));
    const QList<PortInfo> ports = list_serial_ports();
    // Having no ports is not an error: the note goes to standard error and the status stays
    // EXIT_OK, so a script reading standard output simply gets no lines.
    if (ports.isEmpty()) err_line(QStringLiteral("No serial ports found"));
    for (const PortInfo& p : ports) out_line(port_entry_text(p));
    return EXIT_OK;
}

int radio_read(const QStringList& rest) {
    CommandLine a;
    if (!a.parse(QStringLiteral("radio read"), rest)) return EXIT_USAGE;
    if (!a.positionals().isEmpty()) return usage_error(QStringLiteral("radio read takes no FILE; use -o FILE"));
    const QString port = a.value(QStringLiteral("port"));
    const QString file = a.value(QStringLiteral("output"));
    if (port.isEmpty()) return usage_error(QStringLiteral("radio read needs --port PORT"));
    if (file.isEmpty()) return usage_error(QStringLiteral("radio read needs -o FILE"));
    const QString folder_error = output_folder_error(file);
    if (!folder_error.isEmpty()) return fail(folder_error);
    const bool full = a.is_set(QStringLiteral("full"));
    QStringList regions;
    if (a.is_set(QStringLiteral("regions"))) {
        if (full) return usage_error(QStringLiteral("--full reads the whole flash; it takes no --regions"));
        const QString e = parse_regions(a.value(QStringLiteral("regions")), regions);
        if (!e.isEmpty()) return usage_error(e);
    } else if (!full) {
        regions = codeplug_regions();  // what the backup dialog ticks by default
    }
    RadioWorker worker(QStringLiteral("backup"), port, file, full ? std::nullopt : std::optional(regions));
    return run_worker(worker);
}

int radio_write(const QStringList& rest) {
    CommandLine a;
    if (!a.parse(QStringLiteral("radio write"), rest)) return EXIT_USAGE;
    const QString port = a.value(QStringLiteral("port"));
    if (port.isEmpty()) return usage_error(QStringLiteral("radio write needs --port PORT"));
    if (a.positionals().size() != 1) return usage_error(QStringLiteral("radio write takes exactly one FILE"));
    WriteSafety safety;
    safety.backup = !a.is_set(QStringLiteral("no-backup"));
    safety.verify = !a.is_set(QStringLiteral("no-verify"));
    safety.backup_dir = a.value(QStringLiteral("backup-dir"));
    if (a.is_set(QStringLiteral("keep-backups"))) {
        bool ok = false;
        safety.keep_backups = a.value(QStringLiteral("keep-backups")).toInt(&ok);
        if (!ok || safety.keep_backups < 0)
            return usage_error(QStringLiteral("--keep-backups takes a number (0 keeps every backup)"));
    }
    QStringList regions = codeplug_regions();  // what the write dialog ticks by default
    if (a.is_set(QStringLiteral("regions"))) {
        regions.clear();
        const QString e = parse_regions(a.value(QStringLiteral("regions")), regions);
        if (!e.isEmpty()) return usage_error(e);
    }
    const QString file = a.positionals()[0];
    const bool as_is = a.is_set(QStringLiteral("as-is"));
    // A file read from the radio with some regions only (a record beside it says which):
    // its other areas are erased, and writing them would erase them on the radio.
    QStringList held;
    if (QFileInfo::exists(backup_regions_path(file))) {
        QFile in(file);
        if (in.open(QIODevice::ReadOnly)) held = backup_regions(file, in.readAll());
        if (held.size() == codeplug_regions().size()) held.clear();
    }
    if (!held.isEmpty() && !a.is_set(QStringLiteral("regions")) && !as_is)
        return fail(
            QStringLiteral("%1 was read from the radio with only %2: writing every region would erase the "
                           "others on the radio. To write what it holds as it was read:\n  kv8m radio write "
                           "--port %3 --regions %4 --as-is %5\nor name the regions to write with --regions.")
                .arg(file, held.join(QStringLiteral(", ")), shell_word(port), held.join(u','), shell_word(file)));
    QByteArray image;
    Codeplug codeplug;
    if (as_is) {
        // A backup holds only the regions it was taken of: parsing it would drop the
        // references into the others (a channel's group list), so its bytes go as they are.
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            return fail(QStringLiteral("Cannot read %1: %2").arg(file, in.errorString()));
        image = in.readAll();
        if (image.size() != TOTAL_SIZE)
            return fail(QStringLiteral("%1 holds %2 bytes; --as-is writes a codeplug image of %3 bytes")
                            .arg(file)
                            .arg(image.size())
                            .arg(TOTAL_SIZE));
        // Without --regions, only what the image holds: the erased areas of a backup
        // of some regions would erase the radio's others.
        if (!a.is_set(QStringLiteral("regions"))) {
            regions = held.isEmpty() ? regions_held_by_image(image) : held;
            if (regions.isEmpty()) return fail(QStringLiteral("%1 holds no region (every area is erased)").arg(file));
        }
    } else {
        codeplug = CodeplugParser::from_file(file).parse();
        if (!held.isEmpty())
            err_line(QStringLiteral("warning: %1 holds only %2: what its records refer to in the other regions (a "
                                    "channel's contact or group list) is not in it and is written as none; --as-is "
                                    "writes the file's bytes as they were read")
                         .arg(file, held.join(QStringLiteral(", "))));
    }
    RadioWorker worker(QStringLiteral("flash"), port, std::nullopt, regions, as_is ? nullptr : &codeplug);
    if (as_is) worker.set_image(image);
    worker.set_write_safety(safety);
    worker.set_write_unchanged(a.is_set(QStringLiteral("all")));
    // Only the regions the write changed go back: the backup holds nothing else.
    worker.set_restore_advice([port](const QString& backup, const QStringList& changed) {
        return QStringLiteral("To put the radio back as it was, write the backup to it:\n  kv8m radio write --port %1 "
                              "--regions %2 --as-is %3")
            .arg(shell_word(port), changed.join(u','), shell_word(backup));
    });
    // The backup's place is known before anything is written to the radio.
    QObject::connect(&worker, &RadioWorker::backup_saved,
                     [](const QString& path) { out_line(QStringLiteral("Backup saved to %1").arg(path)); });
    QObject::connect(&worker, &RadioWorker::phase, [](const QString& text) {
        if (!quiet()) err_line(text);
    });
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
    CommandLine a;
    if (!a.parse(QStringLiteral("firmware flash"), args.mid(1))) return EXIT_USAGE;
    const QString port = a.value(QStringLiteral("port"));
    if (port.isEmpty()) return usage_error(QStringLiteral("firmware flash needs --port PORT"));
    if (a.positionals().size() != 1) return usage_error(QStringLiteral("firmware flash takes exactly one FILE"));
    const QString file = a.positionals()[0];
    const FirmwareValidation v = validate_firmware_file(file);
    if (!v.valid) return fail(QStringLiteral("Invalid firmware file: %1").arg(v.message.value_or(QString())));
    if (!a.is_set(QStringLiteral("yes")))
        return fail(
            QStringLiteral("this erases the radio's firmware and writes %1; the radio must be in bootloader mode "
                           "(power on while holding PTT). Add --yes to go ahead.")
                .arg(file));
    FirmwareWorker worker(port, file);
    return run_worker(worker);
}

const Registrar ports_cmd("ports", "ports            list the serial ports, USB ports first on Linux", run_ports);
const Registrar radio_cmd(
    "radio",
    "radio read --port P -o FILE [--regions a,b,...] [--full] | "
    "radio write --port P FILE [--regions a,b,...] [--all] [--as-is] [--backup-dir DIR] [--keep-backups N] "
    "[--no-backup] [--no-verify]",
    run_radio);
const Registrar firmware_cmd("firmware", "firmware flash --port P FILE --yes   replace the radio's firmware",
                             run_firmware);

}  // namespace
}  // namespace kv8m::cli
