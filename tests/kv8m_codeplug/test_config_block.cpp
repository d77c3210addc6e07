/*
 * Checks the table of radio settings and the code that turns the configuration block into
 * RadioSettings and back. Decoding reads each field by the offset and kind given in the table;
 * encoding takes a settings record and an existing block and returns a new block, in which bytes
 * that no field covers keep their old value. The tests therefore encode over an erased or random
 * block and look at both the mapped and the unmapped bytes. Offsets and byte strings are written
 * out as literals, so they fix the stored format independently of the table.
 */
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <QSet>
#include <set>
#include <utility>

using namespace kv8m;

namespace {

// A block full of 0xFF, the state of erased flash memory, so a byte that the encoder fails to
// write stands out.
QByteArray erased() { return QByteArray(SIZE_CFG, char(0xFF)); }
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// Byte ranges (inclusive) that the encoder must never touch, as listed for the block format.
const std::vector<std::pair<int, int>> UNTOUCHED = {
    {0, 11},    {14, 16},   {18, 18},   {21, 22},   {105, 109}, {120, 125}, {129, 130},
    {166, 167}, {174, 175}, {186, 231}, {236, 255}, {259, 260}, {263, 266}, {283, 383},
    {393, 396}, {404, 404}, {411, 511}, {852, 895}, {906, 913}, {929, 929}, {931, 4091},
};

// Expands the inclusive ranges into single byte offsets, so that other code can count or loop over
// them.
std::set<int> untouched_bytes() {
    std::set<int> s;
    for (auto [a, b] : UNTOUCHED)
        for (int i = a; i <= b; ++i) s.insert(i);
    return s;
}

// The fixed seed gives the same bytes on each run, so a failure reported with its seed can be
// repeated.
QByteArray random_block(quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray b(SIZE_CFG, '\0');
    for (char& c : b) c = char(rng.bounded(256));
    return b;
}

}  // namespace

TEST(ConfigFieldTable, ListsEveryFieldOnceInDeclarationOrder) {
    const auto& fields = settings_fields();
    ASSERT_EQ(fields.size(), 148u);
    EXPECT_STREQ(fields.front().name, "radio_name");
    EXPECT_STREQ(fields.back().name, "fn_key");
    QSet<QString> names;
    for (const SettingField& f : fields) names.insert(QString::fromLatin1(f.name));
    // The set drops duplicates, so 148 names left from 148 fields means that no name occurs twice.
    // A duplicate would make lookup by name ambiguous.
    EXPECT_EQ(names.size(), 148);

    const SettingField* f = find_setting_field("custom_scan_return");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->offset, 914);
    EXPECT_EQ(find_setting_field("no_such_field"), nullptr);

    // Number accessors reach the record's own members.
    RadioSettings s;
    // Writes by name and reads back through the plain member below, which catches a table row
    // bound to the wrong member.
    find_setting_field("key_7")->set_number(s, 42);
    find_setting_field("vfo_b_offset")->set_number(s, -123450);
    EXPECT_EQ(s.key_7, 42);
    EXPECT_EQ(s.vfo_b_offset, -123450);
    EXPECT_EQ(find_setting_field("squelch_level")->get_number(s), 5);
}

// The table's bytes, the signature and the marker are exactly the complement of the
// bytes the encoder must leave alone, and they do not overlap.
TEST(ConfigFieldTable, CoversExactlyTheMappedBytes) {
    // The signature and the marker belong to the format and are not settings, so they are added by
    // hand: 2 + 4 bytes.
    std::set<int> mapped = {CFG_SIGNATURE, CFG_SIGNATURE + 1};
    for (int i = 0; i < 4; ++i) mapped.insert(CFG_LAYOUT_MARKER + i);
    int total = 2 + 4;
    for (const SettingField& f : settings_fields()) {
        // The names have no bytes of their own in this block: the remaining fields and the
        // untouched ranges already account for every byte.
        if (f.kind == SettingKind::DTMF_NAMES) continue;
        for (int i = 0; i < f.width; ++i) {
            // insert reports false for an offset that is already taken, which means that two
            // fields share a byte.
            EXPECT_TRUE(mapped.insert(f.offset + i).second) << f.name << " overlaps at " << f.offset + i;
            ++total;
        }
    }
    // 568 mapped bytes and the 3528 untouched ones make up the 4096 bytes of the block.
    EXPECT_EQ(total, 568);
    const std::set<int> free = untouched_bytes();
    // Both counts are 0 or 1, so being unequal means that the byte is in exactly one of the two
    // sets. Equal counts reveal a byte that is claimed by both or by neither.
    for (int i = 0; i < SIZE_CFG; ++i) EXPECT_NE(mapped.count(i), free.count(i)) << "byte " << i;
}

