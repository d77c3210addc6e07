// Channel CSV exchange of the Channels tab: the files are read and written here, the
// layout and the row mapping live in the format library.
#include "gui/channel_table.h"
#include "gui/prompts.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace kv8m {
namespace {

ChannelCsvReferences references_of(const ChannelTableWidget* tab) {
    ChannelCsvReferences refs;
    refs.contact_name = [tab](const QString& uuid) { return tab->contact_name(uuid); };
    refs.group_list_name = [tab](const QString& uuid) { return tab->group_list_name(uuid); };
    refs.encryption_key_name = [tab](const QString& uuid) { return tab->encryption_key_name(uuid); };
    refs.contact_uuid = [tab](const QString& name) { return tab->contact_uuid_for(name); };
    refs.group_list_uuid = [tab](const QString& name) { return tab->group_list_uuid_for(name); };
    refs.encryption_key_uuid = [tab](const QString& alias) { return tab->encryption_key_uuid_for(alias); };
    return refs;
}

QString read_utf8_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // A leading byte-order mark (as some spreadsheet programs write) is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw Error(QStringLiteral("%1: the file is not valid UTF-8 text").arg(path));
    return text;
}

}  // namespace

ChannelCsvImportResult ChannelTableWidget::import_csv(const QString& path, const QString& mode) {
    if (!_codeplug) throw Error("No codeplug loaded");
    const ChannelCsvMode csv_mode = mode == "append" ? ChannelCsvMode::APPEND : ChannelCsvMode::REPLACE;
    const QString text = read_utf8_file(path);
    const ChannelCsvImportResult result = import_channel_csv(*_codeplug, text, csv_mode, references_of(this));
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
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = channels_to_csv(_codeplug->channels, references_of(this));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

}  // namespace kv8m
