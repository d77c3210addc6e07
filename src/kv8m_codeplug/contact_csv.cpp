// CSV reading and writing of the address book, and its radio image.
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/csv_reader.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <thread>

namespace kv8m {
namespace {

using FieldArray = std::array<QByteArrayView, GlobalContact::FIELD_COUNT>;

// The file is read in blocks of this size, so memory follows the rows found, not
// the size of the file (a record longer than a block grows the buffer).
constexpr qsizetype READ_BLOCK = qsizetype(1) << 20;

inline QByteArrayView ascii_trimmed(QByteArrayView v) {
    if (v.isEmpty() || (!abook::is_ascii_space(static_cast<unsigned char>(v.front())) &&
                        !abook::is_ascii_space(static_cast<unsigned char>(v.back()))))
        return v;  // the usual cell
    qsizetype b = 0, e = v.size();
    while (b < e && abook::is_ascii_space(static_cast<unsigned char>(v[b]))) ++b;
    while (e > b && abook::is_ascii_space(static_cast<unsigned char>(v[e - 1]))) --e;
    return v.sliced(b, e - b);
}

// The first `max_chars` characters of a trimmed text, trimmed again: the cut may
// end in white space, which a reader of the written file would trim away, so a
// converted file would change when converted again.
QString cut_text(const QString& trimmed, int max_chars) {
    return abook::trimmed(abook::left_chars(trimmed, max_chars));
}

// The trimmed text of well-formed UTF-8 cut to `max_chars` characters and
// trimmed again, as a view of `v` (the cell with ASCII white space already
// trimmed): the same as going through QString, without the copies (a leading
// byte order mark is dropped, as QString::fromUtf8 drops it). Nothing when the
// part it reads is not well-formed UTF-8.
std::optional<QByteArrayView> utf8_field(QByteArrayView v, int max_chars) {
    if (v.startsWith("\xEF\xBB\xBF")) v = v.sliced(3);
    const char* const end = v.data() + v.size();
    auto next = [end](const char*& p, char32_t& c) { return abook::decode_utf8(p, end, c); };
    const char* begin = v.data();
    char32_t c = 0;
    for (const char* p = begin; p < end; begin = p) {
        if (!next(p, c)) return std::nullopt;
        if (!abook::is_space(c)) break;
    }
    const char* cut = begin;
    for (int n = 0; n < max_chars && cut < end; ++n)
        if (!next(cut, c)) return std::nullopt;
    while (cut > begin) {
        const char* last = cut - 1;
        while (last > begin && (static_cast<unsigned char>(*last) & 0xC0) == 0x80) --last;
        const char* p = last;
        if (!next(p, c) || !abook::is_space(c)) break;
        cut = last;
    }
    return QByteArrayView(begin, cut - begin);
}

// The cell trimmed and cut to `max_chars` characters, as UTF-8 (invalid bytes
// replaced): a view of the cell, or of `scratch` when the text had to go through
// QString. `ascii` is cleared when the value is not plain ASCII.
QByteArrayView field_value(QByteArrayView cell, int max_chars, QByteArray& scratch, bool& ascii) {
    const QByteArrayView v = ascii_trimmed(cell);
    if (v.isEmpty()) return {};
    const qsizetype head = std::min<qsizetype>(v.size(), max_chars);
    if (static_cast<unsigned char>(v.front()) < 0x80 && static_cast<unsigned char>(v.back()) < 0x80 &&
        abook::is_ascii(v.first(head)))
        return head < v.size() ? ascii_trimmed(v.first(head)) : v;
    if (const std::optional<QByteArrayView> text = utf8_field(v, max_chars)) {
        ascii = ascii && abook::is_ascii(*text);
        return *text;
    }
    scratch = cut_text(abook::trimmed(QString::fromUtf8(v)), max_chars).toUtf8();
    ascii = ascii && abook::is_ascii(scratch);
    return scratch;
}

QString cell_text_trimmed(QByteArrayView cell) { return abook::trimmed(QString::fromUtf8(ascii_trimmed(cell))); }

enum class RowStatus { NO_ENTRY, INVALID_ID, OK };

struct ParsedRow {
    quint32 dmr_id = 0;
    QString invalid_id;  // the number as written for the warning, when out of range
    FieldArray fields;
    bool ascii = true;  // every field plain ASCII
    std::array<QByteArray, GlobalContact::FIELD_COUNT> scratch;
};

// A whole decimal number: optional sign, then ASCII digits. Returns false when
// the text is anything else. Out of range values are reported in `invalid`
// (canonical decimal text), in range ones in `value`.
bool parse_id_text(QByteArrayView v, quint32& value, QString& invalid);

bool parse_id(QByteArrayView cell, quint32& value, QString& invalid) {
    // The usual cell: one to eight digits, nothing else.
    if (cell.size() >= 1 && cell.size() <= 8) {
        quint32 n = 0;
        qsizetype i = 0;
        for (; i < cell.size(); ++i) {
            const unsigned d = static_cast<unsigned char>(cell[i]) - unsigned('0');
            if (d > 9) break;
            n = n * 10 + d;
        }
        if (i == cell.size() && n <= quint32(GlobalContact::MAX_DMR_ID)) {
            value = n;
            return true;
        }
    }
    const QByteArrayView v = ascii_trimmed(cell);
    if (!v.isEmpty() &&
        (static_cast<unsigned char>(v.front()) >= 0x80 || static_cast<unsigned char>(v.back()) >= 0x80)) {
        // may be wrapped in non-ASCII white space
        const QByteArray t = cell_text_trimmed(v).toUtf8();
        return parse_id_text(t, value, invalid);
    }
    return parse_id_text(v, value, invalid);
}

bool parse_id_text(QByteArrayView v, quint32& value, QString& invalid) {
    if (v.isEmpty()) return false;
    bool negative = false;
    if (v.front() == '+' || v.front() == '-') {
        negative = v.front() == '-';
        v = v.sliced(1);
    }
    if (v.isEmpty()) return false;
    for (char c : v)
        if (c < '0' || c > '9') return false;
    while (v.size() > 1 && v.front() == '0') v = v.sliced(1);
    if (v == "0") {
        value = 0;
        return true;
    }
    if (!negative && v.size() <= 8) {
        quint32 n = 0;
        for (char c : v) n = n * 10 + quint32(c - '0');
        if (n <= quint32(GlobalContact::MAX_DMR_ID)) {
            value = n;
            return true;
        }
    }
    constexpr qsizetype SHOWN = 64;  // a megabyte of digits is not worth printing
    invalid = (negative ? QStringLiteral("-") : QString()) + QString::fromLatin1(v.first(std::min(v.size(), SHOWN)));
    if (v.size() > SHOWN) invalid += QStringLiteral("...");
    return true;
}

RowStatus parse_row_fields(const std::vector<QByteArrayView>& cells, const CsvColumnMap& m, ParsedRow& row) {
    const int id_column = m.dmr_id >= 0 ? m.dmr_id : 0;
    if (id_column >= int(cells.size())) return RowStatus::NO_ENTRY;
    row.invalid_id.clear();
    if (!parse_id(cells[size_t(id_column)], row.dmr_id, row.invalid_id)) return RowStatus::NO_ENTRY;
    if (!row.invalid_id.isEmpty()) return RowStatus::INVALID_ID;

    auto cell = [&](int column) -> QByteArrayView {
        return column >= 0 && column < int(cells.size()) ? cells[size_t(column)] : QByteArrayView();
    };
    const int columns[GlobalContact::FIELD_COUNT] = {m.callsign, m.name, m.city, m.state, m.country, m.remarks};
    row.ascii = true;
    for (int f = 0; f < GlobalContact::FIELD_COUNT; ++f)
        row.fields[f] = field_value(cell(columns[f]), GlobalContact::MAX_LENGTH[f], row.scratch[f], row.ascii);

    if (row.fields[GlobalContact::NAME].isEmpty() && (m.first_name >= 0 || m.last_name >= 0)) {
        QStringList parts;
        for (int column : {m.first_name, m.last_name}) {
            const QString part = cell_text_trimmed(cell(column));
            if (!part.isEmpty()) parts << part;
        }
        row.scratch[GlobalContact::NAME] =
            cut_text(parts.join(QLatin1Char(' ')), GlobalContact::MAX_LENGTH[GlobalContact::NAME]).toUtf8();
        row.fields[GlobalContact::NAME] = row.scratch[GlobalContact::NAME];
        row.ascii = row.ascii && abook::is_ascii(row.fields[GlobalContact::NAME]);
    }
    return RowStatus::OK;
}

bool needs_quotes(QByteArrayView field) {
    for (char c : field)
        if (c == ',' || c == '"' || c == '\n' || c == '\r') return true;
    return false;
}

// Bytes a field takes in the CSV file.
qsizetype csv_field_size(QByteArrayView field) {
    if (!needs_quotes(field)) return field.size();
    return field.size() + 2 + field.count('"');
}

char* put_csv_field(char* out, QByteArrayView field) {
    if (!needs_quotes(field)) {
        if (!field.isEmpty()) std::memcpy(out, field.data(), size_t(field.size()));
        return out + field.size();
    }
    *out++ = '"';
    for (char c : field) {
        if (c == '"') *out++ = '"';
        *out++ = c;
    }
    *out++ = '"';
    return out;
}

char* put_decimal(char* out, quint32 value) {
    char buf[12];
    int n = 0;
    do {
        buf[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) *out++ = buf[--n];
    return out;
}

char* put_bytes(char* out, QByteArrayView bytes) {
    if (!bytes.isEmpty()) std::memcpy(out, bytes.data(), size_t(bytes.size()));
    return out + bytes.size();
}

FieldArray fields_of(const GlobalContact& c) {
    FieldArray f;
    const QByteArrayView all = c.utf8(GlobalContact::CALLSIGN);
    const char* p = all.data();
    for (int i = 0; i < GlobalContact::FIELD_COUNT; ++i) {
        const qsizetype n = c.utf8(GlobalContact::Field(i)).size();
        f[i] = QByteArrayView(p, n);
        p += n;
    }
    return f;
}

}  // namespace

CsvColumnMap GlobalContactCSVParser::_detect_columns(const QStringList& header) {
    CsvColumnMap m;
    auto one_of = [](const QString& cell, std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (cell == QLatin1String(n)) return true;
        return false;
    };
    for (int i = 0; i < int(header.size()); ++i) {
        const QString& h = header[i];
        if (h.contains(QLatin1String("radio")) && h.contains(QLatin1String("id"))) {
            m.dmr_id = i;
        } else if (one_of(h, {"dmr_id", "id", "radioid", "radio id", "radio_id"})) {
            m.dmr_id = i;
        } else if (h.contains(QLatin1String("call"))) {
            m.callsign = i;
        } else if (one_of(h, {"name", "firstname", "first name", "fname", "first_name"})) {
            if (m.name < 0) m.name = i;
            if (h.contains(QLatin1String("first"))) m.first_name = i;
        } else if (one_of(h, {"lastname", "last name", "lname", "last_name", "surname"})) {
            m.last_name = i;
        } else if (one_of(h, {"city", "town"})) {
            m.city = i;
        } else if (one_of(h, {"state", "province", "region"})) {
            m.state = i;
        } else if (one_of(h, {"country", "nation"})) {
            m.country = i;
        } else if (one_of(h, {"remarks", "comment", "comments", "note", "notes"})) {
            m.remarks = i;
        }
    }
    return m;
}

std::optional<GlobalContact> GlobalContactCSVParser::_parse_row(const QStringList& row, const CsvColumnMap& columns) {
    std::vector<QByteArray> bytes;
    bytes.reserve(size_t(row.size()));
    for (const QString& cell : row) bytes.push_back(cell.toUtf8());
    std::vector<QByteArrayView> cells(bytes.begin(), bytes.end());
    ParsedRow parsed;
    switch (parse_row_fields(cells, columns, parsed)) {
        case RowStatus::NO_ENTRY: return std::nullopt;
        case RowStatus::INVALID_ID: throw Error(QStringLiteral("Invalid DMR ID: %1").arg(parsed.invalid_id));
        case RowStatus::OK: break;
    }
    const auto text = [&](GlobalContact::Field f) { return QString::fromUtf8(parsed.fields[f]); };
    return GlobalContact::make(parsed.dmr_id, text(GlobalContact::CALLSIGN), text(GlobalContact::NAME),
                               text(GlobalContact::CITY), text(GlobalContact::STATE), text(GlobalContact::COUNTRY),
                               text(GlobalContact::REMARKS));
}

namespace {

// Reads a file block by block and hands out its records; a record cut by the end
// of a block is read again whole with the next block.
class CsvFileRecords {
public:
    // Reads `file` from its current position, which is file offset `start`; a
    // byte order mark is skipped only at offset 0. Records are numbered after
    // `records_before`.
    explicit CsvFileRecords(QFile& file, qint64 start = 0, qint64 records_before = 0)
        : _file(file),
          _buffer(READ_BLOCK, Qt::Uninitialized),
          _offset(start),
          _records(records_before),
          _first(start == 0) {}

