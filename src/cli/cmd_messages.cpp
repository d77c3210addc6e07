// `kv8m messages read|write`: the radio's short messages from the command line.
// The transfer runs the editor's own message worker on this thread; progress goes
// to standard error, the result to standard output.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/json_messages.h"
#include "cli/progress.h"

#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_transfer/message_worker.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>

namespace kv8m::cli {
namespace {

// Carries short messages between the radio and JSON files. Both sub-commands check their
// arguments, and writing also checks its messages, before they build a MessageWorker and hand it
// to run_worker, which collects the worker's finished signal in a Result. A Result starts out as a
// failure, so a worker that returns without signalling is reported as failed. Reading also needs
// the store to have arrived; writing needs only the success flag.
struct Result {
    bool success = false;
    QString message = QStringLiteral("The transfer ended without a result");
    std::optional<MessageStore> store;
};

Result run_worker(MessageWorker& worker) {
    Result r;
    ProgressLine line = ProgressLine::for_stderr();
    show_progress(line, worker);
    // The connection has to exist before execute(), which runs the transfer in this call. The
    // lambda writes to a local variable by reference, so the worker must not signal finished again
    // after this function has returned; both callers run their worker once and then let it go.
    QObject::connect(&worker, &MessageWorker::finished,
                     [&](bool ok, const QString& message, const std::optional<MessageStore>& store) {
                         r.success = ok;
                         r.message = message;
                         r.store = store;
                     });
    worker.execute();
    // The progress line is closed here, before the callers print their own message.
    line.finish();
    return r;
}

int messages_read(const QStringList& rest) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("messages read"), rest)) return EXIT_USAGE;
    if (!cl.positionals().isEmpty()) return usage_error(QStringLiteral("messages read takes no FILE; use -o FILE"));
    const QString port = cl.value(QStringLiteral("port"));
    const QString output = cl.value(QStringLiteral("output"));
    const QString region_list = cl.value(QStringLiteral("regions"));
    if (port.isEmpty()) return usage_error(QStringLiteral("messages read needs --port PORT"));
    QStringList regions;
    if (!region_list.isEmpty()) {
        const QStringList known = all_message_regions();
        for (const QString& part : region_list.split(u',', Qt::SkipEmptyParts)) {
            const QString name = part.trimmed();
            if (!known.contains(name))
                return usage_error(QStringLiteral("unknown region '%1' (known: %2)").arg(name, known.join(u',')));
            // Repeats are dropped and the order is kept: inbox,drafts,inbox becomes inbox,drafts.
            // One unknown name refuses the whole list.
            if (!regions.contains(name)) regions.append(name);
        }
    }
    if (!output.isEmpty()) {
        // Checked before the radio is contacted, so that a completed read is not lost to a folder
        // that cannot take the file.
        const QString folder_error = output_folder_error(output);
        if (!folder_error.isEmpty()) return fail(folder_error);
    }
    MessageWorker worker(QStringLiteral("read"), port, regions);
    const Result r = run_worker(worker);
    // Success without a store counts as a failure too, and the dereference below relies on that.
    if (!r.success || !r.store) return fail(r.message);
    const QByteArray json = QJsonDocument(message_store_to_json(*r.store)).toJson(QJsonDocument::Indented);
    if (output.isEmpty()) {
        // The document is the result; the worker's message joins the progress.
        if (!quiet()) err_line(r.message);
        std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
        return EXIT_OK;
    }
    // QSaveFile writes to a temporary file and puts it in place only on commit(), so a failed or
    // short write leaves an existing file as it was. The chained tests stop at the first step that
    // fails.
    QSaveFile file(output);
    if (!file.open(QIODevice::WriteOnly) || file.write(json) != json.size() || !file.commit())
        return fail(QStringLiteral("Cannot write %1: %2").arg(output, file.errorString()));
    out_line(QStringLiteral("%1; saved to %2").arg(r.message, output));
    return EXIT_OK;
}

int messages_write(const QStringList& rest) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("messages write"), rest)) return EXIT_USAGE;
    const QString port = cl.value(QStringLiteral("port"));
    if (port.isEmpty()) return usage_error(QStringLiteral("messages write needs --port PORT"));
    if (cl.positionals().size() != 1) return usage_error(QStringLiteral("messages write takes exactly one FILE.json"));
    const QString path = cl.positionals()[0];
    QStringList cuts;
    const QList<Message> presets = presets_from_json(read_json_object(path), &cuts);  // throws with the member's name
    if (presets.isEmpty()) return fail(QStringLiteral("No preset messages to write."));
    // A text the entry cannot hold would reach the radio empty: nothing is written.
    QStringList problems;
    // Every message is examined before anything is refused, so the user gets the full list of
    // problems in one run.
    for (const Message& m : presets)
        if (const QString line = message_problem_line(m); !line.isEmpty()) problems << line;
    if (!problems.isEmpty()) {
        // fail both prints a line and supplies the exit status. The loop prints all problems but
        // the last, and the return prints that one: with three, the loop handles 0 and 1 and the
        // return handles 2.
        for (qsizetype i = 0; i + 1 < problems.size(); ++i) fail(problems[i]);
        return fail(problems.last());
    }
    // The lines gathered while the JSON was read are shown only now, once no message has been
    // refused.
    for (const QString& line : cuts) err_line(line);
    // Letters GBK lacks go as ISO 8859-1, which the radio shows as other characters:
    // written all the same, as names are.
    for (const Message& m : presets)
        if (const QString line = message_charset_warning_line(m); !line.isEmpty()) err_line(line);
    MessageWorker worker(QStringLiteral("write"), port, std::nullopt, presets, QStringLiteral("presets"));
    // Verification is on unless --no-verify is given, and it must be set before run_worker starts
    // the transfer.
    worker.set_verify(!cl.is_set(QStringLiteral("no-verify")));
    const Result r = run_worker(worker);
    if (!r.success) return fail(r.message);
    out_line(r.message);
    return EXIT_OK;
}

int run_messages(const QStringList& args) {
    // Set ahead of the dispatch, so it holds for both sub-commands before either creates a worker.
    set_diag_stream(stderr);  // standard output carries only the result
    if (args.isEmpty()) return usage_error(QStringLiteral("messages needs a sub-command: read or write"));
    const QStringList rest = args.mid(1);
    if (args[0] == QLatin1String("read")) return messages_read(rest);
    if (args[0] == QLatin1String("write")) return messages_write(rest);
    return usage_error(QStringLiteral("unknown messages sub-command '%1'").arg(args[0]));
}

const Registrar messages_cmd("messages",
                             "messages read --port P [-o FILE.json] [--regions presets,drafts,inbox,outbox] | "
                             "messages write --port P FILE.json [--no-verify]   (writes the file's presets)",
                             run_messages);

}  // namespace
}  // namespace kv8m::cli
