// CHIRP lists through the editor's Import CSV, and File > Export CHIRP CSV.
#include "gui/tabs/chirp_csv_import.h"

#include "gui/dialogs/chirp_import_dialog.h"
#include "gui/prompts.h"
#include "gui/tabs/channel_table.h"
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"

namespace kv8m {

// Runs the CHIRP import and export together with their questions and reports. The import asks
// first, then passes the answers as options to import_chirp_csv(), logs the counts and returns the
// result to its caller. A cancelled dialog throws before the codeplug is handed on, which is what
// keeps it unchanged. Import errors travel on to the caller, whereas the export shows its own
// error box. Rows over the channel limit raise a warning only when appending.
ChannelCsvImportResult import_chirp_csv_file(Codeplug& codeplug, const QString& path, const QString& text,
                                             ChannelCsvMode mode, QWidget* parent) {
    ChirpImportDialog dialog(parent, path, mode == ChannelCsvMode::APPEND);
    if (prompts().run(dialog) != QDialog::Accepted) throw CsvImportCancelled();
    ChirpCsvOptions options;
    options.mode = mode;
    options.low_power_max_watts = dialog.low_power_max_watts();
    options.zone_name = dialog.zone_name();
    const ChannelCsvImportResult result = import_chirp_csv(codeplug, text, options);
    channel_log(QStringLiteral("CHIRP CSV import from %1: %2 row(s) imported, %3 skipped, %4 changed")
                    .arg(path, QString::number(result.imported), QString::number(result.skipped),
                         QString::number(result.changed)));
    if (mode == ChannelCsvMode::APPEND && result.skipped_over_limit > 0)
        prompts().warning(parent, "Warning",
                          QStringLiteral("%1 channel(s) were skipped because the maximum of %2 channels was reached.")
                              .arg(result.skipped_over_limit)
                              .arg(MAX_CHANNELS));
    return result;
}

void run_chirp_csv_export(QWidget* parent, const Codeplug& codeplug) {
    const QString path =
        prompts().save_file_name(parent, "Export CHIRP CSV", QString(), "CSV Files (*.csv);;All Files (*)");
    // An empty path means the file question was cancelled, so it ends without a report.
    if (path.isEmpty()) return;
    try {
        const ChirpCsvExport result = write_chirp_csv_file(codeplug, path);
        const QString text = chirp_csv_export_summary(result, path);
        // Notes turn the report into a warning, although the file has been written by then; the
        // summary text is built the same way for both boxes.
        if (result.notes.isEmpty())
            prompts().information(parent, "Success", text);
        else
            prompts().warning(parent, "Export CHIRP CSV", text);
    } catch (const Error& e) {
        prompts().critical(parent, "Error", "Failed to export CSV:\n" + e.message());
    }
}

}  // namespace kv8m