    // The next record, or false at the end of the file. Throws kv8m::Error.
    bool next(std::vector<QByteArrayView>& cells) {
        for (;;) {
            if (_reader && _reader->next(cells)) return true;
            if (_reader && !_reader->need_more()) return false;
            refill();
        }
    }
    qint64 record() const { return _reader ? _reader->record() : _records; }
    // File offset where the next record starts.
    qint64 offset() const { return _offset + (_reader ? _reader->position() - _buffer.constData() : 0); }

private:
    void refill() {
        qsizetype keep = 0;
        if (_reader) {
            // Move the unread rest to the front; a record longer than the buffer grows it.
            const qsizetype used = _reader->position() - _buffer.constData();
            keep = _have - used;
            _offset += used;
            _records = _reader->record();
            std::memmove(_buffer.data(), _buffer.constData() + used, size_t(keep));
            if (keep == _buffer.size()) _buffer.resize(_buffer.size() * 2);
        }
        _have = keep;
        while (!_eof && _have < _buffer.size()) {
            const qint64 n = _file.read(_buffer.data() + _have, _buffer.size() - _have);
            if (n < 0 || _file.error() != QFileDevice::NoError)
                throw Error(QStringLiteral("Could not read %1: %2").arg(_file.fileName(), _file.errorString()));
            if (n == 0) _eof = true;
            _have += qsizetype(n);
        }
        if (_first) {
            _first = false;
            if (QByteArrayView(_buffer.constData(), _have).startsWith("\xEF\xBB\xBF")) {
                std::memmove(_buffer.data(), _buffer.constData() + 3, size_t(_have - 3));
                _have -= 3;
                _offset += 3;
            }
        }
        const char* begin = _buffer.constData();
        _reader.emplace(begin, begin + _have, _eof, _records);
    }

