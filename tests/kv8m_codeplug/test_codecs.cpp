#include "kv8m_codeplug/codecs.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
}

TEST(FixedText, ReadDropsFillKeepsNulAndTrims) {
    struct Case { QByteArray field; QString expected; };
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
        QString fit14;           // the longest start that fits 14 bytes
        QStringList missing;     // characters GBK lacks
    };
    const Case cases[] = {
        {"ABCDEFGHIJKLMNOPQRSTU", 21, "ABCDEFGHIJKLMN", {}},
        {QString::fromUtf8("Calling, \"2m\" ün"), 17, QString::fromUtf8("Calling, \"2m\" "), {}},
        {QString::fromUtf8("中文组名称测试一二"), 18, QString::fromUtf8("中文组名称测试"), {}},
        // ö is not in GBK: the whole text goes ISO 8859-1, one byte a character
        {QString::fromUtf8("Jörg Müller"), 11, QString::fromUtf8("Jörg Müller"), {QString::fromUtf8("ö")}},
        // outside both: dropped, and never cut in half
        {QString::fromUtf8("A\U0001F600B\U0001F600"), 2, QString::fromUtf8("A\U0001F600B\U0001F600"),
         {QString::fromUtf8("\U0001F600")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(encoded_text_size(c.text), c.size);
        EXPECT_EQ(fit_encoded_text(c.text, 14), c.fit14);
        EXPECT_LE(encoded_text_size(fit_encoded_text(c.text, 14)), 14);
        EXPECT_EQ(gbk_missing_characters(c.text), c.missing);
    }
    EXPECT_EQ(fixed_text_read_back(QString::fromUtf8("Calling, \"2m\" ün"), 16), QString::fromUtf8("Calling, \"2m\" ü"));
    EXPECT_EQ(fixed_text_read_back("   ", 16), "");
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
