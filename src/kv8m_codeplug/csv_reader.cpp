#include "kv8m_codeplug/csv_reader.h"

#include "kv8m_codeplug/errors.h"

#include <QString>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kv8m {
namespace {

inline bool is_delimiter(char c) { return c == ',' || c == '\n' || c == '\r'; }

// The first comma or line-end byte in [p, end), or end. Cells are short, so this
// looks at 16 bytes at a time rather than calling out for each cell.
inline const char* find_delimiter(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hit =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, cr));
        const int mask = _mm_movemask_epi8(hit);
        if (mask) return p + __builtin_ctz(unsigned(mask));
        p += 16;
    }
#endif
    while (p < end && !is_delimiter(*p)) ++p;
    return p;
}

}  // namespace

CsvReader::CsvReader(const char* begin, const char* end, bool complete, qint64 records_before)
    : _p(begin), _end(end), _complete(complete), _record(records_before) {}

bool CsvReader::next(std::vector<QByteArrayView>& cells) {
    cells.clear();
    _need_more = false;
    if (_p >= _end) {
        _need_more = !_complete;
        return false;
    }
    if (!_read_record(cells)) {
        cells.clear();
        _need_more = true;
        return false;
    }
    // Unescaped cells point into _unescaped only now that it has stopped growing.
    for (const auto& [cell, offset] : _stored)
        cells[cell] = QByteArrayView(_unescaped.data() + offset, cells[cell].size());
    return true;
}

// Reads the record at _p into `cells` and moves _p past it. False (with _p where
// it was) when incomplete input ends before the record is known to be whole.
bool CsvReader::_read_record(std::vector<QByteArrayView>& cells) {
    _stored.clear();
    _unescaped.clear();
    const char* p = _p;
    const char* const end = _end;
    const qint64 number = _record + 1;

    // Moves p past the line end at p; false when a CR may still be followed by
    // an LF that has not been read yet.
    auto end_line = [&]() {
        if (*p == '\r') {
            if (p + 1 == end && !_complete) return false;
            if (p + 1 < end && p[1] == '\n') ++p;
        }
        ++p;
        return true;
    };

    if (*p == '\n' || *p == '\r') {  // a blank line: a record without cells
        if (!end_line()) return false;
        _p = p;
        _record = number;
        return true;
    }
    for (;;) {
        if (*p != '"') {
            const char* stop = find_delimiter(p, end);
            cells.emplace_back(p, stop - p);
            p = stop;
        } else {
            // Up to the next quote the bytes are data; a doubled quote is one quote
            // and sends the cell to _unescaped.
            const char* from = p + 1;
            qsizetype stored = -1;
            for (;;) {
                const auto* q = static_cast<const char*>(std::memchr(from, '"', size_t(end - from)));
                if (!q) {
                    if (!_complete) return false;
                    throw Error(QStringLiteral("CSV row %1: a quoted field is not closed before the end of the file")
                                    .arg(number));
                }
                if (q + 1 == end && !_complete) return false;  // may be the first of two quotes
                const bool doubled = q + 1 < end && q[1] == '"';
                if (doubled || stored >= 0) {
                    if (stored < 0) stored = qsizetype(_unescaped.size());
                    _unescaped.append(from, size_t(q - from));
                }
                if (!doubled) {
                    p = q + 1;
                    if (stored < 0) cells.emplace_back(from, q - from);
                    break;
                }
                _unescaped.push_back('"');
                from = q + 2;
            }
            // Text after the closing quote runs to the next separator and joins the cell.
            const char* stop = find_delimiter(p, end);
            if (stop != p) {
                if (stored < 0) {
                    const QByteArrayView quoted = cells.back();
                    cells.pop_back();
                    stored = qsizetype(_unescaped.size());
                    _unescaped.append(quoted.data(), size_t(quoted.size()));
                }
                _unescaped.append(p, size_t(stop - p));
                p = stop;
            }
            if (stored >= 0) {
                _stored.emplace_back(cells.size(), size_t(stored));
                cells.emplace_back(_unescaped.data() + stored, qsizetype(_unescaped.size()) - stored);
            }
        }
        if (p == end) {
            if (!_complete) return false;
            break;
        }
        if (*p == ',') {
            ++p;
            if (p == end) {
                if (!_complete) return false;
                cells.emplace_back(p, 0);  // a last, empty cell
                break;
            }
            continue;
        }
        if (!end_line()) return false;
        break;
    }
    _p = p;
    _record = number;
    return true;
}

}  // namespace kv8m
