// Channel CSV layout and the row <-> Channel mapping.
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/utils.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/csv_reader.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/dropdowns.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/frequency.h"
#include "kv8m_codeplug/record_fields.h"
#include "kv8m_codeplug/tones.h"

#include <QFile>
#include <QHash>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cmath>

namespace kv8m {
namespace {

constexpr int NAME_SIZE = 16;          // bytes of the channel name field
constexpr int TIMEOUT_FIELD_MAX = 63;  // the record's time-out bits
constexpr qint64 MAX_DMR_ID = 16777215;

// Headers read by the importer only; when a file lacks them, the columns the
// exporter writes for the same settings are read instead.
const QString DCDM = QStringLiteral("DCDM");
const QString DMR_MODE = QStringLiteral("DMR Mode");
const QString ANA_MUTE_CODE = QStringLiteral("ANA Mute Code");
const QString ANA_MUTE_CODE_1 = QStringLiteral("ANA Mute Code 1");

// The first entry with the value wins. A value no entry has gives an empty string, which becomes
// an empty cell; csv_tot_label takes it as the sign to write the number instead.
QString label_of(const OptionTable& table, int value) {
    for (const auto& entry : table)
        if (entry.second == value) return entry.first;
    return QString();
}

qint64 parse_mhz(const QString& header, const QString& text) {
    const std::optional<qint64> units = mhz_text_to_units(text);
    // An Error thrown here or by the other cell parsers costs the whole row: import_channel_csv
    // catches it, counts the row as skipped and goes on with the next one.
    if (!units) throw Error(QStringLiteral("%1 '%2' is not a frequency in MHz").arg(header, text_excerpt(text)));
    return *units;
}

// What a row's values became where they were not taken as written.
using Changes = QStringList;

void note(Changes* changes, const QString& text) {
    // A null list means the caller wants no notes; the values are converted in the same way.
    if (changes) changes->append(text);
}

// Label to value; a text no entry has gives 0 (the first entry) and is noted.
int label_value(const OptionTable& table, const QString& header, const QString& text, Changes* changes) {
    // The comparison is exact, case and blanks included. An empty text also ends at 0, but without
    // a note, since an empty cell is not taken for a typing mistake.
    for (const auto& entry : table)
        if (entry.first == text) return entry.second;
    if (!text.isEmpty())
        note(changes,
             QStringLiteral("%1 '%2' is no value of the column: '%3' used").arg(header, text, label_of(table, 0)));
    return 0;
}

// A two-way column: `yes` gives true, any other text false; a text that is neither
// `yes` nor `no` is noted.
bool choice(const QString& header, const QString& text, const QString& yes, const QString& no, Changes* changes) {
    // An empty text counts as the no value and is not noted, so what an empty cell gives can
    // differ from the default used for a missing column.
    if (text == yes) return true;
    if (text != no && !text.isEmpty())
        note(changes,
             QStringLiteral("%1 '%2' is no value of the column: '%3' used").arg(header, text_excerpt(text), no));
    return false;
}

qint64 parse_whole(const QString& header, const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    // Values outside the signed 32-bit range are refused, so a caller can narrow the result to int
    // without loss. An empty text fails as well, so callers that allow empty cells test for them
    // first.
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        throw Error(QStringLiteral("%1 '%2' is not a whole number").arg(header, text_excerpt(text)));
    return value;
}

qint64 parse_hex(const QString& header, const QString& text) {
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    // The limit is 32 bits, the most that the eight hexadecimal digits of the exported column can
    // express.
    if (!ok || value > 0xFFFFFFFFull)
        throw Error(QStringLiteral("%1 '%2' is not a hexadecimal number").arg(header, text_excerpt(text)));
    return qint64(value);
}

qint64 whole_in_range(const QString& header, const QString& text, qint64 low, qint64 high) {
    const qint64 value = parse_whole(header, text);
    // Both ends belong to the range: with low 1 and high 2, the texts "1" and "2" pass and "3"
    // throws.
    if (value < low || value > high)
        throw Error(QStringLiteral("%1 '%2' is outside %3-%4").arg(header, text_excerpt(text)).arg(low).arg(high));
    return value;
}

qint64 frequency(const QString& header, const QString& text) {
    const qint64 units = parse_mhz(header, text);
    // Zero has to pass: a row with Rx Frequency 0 is a valid row for an empty channel, and the
    // import counts it as such.
    if (units < 0 || units > MAX_FREQ)
        throw Error(QStringLiteral("%1 '%2' is outside 0-1000 MHz").arg(header, text_excerpt(text)));
    return units;
}

// A tone text the channel record can hold: the tone word gives it back unchanged.
// Any other text gives no tone and is noted; the rest of the row still counts.
std::optional<QString> tone(const QString& header, const QString& text, Changes* changes) {
    if (text.isEmpty()) return std::nullopt;
    // Encoding the text and decoding it again tests it against what the record can store, so no
    // separate list of tones is needed here. A tone written in another form than the decoder's
    // fails the test too.
    if (decode_subaudio(encode_subaudio(text)) != text) {
        note(changes, QStringLiteral("%1 '%2' is no CTCSS or DCS tone: no tone used").arg(header, text_excerpt(text)));
        return std::nullopt;
    }
    return text;
}

// A time-out the record can hold; a text that is no time-out at all gives Off.
int timeout(const QString& header, const QString& text, Changes* changes) {
    const int index = csv_tot_value(text);
    // csv_tot_value takes any number followed by "s", so the upper limit has to be checked here.
    // An index of 63 passes, while 64 throws and the row is skipped.
    if (index > TIMEOUT_FIELD_MAX)
        throw Error(QStringLiteral("%1 '%2' is longer than any time-out the channel can store")
                        .arg(header, text_excerpt(text)));
    // csv_tot_value gives 0 for an empty text, for "Off" and for text it can't read; the first two
    // are normal and are not noted.
    if (index == 0 && !text.isEmpty() && text != "Off")
        note(changes, QStringLiteral("%1 '%2' is no time-out: 'Off' used").arg(header, text_excerpt(text)));
    return index;
}

// A reference column: a name no record has gives no reference and is noted.
QString reference(const std::function<QString(const QString&)>& uuid_of, const QString& header, const QString& text,
                  Changes* changes) {
    // An empty cell and "None" both mean no reference, so a note is due just for another text that
    // found no record. The uuid_of function must be set, because calling an empty std::function
    // throws.
    const QString uuid = uuid_of(text);
    if (uuid.isEmpty() && !text.isEmpty() && text != "None")
        note(changes,
             QStringLiteral("%1 '%2' names no record of the codeplug: 'None' used").arg(header, text_excerpt(text)));
    return uuid;
}

// The column, or the exporter's column of the same setting when the file lacks it.
QString either(const ChannelCsvRow& row, const QString& header, const QString& exported, const QString& fallback) {
    // Presence decides, not content: an empty cell under the first header still wins over a filled
    // one under the exporter's header. A row too short to reach the first header falls through to
    // the second.
    return row.has(header) ? row.value(header, fallback) : row.value(exported, fallback);
}

// A row that holds nothing: a blank line, or only empty cells.
bool is_blank(const QStringList& cells) {
    // A row without cells counts as blank. A cell holding just spaces is not empty, so such a row
    // is still read.
    for (const QString& cell : cells)
        if (!cell.isEmpty()) return false;
    return true;
}

const QString CHANNEL_NUMBER = QStringLiteral("Channel Number");
const QString RX_FREQUENCY = QStringLiteral("Rx Frequency");

// The columns a file must have for the mode: without them every row would be
// refused (no position) or give an empty channel (no frequency).
QStringList required_columns(ChannelCsvMode mode) {
    // Appending numbers the channels itself, so a file without Channel Number will do.
    if (mode == ChannelCsvMode::APPEND) return {RX_FREQUENCY};
    return {CHANNEL_NUMBER, RX_FREQUENCY};
}

QString quoted_list(const QStringList& texts) {
    QStringList quoted;
    for (const QString& text : texts) quoted << '"' + text + '"';
    return quoted.join(QStringLiteral(", "));
}

// "Columns found: ..." for an error: the file's header cells, each quoted; a long
// header line is shortened so the message stays readable.
QString columns_found(const QStringList& headers) {
    constexpr qsizetype MAX_COLUMNS = 40, MAX_CHARS = 80;
    QStringList shown;
    // With 45 headers the first 40 are quoted and the text ends in " and 5 more"; a single cell
    // longer than 80 characters is cut and gets "...".
    for (qsizetype k = 0; k < headers.size() && k < MAX_COLUMNS; ++k) {
        const QString& h = headers.at(k);
        shown << (h.size() > MAX_CHARS ? h.left(MAX_CHARS) + QStringLiteral("...") : h);
    }
    QString text = QStringLiteral("Columns found: ") + (shown.isEmpty() ? QStringLiteral("none") : quoted_list(shown));
    if (headers.size() > MAX_COLUMNS) text += QStringLiteral(" and %1 more").arg(headers.size() - MAX_COLUMNS);
    return text;
}

// Why the header cells do not make a channel CSV of the mode, with hints at the
// usual causes; empty when they do.
QString header_problem(const QStringList& headers, ChannelCsvMode mode) {
    QStringList missing;
    for (const QString& column : required_columns(mode))
        if (!headers.contains(column)) missing << column;
    if (missing.isEmpty()) return QString();
    // An empty header list lacks the required columns too, so it gets past the test above and
    // receives a message of its own.
    if (headers.isEmpty()) return QStringLiteral("The file is no channel CSV: it is empty. Columns found: none.");
    QString text = QStringLiteral("The file is no channel CSV: it lacks the column%1 %2 (headers must match "
                                  "exactly, case and blanks included).")
                       .arg(missing.size() > 1 ? QStringLiteral("s") : QString(), quoted_list(missing));
    // simplified() first turns tabs and runs of white space into single blanks, which remove()
    // then takes out. Both " rx  FREQUENCY" and "Rx Frequency" become "rxfrequency", so the hint
    // can name the near miss.
    const auto simplified = [](const QString& h) { return h.simplified().remove(u' ').toLower(); };
    for (const QString& column : missing)
        for (const QString& h : headers)
            if (simplified(h) == simplified(column))
                text += QStringLiteral(" The column \"%1\" differs only in case or blanks from \"%2\".").arg(h, column);
    // Joined so that one search covers all the cells. A wrong separator leaves the whole header
    // line in one cell, such as "Channel Number;Rx Frequency", which is why the separator hint
    // further down asks for exactly one header.
    const QString all = headers.join(u',');
    // ASCII letters in UTF-16 carry a zero byte each, which reads as NUL in UTF-8.
    // read_channel_csv_file already refuses UTF-16 with a byte order mark, so for files read there
    // this hint serves those without one.
    if (all.contains(QChar(0)))
        text += QStringLiteral(" The text holds NUL characters, as UTF-16 text does: save the file as UTF-8.");
    else
        for (const QChar separator : {u';', u'\t'})
            if (headers.size() == 1 && all.contains(separator))
                text += QStringLiteral(" Its fields seem to be separated by '%1': a channel CSV separates them by "
                                       "commas.")
                            .arg(separator == u'\t' ? QStringLiteral("\\t") : QString(separator));
    return text + ' ' + columns_found(headers) + '.';
}

}  // namespace

namespace {
// The columns above hold the fields of the channel table they name, each with its own
// texts, defaults and notes. A field of the table with a CSV header none of them has
// gets a column of its own after them: its choice's label, or its value as text.
const QStringList& written_out_headers() {
    // The order must match the cell list in channel_to_csv_row: a header moved here alone puts
    // values under the wrong heading. Spellings such as "DMR Enrcypt" and "Promiscuos Mode" belong
    // to the file format, because apply_csv_row looks headers up by exactly these texts.
    static const QStringList headers{
        "Channel Number",  "Rx Frequency", "Tx Frequency",    "Channel Type", "Power",           "Scan Add",
        "RX/TX",           "Channel Name", "TG List",         "Contact",      "DMR Enrcypt",     "DMR Mode",
        "Timeslot",        "Colour Code",  "DMR Politely TX", "DMR TOT",      "Promiscuos Mode", "Channel ID",
        "ID Select",       "Alarm",        "RX TONE",         "TX TONE",      "Bandwidth (kHz)", "Busy Lock",
        "ANA TOT",         "Tail Tone",    "Scrambler",       "DCS Type",     "ANA Mute Code 1", "ANA Mute Code 2",
        "ANA Mute Code 3", "AM_FM RX",
    };
    return headers;
}

const std::vector<const ChannelField*>& table_columns() {
    // Built once, on first use. The pointers lead into channel_field_table(), so that table must
    // keep its fields at the same place for as long as the program runs. Reference fields are left
    // out because table_cell and apply_table_cell are given no way to look names up.
    static const std::vector<const ChannelField*> fields = [] {
        std::vector<const ChannelField*> out;
        for (const ChannelField& f : channel_field_table())
            if (f.csv_header && f.type != FieldType::REFERENCE &&
                !written_out_headers().contains(QLatin1String(f.csv_header)))
                out.push_back(&f);
        return out;
    }();
    return fields;
}

bool in_scope(const ChannelField& f, const Channel& c) {
    // For a field not meant for all channels, both sides must agree: a DIGITAL field on an analog
    // channel compares true with false and is out of scope, while a field of another scope fits
    // the analog channel.
    return f.scope == FieldScope::ALL || (f.scope == FieldScope::DIGITAL) == c.is_digital();
}

QString table_cell(const ChannelField& f, const Channel& c) {
    // A field of the other channel type gives an empty cell, so the row keeps its length.
    // apply_table_cell ignores the same fields, so that empty cell resets nothing when the file is
    // read back.
    if (!in_scope(f, c)) return QString();
    switch (f.type) {
        case FieldType::TEXT: return f.get_text(c);
        case FieldType::TONE: return (c.*f.tone).value_or(QString());
        case FieldType::FREQUENCY: return format_mhz(f.get(c));
        case FieldType::REFERENCE: return QString();
        case FieldType::OPTION:
            // An option without a label table is named by its own function. One with a table
            // leaves the switch and shares the return below with numbers and booleans, which may
            // have labels as well.
            if (!f.options) return f.option_name(f.get(c));
            break;
        case FieldType::NUMBER:
        case FieldType::BOOL: break;
    }
    return f.options ? label_of(f.options(), int(f.get(c))) : QString::number(f.get(c));
}

void apply_table_cell(const ChannelField& f, Channel& c, const QString& text, Changes* changes) {
    // The scope is judged by the channel type c has now, so apply_csv_row must set the mode before
    // it gets to these columns.
    if (!in_scope(f, c)) return;
    const QString header = QLatin1String(f.csv_header);
    switch (f.type) {
        case FieldType::TEXT: f.set_text(c, fit_encoded_text(text, f.width)); return;
        case FieldType::TONE: c.*f.tone = tone(header, text, changes); return;
        case FieldType::FREQUENCY: f.set(c, frequency(header, text)); return;
        case FieldType::REFERENCE: return;
        case FieldType::OPTION:
            if (!f.options) {
                qint64 v = 0;
                // A text the field's parser refuses leaves the value as it was and is noted. This
                // differs from a field with a label table, where an unknown text gives 0.
                if (f.parse_option(text, v))
                    f.set(c, v);
                else
                    note(changes, QStringLiteral("%1 '%2' is no value of the column").arg(header, text_excerpt(text)));
                return;
            }
            break;
        case FieldType::NUMBER:
        case FieldType::BOOL: break;
    }
    // With labels, an empty cell gives 0 through label_value; without them it keeps the field's
    // value. A BOOL is held to 0-1 here and does not use the limits in the table.
    if (f.options)
        f.set(c, label_value(f.options(), header, text, changes));
    else if (!text.isEmpty())
        f.set(c, whole_in_range(header, text, f.type == FieldType::BOOL ? 0 : f.min,
                                f.type == FieldType::BOOL ? 1 : f.max));
}
}  // namespace

const QStringList& CHANNEL_CSV_HEADERS() {
    static const QStringList headers = [] {
        QStringList out = written_out_headers();
        // Appended in the order of table_columns(), the same order in which channel_to_csv_row
        // appends its cells.
        for (const ChannelField* f : table_columns()) out << QLatin1String(f->csv_header);
        return out;
    }();
    return headers;
}

QString csv_tot_label(int index) {
    if (index == 0) return "Off";
    const QString label = label_of(TOT_VALUES(), index);
    // An index without a label is written as the number itself, so 40 becomes "40s". csv_tot_value
    // turns that back into 40 as long as no label has the same text, so the value survives export
    // and import.
    return label.isEmpty() ? QString::number(index) + "s" : label;
}

int csv_tot_value(const QString& text) {
    if (text.isEmpty() || text == "Off") return 0;
    // Labels are tried before the number form, because a label may end in "s" too and its digits
    // need not be its index. In the number form the digits are the index.
    for (const auto& entry : TOT_VALUES())
        if (entry.first == text) return entry.second;
    if (text.endsWith('s')) {
        bool ok = false;
        const int index = text.chopped(1).toInt(&ok);
        return ok ? index : 0;
    }
    // Unreadable text gives the same 0 as "Off"; timeout() compares the text again to tell the two
    // apart.
    return 0;
}

// ---- CSV text ----------------------------------------------------------------------

QList<QStringList> parse_csv_records(const QString& text) {
    // Must outlive the reader, which works on pointers into it. The cells are views that own
    // nothing, so each is copied into a QString before the next record is read.
    const QByteArray bytes = text.toUtf8();
    CsvReader reader(bytes.constData(), bytes.constData() + bytes.size());
    QList<QStringList> records;
    std::vector<QByteArrayView> cells;
    while (reader.next(cells)) {
        QStringList record;
        record.reserve(qsizetype(cells.size()));
        for (const QByteArrayView& cell : cells) record.append(QString::fromUtf8(cell));
        records.append(record);
    }
    return records;
}

namespace {
// UTF-16 units of UTF-8 bytes: one for each character, two for one outside the
// basic plane (a four-byte sequence).
qsizetype utf16_units(const char* begin, const char* end) {
    qsizetype n = 0;
    for (const char* p = begin; p < end; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        // Continuation bytes have the form 10xxxxxx and are not counted. One character each of
        // one, two and four bytes makes seven bytes and 1 + 1 + 2 = 4 units.
        if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}
}  // namespace

CsvRecords::CsvRecords(const QString& text) : _text(text) {
    // The text goes to UTF-8 a window at a time; a record the window cuts is read
    // again from its start with the next one, and a record longer than the window
    // makes the window grow, so every byte is read about once.
    const qsizetype n = text.size();
    qsizetype start = 0;
    // Counted in UTF-16 units of the text, so 65536 at first, not in bytes of the converted
    // window.
    qsizetype window = qsizetype(1) << 16;
    std::vector<QByteArrayView> cells;
    // The first record starts at 0 and each record read adds its end, which is where the next
    // begins. Record k therefore spans _starts[k] to _starts[k + 1], and there is one entry more
    // than there are records.
    _starts.push_back(0);
    while (start < n) {
        qsizetype end = std::min(n, start + window);
        // A window ending between the halves of a surrogate pair would turn the lone half into a
        // replacement character, so the cut moves in front of the pair.
        if (end < n && text[end - 1].isHighSurrogate()) --end;
        // Tells the reader whether the end of the window is also the end of the text. If it is
        // not, a record that runs up to the end may go on in the next window and must not be taken
        // as finished.
        const bool complete = end == n;
        const QByteArray bytes = QStringView(text).mid(start, end - start).toUtf8();
        const char* p = bytes.constData();
        CsvReader reader(p, p + bytes.size(), complete, qint64(_starts.size()) - 1);
        bool read = false;
        while (reader.next(cells)) {
            // The reader's position is in UTF-8 bytes while _starts counts UTF-16 units, so the
            // bytes passed since the last record are converted. Adding the byte count instead
            // would shift the later starts after the first non-ASCII character.
            start += utf16_units(p, reader.position());
            p = reader.position();
            _starts.push_back(start);
            read = true;
        }
        // The last window has been read to its end, so the loop must stop here even if start has
        // not reached n; otherwise it would read the same rest again without end.
        if (complete) break;
        // Not one record fitted, so start has not moved and the same window would fail again.
        // Doubling it, from 65536 to 131072 and so on, lets the record fit in the end. The larger
        // window is then kept.
        if (!read) window *= 2;
    }
    _starts.shrink_to_fit();
}

QStringList CsvRecords::at(qsizetype k) const {
    // The index counts from the first record not yet taken. The record is cut out of the text and
    // parsed anew at each call, so a caller that needs the cells more than once should keep the
    // result. An index past the last record throws std::out_of_range from _starts.at().
    const size_t i = size_t(_first + k);
    const QByteArray bytes = QStringView(_text).mid(_starts.at(i), _starts.at(i + 1) - _starts.at(i)).toUtf8();
    CsvReader reader(bytes.constData(), bytes.constData() + bytes.size());
    std::vector<QByteArrayView> cells;
    QStringList record;
    if (!reader.next(cells)) return record;
    record.reserve(qsizetype(cells.size()));
    for (const QByteArrayView& cell : cells) record.append(QString::fromUtf8(cell));
    return record;
}

QStringList CsvRecords::takeFirst() {
    QStringList record = at(0);
    // Nothing is removed from the text or from _starts; the numbering just moves on. Once the
    // header has been taken, at(0) is the first data row.
    ++_first;
    return record;
}

QString csv_record_line(const QStringList& cells) {
    QString line;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        if (k) line += ',';
        const QString& cell = cells.at(k);
        // Quotes are needed where a plain cell would be split or misread. A cell holding a "b" has
        // its quotes doubled and is then wrapped, giving "a ""b""".
        if (cell.contains(',') || cell.contains('"') || cell.contains('\n') || cell.contains('\r')) {
            QString quoted = cell;
            quoted.replace("\"", "\"\"");
            line += '"' + quoted + '"';
        } else {
            line += cell;
        }
    }
    return line + "\r\n";
}

// ---- export --------------------------------------------------------------------------

QStringList channel_to_csv_row(const Channel& c, const ChannelCsvReferences& refs) {
    const bool digital = c.is_digital();
    // This lambda empties a cell for an analog channel and the next one does so for a digital
    // channel. The cell itself stays, so rows of both types have the same number of columns.
    auto d = [digital](const QString& text) { return digital ? text : QString(); };
    auto a = [digital](const QString& text) { return digital ? QString() : text; };
    // One cell for each entry of written_out_headers(), in that order. The time slot is stored
    // from 0 and written from 1. A mute code of 0 gives an empty cell and others eight upper-case
    // hexadecimal digits, so 4660 becomes "00001234". The two constant "0" cells belong to ANA
    // Mute Code 2 and 3, which apply_csv_row does not read.
    QStringList row{
        QString::number(c.position),
        format_mhz(c.rx_freq),
        format_mhz(c.tx_freq),
        digital ? "Digital" : "Analog",
        c.power == PowerLevel::HIGH ? "High" : "Low",
        c.scan == ScanMode::ADD ? "Add" : "Remove",
        label_of(RX_TX_VALUES(), c.rx_tx),
        c.name,
        digital ? refs.group_list_name(c.group_list_uuid) : QString(),
        digital ? refs.contact_name(c.contact_uuid) : QString(),
        digital ? refs.encryption_key_name(c.encrypt_uuid) : QString(),
        d(label_of(DMR_MODE_VALUES(), c.dmr_mode)),
        d(QString::number(c.dmr_time_slot + 1)),
        d(QString::number(c.dmr_color_code)),
        d(label_of(TX_PRIORITY_VALUES(), c.dmr_busy_lock)),
        d(csv_tot_label(c.tot)),
        d(label_of(DMR_MONITOR_VALUES(), c.dmr_monitor)),
        d(QString::number(c.dmr_id)),
        d(c.use_radio_id ? "Radio ID" : "Channel ID"),
        d(label_of(ALARM_VALUES(), c.alarm)),
        a(c.rx_ctcss.value_or(QString())),
        a(c.tx_ctcss.value_or(QString())),
        a(c.bandwidth == 1 ? "12.5" : "25"),
        a(label_of(TX_PRIORITY_VALUES(), c.ana_busy_lock)),
        a(csv_tot_label(c.timeout())),
        a(label_of(TAIL_TONE_VALUES(), c.tail_tone)),
        a(label_of(SCRAMBLER_VALUES(), c.scramble)),
        a(label_of(CTDCS_SELECT_VALUES(), c.ctdcs_select)),
        a(c.mute_code ? QStringLiteral("%1").arg(c.mute_code, 8, 16, QChar('0')).toUpper() : QString()),
        "0",
        "0",
        a(label_of(ANALOG_MODULATION_VALUES(), int(c.analog_modulation))),
    };
    for (const ChannelField* f : table_columns()) row << table_cell(*f, c);
    return row;
}

QByteArray channels_to_csv(const std::vector<ChannelPtr>& channels, const ChannelCsvReferences& refs) {
    // The header line comes first even when no channel follows. Null and empty channels get no
    // row, and as each row carries its own position, the gaps they leave can be told from the
    // numbers.
    QString text = csv_record_line(CHANNEL_CSV_HEADERS());
    for (const ChannelPtr& channel : channels)
        if (channel && !channel->is_empty()) text += csv_record_line(channel_to_csv_row(*channel, refs));
    return text.toUtf8();
}

// ---- import --------------------------------------------------------------------------

ChannelCsvRow::ChannelCsvRow(const QStringList& headers, const QStringList& cells) : _headers(headers), _cells(cells) {}

bool ChannelCsvRow::has(const QString& header) const {
    // False in two cases: the file has no such column, or this row ends before reaching it.
    const qsizetype k = _headers.indexOf(header);
    return k >= 0 && k < _cells.size();
}

QString ChannelCsvRow::value(const QString& header, const QString& fallback) const {
    // The fallback stands in for a missing cell, not for an empty one, which is returned as it is.
    // When a header occurs twice, its first column is used.
    const qsizetype k = _headers.indexOf(header);
    return (k >= 0 && k < _cells.size()) ? _cells.at(k) : fallback;
}

void apply_csv_row(Channel& c, const ChannelCsvRow& row, const ChannelCsvReferences& refs, QStringList* changes) {
    // The fields are written one after another and a bad cell throws midway, leaving c half
    // changed. Callers should therefore pass a working copy, as import_channel_csv does, and set
    // the position themselves, since it is not read here.
    const QString name = row.value("Channel Name", QString());
    c.name = fit_encoded_text(name, NAME_SIZE);
    if (c.name != name)
        note(changes, QStringLiteral("Channel Name '%1' is longer than its %2 bytes: cut to '%3'")
                          .arg(text_excerpt(name), QString::number(NAME_SIZE), c.name));
    c.rx_freq = frequency("Rx Frequency", row.value("Rx Frequency", "0"));
    c.tx_freq = frequency("Tx Frequency", row.value("Tx Frequency", "0"));
    // The mode has to be set before the is_digital() branch below and before the table columns,
    // whose scope depends on it.
    c.mode = choice("Channel Type", row.value("Channel Type", "Analog"), "Digital", "Analog", changes)
                 ? ChannelMode::DIGITAL
                 : ChannelMode::ANALOG;
    // A missing Power column gives "High" and so high power, while a cell that is present but
    // empty is not "High" and gives low power without a note.
    c.power = choice("Power", row.value("Power", "High"), "High", "Low", changes) ? PowerLevel::HIGH : PowerLevel::LOW;
    c.scan = choice("Scan Add", row.value("Scan Add", "Add"), "Add", "Remove", changes) ? ScanMode::ADD
                                                                                        : ScanMode::REMOVE;
    c.rx_tx = label_value(RX_TX_VALUES(), "RX/TX", row.value("RX/TX", "RX+TX"), changes);

    // Just the columns of the row's own type are read. Those of the other type are ignored even
    // when filled, and the fields behind them keep what c held before.
    if (c.is_digital()) {
        c.group_list_uuid = reference(refs.group_list_uuid, "TG List", row.value("TG List", "None"), changes);
        c.contact_uuid = reference(refs.contact_uuid, "Contact", row.value("Contact", "None"), changes);
        c.encrypt_uuid = reference(refs.encryption_key_uuid, "DMR Enrcypt", row.value("DMR Enrcypt", "None"), changes);
        const QString slot = row.value("Timeslot", "1");
        // The file counts slots from 1 and the channel from 0, so "2" is stored as 1. An empty
        // cell means the first slot, while "3" throws and the row is skipped.
        c.dmr_time_slot = slot.isEmpty() ? 0 : int(whole_in_range("Timeslot", slot, 1, 2) - 1);
        const QString color = row.value("Colour Code", "1");
        // Empty gives colour code 1, the same as a missing column; 0 has to be written out.
        c.dmr_color_code = color.isEmpty() ? 1 : int(whole_in_range("Colour Code", color, 0, 15));
        c.dmr_busy_lock = label_value(TX_PRIORITY_VALUES(), "DMR Politely TX",
                                      row.value("DMR Politely TX", "No Restriction"), changes);
        c.tot = timeout("DMR TOT", row.value("DMR TOT", "Off"), changes);
        c.dmr_monitor =
            label_value(DMR_MONITOR_VALUES(), "Promiscuos Mode", row.value("Promiscuos Mode", "Off"), changes);
        const QString id = row.value("Channel ID", "0");
        c.dmr_id = id.isEmpty() ? 0 : whole_in_range("Channel ID", id, 0, MAX_DMR_ID);
        c.use_radio_id = choice("ID Select", row.value("ID Select", "Radio ID"), "Radio ID", "Channel ID", changes);
        c.alarm = label_value(ALARM_VALUES(), "Alarm", row.value("Alarm", "Disabled"), changes);
        if (c.alarm != 0)
            note(changes, QStringLiteral("Alarm '%1' is not kept: the codeplug does not store it")
                              .arg(label_of(ALARM_VALUES(), c.alarm)));
        // A note about this value names the DCDM column even when the text was taken from DMR
        // Mode.
        c.dmr_mode = label_value(DMR_MODE_VALUES(), DCDM, either(row, DCDM, DMR_MODE, "Off"), changes);
    } else {
        c.rx_ctcss = tone("RX TONE", row.value("RX TONE", QString()), changes);
        c.tx_ctcss = tone("TX TONE", row.value("TX TONE", QString()), changes);
        // Here "12.5" is the yes value and is stored as 1; any other text means 25 and is stored
        // as 0.
        c.bandwidth = choice("Bandwidth (kHz)", row.value("Bandwidth (kHz)", "25"), "12.5", "25", changes) ? 1 : 0;
        c.ana_busy_lock =
            label_value(TX_PRIORITY_VALUES(), "Busy Lock", row.value("Busy Lock", "No Restriction"), changes);
        c.set_analog_timeout(timeout("ANA TOT", row.value("ANA TOT", "Off"), changes));
        c.tail_tone = label_value(TAIL_TONE_VALUES(), "Tail Tone", row.value("Tail Tone", "Off"), changes);
        c.scramble = label_value(SCRAMBLER_VALUES(), "Scrambler", row.value("Scrambler", "Off"), changes);
        c.ctdcs_select =
            label_value(CTDCS_SELECT_VALUES(), "DCS Type", row.value("DCS Type", "Normal Sub-tone"), changes);
        const QString mute = either(row, ANA_MUTE_CODE, ANA_MUTE_CODE_1, QString());
        // Empty means 0, which matches the exporter, and "00001234" gives 4660 again. An error
        // names the ANA Mute Code column whichever of the two columns supplied the text.
        c.mute_code = mute.isEmpty() ? 0 : parse_hex(ANA_MUTE_CODE, mute);
        c.analog_modulation =
            AnalogModulation(label_value(ANALOG_MODULATION_VALUES(), "AM_FM RX", row.value("AM_FM RX", "FM"), changes));
    }
    // A column the file lacks keeps the field's value.
    for (const ChannelField* f : table_columns()) {
        const QString header = QLatin1String(f->csv_header);
        if (row.has(header)) apply_table_cell(*f, c, row.value(header, QString()), changes);
    }
}

ChannelCsvImportResult import_channel_csv(Codeplug& codeplug, const QString& text, ChannelCsvMode mode,
                                          const ChannelCsvReferences& refs) {
    // The whole text is read before the codeplug changes, so a broken file leaves the
    // channels as they were.
    CsvRecords records(text);
    ChannelCsvImportResult result;
    // Taking the header off moves the numbering, so records.at(0) in the loop below is the first
    // row after it.
    const QStringList headers = records.isEmpty() ? QStringList() : records.takeFirst();
    // Tested before anything in the codeplug is touched, so a file with the wrong columns is
    // refused as a whole.
    const QString problem = header_problem(headers, mode);
    if (!problem.isEmpty()) throw Error(problem);
    // Given back when no row becomes a channel, so such a file changes nothing.
    const std::vector<ChannelPtr> channels_before = codeplug.channels;
    // Update mode: the channels there before, and how many rows changed one of them.
    QSet<const Channel*> there_before;
    // The raw pointers stay valid throughout the import because channels_before keeps the channels
    // alive. They are compared later to tell a channel that was there before from one this import
    // added.
    if (mode == ChannelCsvMode::UPDATE)
        for (const ChannelPtr& c : channels_before) there_before.insert(c.get());
    int updated_in_place = 0;

    int next_position = 1;
    if (mode == ChannelCsvMode::REPLACE) {
        codeplug.channels.clear();
    } else {
        // Appending goes on after the highest position in use: with channels at 1, 2 and 7 it
        // starts at 8, and the gap from 3 to 6 is not filled. Empty channels do not count. The
        // update mode computes the value too but does not use it.
        for (const ChannelPtr& c : codeplug.channels)
            if (c && !c->is_empty()) next_position = std::max(next_position, c->position + 1);
    }

    // Rows are numbered as a spreadsheet shows them: the header is row 1.
    auto skip = [&](int row_number, const QString& reason) {
        ++result.skipped;
        result.notes << QStringLiteral("Row %1: skipped: %2").arg(row_number).arg(reason);
    };

    // Replace and update modes: channels made or updated by this import, by position (a later row with the
    // same number fills the same channel), and the row that made each.
    QHash<int, ChannelPtr> made;
    QHash<int, int> made_by_row;
    for (qsizetype k = 0; k < records.size(); ++k) {
        const QStringList& cells = records.at(k);
        // Index 0 is the row after the header, which is row 2, hence the offset.
        const int row_number = int(k) + 2;
        // A blank row keeps its number but is counted neither as imported nor as skipped.
        if (is_blank(cells)) continue;
        const ChannelCsvRow row(headers, cells);
        // Used for the warning in the catch block; a row too short to have a number shows "?".
        const QString number = row.has("Channel Number") ? row.value("Channel Number", QString()) : QStringLiteral("?");
        try {
            int position;
            Changes changes;
            if (mode == ChannelCsvMode::APPEND) {
                if (next_position > MAX_CHANNELS) {
                    // Such a row counts in both totals, since skip() also raises the skipped
                    // count.
                    ++result.skipped_over_limit;
                    skip(row_number, QStringLiteral("no channel position is left after %1").arg(MAX_CHANNELS));
                    continue;
                }
                // The number is used up even if the row fails further down. With 8 next and a bad
                // row first, the row after it becomes channel 9 and position 8 stays free.
                position = next_position++;
            } else {
                if (!row.has(CHANNEL_NUMBER)) {
                    diag_line(QStringLiteral("Warning: Skipping invalid row at channel ?: the row ends before the "
                                             "Channel Number column"));
                    skip(row_number, QStringLiteral("the row ends before the Channel Number column"));
                    continue;
                }
                const qint64 value = parse_whole("Channel Number", row.value("Channel Number", "0"));
                if (value < 1 || value > MAX_CHANNELS) {
                    diag_line(QStringLiteral("Warning: Invalid channel position %1, skipping").arg(value));
                    skip(row_number, QStringLiteral("Channel Number %1 is outside 1-%2").arg(value).arg(MAX_CHANNELS));
                    continue;
                }
                position = int(value);
            }
            if (!row.has(RX_FREQUENCY)) throw Error(QStringLiteral("the row ends before the Rx Frequency column"));
            // Null when no earlier row filled this position. When appending, made stays empty, so
            // existing is null there and each good row adds a new channel.
            ChannelPtr existing = made.value(position);
            if (existing)
                changes << QStringLiteral("Channel Number %1 repeats row %2: this row's values replace that row's")
                               .arg(position)
                               .arg(made_by_row.value(position));
            // Update mode: the channel at that number is changed in place, keeping its uuid.
            if (!existing && mode == ChannelCsvMode::UPDATE)
                for (const ChannelPtr& c : codeplug.channels)
                    if (c && c->position == position) existing = c;
            // The row is read into a copy, so a cell that throws leaves the channel in the
            // codeplug as it was. A repeated row starts from the values that the earlier row gave.
            Channel channel = existing ? *existing : Channel{};
            channel.position = position;
            if (existing && mode == ChannelCsvMode::UPDATE) {
                // A column the file lacks (or a cell a short row lacks) keeps the
                // channel's value: the row is read over the channel's own exported row.
                const QStringList own = channel_to_csv_row(*existing, refs);
                // The name of a column the exporter does not write, such as DCDM, has no place in
                // the channel's own row and gives an empty string.
                auto own_value = [&](const QString& header) {
                    const qsizetype at = CHANNEL_CSV_HEADERS().indexOf(header);
                    return at >= 0 ? own.value(at) : QString();
                };
                // The merged row starts with the file's own columns, with the cells missing at its
                // end filled in, and then gets the exporter's columns the file lacks. With Channel
                // Number, Rx Frequency and Power in the file, the other exported columns come from
                // the channel's own row.
                QStringList full_headers = headers, full_cells;
                for (qsizetype i = 0; i < headers.size(); ++i)
                    full_cells << (i < cells.size() ? cells.at(i) : own_value(headers.at(i)));
                for (const QString& header : CHANNEL_CSV_HEADERS())
                    if (!headers.contains(header)) {
                        full_headers << header;
                        full_cells << own_value(header);
                    }
                apply_csv_row(channel, ChannelCsvRow(full_headers, full_cells), refs, &changes);
                // References go by name in a file; two records of one name must not
                // swap a reference the file did not mention.
                if (!headers.contains("Contact")) channel.contact_uuid = existing->contact_uuid;
                if (!headers.contains("TG List")) channel.group_list_uuid = existing->group_list_uuid;
                if (!headers.contains("DMR Enrcypt")) channel.encrypt_uuid = existing->encrypt_uuid;
            } else {
                apply_csv_row(channel, row, refs, &changes);
            }
            if (existing) {
                // Counted just for channels that were there before the import, so a row repeating
                // the number of a channel this import added does not raise it. In replace mode the
                // set is empty and the count stays 0.
                if (there_before.contains(existing.get())) ++updated_in_place;
                *existing = std::move(channel);
            } else {
                existing = codeplug.add_channel(std::move(channel));
            }
            // Only the first row for a position is recorded. If rows 2, 5 and 9 all have number 4,
            // the notes for rows 5 and 9 both name row 2.
            if (mode != ChannelCsvMode::APPEND && !made.contains(position)) {
                made.insert(position, existing);
                made_by_row.insert(position, row_number);
            }
            // A row with Rx Frequency 0 counts as imported too, which is why the test after the
            // loop looks at the channels and not at this number.
            ++result.imported;
            if (!changes.isEmpty()) {
                ++result.changed;
                result.notes << QStringLiteral("Row %1: %2").arg(row_number).arg(changes.join(QStringLiteral("; ")));
            }
        } catch (const Error& e) {
            // Reached when a cell could not be read. The values were still in the local copy then,
            // so just this row is lost and the loop goes on.
            diag_line(QStringLiteral("Warning: Skipping invalid row at channel %1: %2").arg(number, e.message()));
            skip(row_number, e.message());
        }
    }
    // Channels added by this import are looked for behind those that were there before, which
    // relies on add_channel putting new ones at the end of the list. In replace mode the list was
    // cleared, so the search starts at its beginning.
    const auto first_new = codeplug.channels.begin() +
                           (mode == ChannelCsvMode::REPLACE ? 0 : qsizetype(channels_before.size()));
    // An update changes channels in place, which the list of channels does not show:
    // there a row that changed a channel counts as well as a channel added (a row of
    // Rx Frequency 0 at a free number adds none). No channel there before has changed
    // when none did, so giving back the list undoes everything.
    const bool none = updated_in_place == 0 && std::none_of(first_new, codeplug.channels.end(),
                                                            [](const ChannelPtr& c) { return c && !c->is_empty(); });
    if (none) {
        // In replace mode this brings back the list that was cleared at the start.
        codeplug.channels = channels_before;
        QString message = QStringLiteral("No row of the file became a channel (%1 row(s) skipped, %2 with Rx Frequency "
                                         "0): nothing was imported. %3.")
                              .arg(result.skipped)
                              .arg(result.imported)
                              .arg(columns_found(headers));
        // At most ten notes go into the message, so that a long file of bad rows still gives an
        // error that can be read.
        constexpr int MAX_NOTES = 10;
        if (!result.notes.isEmpty()) message += '\n' + result.notes.mid(0, MAX_NOTES).join('\n');
        if (result.notes.size() > MAX_NOTES)
            message += QStringLiteral("\n... and %1 more").arg(result.notes.size() - MAX_NOTES);
        throw Error(message);
    }
    return result;
}

QString channel_csv_import_summary(const ChannelCsvImportResult& result, int max_notes) {
    // A file whose header has CHIRP's column names is taken as CHIRP's list: said, so
    // that a file meant as the editor's own layout is not read otherwise unnoticed.
    QString text = result.chirp ? QStringLiteral("Read as a CHIRP list (by its header).\n") : QString();
    text += result.clean() ? QStringLiteral("CSV imported successfully") : QStringLiteral("CSV imported with problems");
    // "changed" would read as the channels the file changed; it counts rows whose
    // values the import had to take other than as written.
    text += QStringLiteral("\n\n%1 row(s) imported, %2 skipped, %3 with a value not taken as written.")
                .arg(result.imported)
                .arg(result.skipped)
                .arg(result.changed);
    if (result.notes.isEmpty()) return text;
    // With 12 notes and a max_notes of 10, ten lines are shown and "... and 2 more" follows. mid()
    // copes with fewer notes than the maximum.
    text += QStringLiteral("\n\n") + result.notes.mid(0, max_notes).join('\n');
    if (result.notes.size() > max_notes)
        text += QStringLiteral("\n... and %1 more").arg(result.notes.size() - max_notes);
    return text;
}

// ---- references and files ----

namespace {

template <typename List, typename NameOf>
QString csv_name_by_uuid(const List& list, const QString& uuid, NameOf name_of) {
    // A uuid that no record has gives the same "None" at the end, so a reference to a deleted
    // record is written as no reference.
    if (uuid.isEmpty()) return QStringLiteral("None");
    // The pointers are followed without a test, so the list must hold no null records.
    for (const auto& record : list)
        if (record->uuid == uuid) return name_of(*record);
    return QStringLiteral("None");
}

template <typename List, typename NameOf>
QString csv_uuid_by_name(const List& list, const QString& name, NameOf name_of) {
    // "None" is reserved for no reference, so a record with exactly that name can't be found from
    // a file.
    if (name.isEmpty() || name == QLatin1String("None")) return QString();
    // The first record of that name wins and case matters. When two records share a name, the
    // second can't be reached by name, which is why an update puts back the uuids of columns the
    // file lacks.
    for (const auto& record : list)
        if (name_of(*record) == name) return record->uuid;
    return QString();
}

}  // namespace

ChannelCsvReferences channel_csv_references(const Codeplug& codeplug) {
    // The functions below keep this pointer and search the lists at each call. They see later
    // changes to the codeplug, and must not be used once it has been destroyed or moved elsewhere.
    const Codeplug* cp = &codeplug;
    const auto contact = [](const Contact& c) { return c.name; };
    const auto group = [](const GroupList& g) { return g.name; };
    // Encryption keys go into the file by their alias, while contacts and group lists go by name.
    const auto key = [](const EncryptionKey& k) { return k.alias; };
    ChannelCsvReferences refs;
    refs.contact_name = [cp, contact](const QString& uuid) { return csv_name_by_uuid(cp->contacts, uuid, contact); };
    refs.group_list_name = [cp, group](const QString& uuid) { return csv_name_by_uuid(cp->group_lists, uuid, group); };
    refs.encryption_key_name = [cp, key](const QString& uuid) {
        return csv_name_by_uuid(cp->encryption_keys, uuid, key);
    };
    refs.contact_uuid = [cp, contact](const QString& name) { return csv_uuid_by_name(cp->contacts, name, contact); };
    refs.group_list_uuid = [cp, group](const QString& name) { return csv_uuid_by_name(cp->group_lists, name, group); };
    refs.encryption_key_uuid = [cp, key](const QString& alias) {
        return csv_uuid_by_name(cp->encryption_keys, alias, key);
    };
    return refs;
}

QString read_channel_csv_file(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll() has no way to report a failure: it returns whatever it got. Without this test a
    // file cut short by a read error would be imported as if it were whole.
    if (file.error() != QFileDevice::NoError) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // The two byte order marks of UTF-16, low byte first and high byte first. Testing them before
    // decoding gives the user a message that says what to do, where the decoder would just report
    // invalid UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        throw Error(QStringLiteral("%1: the file is UTF-16 text: save it as UTF-8 and import it again").arg(path));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The QString type matters here: decode() returns an object that does its work when converted
    // to a string, so hasError() below has a result to report only after this assignment. A
    // leading UTF-8 byte order mark is dropped by the decoder's default settings, so it does not
    // become part of the first header.
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) throw Error(QStringLiteral("%1: the file is not valid UTF-8 text").arg(path));
    return text;
}

void write_channel_csv_file(const Codeplug& codeplug, const QString& path) {
    // QSaveFile writes to a temporary file and replaces the target in commit(). If anything throws
    // before that, an existing file at the path keeps its old content.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = channels_to_csv(codeplug.channels, channel_csv_references(codeplug));
    // The order counts: commit() runs only after the full length was written, so a short write, on
    // a full disk for instance, does not replace the old file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
}

}  // namespace kv8m
