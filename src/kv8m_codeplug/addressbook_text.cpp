#include "kv8m_codeplug/addressbook_text.h"

#include <QChar>

namespace kv8m::abook {

bool is_space(char32_t c) {
    if (c < 0x80) return is_ascii_space(static_cast<unsigned char>(c));
    return QChar::isSpace(c);
}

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
        if (text.at(i).isLowSurrogate() && i > begin && text.at(i - 1).isHighSurrogate()) --i;
        if (!is_space(code_at(i))) break;
        end = i;
    }
    if (begin == 0 && end == text.size()) return text;
    return text.mid(begin, end - begin);
}

QString left_chars(const QString& text, int max_chars) {
    if (text.size() <= max_chars) return text;
    qsizetype i = 0;
    int count = 0;
    while (i < text.size() && count < max_chars) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            i += 2;
        else
            ++i;
        ++count;
    }
    return text.left(i);
}

bool is_ascii(QByteArrayView bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

QByteArray lower_utf8(QByteArrayView utf8) {
    if (!is_ascii(utf8)) return QString::fromUtf8(utf8).toLower().toUtf8();
    QByteArray out(utf8.data(), utf8.size());
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

void append_decimal(QByteArray& out, quint32 value) {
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
    for (qsizetype i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char(','));
    return value < 0 ? QLatin1Char('-') + digits : digits;
}
}  // namespace kv8m::abook

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace kv8m::abook {
void prefault(void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr size_t MIN_BYTES = size_t(1) << 20;  // small buffers are not worth a system call
    if (!data || bytes < MIN_BYTES) return;
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(uintptr_t(page) - 1);
    const auto end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(uintptr_t(page) - 1);
    if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}
}  // namespace kv8m::abook
