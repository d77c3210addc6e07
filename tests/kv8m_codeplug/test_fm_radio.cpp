/*
 * Checks the conversion between the 1024-byte FM radio block and FMSettings in both directions.
 * The block has 5 header bytes, then 16 presets of 48 bytes (a 16-byte name and 16 two-byte
 * frequencies), then reserved bytes up to the end. Tests of reading patch a few bytes into an
 * erased block and parse it; tests of writing set one field, serialize and cut out the bytes it
 * landed in. Unusable values turn into defaults on reading and into 0xFF bytes on writing.
 */
#include "kv8m_codeplug/fm_radio.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

// 0xFF is the erased state, so whatever a test does not patch reads as unset.
QByteArray erased() { return QByteArray(FM_DATA_SIZE, char(0xFF)); }

// Preset 10, for example, starts at 5 + 48 * 10 = 485.
int preset_offset(int i) { return FM_HEADER_SIZE + FM_PRESET_SIZE * i; }
// The 16 skipped bytes are the name. Frequency 5 of preset 10 lies at 485 + 16 + 10 = 511.
int freq_offset(int preset, int j) { return preset_offset(preset) + 16 + 2 * j; }

// Takes the block by value, so the caller's copy stays as it was. The same number of bytes goes
// out as comes in, which keeps the block size and all later offsets.
QByteArray with_bytes(QByteArray block, int offset, const QByteArray& bytes) {
    block.replace(offset, bytes.size(), bytes);
    return block;
}

// Pads to the full field. The argument must not be longer than FM_NAME_SIZE, or the result would
// run into the frequencies.
QByteArray name_field(const QByteArray& written) {
    return written + QByteArray(FM_NAME_SIZE - written.size(), char(0xFF));
}

// A block with one preset whose name field holds `bytes` (padded with 0xFF).
QString read_name(const QByteArray& bytes) {
    // Uses a preset other than the first, so that a wrong preset stride shows up too.
    return FMParser::parse(with_bytes(erased(), preset_offset(3), name_field(bytes))).presets[3].name;
}

QByteArray written_name(const QString& name) {
    FMSettings s;
    s.presets[2].name = name;
    return FMSerializer::serialize(s).mid(preset_offset(2), FM_NAME_SIZE);
}

// Returns the two stored bytes of one frequency, taken from the middle of a preset.
QByteArray written_freq(double mhz) {
    FMSettings s;
    s.presets[0].frequencies[5] = mhz;
    return FMSerializer::serialize(s).mid(freq_offset(0, 5), 2);
}

}  // namespace

TEST(FmBlock, ErasedBlockReadsAsDefaultsAndWritesBackErased) {
    const FMSettings s = FMParser::parse(erased());
    EXPECT_EQ(s.mode, 0);
    EXPECT_EQ(s.standby, 0);
    EXPECT_EQ(s.selected_area, 0);
    EXPECT_EQ(s.selected_channel, 0);
    EXPECT_EQ(s.scan_mode, 0);
    ASSERT_EQ(s.presets.size(), 16);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(s.presets[i].index, i);
        EXPECT_TRUE(s.presets[i].name.isEmpty());
        // 0.0 stands for an empty memory; a stored 0xFFFF reads as this.
        EXPECT_EQ(s.presets[i].frequencies, QList<double>(16, 0.0));
    }
    // The five header bytes do not come back as 0xFF: they were read as 0 and are written as 0.
    // The rest of the block returns to its erased state.
    const QByteArray expected = QByteArray(5, '\0') + QByteArray(FM_DATA_SIZE - 5, char(0xFF));
    EXPECT_EQ(FMSerializer::serialize(s), expected);
}

TEST(FmBlock, HeaderBytesOnRead) {
    struct Case {
        int offset;
        char byte;
        int FMSettings::*field;
        int expected;
    };
    // The area and channel bytes are limited to 15 (0x20 gives 15), but 0xFF means unset and gives
    // 0 instead of 15. The mode, standby and scan bytes pass through unlimited, as 0xFE giving 254
    // shows.
    const Case cases[] = {
        {2, char(0x20), &FMSettings::selected_area, 15}, {2, char(0xFF), &FMSettings::selected_area, 0},
        {2, char(0x07), &FMSettings::selected_area, 7},  {3, char(0x10), &FMSettings::selected_channel, 15},
        {0, char(0x02), &FMSettings::mode, 2},  // kept as is, not clamped
        {1, char(0x01), &FMSettings::standby, 1},        {4, char(0xFE), &FMSettings::scan_mode, 254},
    };
    for (const Case& c : cases) {
        QByteArray block = erased();
        block[c.offset] = c.byte;
        EXPECT_EQ(FMParser::parse(block).*c.field, c.expected) << "offset " << c.offset;
    }
}

TEST(FmBlock, HeaderBytesOnWrite) {
    FMSettings s;
    s.mode = 257;
    s.standby = -1;
    s.selected_area = 99;
    s.selected_channel = -3;
    s.scan_mode = 1;
    // Mode and standby keep their low byte: 257 is 0x101 and becomes 01, -1 becomes FF. Area and
    // channel are clamped to 0..15 first, so 99 becomes 0F and -3 becomes 00.
    EXPECT_EQ(FMSerializer::serialize(s).left(5), QByteArray::fromHex("01FF0F0001"));
}

