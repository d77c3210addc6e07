#include "kv8m_codeplug/codecs.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace kv8m {
namespace {

// ICU converters are not thread-safe; each thread keeps its own pair.
struct GbkConverters {
    UConverter* decoder = nullptr;  // skips invalid input
    UConverter* encoder = nullptr;  // stops on unencodable characters
    GbkConverters() {
        UErrorCode err = U_ZERO_ERROR;
        decoder = ucnv_open("GBK", &err);
        if (U_SUCCESS(err)) ucnv_setToUCallBack(decoder, UCNV_TO_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
        err = U_ZERO_ERROR;
        encoder = ucnv_open("GBK", &err);
        if (U_SUCCESS(err)) ucnv_setFromUCallBack(encoder, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
    }
    ~GbkConverters() {
        if (decoder) ucnv_close(decoder);
        if (encoder) ucnv_close(encoder);
    }
};

GbkConverters& converters() {
    thread_local GbkConverters c;
    return c;
}

thread_local qint64 t_encoded_units = 0;

bool is_ascii(const char* data, qsizetype size) {
    // The cast matters where char is signed: byte 0xB0 would otherwise compare as -80 and pass for
    // ASCII.
    for (qsizetype i = 0; i < size; ++i)
        if (static_cast<unsigned char>(data[i]) >= 0x80) return false;
    return true;
}

bool is_ascii(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x80) return false;
    return true;
}

}  // namespace

QString gbk_decode(const char* data, qsizetype size) {
    if (size <= 0) return QString();
    if (is_ascii(data, size)) return QString::fromLatin1(data, size);
    UConverter* cnv = converters().decoder;
    ucnv_reset(cnv);
    // One or two GBK bytes give one UTF-16 unit, so `size` units are enough; the resize below cuts
    // the rest.
    QString out(size, Qt::Uninitialized);
    UChar* target = reinterpret_cast<UChar*>(out.data());
    UChar* const target_start = target;
    const char* source = data;
    UErrorCode err = U_ZERO_ERROR;
    // The flush argument is true because the input is complete: a lead byte left alone at the end
    // is then handled as invalid and skipped, not held back for a next call.
    ucnv_toUnicode(cnv, &target, target + size, &source, data + size, nullptr, true, &err);
    out.resize(target - target_start);
    return out;
}

bool gbk_decode_strict(const QByteArray& bytes, QString& out) {
    if (is_ascii(bytes.constData(), bytes.size())) {
        out = QString::fromLatin1(bytes);
        return true;
    }
    thread_local struct StrictDecoder {
        UConverter* cnv = nullptr;
        StrictDecoder() {
            UErrorCode err = U_ZERO_ERROR;
            cnv = ucnv_open("GBK", &err);
            if (U_SUCCESS(err)) ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        }
        ~StrictDecoder() {
            if (cnv) ucnv_close(cnv);
        }
    } strict;
    if (!strict.cnv) return false;
    ucnv_reset(strict.cnv);
    QString text(bytes.size(), Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(strict.cnv, reinterpret_cast<UChar*>(text.data()), int32_t(text.size()),
                                    bytes.constData(), int32_t(bytes.size()), &err);
    if (U_FAILURE(err)) return false;  // an invalid or cut sequence
    text.resize(n);
    out = text;
    return true;
}

bool gbk_encode(const QString& text, QByteArray& out) {
    t_encoded_units += text.size();
    if (is_ascii(text)) {
        out = text.toLatin1();
        return true;
    }
    UConverter* cnv = converters().encoder;
    ucnv_reset(cnv);
    out.resize(text.size() * 2 + 4);
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n = ucnv_fromUChars(cnv, out.data(), int32_t(out.size()),
                                      reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &err);
    if (U_FAILURE(err)) return false;
    out.resize(n);
    return true;
}

QByteArray gbk_or_latin1(const QString& text, char latin1_replacement) {
    QByteArray out;
    // One character without a GBK form switches the whole text. A Chinese character alone takes 2
    // bytes; with an emoji added, both are dropped under replacement 0 and the result is empty.
    if (gbk_encode(text, out)) return out;
    return latin1_encode(text, latin1_replacement);
}

qsizetype encoded_text_size(const QString& text) { return gbk_or_latin1(text).size(); }

QStringList gbk_missing_characters(const QString& text) {
    QStringList missing;
    if (is_ascii(text)) return missing;
    QByteArray scratch;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A character outside the basic plane is a surrogate pair: test it whole.
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, n);
        // Steps over the second half of a pair; the loop's own ++i does the rest.
        i += n - 1;
        if (missing.contains(ch) || gbk_encode(ch, scratch)) continue;
        missing << ch;
    }
    return missing;
}

qint64 encoded_units() { return t_encoded_units; }

