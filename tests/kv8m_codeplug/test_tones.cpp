/*
 * Checks how a tone text becomes a 16-bit word and back. The top four bits give the kind: 1 is a
 * frequency in tenths, 2 and 3 are a DCS code with polarity N or I, and the remaining bits hold
 * the value. So "67.0" is 670, or 0x29E, and encodes as 0x129E; "D023N" is octal 23, or 19, and
 * encodes as 0x2013. Text that cannot be read encodes as 0, which decodes as no tone.
 */
#include "kv8m_codeplug/tones.h"

#include <gtest/gtest.h>
#include "qt_printers.h"

using namespace kv8m;

TEST(Tones, Encode) {
    struct Case {
        ToneText tone;
        int word;
    };
    const Case cases[] = {
        {std::nullopt, 0},
        {QString(""), 0},
        {QString("None"), 0},
        {QString("67.0"), 0x129E},
        {QString("254.1"), 0x19ED},
        {QString("67"), 0x1043},  // only the point is dropped: reads back as "6.7"
        {QString("abc"), 0},
        {QString("6.7.0"), 0x129E},
        {QString("D023N"), 0x2013},
        {QString("D023I"), 0x3013},
        {QString("D754I"), 0x31EC},
        {QString("D023"), 0},
        {QString("D0x3N"), 0},
        {QString("D023X"), 0x2013},
        {QString("D023Ixyz"), 0x3013},
        {QString("D999N"), 0x2000 | (9 * 64 + 9 * 8 + 9)},  // digits are taken as given
    };
    for (const Case& c : cases) EXPECT_EQ(encode_subaudio(c.tone), c.word) << c.tone.value_or("<absent>").toStdString();
}

TEST(Tones, Decode) {
    struct Case {
        int word;
        ToneText tone;
    };
    // Decoding is stricter than encoding. The last code is octal 775, or 509, so 0x21FD is read
    // and 0x21FE is not, and the kinds 4 and 15 give no tone.
    const Case cases[] = {
        {0x0000, std::nullopt},     {0x0123, std::nullopt},  // kind 0 whatever the value bits
        {0x1000, QString("0.0")},   {0x129E, QString("67.0")},  {0x1FFF, QString("409.5")}, {0x2013, QString("D023N")},
        {0x3013, QString("D023I")}, {0x21FD, QString("D775N")}, {0x21FE, std::nullopt},  // value 510 is not a code
        {0x4013, std::nullopt},     {0xFFFF, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(decode_subaudio(c.word), c.tone) << std::hex << c.word;
}

TEST(Tones, BytesAndCodeTables) {
    // The low byte comes first: 0x129E is stored as 9E 12. Decoding reads two bytes and ignores
    // what follows; fewer than two give no tone.
    EXPECT_EQ(encode_subaudio_bytes(QString("67.0")), QByteArray::fromHex("9E12"));
    EXPECT_EQ(decode_subaudio_bytes(QByteArray::fromHex("9E12FF")), QString("67.0"));
    EXPECT_EQ(decode_subaudio_bytes(QByteArray::fromHex("9E")), std::nullopt);

    // The table is the numbers 0 to 509 written as three octal digits, so a code's position is
    // also its value: entry 8 is "010" and "023" is at 19.
    ASSERT_EQ(DCS_CODES.size(), 510);
    EXPECT_EQ(DCS_CODES[0], "000");
    EXPECT_EQ(DCS_CODES[8], "010");
    EXPECT_EQ(DCS_CODES[509], "775");
    EXPECT_EQ(DCS_TO_INDEX.value("023"), 19);
    EXPECT_FALSE(DCS_TO_INDEX.contains("776"));
    // every code round-trips in both polarities
    for (const QString& code : DCS_CODES)
        for (const char* polarity : {"N", "I"}) {
            // Code "000" is covered too: its value bits are zero, but the kind bits keep the word
            // apart from 0, which means no tone.
            const QString text = "D" + code + polarity;
            ASSERT_EQ(decode_subaudio(encode_subaudio(text)), text);
        }
}
