// `kv8m info FILE` and `kv8m dump FILE`: read a codeplug file and show what it holds.
#include "cli/commands.h"
#include "cli/json_codeplug.h"
#include "cli/json_fm.h"

#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/fm_radio.h"
#include "kv8m_codeplug/parser.h"

#include <QJsonDocument>
#include <cstdio>

namespace kv8m::cli {
namespace {

struct LoadedCodeplug {
    Codeplug codeplug;
    qsizetype size = 0;
    bool current_layout = false;
};

// Reads and parses a file; the reader's progress lines go to standard error so
// that standard output holds only the command's result.
LoadedCodeplug load(const QString& path) {
    set_diag_stream(stderr);
    CodeplugParser parser = CodeplugParser::from_file(path);
    LoadedCodeplug out;
    out.size = parser.data.size();
    out.codeplug = parser.parse();
    out.current_layout = parser._beta41_layout;
    return out;
}

QString layout_name(bool current) { return current ? QStringLiteral("current") : QStringLiteral("legacy"); }

int run_info(const QStringList& args) {
    if (args.size() != 1) return usage_error(QStringLiteral("info takes exactly one FILE"));
    const LoadedCodeplug l = load(args[0]);
    const Codeplug& cp = l.codeplug;
    out_line(QStringLiteral("File: %1").arg(args[0]));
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
    if (args.size() != 1) return usage_error(QStringLiteral("dump takes exactly one FILE"));
    const LoadedCodeplug l = load(args[0]);
    QJsonObject root = records_to_json(l.codeplug);
    root.insert("layout", layout_name(l.current_layout));
    root.insert("size", qint64(l.size));
    root.insert("fm", fm_to_json(FMParser::parse(l.codeplug.fm_data)));
    const QByteArray json = QJsonDocument(root).toJson(QJsonDocument::Indented);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return std::fflush(stdout) == 0 ? EXIT_OK : fail(QStringLiteral("could not write the dump"));
}

const Registrar info_cmd("info", "info FILE        size, layout and record counts of a codeplug file", run_info);
const Registrar dump_cmd("dump", "dump FILE        the whole codeplug as one JSON object", run_dump);

}  // namespace
}  // namespace kv8m::cli