TEST(ConfigDecode, ErasedBlockGivesErasedValues) {
    const RadioSettings s = CodeplugParser::parse_settings(erased());
    for (const SettingField& f : settings_fields()) {
        SCOPED_TRACE(f.name);
        switch (f.kind) {
            case SettingKind::U8:
            case SettingKind::U8_LOW:
                // A plain byte reads as it is, 255. The contrast is the exception, as reading
                // limits it to 13.
                EXPECT_EQ(f.get_number(s), QByteArrayView(f.name) == "lcd_contrast" ? 13 : 255);
                break;
            case SettingKind::U16: EXPECT_EQ(f.get_number(s), 65535); break;
            case SettingKind::U32: EXPECT_EQ(f.get_number(s), 4294967295LL); break;
            // FFFFFFFF is -1 as a signed number, and the stored unit is 10 Hz, hence -10.
            case SettingKind::VFO_OFFSET: EXPECT_EQ(f.get_number(s), -10); break;
            // A nibble of F is no decimal digit, and one bad nibble makes the whole number 0.
            case SettingKind::BCD: EXPECT_EQ(f.get_number(s), 0); break;
            case SettingKind::TEXT: EXPECT_TRUE((s.*std::get<QString RadioSettings::*>(f.member)).isEmpty()); break;
            // The length byte reads 255 and is limited to 14, and then all 14 bytes are dropped as
            // 0xFF, which leaves an empty code.
            case SettingKind::DTMF_CODES: EXPECT_EQ(s.dtmf_codes, QStringList(20, QString())); break;
            case SettingKind::DTMF_NAMES: EXPECT_EQ(s.dtmf_names, QStringList(16, QString())); break;
        }
    }
}

TEST(ConfigEncode, OverErasedBlockChangesOnlyTheseBytes) {
    const QByteArray before = erased();
    const QByteArray after = CodeplugSerializer::serialize_settings(CodeplugParser::parse_settings(before), before);
    ASSERT_EQ(after.size(), SIZE_CFG);
    // Lists by hand each byte that may differ after decoding and encoding an erased block. All
    // other fields have to encode back to 0xFF; a VFO offset of -10, for example, becomes -1
    // again.
    QByteArray expected = before;
    expected[12] = char(0xCD);
    expected[13] = char(0xAB);
    // The contrast was limited to 13 on reading, so 0x0D is written back in place of 0xFF.
    expected[233] = char(0x0D);
    // The radio ID was read as 0 and is written as four zero bytes.
    expected.replace(384, 4, hex("00000000"));
    // Each DTMF slot is 16 bytes with the code's length in the last one. The empty codes set it to
    // 0, at offsets from 537 for the first slot to 841 for the last.
    for (int i = 0; i < 20; ++i) expected[522 + 16 * i + 15] = 0x00;
    expected.replace(4092, 4, "QMRB");
    EXPECT_EQ(after.toHex(), expected.toHex());
}

// Random mapped bytes may hold values that decoding limits or drops, so out need not equal block
// there. What must hold is that a second pass changes nothing: out decodes to the same settings
// and encodes to itself.
TEST(ConfigEncode, UnmappedBytesSurviveAndDecodeIsStable) {
    for (quint32 seed : {1u, 2u, 3u}) {
        const QByteArray block = random_block(seed);
        const RadioSettings first = CodeplugParser::parse_settings(block);
        const QByteArray out = CodeplugSerializer::serialize_settings(first, block);
        for (int i : untouched_bytes()) ASSERT_EQ(out[i], block[i]) << "seed " << seed << " byte " << i;
        EXPECT_EQ(CodeplugParser::parse_settings(out), first) << "seed " << seed;
        EXPECT_EQ(CodeplugSerializer::serialize_settings(first, out), out) << "seed " << seed;
    }
}

