#pragma once
// Helpers shared by the fuzz targets: quiet diagnostics, a byte reader over the
// fuzzer's input, and a hard stop for a broken promise of the code under test.
#include "kv8m_codeplug/diag.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace kv8m::fuzz {

// The readers' progress and warning lines would drown the fuzzer's own output.
inline void quiet() {
    static std::FILE* const sink = [] {
        std::FILE* f = std::fopen("/dev/null", "w");
        if (f) set_diag_stream(f);
        return f;
    }();
    (void)sink;
}

// Reads the input front to back; past its end numbers read as 0 and texts as empty.
class Bytes {
public:
    Bytes(const std::uint8_t* data, size_t size) : _data(data), _size(size) {}
    bool empty() const { return _pos >= _size; }
    size_t left() const { return _size - _pos; }
    std::uint8_t u8() { return _pos < _size ? _data[_pos++] : 0; }
    std::uint16_t u16() {
        const std::uint16_t hi = u8();
        return std::uint16_t(hi << 8 | u8());
    }
    QByteArray take(size_t n) {
        if (n > left()) n = left();
        QByteArray out(reinterpret_cast<const char*>(_data + _pos), qsizetype(n));
        _pos += n;
        return out;
    }
    QByteArray rest() { return take(left()); }

private:
    const std::uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
};

// The input as a JSON object, as the tool reads a document; false when it is none.
inline bool json_object(const std::uint8_t* data, size_t size, QJsonObject& out) {
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) return false;
    out = doc.object();
    return true;
}

// The code under test broke one of its promises: stop so the fuzzer keeps the input.
[[noreturn]] inline void broken(const char* what, const QString& detail = QString()) {
    std::fprintf(stderr, "fuzz: %s%s%s\n", what, detail.isEmpty() ? "" : ": ", detail.toUtf8().constData());
    std::abort();
}

// Where two byte strings first differ, for failure messages.
inline QString first_difference(const QByteArray& a, const QByteArray& b) {
    for (qsizetype i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            return QStringLiteral("offset %1: 0x%2 then 0x%3")
                .arg(i)
                .arg(quint8(a[i]), 2, 16, QChar(u'0'))
                .arg(quint8(b[i]), 2, 16, QChar(u'0'));
    return QStringLiteral("sizes %1 and %2").arg(a.size()).arg(b.size());
}

// What a reader gave, once written, must read and write back the same. Texts are
// stored in a legacy encoding, and damaged bytes in a text field (control
// characters, a cut two-byte character, a character without a way back) may take
// one more round to settle. So the bytes outside the text fields must be a fixed
// point at once, the text fields after one more round. `blank_texts(bytes)` gives
// `bytes` with every text field blanked out.
template <typename RoundTrip, typename BlankTexts>
void check_fixed_point(const QByteArray& written, RoundTrip round_trip, BlankTexts blank_texts) {
    const QByteArray again = round_trip(written);
    if (blank_texts(again) != blank_texts(written))
        broken("written bytes changed outside the texts when read and written again",
               first_difference(blank_texts(written), blank_texts(again)));
    const QByteArray third = round_trip(again);
    if (third != again) broken("texts did not settle after a second round", first_difference(again, third));
}

// Blanks `width` bytes at `offset` of each of `count` records of `size` bytes from `start`.
inline void blank_fields(QByteArray& bytes, qsizetype start, int size, int count, int offset, int width) {
    for (int i = 0; i < count; ++i) {
        const qsizetype at = start + qsizetype(i) * size + offset;
        if (at + width <= bytes.size()) bytes.replace(at, width, QByteArray(width, '\0'));
    }
}

}  // namespace kv8m::fuzz