    QFile& _file;
    QByteArray _buffer;
    qsizetype _have = 0;
    qint64 _offset;   // file offset of _buffer[0]
    qint64 _records;  // records before _buffer[0]
    bool _eof = false;
    bool _first;
    std::optional<CsvReader> _reader;
};

// The rows of a stretch of the file on their way into the book.
struct RowReading {
    const CsvColumnMap& columns;
    ImportSorter sorter;
    // Lines for rows with an ID out of range: printed at once, or kept (as
    // record number and ID) when another stretch of the file comes first.
    bool keep_warnings = false;
    std::vector<std::pair<qint64, QString>> warnings;
    qint64 max_contacts = 0;
    bool count_past_max = false;  // go on counting the rows past the maximum
    qint64 not_loaded = 0;
    std::function<void(qint64)> on_entry;  // after each entry, with the count
    const std::atomic<bool>* cancel = nullptr;

    explicit RowReading(const CsvColumnMap& m) : columns(m) {}

    // Reads records until the end of the file, or until one ends at or past the
    // file offset `stop` (-1: none). False when cancelled.
    bool read(CsvFileRecords& records, qint64 stop = -1) {
        std::vector<QByteArrayView> cells;
        ParsedRow row;
        bool past_max = max_contacts > 0 && qint64(sorter.size()) >= max_contacts;
        while (records.next(cells)) {
            if (cancel && cancel->load(std::memory_order_relaxed)) return false;
            if (cells.size() >= 2) {
                const RowStatus status = parse_row_fields(cells, columns, row);
                if (past_max) {
                    // Past the maximum the rows are only counted, for the report.
                    if (status == RowStatus::OK) ++not_loaded;
                } else if (status == RowStatus::INVALID_ID) {
                    if (keep_warnings)
                        warnings.emplace_back(records.record(), row.invalid_id);
                    else
                        diag_line(invalid_id_line(records.record(), row.invalid_id));
                } else if (status == RowStatus::OK) {
                    sorter.append(row.dmr_id, row.fields, row.ascii);
                    const auto size = qint64(sorter.size());
                    if (on_entry) on_entry(size);
                    if (max_contacts > 0 && size >= max_contacts) {
                        if (!count_past_max) return true;
                        past_max = true;
                    }
                }
            }
            if (stop >= 0 && records.offset() >= stop) return true;
        }
        return true;
    }

