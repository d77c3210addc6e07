// Channel CSV exchange of the Channels tab. The files, the layout and the row mapping
// live in the format library, shared with `kv8m channels`.
#include "gui/channel_table.h"
#include "gui/prompts.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"

namespace kv8m {

ChannelCsvImportResult ChannelTableWidget::import_csv(const QString& path, const QString& mode) {
    if (!_codeplug) throw Error("No codeplug loaded");
    const ChannelCsvMode csv_mode = mode == "append" ? ChannelCsvMode::APPEND : ChannelCsvMode::REPLACE;
    const QString text = read_channel_csv_file(path);
    const ChannelCsvImportResult result =
        import_channel_csv(*_codeplug, text, csv_mode, channel_csv_references(*_codeplug));
    channel_log(QStringLiteral("CSV import from %1 (%2): %3 row(s) imported, %4 skipped, %5 changed")
                    .arg(path, mode)
                    .arg(result.imported)
                    .arg(result.skipped)
                    .arg(result.changed));
    if (csv_mode == ChannelCsvMode::APPEND && result.skipped_over_limit > 0)
        prompts().warning(this, "Warning",
                          QStringLiteral("%1 channel(s) were skipped because the maximum of %2 channels was reached.")
                              .arg(result.skipped_over_limit)
                              .arg(MAX_CHANNELS));
    refresh_table();
    emit data_modified();
    return result;
}

void ChannelTableWidget::export_csv(const QString& path) {
    if (!_codeplug) throw Error("No codeplug loaded");
    write_channel_csv_file(*_codeplug, path);
}

}  // namespace kv8m
