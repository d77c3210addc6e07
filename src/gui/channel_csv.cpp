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

QString read_utf8_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so only this test keeps a partly read
    // file from being imported as if it were complete.
    if (file.error() != QFileDevice::NoError) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // A leading byte-order mark (as some spreadsheet programs write) is dropped.
    QStringDecoder decoder(QStringDecoder::Utf8);
    // decode() converts only when its result is turned into a QString. The explicit type makes
    // that happen here, before hasError() is asked; with auto the test would come too early.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw Error(QStringLiteral("%1: the file is not valid UTF-8 text").arg(path));
    return text;
}

}  // namespace

ChannelCsvImportResult import_channel_csv_file(Codeplug& codeplug, const QString& path, const QString& mode,
                                               QWidget* parent) {
    // Only the exact text "append" appends; with any other mode the import replaces.
    const ChannelCsvMode csv_mode = mode == "append" ? ChannelCsvMode::APPEND : ChannelCsvMode::REPLACE;
    // The file is read and decoded before the codeplug is touched, so an unreadable file leaves it
    // as it was.
    const QString text = read_utf8_file(path);
    const ChannelCsvImportResult result = import_channel_csv(codeplug, text, csv_mode, channel_csv_references(codeplug));
    channel_log(QStringLiteral("CSV import from %1 (%2): %3 row(s) imported, %4 skipped, %5 changed")
                    .arg(path, mode)
                    .arg(result.imported)
                    .arg(result.skipped)
                    .arg(result.changed));
    if (csv_mode == ChannelCsvMode::APPEND && result.skipped_over_limit > 0)
        prompts().warning(parent, "Warning",
                          QStringLiteral("%1 channel(s) were skipped because the maximum of %2 channels was reached.")
                              .arg(result.skipped_over_limit)
                              .arg(MAX_CHANNELS));
    return result;
}

// import_csv() also passes this text to commit_edit(), so menu wording and edit name stay the same
// if both take it from here.
QString channel_csv_import_text(const QString& mode) {
    return mode == "append" ? QStringLiteral("Import CSV (Append)") : QStringLiteral("Import CSV (Replace)");
}

void export_channel_csv_file(const Codeplug& codeplug, const QString& path) {
    // QSaveFile writes to a temporary file and puts it in place of the target on commit(), so a
    // failed export leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = channels_to_csv(codeplug.channels, channel_csv_references(codeplug));
    // After a short write commit() is not called, and the destructor discards the temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

ChannelCsvImportResult ChannelTableWidget::import_csv(const QString& path, const QString& mode) {
    if (!_codeplug) throw Error("No codeplug loaded");
    // If the import throws, neither the refresh nor the commit below takes place.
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
