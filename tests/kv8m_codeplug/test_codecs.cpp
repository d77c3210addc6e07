#include "kv8m_codeplug/codecs.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
}  // namespace

TEST(FixedText, ReadDropsFillKeepsNulAndTrims) {
    struct Case {
        QByteArray field;
        QString expected;
    };
    const Case cases[] = {
        {QByteArray("AB") + hex("FF00") + "C" + QByteArray(11, char(0xFF)), QString("AB") + QChar(0) + "C"},
        {QByteArray("  Rpt 1 ") + QByteArray(8, char(0xFF)), "Rpt 1"},
        {QByteArray(16, char(0xFF)), ""},
        // a stray lead byte of a cut two-byte character is dropped
        {hex("C4E3BA") + QByteArray(13, char(0xFF)), QString::fromUtf8("你")},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_fixed_text(c.field), c.expected) << c.field.toHex().constData();
}

TEST(FixedText, WriteGbkLatin1FallbackAndCut) {
    EXPECT_EQ(encode_fixed_text(QString::fromUtf8("你好"), 6), hex("C4E3BAC3FFFF"));
    // one character without a GBK form sends the whole text to ISO 8859-1
    EXPECT_EQ(encode_fixed_text(QString::fromUtf8("é\u0E01x"), 4), hex("E978FFFF"));
    EXPECT_EQ(encode_fixed_text("ABCDEFGHIJKLMNOPQR", 16), QByteArray("ABCDEFGHIJKLMNOP"));
    // cutting can split a two-byte character; reading drops the stray byte again
    const QByteArray cut = encode_fixed_text(QString::fromUtf8("A你"), 2);
    EXPECT_EQ(cut, hex("41C4"));
    EXPECT_EQ(decode_fixed_text(cut), "A");
}