namespace {

// One pass of the GBK encoder over a text: where the first character without a
// GBK form starts (`bad`, the text's size when there is none), and the place of
// the character whose bytes pass `width` (`cut`, -1 when the bytes before `bad`
// fit). GBK is stateless, so the bytes of a start of the text are the start of
// the text's bytes: every start up to `bad` takes the bytes of its characters.
struct GbkReach {
    qsizetype bad = 0;
    qsizetype cut = -1;
};

GbkReach gbk_reach(const QString& text, qsizetype width) {
    const qsizetype n = text.size();
    GbkReach out{n, -1};
    if (is_ascii(text)) {
        t_encoded_units += n;
        if (n > width) out.cut = width;
        return out;
    }
    UConverter* cnv = converters().encoder;
    ucnv_reset(cnv);
    const UChar* const begin = reinterpret_cast<const UChar*>(text.utf16());
    const UChar* const end = begin + n;
    const UChar* src = begin;
    constexpr int CHUNK = 4096;
    char bytes[CHUNK];
    int32_t offsets[CHUNK];
    qsizetype done = 0;  // bytes before this chunk
    qsizetype last = 0;  // character of the last byte with a known place
    for (;;) {
        const UChar* const chunk_src = src;
        char* target = bytes;
        UErrorCode err = U_ZERO_ERROR;
        ucnv_fromUnicode(cnv, &target, bytes + CHUNK, &src, end, offsets, true, &err);
        const qsizetype produced = target - bytes;
        for (qsizetype k = 0; k < produced && out.cut < 0; ++k) {
            // A byte held over from the previous chunk (offset -1) belongs to the character before.
            if (offsets[k] >= 0) last = (chunk_src - begin) + offsets[k];
            if (done + k == width) out.cut = last;
        }
        done += produced;
        if (err == U_BUFFER_OVERFLOW_ERROR) continue;
        if (U_FAILURE(err)) {
            UChar invalid[8];
            int8_t length = 8;
            UErrorCode ignored = U_ZERO_ERROR;
            ucnv_getInvalidUChars(cnv, invalid, &length, &ignored);
            out.bad = (src - begin) - (U_SUCCESS(ignored) ? length : 0);
        }
        break;
    }
    t_encoded_units += src - begin;
    return out;
}

}  // namespace

QString fit_encoded_text(const QString& text, qsizetype width) {
    // The longest start of the text, in whole characters, that fits: starts are
    // measured as encoded_text_size measures them, as GBK up to the first character
    // GBK lacks and as ISO 8859-1 from there on (the ISO 8859-1 size counts the
    // characters it has). Both sizes only grow with the start, so each part is
    // searched once, the later part first, and the text is walked at most twice.
    const qsizetype n = text.size();
    if (width < 0) return text.left(0);
    // The end of a start at or before `e` that does not split a surrogate pair.
    const auto whole = [&](qsizetype e) {
        return (e > 0 && e < n && text[e].isLowSurrogate() && text[e - 1].isHighSurrogate()) ? e - 1 : e;
    };
    const GbkReach gbk = gbk_reach(text, width);
    if (gbk.bad == n) return gbk.cut < 0 ? text : text.left(whole(std::min(gbk.cut, n - 1)));

    // Starts past the first character GBK lacks: ISO 8859-1, whose characters
    // take a byte each; `latin1_cut` is the place of the one that passes `width`.
    qsizetype latin1_cut = n, count = 0;
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i].unicode() > 0xFF) continue;
        if (count++ == width) {
            latin1_cut = i;
            break;
        }
    }
    t_encoded_units += latin1_cut;
    if (latin1_cut == n) return text;
    const qsizetype latin1_end = whole(std::min(latin1_cut, n - 1));
    if (latin1_end > gbk.bad) return text.left(latin1_end);
    // None of those fits: the longest start that is still GBK.
    return text.left(whole(std::min({gbk.cut < 0 ? gbk.bad : gbk.cut, gbk.bad, n - 1})));
}

QString fixed_text_read_back(const QString& text, qsizetype width) {
    return decode_fixed_text(encode_fixed_text(text, width));
}

QByteArray latin1_encode(QStringView text, char replacement) {
    t_encoded_units += text.size();
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.unicode() <= 0xFF)
            out.append(char(c.unicode()));
        else if (replacement)
            out.append(replacement);
    }
    return out;
}

QString decode_fixed_text(const char* data, qsizetype width) {
    QByteArray kept;
    kept.reserve(width);
    // 0xFF is dropped wherever it stands, not just at the end. It is no part of a valid GBK
    // character, so this splits none.
    for (qsizetype i = 0; i < width; ++i)
        if (data[i] != EMPTY_BYTE_CHAR) kept.append(data[i]);
    return gbk_decode(kept).trimmed();
}

void write_fixed_text(char* dest, const QString& text, qsizetype width) {
    const QByteArray bytes = gbk_or_latin1(text);
    // The cut counts bytes and may leave half a character. Two Chinese characters in 3 bytes keep
    // a lone lead byte, which gbk_decode drops on reading.
    const qsizetype n = qMin(width, bytes.size());
    std::memcpy(dest, bytes.constData(), size_t(n));
    std::memset(dest + n, 0xFF, size_t(width - n));
}

QByteArray encode_fixed_text(const QString& text, qsizetype width) {
    QByteArray out(width, EMPTY_BYTE_CHAR);
    write_fixed_text(out.data(), text, width);
    return out;
}

quint32 decode_bcd(const char* data) {
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    if (b[0] == 0xFF && b[1] == 0xFF && b[2] == 0xFF && b[3] == 0xFF) return 0;
    quint32 value = 0;
    // Starts at the most significant pair: bytes 67 45 23 01 give 1, 123, 12345, then 1234567. A
    // nibble of F counts as 0, while A to E make the whole number 0.
    for (int i = 3; i >= 0; --i) {
        int hi = b[i] >> 4;
        int lo = b[i] & 0x0F;
        if (hi == 0xF) hi = 0;
        if (lo == 0xF) lo = 0;
        if (hi > 9 || lo > 9) return 0;
        value = value * 100 + quint32(hi * 10 + lo);
    }
    return value;
}

void encode_bcd(quint64 value, char* dest) {
    // Stores the lowest eight decimal digits: 123456789 becomes 89 67 45 23, without the leading
    // 1.
    for (int i = 0; i < 4; ++i) {
        const int pair = int(value % 100);
        value /= 100;
        dest[i] = char(((pair / 10) << 4) | (pair % 10));
    }
}

QByteArray encode_bcd(quint64 value) {
    QByteArray out(4, '\0');
    encode_bcd(value, out.data());
    return out;
}

}  // namespace kv8m