TEST(ConfigEncode, ValuesLandAtTheirOffsets) {
    RadioSettings s;
    s.radio_id = 1234567;
    s.radio_name = "KV8M";
    s.custom_scan_return = 3;
    s.channel_b = 0x0302;
    s.scan_upper = 4294967295LL;
    s.freq_lock_4_end = 999;
    s.hotkey_9 = 9;
    s.key_0 = 0x21;
    const QByteArray out = CodeplugSerializer::serialize_settings(s, erased());
    // The ID is stored as two decimal digits a byte, lowest pair first: 01234567 becomes 67 45 23
    // 01.
    EXPECT_EQ(out.mid(384, 4), hex("67452301"));
    EXPECT_EQ(out.mid(76, 16), QByteArray("KV8M") + QByteArray(12, char(0xFF)));
    EXPECT_EQ(out[914], char(3));
    // Numbers are stored low byte first: 0x0302 becomes 02 03, and 999, or 0x03E7, becomes E7 03.
    EXPECT_EQ(out.mid(140, 2), hex("0203"));
    EXPECT_EQ(out.mid(848, 4), hex("FFFFFFFF"));
    EXPECT_EQ(out.mid(160, 2), hex("E703"));
    EXPECT_EQ(out[119], char(9));
    EXPECT_EQ(out[176], char(0x21));
    EXPECT_EQ(CodeplugParser::parse_settings(out), s);
}

// These fields keep their low bits and raise no error when a value is too large or negative,
// unlike the plain byte fields in the next test.
TEST(ConfigEncode, WidthsAndMasks) {
    RadioSettings s;
    s.dtmf_gain = 256;             // low 8 bits
    s.fn_key = -1;                 // low 8 bits
    s.tone_frequency = 65536 + 5;  // low 16 bits
    s.scan_lower = -2;             // two's complement, low 32 bits
    const QByteArray out = CodeplugSerializer::serialize_settings(s, erased());
    EXPECT_EQ(out[518], char(0));
    EXPECT_EQ(out[930], char(0xFF));
    // 65541 is 0x10005; its low 16 bits are 5, stored as 05 00.
    EXPECT_EQ(out.mid(256, 2), hex("0500"));
    EXPECT_EQ(out.mid(844, 4), hex("FEFFFFFF"));
}

TEST(ConfigEncode, PlainByteOutOfRangeFailsAndLeavesBlockAlone) {
    for (int value : {256, -1}) {
        RadioSettings s;
        s.key_beep = value;
        const QByteArray block = erased();
        try {
            CodeplugSerializer::serialize_settings(s, block);
            // FAIL also leaves the test function, so a missing exception ends the test here.
            FAIL() << "no error for " << value;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Setting key_beep = %1 does not fit in one byte (0-255)").arg(value));
        }
        EXPECT_EQ(block, erased());
    }
}

TEST(ConfigCodec, LcdContrastIsClampedOnRead) {
    QByteArray block = erased();
    // 13 is the highest contrast a read returns: 20 comes back as 13, while 9 passes unchanged.
    block[233] = char(20);
    EXPECT_EQ(CodeplugParser::parse_settings(block).lcd_contrast, 13);
    block[233] = char(9);
    EXPECT_EQ(CodeplugParser::parse_settings(block).lcd_contrast, 9);
}

TEST(ConfigCodec, VfoOffsetsRoundTowardNegativeInfinity) {
    // hz is the offset to store, bytes the four stored bytes in hex, and read_back the offset
    // after decoding, which differs from hz when hz is no multiple of 10.
    struct Case {
        qint64 hz;
        const char* bytes;
        qint64 read_back;
    };
    const Case cases[] = {
        {12345, "D2040000", 12340}, {-12345, "2DFBFFFF", -12350},       {-15, "FEFFFFFF", -20},
        {-10, "FFFFFFFF", -10},     {100000000, "80969800", 100000000}, {-100000000, "806967FF", -100000000},
    };
    for (const Case& c : cases) {
        RadioSettings s;
        s.vfo_a_offset = c.hz;
        s.vfo_b_offset = -c.hz;
        const QByteArray out = CodeplugSerializer::serialize_settings(s, erased());
        // The offset is stored as a signed count of 10 Hz steps, low byte first: 12345 gives 1234,
        // or D2 04 00 00. For -12345 rounding down gives -1235 and reads back as -12350; plain C++
        // division would round toward zero and give -1234.
        EXPECT_EQ(out.mid(915, 4).toHex(), hex(c.bytes).toHex()) << c.hz;
        const RadioSettings back = CodeplugParser::parse_settings(out);
        EXPECT_EQ(back.vfo_a_offset, c.read_back) << c.hz;
    }
}

