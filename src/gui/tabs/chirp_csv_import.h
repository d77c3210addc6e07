#pragma once
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/errors.h"

class QWidget;

namespace kv8m {

// Thrown by an import the user called off in one of its questions: nothing changed,
// and the import flow reports nothing (a caller that only knows Error shows its text).
struct CsvImportCancelled : Error {
    CsvImportCancelled() : Error(QStringLiteral("The import was cancelled: nothing was changed")) {}
};

// The Import CSV of a CHIRP list (the text already read from `path`): asks for the
// power threshold and, when appending, a new zone, then imports. Throws
// CsvImportCancelled when the question is cancelled, kv8m::Error when the file is refused.
ChannelCsvImportResult import_chirp_csv_file(Codeplug& codeplug, const QString& path, const QString& text,
                                             ChannelCsvMode mode, QWidget* parent);

// Export CHIRP CSV as the user runs it: the file, the export, the report.
void run_chirp_csv_export(QWidget* parent, const Codeplug& codeplug);

}  // namespace kv8m
