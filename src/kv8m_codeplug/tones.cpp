/*
 * Packs a tone text into a 16-bit word, kind in the top four bits and value in the low twelve, and
 * unpacks it again. The byte functions wrap the word functions and fix the order of the two bytes.
 * Text that cannot be parsed encodes to 0, the same word as no tone. The DCS tables are built on
 * first call, the index from the code list, and decoding looks its digits up in that list.
 */
#include "kv8m_codeplug/tones.h"

namespace kv8m {
namespace {

constexpr int KIND_SHIFT = 12;
constexpr int KIND_MASK = 0xF;
constexpr int VALUE_MASK = 0xFFF;

// Reads a decimal whole number the lenient way stored tone texts expect (surrounding
// white space, a sign and single underscores between digits are accepted) and gives
// it modulo 4096 in two's complement, which is all the tone word keeps.
std::optional<int> whole_number_low_bits(const QString& text) {
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    int value = 0;
    int digits = 0;
    bool last_underscore = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == '_') {
            if (digits == 0 || last_underscore) return std::nullopt;
            last_underscore = true;
            continue;
        }
        const int d = c.digitValue();
        if (d < 0 || d > 9) return std::nullopt;
        // Masking at each step keeps the product small, so a text of any length cannot overflow
        // int, and the low twelve bits still come out right: "5000" reaches 500, then 5000 & 4095
        // = 904.
        value = (value * 10 + d) & VALUE_MASK;
        ++digits;
        last_underscore = false;
    }
    if (digits == 0 || last_underscore) return std::nullopt;
    return negative ? (-value) & VALUE_MASK : value;
}

}  // namespace

const QStringList& DcsCodeList::list() const {
    static const QStringList codes = [] {
        QStringList out;
        out.reserve(DCS_CODE_COUNT);
        for (int i = 0; i < DCS_CODE_COUNT; ++i) out << QStringLiteral("%1").arg(i, 3, 8, QChar('0'));
        return out;
    }();
    return codes;
}

const QHash<QString, int>& DcsIndexMap::hash() const {
    static const QHash<QString, int> index = [] {
        QHash<QString, int> out;
        for (int i = 0; i < DCS_CODE_COUNT; ++i) out.insert(DCS_CODES[i], i);
        return out;
    }();
    return index;
}

int encode_subaudio(const ToneText& tone) {
    if (!tone || tone->isEmpty() || *tone == QLatin1String("None")) return 0;
    const QString& t = *tone;
    if (!t.startsWith('D')) {
        // The point is dropped, not scaled, so the text needs exactly one decimal: "67.0" gives
        // 670, stored as 0x129E.
        QString digits = t;
        digits.remove('.');
        const std::optional<int> n = whole_number_low_bits(digits);
        if (!n) return 0;
        return *n | (TONE_KIND_CTCSS << KIND_SHIFT);
    }
    if (t.size() < 5) return 0;
    // The digits after the D are read as octal: "D023N" gives 2 * 8 + 3 = 19, the word 0x2013.
    int octal = 0;
    for (int i = 1; i <= 3; ++i) {
        const QChar c = t[i];
        if (c < '0' || c > '9') return 0;
        octal = octal * 8 + (c.unicode() - '0');
    }
    octal &= VALUE_MASK;
    const int kind = t[4] == 'I' ? TONE_KIND_DCS_INVERTED : TONE_KIND_DCS_NORMAL;
    return octal | (kind << KIND_SHIFT);
}

ToneText decode_subaudio(int word) {
    const int kind = (word >> KIND_SHIFT) & KIND_MASK;
    const int value = word & VALUE_MASK;
    switch (kind) {
        case TONE_KIND_CTCSS: return QStringLiteral("%1.%2").arg(value / 10).arg(value % 10);
        case TONE_KIND_DCS_NORMAL:
        case TONE_KIND_DCS_INVERTED:
            // Twelve bits reach 4095 but the table ends at 509, so larger values must be turned
            // away before the lookup.
            if (value >= DCS_CODE_COUNT) return std::nullopt;
            return QStringLiteral("D") + DCS_CODES.at(value) +
                   (kind == TONE_KIND_DCS_INVERTED ? QStringLiteral("I") : QStringLiteral("N"));
        default: return std::nullopt;
    }
}

QByteArray encode_subaudio_bytes(const ToneText& tone) {
    const int word = encode_subaudio(tone);
    QByteArray out(2, '\0');
    out[0] = char(word & 0xFF);
    out[1] = char((word >> 8) & 0xFF);
    return out;
}

ToneText decode_subaudio_bytes(const QByteArray& bytes) {
    if (bytes.size() < 2) return std::nullopt;
    // Unsigned bytes keep a value of 0x80 or more from turning negative and filling the upper
    // bits.
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    return decode_subaudio(b[0] | (b[1] << 8));
}

}  // namespace kv8m
