// `kv8m info`, `dump`, `build` and `convert`: read a codeplug file and show what it
// holds, build one from a JSON document, or write one again in the current layout.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/json_codeplug.h"
#include "cli/help.h"
#include "cli/json_document.h"

#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QFile>

#include <QJsonDocument>
#include <cstdio>
#include <optional>

namespace kv8m::cli {
namespace {

// Carries a parsed codeplug together with the size and layout of the file it came from. run_info
// and run_dump report both facts; run_convert uses just the layout, in its closing line.
struct LoadedCodeplug {
    Codeplug codeplug;
    qsizetype size = 0;
    bool current_layout = false;
};

// Reads and parses a file; the reader's progress lines go to standard error so
// that standard output holds only the command's result.
LoadedCodeplug load(const QString& path) {
    // Set before the file is opened, so that lines printed during opening are redirected as well
    // as those from parsing.
    set_diag_stream(stderr);
    // An optional lets the parser be created inside the try and still be used after it. The try
    // covers opening alone; an error from parse() leaves load() as it was thrown.
    std::optional<CodeplugParser> opened;
    try {
        opened.emplace(CodeplugParser::from_file(path));
    } catch (const Error& e) {
        // A size or read error says which file it is about.
        if (e.message().startsWith(path + QLatin1Char(':'))) throw;
        // An error "too short" for a.8kvcp becomes "a.8kvcp: too short". The two-argument arg()
        // fills both markers in one pass, so a "%2" inside the path stays as it is.
        throw Error(QStringLiteral("%1: %2").arg(path, e.message()));
    }
    CodeplugParser& parser = *opened;
    LoadedCodeplug out;
    out.size = parser.data.size();
    out.codeplug = parser.parse();
    out.current_layout = parser._beta41_layout;
    return out;
}

// These words are also the value of "layout" in the JSON of dump, so changing them changes output
// that scripts may read.
QString layout_name(bool current) { return current ? QStringLiteral("current") : QStringLiteral("legacy"); }

// Counts the record lists themselves, whereas run_build reports the get_active_ lists, so the
// figures of the two commands are different measures. An Error from load() passes through to the
// caller.
int run_info(const QStringList& args) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("info"), args)) return EXIT_USAGE;
    // With `kv8m info a b` there are two positionals, so the command ends with status 2 before any
    // file is opened.
    if (cl.positionals().size() != 1) return usage_error(QStringLiteral("info takes exactly one FILE"));
    const QString path = cl.positionals()[0];
    const LoadedCodeplug l = load(path);
    const Codeplug& cp = l.codeplug;
    out_line(QStringLiteral("File: %1").arg(path));
    out_line(QStringLiteral("Size: %1 bytes").arg(l.size));
    out_line(QStringLiteral("Layout: %1").arg(layout_name(l.current_layout)));
    out_line(QStringLiteral("Channels: %1").arg(cp.channels.size()));
    out_line(QStringLiteral("Contacts: %1").arg(cp.contacts.size()));
    out_line(QStringLiteral("Group lists: %1").arg(cp.group_lists.size()));
    out_line(QStringLiteral("Zones: %1").arg(cp.zones.size()));
    out_line(QStringLiteral("Encryption keys: %1").arg(cp.encryption_keys.size()));
    return EXIT_OK;
}

int run_dump(const QStringList& args) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("dump"), args)) return EXIT_USAGE;
    if (cl.positionals().size() != 1) return usage_error(QStringLiteral("dump takes exactly one FILE"));
    const LoadedCodeplug l = load(cl.positionals()[0]);
    QJsonObject root = codeplug_to_json(l.codeplug);
    // insert() replaces a value already stored under the same key, so the facts from the file win
    // over anything codeplug_to_json put there.
    root.insert("layout", layout_name(l.current_layout));
    root.insert("size", qint64(l.size));
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // toJson() gives UTF-8 that already ends in a newline when indented, so the bytes go out
    // unchanged rather than through out_line().
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    // Pushes buffered bytes out before the exit status is chosen, so that a failure reported by
    // the flush gives status 1.
    return std::fflush(stdout) == 0 ? EXIT_OK : fail(QStringLiteral("could not write the dump"));
}

// "IN -o OUT" of `path` (the option may come first); false after a usage error.
bool input_and_output(const QString& path, const QStringList& args, QString& in, QString& out) {
    CommandLine cl;
    if (!cl.parse(path, args)) return false;
    // value() is empty both without -o and with `-o ""`, so the test below turns both into a usage
    // error.
    out = cl.value(QStringLiteral("output"));
    if (cl.positionals().size() != 1 || out.isEmpty()) {
        // The synopsis completes the sentence: "build takes JSON -o FILE". The path must have an
        // entry in the help table, since the pointer is used unchecked. The returned status is
        // dropped because the callers return EXIT_USAGE, the same 2.
        usage_error(QStringLiteral("%1 takes %2").arg(path, find_help(path)->synopsis));
        return false;
    }
    in = cl.positionals()[0];
    return true;
}

int run_build(const QStringList& args) {
    QString in, out;
    if (!input_and_output(QStringLiteral("build"), args, in, out)) return EXIT_USAGE;
    // Building does not go through load(), so the stream has to be redirected here too.
    set_diag_stream(stderr);
    QStringList cuts;
    // The conversion fills cuts, which are printed with the writer's own warnings before the file
    // is written. Neither kind changes the exit status.
    Codeplug cp = codeplug_from_json(read_json_object(in), &cuts);
    // Texts the file cannot hold as written are changed by the writer: say so.
    for (const QString& line : CodeplugSerializer::text_warnings(cp) + cuts) err_line(line);
    CodeplugSerializer::to_file(cp, out);
    // The counts come from the codeplug in memory; the written file is not read back for them.
    out_line(QStringLiteral("Wrote %1 (%2, %3, %4, %5, %6)")
                 .arg(out, count_text(qint64(cp.get_active_channels().size()), QStringLiteral("channel")),
                      count_text(qint64(cp.get_active_contacts().size()), QStringLiteral("contact")),
                      count_text(qint64(cp.get_active_group_lists().size()), QStringLiteral("group list")),
                      count_text(qint64(cp.get_active_zones().size()), QStringLiteral("zone")),
                      count_text(qint64(cp.get_active_encryption_keys().size()), QStringLiteral("encryption key"))));
    return EXIT_OK;
}

// Passes the parsed codeplug straight to the writer. A file already in the current layout takes
// the same path and is written again.
int run_convert(const QStringList& args) {
    QString in, out;
    if (!input_and_output(QStringLiteral("convert"), args, in, out)) return EXIT_USAGE;
    LoadedCodeplug l = load(in);
    CodeplugSerializer::to_file(l.codeplug, out);
    out_line(
        QStringLiteral("Wrote %1 (%2 layout read, current layout written)").arg(out, layout_name(l.current_layout)));
    return EXIT_OK;
}

// The constructors do the work: they add the commands to registry() in the order written here,
// before main uses it. The name must equal both the path its run function gives to
// CommandLine::parse and an entry of the help table, because parse() asserts that the entry
// exists.
const Registrar info_cmd("info", "info FILE        size, layout and record counts of a codeplug file", run_info);
const Registrar dump_cmd("dump", "dump FILE        the whole codeplug as one JSON object", run_dump);
const Registrar build_cmd("build", "build JSON -o FILE   write a codeplug file from a JSON document like dump's",
                          run_build);
const Registrar convert_cmd("convert", "convert IN -o OUT    read a codeplug and write it in the current layout",
                            run_convert);

}  // namespace
}  // namespace kv8m::cli
