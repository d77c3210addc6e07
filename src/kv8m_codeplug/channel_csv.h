#pragma once
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

// The channel CSV exchange with the maker's programming software: the column layout,
// the mapping between a CSV row and a Channel, and the import over a whole codeplug.
// Nothing here touches widgets or files; the Channels tab reads and writes the files
// and supplies the record look-ups.
namespace kv8m {

// The 32 column headers in the order the exporter writes them. Some of them are
// spelled as the maker's software spells them ("DMR Enrcypt", "Promiscuos Mode").
const QStringList& CHANNEL_CSV_HEADERS();

// Name <-> uuid look-ups of the records a channel refers to. A *_name function gives
// "None" for an empty or unknown uuid; a *_uuid function gives "" for "None", an empty
// text or a name no record has.
struct ChannelCsvReferences {
    std::function<QString(const QString&)> contact_name;
    std::function<QString(const QString&)> group_list_name;
    std::function<QString(const QString&)> encryption_key_name;
    std::function<QString(const QString&)> contact_uuid;
    std::function<QString(const QString&)> group_list_uuid;
    std::function<QString(const QString&)> encryption_key_uuid;
};

// The look-ups over a codeplug's own contacts, group lists and encryption keys (by
// name and alias), as the Channels tab's buttons and `kv8m channels` use them. The
// codeplug must outlive the result.
ChannelCsvReferences channel_csv_references(const Codeplug& codeplug);

// ---- files ----
// The text of a channel CSV file, decoded as UTF-8 (a leading byte-order mark, as some
// spreadsheet programs write, is dropped). Throws Error naming the file when it cannot
// be read or is no valid UTF-8.
QString read_channel_csv_file(const QString& path);
// Writes channels_to_csv() of the codeplug's channels to `path` in one go (the file
// is replaced only when all of it was written). Throws Error naming the file.
void write_channel_csv_file(const Codeplug& codeplug, const QString& path);

// ---- CSV text ----
// RFC 4180 records of a decoded text: fields separated by commas, a field in double
// quotes may hold commas, line breaks and doubled quotes. Lines end at LF, CR LF or
// CR. A blank line gives a record without cells. Throws Error when a quoted field is
// still open at the end of the text.
QList<QStringList> parse_csv_records(const QString& text);

// The same records, read once to find where each one starts (and that the text is
// readable CSV at all, with the same error), and cut into cells only when one is
// asked for: a few bytes a record rather than a string a cell, and no copy of the
// text (it is shared), so that a file of hundreds of thousands of rows takes
// little more than its text. The calls are QList's, which the import used.
class CsvRecords {
public:
    explicit CsvRecords(const QString& text);
    qsizetype size() const { return qsizetype(_starts.size()) - 1 - _first; }
    bool isEmpty() const { return size() == 0; }
    // The cells of record `k` (0: the first one not taken).
    QStringList at(qsizetype k) const;
    // The first record, which later calls then leave out.
    QStringList takeFirst();

private:
    QString _text;
    std::vector<qsizetype> _starts;  // where each record starts in _text, and the end
    qsizetype _first = 0;            // records taken
};
// One record with CR LF at the end; a cell is quoted only when it holds a comma, a
// double quote or a line break.
QString csv_record_line(const QStringList& cells);

// ---- export ----
// The 32 cells of a channel.
QStringList channel_to_csv_row(const Channel& channel, const ChannelCsvReferences& refs);
// The whole file: the header line, then one line per listed channel (RX frequency not
// 0) in list order, as UTF-8 without byte-order mark.
QByteArray channels_to_csv(const std::vector<ChannelPtr>& channels, const ChannelCsvReferences& refs);

// ---- import ----
// REPLACE removes every channel first; APPEND adds the rows after the last channel;
// UPDATE changes in place the channel a row's Channel Number holds (its uuid, and so
// every zone, scan list and setting that refers to it, stays; columns the file lacks
// keep their values) and adds the other rows at their numbers; channels the file
// does not name stay as they are.
enum class ChannelCsvMode { REPLACE, APPEND, UPDATE };

// One data row by header text. A header missing from the file, or a cell the row
// lacks (a short row), reads as the column's default.
class ChannelCsvRow {
public:
    ChannelCsvRow(const QStringList& headers, const QStringList& cells);
    bool has(const QString& header) const;
    // The cell, or `fallback` when the column is missing.
    QString value(const QString& header, const QString& fallback) const;

private:
    const QStringList& _headers;
    const QStringList& _cells;
};

// Reads the row's common fields and the fields of its mode into `channel` (the other
// mode's fields are left alone). Throws Error with the reason when a value can't be
// converted or the record cannot hold it (a colour code of 99, a third time slot, a
// tone the tone word cannot carry); `channel` may then be half written, so callers
// pass a copy. A value taken other than as written (a name cut to its field, a label
// no entry has, a name no record has) adds a line to `changes`.
void apply_csv_row(Channel& channel, const ChannelCsvRow& row, const ChannelCsvReferences& refs,
                   QStringList* changes = nullptr);

struct ChannelCsvImportResult {
    int imported = 0;            // rows that added or changed a channel
    int skipped = 0;             // rows left out, for whatever reason
    int skipped_over_limit = 0;  // of those, append mode's rows beyond the last position
    int changed = 0;             // imported rows with a value taken other than as written
    QStringList notes;           // "Row {n}: ..." for each skipped or changed row, in file order
    bool chirp = false;          // the file was read as a CHIRP list (by its header)
    bool clean() const { return skipped == 0 && changed == 0; }
};

// Imports a decoded CSV text into the codeplug. Replace mode removes every channel
// first and takes positions from "Channel Number"; append mode puts the rows after the
// highest listed position. Bad rows are left out with a warning line on the diagnostic
// output and a note in the result; a tone the codec cannot read gives no tone and a
// note. Throws Error (and leaves the codeplug as it was) when the text is no readable
// CSV, lacks a column the mode needs ("Rx Frequency", and in replace mode "Channel
// Number"), or none of its rows became a listed channel; the message names the
// columns the file has.
ChannelCsvImportResult import_channel_csv(Codeplug& codeplug, const QString& text, ChannelCsvMode mode,
                                          const ChannelCsvReferences& refs);

// The closing message of an import: for a CHIRP list first "Read as a CHIRP list (by
// its header).", then how many rows were imported, skipped and changed, then the
// first `max_notes` notes.
QString channel_csv_import_summary(const ChannelCsvImportResult& result, int max_notes = 10);

// Timer index <-> CSV text: "Off", a TOT_VALUES label, or "{index}s".
QString csv_tot_label(int index);
int csv_tot_value(const QString& text);

}  // namespace kv8m