    static QString invalid_id_line(qint64 record, const QString& id) {
        return QStringLiteral("Warning: Skipping row %1: Invalid DMR ID: %2").arg(record).arg(id);
    }
};

// Where a second thread may start reading a file of `size` bytes: just after
// the first line feed past the middle, or -1 when the file is too small to be
// worth it or has no line feed there. Whether that is really the start of a
// record (and not inside a quoted field) is only known once the first thread
// gets there.
qint64 split_offset(const QString& path, qint64 size, qint64 after) {
    constexpr qint64 MIN_SIZE = qint64(4) << 20;
    constexpr qint64 LOOK = qint64(64) << 10;
    if (size < MIN_SIZE || std::thread::hardware_concurrency() < 2) return -1;
    QFile file(path);
    const qint64 middle = std::max(after, size / 2);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(middle)) return -1;
    const QByteArray window = file.read(LOOK);
    const qsizetype lf = window.indexOf('\n');
    return lf < 0 || middle + lf + 1 >= size ? -1 : middle + lf + 1;
}

// A header cell as shown in a message: printable, and not too long.
QString shown_cell(QByteArrayView cell) {
    constexpr qsizetype MAX_SHOWN = 24;
    QString text = abook::trimmed(QString::fromUtf8(cell));
    for (QChar& c : text)
        if (!c.isPrint() || c == QChar::ReplacementCharacter) c = QLatin1Char('?');
    if (text.size() > MAX_SHOWN) text = text.left(MAX_SHOWN) + QStringLiteral("...");
    return QStringLiteral("\"%1\"").arg(text);
}

}  // namespace

bool CsvImportReport::ids_only() const {
    const CsvColumnMap& m = columns;
    for (int column : {m.callsign, m.name, m.first_name, m.last_name, m.city, m.state, m.country, m.remarks})
        if (column >= 0) return false;
    return true;
}

QString CsvImportReport::header_warning() const {
    if (!ids_only()) return QString();
    constexpr qsizetype MAX_LISTED = 8;
    QStringList found = header.mid(0, MAX_LISTED);
    if (header.size() > MAX_LISTED) found << QStringLiteral("...");
    const QString list = found.join(QStringLiteral(", "));
    if (columns.dmr_id < 0)
        return QStringLiteral("Warning: No column of the CSV header was recognised (found: %1); the DMR ID is taken "
                              "from the first column and nothing else is read")
            .arg(list);
    return QStringLiteral("Warning: No column of the CSV header besides the DMR ID was recognised (found: %1); the "
                          "entries hold DMR IDs only")
        .arg(list);
}

GlobalContactDatabase GlobalContactCSVParser::parse_csv(const QString& path, qint64 max_contacts,
                                                        const ProgressCallback& progress_callback,
                                                        qint64 estimated_total, const StatusCallback& status_callback,
                                                        CsvImportReport* report) {
    GlobalContactDatabase database;
    CsvImportReport local_report;
    CsvImportReport& result = report ? *report : local_report;
    result = {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Error(QStringLiteral("Could not open %1: %2").arg(path, file.errorString()));
    CsvFileRecords records(file);
    std::vector<QByteArrayView> cells;
    if (!records.next(cells) || cells.empty()) throw Error(QStringLiteral("Empty CSV file"));
    QStringList header;
    for (const QByteArrayView& c : cells) {
        header << abook::trimmed(QString::fromUtf8(c).toLower());
        result.header << shown_cell(c);
    }
    const CsvColumnMap columns = _detect_columns(header);
    result.columns = columns;
    const QString warning = result.header_warning();
    if (!warning.isEmpty()) diag_line(warning);

    RowReading first(columns);
    first.max_contacts = max_contacts;
    first.count_past_max = report != nullptr;
    if (progress_callback && estimated_total > 0)
        first.on_entry = [&](qint64 size) {
            if (size % 100 == 0) progress_callback(size, estimated_total);
        };

    // A large file is read in two halves at once, each into its own groups, as
    // long as no maximum asks for the rows one by one in file order. The second
    // half's result only counts when the first half ends exactly where it began;
    // otherwise the first thread reads on by itself. The progress (always called
    // on this thread) counts the rows of both halves.
    const qint64 split = max_contacts <= 0 && !file.isSequential() ? split_offset(path, file.size(), records.offset())
                                                                   : -1;
    if (split < 0) {
        first.read(records);
    } else {
        RowReading second(columns);
        second.keep_warnings = true;
        std::atomic<bool> cancel{false};
        second.cancel = &cancel;
        std::atomic<qint64> second_count{0};
        qint64 reported = 0;  // never goes back, should the first thread read on alone
        auto report = [&](qint64 count) {
            reported = std::max(reported, count);
            progress_callback(reported, estimated_total);
        };
        if (first.on_entry) {
            second.on_entry = [&second_count](qint64 size) {
                if (size % 100 == 0) second_count.store(size, std::memory_order_relaxed);
            };
            first.on_entry = [&](qint64 size) {
                if (size % 100 == 0) report(size + second_count.load(std::memory_order_relaxed));
            };
        }
        bool second_ok = false;
        {
            std::jthread worker([&] {
                try {
                    QFile part(path);
                    if (!part.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !part.seek(split)) return;
                    CsvFileRecords rest(part, split);
                    second_ok = second.read(rest);
                } catch (...) {
                    // The first thread reads this half itself and meets the same error.
                }
            });
            struct CancelOnError {
                std::atomic<bool>& flag;
                ~CancelOnError() {
                    if (std::uncaught_exceptions()) flag = true;
                }
            } cancel_on_error{cancel};
            first.read(records, split);
            if (records.offset() != split) cancel = true;
        }
        if (records.offset() == split && second_ok) {
            const qint64 before = records.record();
            for (const auto& [record, id] : second.warnings)
                diag_line(RowReading::invalid_id_line(before + record, id));
            first.sorter.absorb(std::move(second.sorter));
        } else {
            if (first.on_entry)
                first.on_entry = [&](qint64 size) {
                    if (size % 100 == 0) report(size);
                };
            first.read(records);
        }
    }
    result.not_loaded = first.not_loaded;
    ImportSorter& sorter = first.sorter;

    const auto size = qint64(sorter.size());
    if (progress_callback && estimated_total > 0) progress_callback(size, estimated_total);
    if (status_callback)
        status_callback(
            QStringLiteral("Sorting %1 by DMR ID...").arg(count_text_thousands(size, QStringLiteral("contact"))));
    try {
        sorter.finish(database._storage, database._contacts);
    } catch (const std::exception& e) {
        throw Error(QStringLiteral("Failed to sort %1 contacts: %2").arg(size).arg(QString::fromLocal8Bit(e.what())));
    }
    return database;
}

void GlobalContactCSVParser::export_csv(const GlobalContactDatabase& database, const QString& path) {
    static const QByteArray HEADER = "Radio ID,CallSign,Name,City,State,Country,Remarks\r\n";
    qsizetype size = HEADER.size();
    for (const GlobalContact* c : database.contacts()) {
        size += 8 + GlobalContact::FIELD_COUNT + 2;
        for (const QByteArrayView& f : fields_of(*c)) size += csv_field_size(f);
    }
    QByteArray out(size, Qt::Uninitialized);
    abook::prefault(out.data(), size_t(size));
    char* p = put_bytes(out.data(), HEADER);
    for (const GlobalContact* c : database.contacts()) {
        p = put_decimal(p, c->dmr_id());
        for (const QByteArrayView& f : fields_of(*c)) {
            *p++ = ',';
            p = put_csv_field(p, f);
        }
        *p++ = '\r';
        *p++ = '\n';
    }
    out.truncate(p - out.data());

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Error(file.errorString());
    if (file.write(out) != out.size()) {
        const QString error = file.errorString();
        file.cancelWriting();
        throw Error(error);
    }
    if (!file.commit()) throw Error(file.errorString());
}

QByteArray GlobalContactCSVParser::export_for_radio(const GlobalContactDatabase& database) {
    return export_for_radio(database.contacts());
}

QByteArray GlobalContactCSVParser::export_for_radio(const ContactList& contacts) {
    constexpr int RADIO_FIELDS = 5;  // call sign to country; remarks stay on the computer
    // GBK and Latin-1 never take more bytes than UTF-8, so the UTF-8 size bounds the image.
    qsizetype bound = 0;
    for (const GlobalContact* c : contacts) {
        bound += 8 + RADIO_FIELDS + 1;
        for (int f = 0; f < RADIO_FIELDS; ++f) bound += c->utf8(GlobalContact::Field(f)).size();
    }
    QByteArray out(bound, Qt::Uninitialized);
    abook::prefault(out.data(), size_t(bound));

    // Field by field: ASCII is the same in every encoding, and GBK is stateless,
    // so this equals encoding the whole text at once. A character without a GBK
    // form sends the whole image to Latin-1 ("?" for what Latin-1 lacks).
    for (const bool gbk : {true, false}) {
        char* p = out.data();
        bool failed = false;
        QByteArray encoded;
        for (const GlobalContact* c : contacts) {
            if (p != out.data()) *p++ = '\n';
            p = put_decimal(p, c->dmr_id());
            const FieldArray fields = fields_of(*c);
            for (int f = 0; f < RADIO_FIELDS; ++f) {
                *p++ = ',';
                if (c->is_ascii() || abook::is_ascii(fields[f])) {
                    p = put_bytes(p, fields[f]);
                    continue;
                }
                const QString text = QString::fromUtf8(fields[f]);
                if (gbk) {
                    if (!gbk_encode(text, encoded)) {
                        failed = true;
                        break;
                    }
                } else {
                    encoded = latin1_encode(text, '?');
                }
                if (encoded.size() > fields[f].size()) {
                    // never expected (both encodings are at most as long as UTF-8),
                    // but the buffer is filled through a raw pointer: make room
                    const qsizetype at = p - out.data();
                    out.resize(out.size() + encoded.size());
                    p = out.data() + at;
                }
                p = put_bytes(p, encoded);
            }
            if (failed) break;
        }
        if (!failed) {
            out.truncate(p - out.data());
            return out;
        }
    }
    return out;  // not reached: the Latin-1 pass cannot fail
}

}  // namespace kv8m