// What an input may take is measured the way the field is written: bytes of GBK, or
// of ISO 8859-1 when GBK lacks a character.
TEST(FixedText, EncodedSizeFitAndMissingCharacters) {
    struct Case {
        QString text;
        qsizetype size;
        QString fit14;        // the longest start that fits 14 bytes
        QStringList missing;  // characters GBK lacks
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTU", 21, "ABCDEFGHIJKLMN", {}},
        {QString::fromUtf8("Calling, \"2m\" ün"), 17, QString::fromUtf8("Calling, \"2m\" "), {}},
        {QString::fromUtf8("中文组名称测试一二"), 18, QString::fromUtf8("中文组名称测试"), {}},
        // ö is not in GBK: the whole text goes ISO 8859-1, one byte a character
        {QString::fromUtf8("Jörg Müller"), 11, QString::fromUtf8("Jörg Müller"), {QString::fromUtf8("ö")}},
        // outside both: dropped, and never cut in half
        {QString::fromUtf8("A\U0001F600B\U0001F600"),
         2,
         QString::fromUtf8("A\U0001F600B\U0001F600"),
         {QString::fromUtf8("\U0001F600")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(encoded_text_size(c.text), c.size);
        EXPECT_EQ(fit_encoded_text(c.text, 14), c.fit14);
        EXPECT_LE(encoded_text_size(fit_encoded_text(c.text, 14)), 14);
        EXPECT_EQ(gbk_missing_characters(c.text), c.missing);
    }
    EXPECT_EQ(fixed_text_read_back(QString::fromUtf8("Calling, \"2m\" ün"), 16),
              QString::fromUtf8("Calling, \"2m\" ü"));
    EXPECT_EQ(fixed_text_read_back("   ", 16), "");
}

namespace {
// The rule fit_encoded_text keeps, spelled out the slow way: drop one character at
// a time from the end and measure the rest whole.
QString fit_by_dropping(const QString& text, qsizetype width) {
    if (encoded_text_size(text) <= width) return text;
    qsizetype end = text.size();
    while (end > 0) {
        --end;
        if (end > 0 && text[end].isLowSurrogate() && text[end - 1].isHighSurrogate()) --end;
        if (encoded_text_size(text.left(end)) <= width) break;
    }
    return text.left(end);
}
}  // namespace

TEST(FixedText, FitAtTheBoundary) {
    struct Case {
        QString text;
        qsizetype width;
        QString fit;
    };
    const QString u = QString::fromUtf8("\U0001F600");  // no GBK form, outside ISO 8859-1, two UTF-16 units
    const QChar high(0xD83D), low(0xDE00);
    const Case cases[] = {
        {QString::fromUtf8("ab中文"), 4, QString::fromUtf8("ab中")},  // a two-byte character at the edge stays out
        {QString::fromUtf8("ab中文"), 5, QString::fromUtf8("ab中")},
        {QString::fromUtf8("ab中文"), 6, QString::fromUtf8("ab中文")},
        {QString::fromUtf8("a中b"), 1, "a"},
        {QString::fromUtf8("中"), 1, ""},
        {QString::fromUtf8("中文"), 0, ""},
        {"", 0, ""},
        {"abc", -1, ""},
        // once GBK lacks a character, a start is measured as ISO 8859-1 ...
        {QString::fromUtf8("中文中文中文ä"), 2, QString::fromUtf8("中文中文中文ä")},
        {QString::fromUtf8("中文中文中文äx"), 1, QString::fromUtf8("中文中文中文ä")},
        // ... and falls back to GBK before it
        {QString::fromUtf8("中文中文äxyz"), 3, QString::fromUtf8("中文中文äxy")},
        {QString::fromUtf8("abcdef中ä"), 3, "abc"},
        {QString::fromUtf8("Jörg Müller"), 4, QString::fromUtf8("Jörg")},
        {QString::fromUtf8("Straße 12"), 5, QString::fromUtf8("Straß")},
        // surrogate pairs are never split; a lone half is a character of its own
        {"A" + u + "B" + u + "C", 2, "A" + u + "B" + u},
        {"AB" + u, 1, "A"},
        {QString("AB") + high + "C", 2, QString("AB") + high},
        {QString("A") + low + "BC", 2, QString("A") + low + "B"},
        {QString::fromUtf8("中") + high, 2, QString::fromUtf8("中") + high},
        {QString::fromUtf8("中") + high, 0, QString::fromUtf8("中") + high},  // ISO 8859-1 drops both: 0 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 / %2").arg(c.text).arg(c.width).toStdString());
        EXPECT_EQ(fit_encoded_text(c.text, c.width), c.fit);
        EXPECT_EQ(fit_by_dropping(c.text, c.width), c.fit);
    }

    // Texts made of every kind of character the rule tells apart, at every width.
    const QStringList pieces{"a",
                             "Z",
                             QString::fromUtf8("é"),
                             QString::fromUtf8("ä"),
                             QString::fromUtf8("ß"),
                             QString::fromUtf8("中"),
                             QString::fromUtf8("Ж"),
                             QString::fromUtf8("한"),
                             QString::fromUtf8("€"),
                             QString::fromUtf8("–"),
                             u,
                             QString(high),
                             QString(low)};
    quint32 seed = 26;
    const auto next = [&seed](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % bound;
    };
    for (int round = 0; round < 400; ++round) {
        QString text;
        const quint32 length = next(12);
        for (quint32 i = 0; i < length; ++i) text += pieces[qsizetype(next(quint32(pieces.size())))];
        for (qsizetype width = 0; width <= 14; ++width)
            ASSERT_EQ(fit_encoded_text(text, width), fit_by_dropping(text, width))
                << text.toStdString() << " / " << width;
    }
}

// A long name is fitted in one walk over it: the encoders look at each character
// a few times at most, however long the text (dropping a character at a time and
// measuring the rest would look at the text's square).
TEST(FixedText, FitLooksAtEachCharacterAFewTimes) {
    const QString zh = QString::fromUtf8("中").repeated(20000), ae = QString::fromUtf8("ä");
    const std::pair<QString, QString> cases[] = {
        {QString(20000, 'x'), QString(16, 'x')},
        {zh, zh.left(8)},
        {zh + ae + QString(20000, 'x'), zh + ae + QString(15, 'x')},  // ISO 8859-1 from the ä on
        {ae.repeated(20000), ae.repeated(16)},
    };
    for (const auto& [text, fit] : cases) {
        const qint64 before = encoded_units();
        EXPECT_EQ(fit_encoded_text(text, 16), fit) << text.left(3).toStdString();
        EXPECT_LE(encoded_units() - before, 3 * text.size()) << text.left(3).toStdString();
    }
}

TEST(Bcd, ReadAndWrite) {
    EXPECT_EQ(decode_bcd(hex("67452301")), 1234567u);
    EXPECT_EQ(decode_bcd(hex("1234FFFF")), 3412u);
    EXPECT_EQ(decode_bcd(hex("1A000000")), 0u);
    EXPECT_EQ(decode_bcd(hex("FFFFFFFF")), 0u);
    EXPECT_EQ(encode_bcd(1234567), hex("67452301"));
    EXPECT_EQ(encode_bcd(0), hex("00000000"));
    EXPECT_EQ(encode_bcd(123456789), hex("89674523"));  // digits beyond eight are lost
}