TEST(ConfigCodec, DtmfCodeSlots) {
    RadioSettings s;
    s.dtmf_codes[0] = "123A#*";
    s.dtmf_codes[1] = "123456789012345";          // 15 characters: cut to 14
    s.dtmf_codes[19] = QString::fromUtf8("1é2");  // non-ASCII dropped
    QByteArray out = CodeplugSerializer::serialize_settings(s, erased());
    // Six characters, nine bytes of 0xFF as filler and the length 6 make up the 16 bytes of the
    // slot.
    EXPECT_EQ(out.mid(522, 16), QByteArray("123A#*") + QByteArray(9, char(0xFF)) + char(6));
    // Byte 14 stays 0xFF even for a full code, because a code holds at most 14 characters.
    EXPECT_EQ(out.mid(538, 16), QByteArray("12345678901234") + char(0xFF) + char(14));
    EXPECT_EQ(out.mid(522 + 16 * 19, 16), QByteArray("12") + QByteArray(13, char(0xFF)) + char(2));
    const RadioSettings back = CodeplugParser::parse_settings(out);
    EXPECT_EQ(back.dtmf_codes[0], "123A#*");
    EXPECT_EQ(back.dtmf_codes[1], "12345678901234");
    EXPECT_EQ(back.dtmf_codes[19], "12");

    // Reading: a length above 14 reads 14 bytes; 0x00 and 0xFF bytes are dropped; no trimming.
    out.replace(522, 16, QByteArray("ABCDEFGHIJKLMNOP").left(15) + char(20));
    // The length counts stored bytes: 3 covers 31 00 32, and dropping the zero afterwards leaves
    // "12".
    out.replace(538, 16, hex("310032") + QByteArray(12, char(0xFF)) + char(3));
    out.replace(554, 16, QByteArray(" 1 ") + QByteArray(12, char(0xFF)) + char(3));
    // The length decides, not the content, so a length of 0 gives an empty code although digits
    // are stored.
    out.replace(570, 16, QByteArray("123") + QByteArray(12, char(0xFF)) + char(0));
    const RadioSettings r = CodeplugParser::parse_settings(out);
    EXPECT_EQ(r.dtmf_codes[0], "ABCDEFGHIJKLMN");
    EXPECT_EQ(r.dtmf_codes[1], "12");
    EXPECT_EQ(r.dtmf_codes[2], " 1 ");
    EXPECT_EQ(r.dtmf_codes[3], "");

    // A short list writes empty codes for the missing entries; extra entries are ignored.
    RadioSettings shorter;
    shorter.dtmf_codes = QStringList{"1"};
    out = CodeplugSerializer::serialize_settings(shorter, erased());
    EXPECT_EQ(out[522 + 15], char(1));
    // The second code is missing from the list, but its length must still be written as 0, or the
    // 0xFF already in the block would stay there as a length.
    EXPECT_EQ(out[538 + 15], char(0));
}

TEST(ConfigCodec, TextFields) {
    RadioSettings s;
    // 16 two-byte GBK characters: only the first 8 fit the 16-byte field.
    s.radio_name = QString::fromUtf8("中文中文中文中文中文中文中文中文");
    s.startup_message = "Hello  ";
    // The 20 digits are cut to the 16 bytes of the field, with no terminator kept.
    s.startup_password = "12345678901234567890";
    const QByteArray out = CodeplugSerializer::serialize_settings(s, erased());
    EXPECT_EQ(out.mid(44, 7), QByteArray("Hello  "));
    EXPECT_EQ(out.mid(28, 16), QByteArray("1234567890123456"));
    const RadioSettings back = CodeplugParser::parse_settings(out);
    // Eight characters of two bytes fill the field exactly, so the cut does not split a character.
    EXPECT_EQ(back.radio_name, QString::fromUtf8("中文中文中文中文"));
    // The two trailing spaces were written to the block and are trimmed only on reading, unlike in
    // DTMF codes, which keep theirs.
    EXPECT_EQ(back.startup_message, "Hello");
    EXPECT_EQ(back.startup_password, "1234567890123456");
}

TEST(ConfigCodec, RadioIdBcd) {
    QByteArray block = erased();
    block.replace(384, 4, hex("1A000000"));  // a nibble A..E makes the ID 0
    EXPECT_EQ(CodeplugParser::parse_settings(block).radio_id, 0);
    block.replace(384, 4, hex("67452301"));
    EXPECT_EQ(CodeplugParser::parse_settings(block).radio_id, 1234567);
    RadioSettings s;
    s.radio_id = 123456789;  // only the eight lowest digits are kept
    // The leading 1 is lost, and 23456789 is stored with its lowest pair first.
    EXPECT_EQ(CodeplugSerializer::serialize_settings(s, erased()).mid(384, 4), hex("89674523"));
}