TEST(FmBlock, FrequenciesOnRead) {
    struct Case {
        const char* bytes;
        double mhz;
    };
    // Stored as tenths of a MHz, low byte first: 3304 is 0x0433 = 1075, or 107.5 MHz. 2C01 is 300
    // (30.0 MHz) and 3904 is 1081 (108.1 MHz), both outside 76 to 108, so they read as 0.0.
    const Case cases[] = {
        {"3304", 107.5}, {"F802", 76.0}, {"3804", 108.0},  // both limits included
        {"2C01", 0.0},   {"3904", 0.0},  {"FFFF", 0.0},   {"0000", 0.0},
    };
    for (const Case& c : cases) {
        // The last frequency of a preset, the two bytes just before the next preset's name.
        const QByteArray block = with_bytes(erased(), freq_offset(7, 15), QByteArray::fromHex(c.bytes));
        EXPECT_DOUBLE_EQ(FMParser::parse(block).presets[7].frequencies[15], c.mhz) << c.bytes;
    }
    // an out-of-band value does not survive a read/write cycle
    const QByteArray block = with_bytes(erased(), freq_offset(7, 15), QByteArray::fromHex("2C01"));
    EXPECT_EQ(FMSerializer::serialize(FMParser::parse(block)).mid(freq_offset(7, 15), 2), QByteArray::fromHex("FFFF"));
}

TEST(FmBlock, FrequenciesOnWrite) {
    struct Case {
        double mhz;
        const char* bytes;
    };
    // Halves go to the even neighbour, so 87.25 goes down and 87.75 goes up. Zero, negative,
    // out-of-band and NaN values all become FFFF, the empty mark.
    const Case cases[] = {
        {87.5, "6B03"},  {107.5, "3304"},        {76.0, "F802"},
        {108.0, "3804"}, {87.25, "6803"},  // 872.5 rounds to the even 872
        {87.75, "6E03"},                   // 877.5 rounds to the even 878
        {0.0, "FFFF"},   {-90.0, "FFFF"},        {75.9, "FFFF"},
        {108.1, "FFFF"}, {std::nan(""), "FFFF"},
    };
    for (const Case& c : cases) EXPECT_EQ(written_freq(c.mhz), QByteArray::fromHex(c.bytes)) << c.mhz;
}

TEST(FmBlock, NamesOnRead) {
    // Sixteen characters fill the field and leave no 0xFF to end the name, so the field size must
    // end it.
    EXPECT_EQ(read_name("ABCDEFGHIJKLMNOP"), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(read_name(QByteArray("AB") + QByteArray(14, '\0')), "AB");
    // The zeros in front go, the blanks around X stay.
    EXPECT_EQ(read_name(QByteArray(2, '\0') + " X "), " X ");  // only U+0000 is trimmed
    EXPECT_EQ(read_name(QByteArray::fromHex("B5F7C6B5")), QString::fromUtf8("调频"));
    // not GBK (a lead byte with no trail byte): every byte is one ISO 8859-1 character
    EXPECT_EQ(read_name("Caf\xE9"), QString::fromUtf8("Café"));
    // the name ends at the first 0xFF even when bytes follow it
    EXPECT_EQ(read_name(QByteArray("AB") + char(0xFF) + "CD"), "AB");
    // A field of nothing but 0xFF gives an empty name.
    EXPECT_EQ(read_name(QByteArray()), "");
}

TEST(FmBlock, NamesOnWrite) {
    EXPECT_EQ(written_name("ABCDEFGHIJKLMNOP"), QByteArray("ABCDEFGHIJKLMNOP"));
    // Nineteen characters are cut to the 16 that fit, without touching the frequencies behind
    // them.
    EXPECT_EQ(written_name("ABCDEFGHIJKLMNOPQRS"), QByteArray("ABCDEFGHIJKLMNOP"));
    EXPECT_EQ(written_name(QString::fromUtf8("调频")), name_field(QByteArray::fromHex("B5F7C6B5")));
    EXPECT_EQ(written_name(""), name_field(""));
    // U+0E01 has neither a GBK nor an ISO 8859-1 form: the whole name is left out
    EXPECT_EQ(written_name(QString::fromUtf8("Radio \u0E01")), name_field(""));
    // U+00BF is not in GBK, so the name goes out as ISO 8859-1 and reads back whole
    const QString latin = QString::fromUtf8("Que\u00BF");
    EXPECT_EQ(written_name(latin), name_field("Que\xBF"));
    EXPECT_EQ(read_name("Que\xBF"), latin);
}

TEST(FmBlock, NameCutNeverSplitsACharacter) {
    const QString name = QString::fromUtf8("ABCDEFGHIJKLMNO调");  // 15 + 2 bytes
    // The last character needs bytes 16 and 17 but just one byte is left, so it is dropped whole
    // and the spare byte stays 0xFF. Half a GBK pair would otherwise be read back as garbage.
    EXPECT_EQ(written_name(name), name_field("ABCDEFGHIJKLMNO"));
    FMSettings s;
    s.presets[0].name = name;
    EXPECT_EQ(FMParser::parse(FMSerializer::serialize(s)).presets[0].name, "ABCDEFGHIJKLMNO");
}

TEST(FmBlock, RoundTripOfAFilledBlock) {
    FMSettings s;
    s.mode = 1;
    s.standby = 1;
    s.selected_area = 4;
    s.selected_channel = 9;
    s.scan_mode = 1;
    for (int i = 0; i < 16; ++i) {
        s.presets[i].name = QStringLiteral("Area %1").arg(i);
        // Every third memory stays empty. The others run up to 76 + 15 + 1.4 = 92.4 MHz, inside
        // the band, so none is dropped on writing.
        for (int j = 0; j < 16; ++j) s.presets[i].frequencies[j] = (j % 3 == 0) ? 0.0 : 76.0 + i + j * 0.1;
    }
    const QByteArray block = FMSerializer::serialize(s);
    ASSERT_EQ(block.size(), FM_DATA_SIZE);
    // The presets end at 5 + 16 * 48 = 773, which leaves 1024 - 773 = 251 reserved bytes.
    EXPECT_EQ(block.mid(773), QByteArray(251, char(0xFF)));
    const FMSettings back = FMParser::parse(block);
    EXPECT_EQ(back.mode, 1);
    EXPECT_EQ(back.selected_area, 4);
    EXPECT_EQ(back.selected_channel, 9);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(back.presets[i].name, s.presets[i].name);
        // Sums such as 76 + 0.1 * j are not exact in binary, so the values are compared with a
        // tolerance.
        for (int j = 0; j < 16; ++j) EXPECT_NEAR(back.presets[i].frequencies[j], s.presets[i].frequencies[j], 1e-9);
    }
    // Also covers standby and scan_mode, which are not compared one by one above.
    EXPECT_EQ(FMSerializer::serialize(back), block);
    // reserved bytes of the input are not kept
    EXPECT_EQ(FMSerializer::serialize(FMParser::parse(with_bytes(block, 800, "junk"))), block);
}

