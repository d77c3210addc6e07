#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <cstring>
#include <string>
#include <utility>

// Text helpers shared by the address book entry, its index and its CSV reader.
// Entries keep their texts as UTF-8; these helpers work on UTF-8 bytes with an
// ASCII fast path and fall back to QString for everything else.
namespace kv8m::abook {

// White space as the address book understands it: Unicode white space plus the
// ASCII information separators 0x1C-0x1F (which common strip functions also remove).
inline constexpr std::array<bool, 256> ASCII_SPACE = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c) table[size_t(c)] = c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
    return table;
}();
inline bool is_ascii_space(unsigned char c) { return ASCII_SPACE[c]; }
bool is_unicode_space(char32_t c);  // from U+1680 to U+3000
inline bool is_space(char32_t c) {
    if (c < 0x80) return is_ascii_space(static_cast<unsigned char>(c));
    // Below U+1680 only these two are white space, and none lies above U+3000:
    // most text is answered without asking the Unicode tables.
    if (c < 0x1680) return c == 0x85 || c == 0xA0;
    return c <= 0x3000 && is_unicode_space(c);
}

// Reads one well-formed UTF-8 character at `p` into `c` and moves past it;
// false (p unchanged) when the bytes there are not well-formed.
inline bool decode_utf8(const char*& p, const char* end, char32_t& c) {
    const auto* q = reinterpret_cast<const unsigned char*>(p);
    const unsigned char b = q[0];
    if (b < 0x80) {
        c = b;
        ++p;
        return true;
    }
    int more;
    unsigned char lo = 0x80, hi = 0xBF;
    if (b >= 0xC2 && b <= 0xDF) {
        more = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        more = 2;
        if (b == 0xE0) lo = 0xA0;
        if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        more = 3;
        if (b == 0xF0) lo = 0x90;
        if (b == 0xF4) hi = 0x8F;
    } else {
        return false;
    }
    if (end - p <= more || q[1] < lo || q[1] > hi) return false;
    char32_t v = b & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if ((q[i] & 0xC0) != 0x80) return false;
        v = (v << 6) | (q[i] & 0x3F);
    }
    c = v;
    p += more + 1;
    return true;
}

// Removes leading and trailing white space (code point aware).
QString trimmed(const QString& text);

// The first `max_chars` characters (code points, not UTF-16 units) of `text`.
QString left_chars(const QString& text, int max_chars);

// Lower-cased UTF-8; ASCII input is lower-cased bytewise.
QByteArray lower_utf8(QByteArrayView utf8);

// Appends the lower-case form of valid UTF-8 text to `out`, exactly as
// QString::toLower would give it (full case mapping), without going through
// QString. `append_lower_words` calls `word(begin, end)` for each maximal run of
// non-white-space characters of what it appended, offsets into `out`.
void append_lower_utf8(QByteArrayView utf8, std::string& out);
template <typename F>
void append_lower_words(QByteArrayView utf8, std::string& out, F&& word);

// The next code point of the UTF-8 at `p` (before `end`); moves `p` past it. A
// byte that starts no well-formed character reads as U+FFFD.
char32_t next_code_point(const char*& p, const char* end);

// True when every byte is below 0x80.
inline bool is_ascii(QByteArrayView bytes) {
    // The high bit of any byte marks a non-ASCII byte. Fields are short, so whole
    // words are read, the last one overlapping the one before.
    const char* p = bytes.data();
    const qsizetype n = bytes.size();
    auto load8 = [](const char* at) {
        quint64 w;
        std::memcpy(&w, at, 8);
        return w;
    };
    auto load4 = [](const char* at) {
        quint32 w;
        std::memcpy(&w, at, 4);
        return quint64(w);
    };
    quint64 high = 0;
    if (n >= 8) {
        for (qsizetype i = 0; i + 8 <= n; i += 8) high |= load8(p + i);
        high |= load8(p + n - 8);
    } else if (n >= 4) {
        high = load4(p) | load4(p + n - 4);
    } else {
        for (qsizetype i = 0; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    }
    return (high & 0x8080808080808080ull) == 0;
}

// Appends the decimal form of `value`.
void append_decimal(QByteArray& out, quint32 value);

}  // namespace kv8m::abook

namespace kv8m::abook {
// Whole number with commas between thousands ("12,345").
QString thousands(qint64 value);
}  // namespace kv8m::abook

namespace kv8m::abook {
// Fresh memory is mapped in a page at a time on first touch, which on virtual
// machines can cost more than filling it: 4 KiB pages cost several microseconds
// each there, where one 2 MiB page costs less than a 4 KiB one. Large buffers
// therefore ask for huge pages (where the system offers them on request) and are
// mapped in one go; everything here is a hint that does nothing where unsupported.

// Memory for a large buffer (free it with release_large): from 2 MiB on, aligned
// to 2 MiB and rounded up to whole 2 MiB so that it can be held in huge pages.
// Throws std::bad_alloc.
void* allocate_large(size_t bytes);
void release_large(void* data);

// Owns one allocate_large buffer.
class LargeBuffer {
public:
    LargeBuffer() = default;
    explicit LargeBuffer(size_t bytes) : _data(static_cast<char*>(allocate_large(bytes))), _size(bytes) {}
    ~LargeBuffer() { release_large(_data); }
    LargeBuffer(LargeBuffer&& other) noexcept : _data(other._data), _size(other._size) {
        other._data = nullptr;
        other._size = 0;
    }
    LargeBuffer& operator=(LargeBuffer&& other) noexcept {
        std::swap(_data, other._data);
        std::swap(_size, other._size);
        return *this;
    }
    char* data() const { return _data; }
    size_t size() const { return _size; }

private:
    char* _data = nullptr;
    size_t _size = 0;
};

// Maps in the pages of a freshly allocated buffer in one go, in huge pages where
// the buffer spans whole 2 MiB stretches.
void prefault(void* data, size_t bytes);

// Asks for huge pages for the whole 2 MiB stretches of a buffer, without mapping
// anything in (for room reserved beyond what will be used).
void advise_huge(void* data, size_t bytes);

// reserve() plus advise_huge() of the reserved storage.
template <typename Vector>
void reserve_huge(Vector& v, size_t n) {
    v.reserve(n);
    advise_huge(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}

// reserve() plus prefault() of the reserved storage.
template <typename Vector>
void reserve_populated(Vector& v, size_t n) {
    v.reserve(n);
    prefault(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}
}  // namespace kv8m::abook

namespace kv8m::abook {
// Lower case of one code point, as UTF-8 appended to `out`.
void append_lower_code_point(char32_t c, std::string& out);

template <typename F>
void append_lower_words(QByteArrayView utf8, std::string& out, F&& word) {
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    size_t start = std::string::npos;
    while (p < end) {
        const auto byte = static_cast<unsigned char>(*p);
        char32_t c;
        if (byte < 0x80) {
            c = byte;
            ++p;
        } else {
            c = next_code_point(p, end);
        }
        if (is_space(c)) {
            if (start != std::string::npos) word(start, out.size());
            start = std::string::npos;
            continue;
        }
        if (start == std::string::npos) start = out.size();
        if (c < 0x80)
            out.push_back(char(c >= 'A' && c <= 'Z' ? c + 32 : c));
        else
            append_lower_code_point(c, out);
    }
    if (start != std::string::npos) word(start, out.size());
}
}  // namespace kv8m::abook
