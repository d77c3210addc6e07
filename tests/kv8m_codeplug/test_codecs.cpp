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

TEST(Bcd, ReadAndWrite) {
    EXPECT_EQ(decode_bcd(hex("67452301")), 1234567u);
    EXPECT_EQ(decode_bcd(hex("1234FFFF")), 3412u);
    EXPECT_EQ(decode_bcd(hex("1A000000")), 0u);
    EXPECT_EQ(decode_bcd(hex("FFFFFFFF")), 0u);
    EXPECT_EQ(encode_bcd(1234567), hex("67452301"));
    EXPECT_EQ(encode_bcd(0), hex("00000000"));
    EXPECT_EQ(encode_bcd(123456789), hex("89674523"));  // digits beyond eight are lost
}