TEST(FmBlock, ShortBlockReadsAsIfPaddedWithErasedBytes) {
    FMSettings s;
    for (int i = 0; i < 16; ++i) {
        s.presets[i].name = QStringLiteral("P%1").arg(i);
        s.presets[i].frequencies.fill(100.0);
    }
    // Cutting at 512 falls inside preset 10, in the middle of a two-byte frequency.
    const QByteArray half = FMSerializer::serialize(s).left(512);
    const FMSettings read = FMParser::parse(half);
    EXPECT_EQ(FMSerializer::serialize(read),
              FMSerializer::serialize(FMParser::parse(half + QByteArray(512, char(0xFF)))));
    // preset 10 (bytes 485..532) keeps its name and loses the frequencies past byte 511
    EXPECT_EQ(read.presets[10].name, "P10");
    EXPECT_DOUBLE_EQ(read.presets[10].frequencies[4], 100.0);
    // Frequency 5 occupies bytes 511 and 512. Its low byte E8 survives and the high byte counts as
    // FF, which gives 0xFFE8, far out of band, so it reads as empty.
    EXPECT_DOUBLE_EQ(read.presets[10].frequencies[5], 0.0);
    EXPECT_EQ(read.presets[11].name, "");
    // Even an empty block yields the full set of presets.
    EXPECT_EQ(FMParser::parse(QByteArray()).presets.size(), 16);
}

TEST(FmRecords, CreationRules) {
    FMPreset p;
    p.name = "ABCDEFGHIJKLMNOPQRST";
    // A short list is filled up with 0.0 to 16 entries; the list of 20 below is cut to 16.
    p.frequencies = {88.0, 99.0};
    p = FMPreset::make(p);
    EXPECT_EQ(p.name, "ABCDEFGHIJKLMNOP");
    ASSERT_EQ(p.frequencies.size(), 16);
    EXPECT_DOUBLE_EQ(p.frequencies[1], 99.0);
    EXPECT_DOUBLE_EQ(p.frequencies[15], 0.0);
    p.frequencies = QList<double>(20, 90.0);
    EXPECT_EQ(FMPreset::make(p).frequencies.size(), 16);

    FMSettings s;
    // Two presets are filled up to 16, and the added ones get their position as index.
    s.presets = {p, p};
    s = FMSettings::make(s);
    ASSERT_EQ(s.presets.size(), 16);
    EXPECT_EQ(s.presets[1].name, "ABCDEFGHIJKLMNOP");
    for (int i = 2; i < 16; ++i) {
        EXPECT_EQ(s.presets[i].index, i);
        EXPECT_TRUE(s.presets[i].name.isEmpty());
    }
    s.presets = QList<FMPreset>(20, p);
    EXPECT_EQ(FMSettings::make(s).presets.size(), 16);
}
