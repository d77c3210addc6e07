#pragma once
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// CHIRP's generic channel CSV, the list analog users and repeater directories trade:
// reading it into the codeplug's channels and writing the analog channels in it.
// Columns are found by their header names (any subset, any order; the older 17-column
// and the current 21-column layout alike).
namespace kv8m {

// The 21 column headers of CHIRP's current layout, in its writer's order.
const QStringList& CHIRP_CSV_HEADERS();

// Whether a header line (its cells) is CHIRP's: it names "Frequency" and at least one
// other CHIRP column, and none of our own channel CSV's.
bool is_chirp_csv_header(const QStringList& headers);
// Whether a decoded CSV text is a CHIRP list: its first line that is neither blank nor
// a comment ("#...") is a CHIRP header. A text that is no readable CSV gives false.
bool is_chirp_csv(const QString& text);

struct ChirpCsvOptions {
    ChannelCsvMode mode = ChannelCsvMode::REPLACE;
    // Power at or below this many watts becomes Low, above it High.
    double low_power_max_watts = 2.0;
    // Append only: when not empty, a new zone of this name holds the imported channels.
    QString zone_name;
};

inline constexpr double CHIRP_LOW_POWER_MAX_WATTS = 2.0;

// Imports a decoded CHIRP CSV text. Replace takes the positions from Location (0 is
// channel 1) and removes every channel first; append puts the rows after the highest
// listed position. Each row left out or taken other than as written gets a note
// "Row {n}: ...", the header being row 1. Throws Error, with the codeplug unchanged,
// when the text is no readable CSV, names no Frequency column, holds no channel row,
// or not one of its rows could be read.
ChannelCsvImportResult import_chirp_csv(Codeplug& codeplug, const QString& text, const ChirpCsvOptions& options);

struct ChirpCsvExport {
    QByteArray bytes;          // the file, UTF-8 without byte-order mark, CR LF lines
    int exported = 0;          // analog channels written
    int digital_left_out = 0;  // digital channels, which CHIRP's list cannot hold
    QStringList notes;         // channels left out or written other than they are
};

// The codeplug's analog channels by position, under CHIRP's full current header.
ChirpCsvExport chirp_csv_export(const Codeplug& codeplug);
// The same written to `path` in one go. Throws Error naming the file.
ChirpCsvExport write_chirp_csv_file(const Codeplug& codeplug, const QString& path);
// "Exported {n} channel(s) to {path}", then what was left out or changed.
QString chirp_csv_export_summary(const ChirpCsvExport& result, const QString& path);

}  // namespace kv8m
