#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Text helpers shared by the address book entry, its index and its CSV reader.
// Entries keep their texts as UTF-8; these helpers work on UTF-8 bytes with an
// ASCII fast path and fall back to QString for everything else.
namespace kv8m::abook {

// White space as the address book understands it: Unicode white space plus the
// ASCII information separators 0x1C-0x1F (which common strip functions also remove).
bool is_space(char32_t c);
inline bool is_ascii_space(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F);
}

// Removes leading and trailing white space (code point aware).
QString trimmed(const QString& text);

// The first `max_chars` characters (code points, not UTF-16 units) of `text`.
QString left_chars(const QString& text, int max_chars);

// Lower-cased UTF-8; ASCII input is lower-cased bytewise.
QByteArray lower_utf8(QByteArrayView utf8);

// True when every byte is below 0x80.
bool is_ascii(QByteArrayView bytes);

// Appends the decimal form of `value`.
void append_decimal(QByteArray& out, quint32 value);

}  // namespace kv8m::abook

namespace kv8m::abook {
// Whole number with commas between thousands ("12,345").
QString thousands(qint64 value);
}  // namespace kv8m::abook

namespace kv8m::abook {
// Maps in the pages of a freshly allocated buffer in one go. Large buffers are
// otherwise mapped a page at a time on first touch, which on virtual machines
// can cost more than filling them. A hint only: does nothing where unsupported.
void prefault(void* data, size_t bytes);

// reserve() plus prefault() of the reserved storage.
template <typename Vector>
void reserve_populated(Vector& v, size_t n) {
    v.reserve(n);
    prefault(v.data(), v.capacity() * sizeof(typename Vector::value_type));
}
}  // namespace kv8m::abook
