// Channel CSV exchange of the Channels tab and the window's File menu. The files, the
// layout and the row mapping live in the format library, shared with `kv8m channels`.
#include "gui/tabs/channel_table.h"
#include "gui/tabs/chirp_csv_import.h"
#include "gui/prompts.h"
#include "gui/tab_helpers.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"

#include <QHash>

namespace kv8m {

// Runs one import into the codeplug in place. The file is read once and its text decides the path:
// CHIRP text goes to its own importer and returns from there, so the name notes, the log line and
// the limit warning below cover only this program's own layout.
ChannelCsvImportResult import_channel_csv_file(Codeplug& codeplug, const QString& path, const QString& mode,
                                               QWidget* parent) {
    // Any text other than "append" or "update" ends up as REPLACE, so a misspelled mode replaces
    // too.
    const ChannelCsvMode csv_mode = mode == "append"   ? ChannelCsvMode::APPEND
                                    : mode == "update" ? ChannelCsvMode::UPDATE
                                                       : ChannelCsvMode::REPLACE;
    const QString text = read_channel_csv_file(path);
    if (is_chirp_csv(text)) return import_chirp_csv_file(codeplug, path, text, csv_mode, parent);
    // The import changes the codeplug's channels, so the names have to be taken before it runs;
    // they are keyed by uuid because positions may shift.
    QHash<QString, QString> names_before;
    for (const ChannelPtr& c : codeplug.channels) names_before.insert(c->uuid, c->name);
    ChannelCsvImportResult result = import_channel_csv(codeplug, text, csv_mode, channel_csv_references(codeplug));
    // Names the radio would show garbled are said where the user looks now.
    for (const ChannelPtr& c : codeplug.get_channels_sorted_by_position()) {
        if (c->is_empty()) continue;
        const auto before = names_before.constFind(c->uuid);
        // Only a channel with a known uuid and an unchanged name is passed over. One renamed from
        // "Alpha" to "Beta", or one whose uuid was not there before, is checked.
        if (before != names_before.constEnd() && *before == c->name) continue;  // not from this file
        const QStringList missing = gbk_missing_characters(c->name);
        if (missing.isEmpty()) continue;
        // All three texts go into one `arg` call, so a channel name that holds "%3" is not taken
        // for a placeholder.
        result.notes << QStringLiteral("Channel %1 \"%2\": the radio's character set lacks %3; the name is stored as "
                                       "ISO 8859-1 and the radio shows it differently (Edit > Replace Characters the "
                                       "Radio Lacks)")
                            .arg(QString::number(c->position), c->name, missing.join(QStringLiteral(", ")));
    }
    channel_log(QStringLiteral("CSV import from %1 (%2): %3 row(s) imported, %4 skipped, %5 changed")
                    .arg(path, mode, QString::number(result.imported), QString::number(result.skipped),
                         QString::number(result.changed)));
    if (csv_mode == ChannelCsvMode::APPEND && result.skipped_over_limit > 0)
        prompts().warning(parent, "Warning",
                          QStringLiteral("%1 channel(s) were skipped because the maximum of %2 channels was reached.")
                              .arg(result.skipped_over_limit)
                              .arg(MAX_CHANNELS));
    return result;
}

// Falls back to Replace for any other text, as the import itself does; the two must stay in step
// for the edit's label to be true.
QString channel_csv_import_text(const QString& mode) {
    if (mode == "append") return QStringLiteral("Import CSV (Append)");
    if (mode == "update") return QStringLiteral("Import CSV (Update)");
    return QStringLiteral("Import CSV (Replace)");
}

// Asks for the file, then the mode, then the confirmation, and an empty answer or a refusal ends
// the run before `import` is called.
void run_channel_csv_import(QWidget* parent, const std::function<bool()>& confirm_replace,
                            const std::function<ChannelCsvImportResult(const QString&, const QString&)>& import) {
    const QString path = prompts().open_file_name(parent, "Import CSV", QString(), "CSV Files (*.csv);;All Files (*)");
    if (path.isEmpty()) return;
    const QString mode = ask_channel_csv_mode(parent);
    if (mode.isEmpty()) return;
    // Without a `confirm_replace` callback, a replace goes ahead unasked.
    if (mode == "replace" && confirm_replace && !confirm_replace()) return;
    // A cancelled import has its own empty handler ahead of the general one, so it ends without an
    // error box.
    try {
        report_channel_csv_import(parent, import(path, mode));
    } catch (const CsvImportCancelled&) {
    } catch (const std::exception& e) {
        // An `Error` carries its message as a QString; any other exception has only the bytes of
        // what(), read in the local encoding.
        const auto* error = dynamic_cast<const Error*>(&e);
        prompts().critical(parent, "Error",
                           "Failed to import CSV:\n" + (error ? error->message() : QString::fromLocal8Bit(e.what())));
    }
}

void export_channel_csv_file(const Codeplug& codeplug, const QString& path) { write_channel_csv_file(codeplug, path); }

// If the import throws, neither the refresh nor commit_edit is reached, and the caller gets the
// exception.
ChannelCsvImportResult ChannelTableWidget::import_csv(const QString& path, const QString& mode) {
    if (!_codeplug) throw Error("No codeplug loaded");
    const ChannelCsvImportResult result = import_channel_csv_file(*_codeplug, path, mode, this);
    refresh_table();
    commit_edit(channel_csv_import_text(mode));
    return result;
}

void ChannelTableWidget::export_csv(const QString& path) {
    if (!_codeplug) throw Error("No codeplug loaded");
    export_channel_csv_file(*_codeplug, path);
}

}  // namespace kv8m
