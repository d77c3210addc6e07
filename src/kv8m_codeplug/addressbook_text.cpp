/*
 * Helpers for address book text and its large buffers: trimming and cutting by whole characters,
 * lower-casing UTF-8, formatting numbers, and allocating memory with huge pages on Linux.
 * Lower-casing runs from append_lower_utf8 through next_code_point to append_lower_code_point,
 * with ASCII bytes handled on the way. Memory from allocate_large goes back through release_large.
 * advise_huge and prefault affect speed only, never the contents of a buffer.
 */
#include "kv8m_codeplug/addressbook_text.h"

#include <QChar>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace kv8m::abook {

bool is_unicode_space(char32_t c) { return QChar::isSpace(c); }

// Moves both ends inwards by whole code points, so a surrogate pair is tested as one character and
// never split.
QString trimmed(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    auto code_at = [&](qsizetype i) -> char32_t {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            return QChar::surrogateToUcs4(c, text.at(i + 1));
        return c.unicode();
    };
    while (begin < end) {
        const char32_t c = code_at(begin);
        if (!is_space(c)) break;
        begin += c > 0xFFFF ? 2 : 1;
    }
    while (end > begin) {
        qsizetype i = end - 1;
        // Steps back to the first half of a pair so that code_at sees the whole character; i >
        // begin keeps it out of the part already trimmed.
        if (text.at(i).isLowSurrogate() && i > begin && text.at(i - 1).isHighSurrogate()) --i;
        if (!is_space(code_at(i))) break;
        end = i;
    }
    if (begin == 0 && end == text.size()) return text;
    return text.mid(begin, end - begin);
}

QString left_chars(const QString& text, int max_chars) {
    // A character takes one or two UTF-16 units, so a text with no more units than max_chars
    // cannot have too many characters.
    if (text.size() <= max_chars) return text;
    qsizetype i = 0;
    int count = 0;
    while (i < text.size() && count < max_chars) {
        // A pair counts as one character: two emoji (4 units) cut to 1 character keep 2 units.
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            ++i;
        ++count;
    }
    return text.left(i);
}

// Needs p < end. A malformed byte gives U+FFFD and is stepped over, so a loop over damaged text
// still moves on.
char32_t next_code_point(const char*& p, const char* end) {
    char32_t c = 0;
    if (decode_utf8(p, end, c)) return c;
    ++p;  // a byte that starts no well-formed character
    return 0xFFFD;
}

void append_lower_code_point(char32_t c, std::string& out) {
    // The one character whose lower case is two characters (I with dot above
    // becomes i and a combining dot); the simple mapping gives every other one.
    constexpr char32_t CAPITAL_I_WITH_DOT = 0x0130;
    if (c == CAPITAL_I_WITH_DOT) {
        // The two bytes after the "i" are U+0307, the combining dot, in UTF-8.
        out += "i\xCC\x87";
        return;
    }
    // The Basic Multilingual Plane from a table made once (the simple mapping
    // never leaves it), the rest from the Unicode tables.
    static const std::vector<char16_t> LOWER = [] {
        // Takes 128 KiB, filled on the first call; initialisation of a local static is
        // thread-safe.
        std::vector<char16_t> table(0x10000);
        for (char32_t u = 0; u < 0x10000; ++u) table[u] = char16_t(QChar::toLower(u));
        return table;
    }();
    c = c < 0x10000 ? LOWER[c] : QChar::toLower(c);
    // The length follows the lowered character, which can be shorter than the original: the Kelvin
    // sign U+212A takes three bytes, its lower case "k" one.
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        // Example: U+00C4 lowers to U+00E4, whose upper bits give C3 and whose low six bits give
        // A4.
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

void append_lower_utf8(QByteArrayView utf8, std::string& out) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            out.push_back(char(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte));
            ++p;
        } else {
            append_lower_code_point(next_code_point(p, end), out);
        }
    }
}

QByteArray lower_utf8(QByteArrayView utf8) {
    // Lower-casing ASCII keeps the length, so that case needs one copy changed in place. Other
    // text can change its length and is built up in a string.
    if (!is_ascii(utf8)) {
        std::string lower;
        append_lower_utf8(utf8, lower);
        return QByteArray(lower.data(), qsizetype(lower.size()));
    }
    QByteArray out(utf8.data(), utf8.size());
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

void append_decimal(QByteArray& out, quint32 value) {
    // The largest value, 4294967295, has 10 digits. They are produced last digit first and then
    // appended in reverse; the do loop makes 0 come out as "0".
    char buf[12];
    int n = 0;
    do {
        buf[n++] = char('0' + value % 10);
        value /= 10;
    } while (value);
    while (n) out.append(buf[--n]);
}

}  // namespace kv8m::abook

namespace kv8m::abook {
QString thousands(qint64 value) {
    QString digits = QString::number(value < 0 ? -value : value);
    // Works from the right so that earlier insertions do not shift later positions: 1234567 gets
    // commas at 4 and then 1, giving 1,234,567. The sign is added last so that it is not counted
    // as a digit.
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}
}  // namespace kv8m::abook

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kv8m::abook {
namespace {
constexpr size_t HUGE_PAGE = size_t(2) << 20;
constexpr size_t MIN_PREFAULT = size_t(256) << 10;  // smaller buffers are not worth a system call
}  // namespace

void* allocate_large(size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= HUGE_PAGE) {
        // aligned_alloc wants a multiple of the alignment, so 3 MiB becomes 4 MiB. This also lets
        // huge pages cover the whole block.
        const size_t size = (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
        void* p = std::aligned_alloc(HUGE_PAGE, size);
        if (!p) throw std::bad_alloc();
        (void)madvise(p, size, MADV_HUGEPAGE);
        return p;
    }
#endif
    // malloc(0) may return null, which would look like a failure, so at least one byte is
    // requested.
    void* p = std::malloc(std::max<size_t>(bytes, 1));
    if (!p) throw std::bad_alloc();
    return p;
}

// Fits both ways allocate_large gets its memory, as free also takes blocks from aligned_alloc.
void release_large(void* data) { std::free(data); }

void advise_huge(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto from = reinterpret_cast<uintptr_t>(data);
    // Rounds the start up and the end down, so only huge pages lying wholly inside the buffer are
    // advised: a buffer from 1 to 7 MiB gives 2 to 6 MiB. With no whole page inside, nothing
    // happens.
    const uintptr_t huge_begin = (from + HUGE_PAGE - 1) & ~(uintptr_t(HUGE_PAGE) - 1);
    const uintptr_t huge_end = (from + bytes) & ~(uintptr_t(HUGE_PAGE) - 1);
    if (data && huge_end > huge_begin)
        (void)madvise(reinterpret_cast<void*>(huge_begin), huge_end - huge_begin, MADV_HUGEPAGE);
#else
    (void)data;
    (void)bytes;
#endif
}

void prefault(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (!data || bytes < MIN_PREFAULT) return;
    // Comes before the pages are populated, so that the kernel can already use huge pages for
    // them.
    advise_huge(data, bytes);
    const auto from = reinterpret_cast<uintptr_t>(data);
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    // madvise needs a page-aligned start. Partial pages at either end are left to be mapped on
    // first use, as is the whole buffer if the call fails.
    const auto begin = (from + page - 1) & ~(uintptr_t(page) - 1);
    const auto end = (from + bytes) & ~(uintptr_t(page) - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}
}  // namespace kv8m::abook
