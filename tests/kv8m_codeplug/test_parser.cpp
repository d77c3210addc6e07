/*
 * Checks how a raw codeplug image is turned into a Codeplug, in both the current and the legacy
 * layout. Each test has ImageBuilder place records into an image, often patches single bytes
 * through the record pointer it returns, and parses the result while capturing the diagnostic
 * lines. Records refer to each other by slot number in the image and by uuid after parsing, so
 * several tests look at what happens to a reference whose target was dropped. A bad record costs
 * only itself and a warning, while a wrong image size is refused with an Error. The last test
 * feeds in random and damaged images.
 */
#include "image_builder.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/legacy.h"
#include "kv8m_codeplug/parser.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "qt_printers.h"

#include <random>

using namespace kv8m;
using kv8m::test::ImageBuilder;

namespace {

// The capture is set up before the parser so that it also covers construction. Both out parameters
// are optional; the layout flag is read only after parse has run.
Codeplug parse_quietly(const QByteArray& image, QStringList* lines = nullptr, bool* current = nullptr) {
    DiagCapture capture;
    CodeplugParser parser(image);
    Codeplug cp = parser.parse();
    if (lines) *lines = capture.lines();
    if (current) *current = parser._beta41_layout;
    return cp;
}

// Only the constructor runs, which is where the size is checked; an empty result means the size
// was accepted.
QString size_error(const QByteArray& image) {
    try {
        CodeplugParser p(image);
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

QStringList names(const std::vector<ChannelPtr>& list) {
    QStringList out;
    for (const auto& r : list) out << r->name;
    return out;
}

}  // namespace

TEST(Parser, OnlyTheTwoImageSizesAreAccepted) {
    // The last two sizes lie one byte below the smaller accepted size and one byte above the
    // larger one.
    for (int size : {0, 1000, TOTAL_SIZE_LEGACY - 1, TOTAL_SIZE + 1})
        EXPECT_EQ(size_error(QByteArray(size, char(0xFF))),
                  QString("Invalid file size: %1 (expected 275712 or 275456)").arg(size));
    // An image of zeros has no sensible content, but construction looks only at the size.
    EXPECT_EQ(size_error(QByteArray(TOTAL_SIZE, 0)), "");
    EXPECT_EQ(size_error(QByteArray(TOTAL_SIZE_LEGACY, 0)), "");

    QTemporaryDir dir;
    const QString path = dir.filePath("short.8kvcp");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(1000, 'x'));
    // Closing flushes the written bytes, which from_file needs in order to see all 1,000 of them.
    f.close();
    try {
        CodeplugParser::from_file(path);
        FAIL() << "a 1,000-byte file was accepted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Invalid file size: 1000 (expected 275712 or 275456)");
    }
    // A file that cannot be opened gives the same exception type as a wrong size, so callers need
    // only one handler.
    EXPECT_THROW(CodeplugParser::from_file(dir.filePath("missing")), Error);
}

TEST(Parser, DiagnosticLinesAndRawBlocks) {
    ImageBuilder img;
    img.put_channel(0, "C", 14500000, 14500000);
    img.put_contact(0, CONTACT_TYPE_GROUP, 9, "TG9");
    img.put_contact(1, CONTACT_TYPE_PRIVATE, 0, "empty");  // ID 0: dropped
    img.data[OFFSET_FM] = 0x12;
    img.data[OFFSET_DTMF_NAMES] = 'N';
    QStringList lines;
    Codeplug cp = parse_quietly(img.data, &lines);
    // The whole list is compared, so the order of the stages is fixed too. Counts are taken after
    // empty records are dropped, which is why two stored contacts give "Parsed 1 contact", and the
    // noun is singular only for 1.
    EXPECT_EQ(lines,
              (QStringList{"Parsing radio settings...", "Detected beta41+ layout: True", "Parsing channels...",
                           "Parsed 1 channel", "Parsing contacts...", "Parsed 1 contact", "Parsing group lists...",
                           "Parsed 0 group lists", "Parsing zones...", "Parsed 0 zones", "Parsing encryption keys...",
                           "Parsed 0 encryption keys", "Resolving UUID references..."}));
    // These areas are also kept byte for byte, next to whatever is decoded from them.
    EXPECT_EQ(cp.cfg_data, img.data.left(SIZE_CFG));
    EXPECT_EQ(cp.fm_data, img.data.mid(OFFSET_FM, SIZE_FM));
    EXPECT_EQ(cp.dtmf_names_data, img.data.mid(OFFSET_DTMF_NAMES, SIZE_DTMF_NAMES));
    ASSERT_TRUE(cp.settings);
    EXPECT_EQ(cp.settings->dtmf_names.value(0), "N");
}

TEST(Parser, MarkerDecidesLayoutNotSize) {
    struct Case {
        bool marker;
        int size;
    };
    // All four pairings of marker and size are tried, so a parser that went by the size would fail
    // on the two mixed ones.
    for (const Case c : {Case{true, TOTAL_SIZE}, Case{false, TOTAL_SIZE}, Case{true, TOTAL_SIZE_LEGACY},
                         Case{false, TOTAL_SIZE_LEGACY}}) {
        ImageBuilder img(c.marker, c.size);
        if (c.marker) {
            img.put_channel(4, "Cur", 43000000, 43000000);
            // Slot 1 is used because it begins one record length into the area; with the wrong
            // record size the parser would look in the wrong place.
            img.put_group_list(1, "GL", {}, GROUP_LIST_SIZE);
        } else {
            img.put_legacy_channel(4, CHANNEL_MODE_DIGITAL, "Leg", 43000000, 43000000);
            img.put_group_list(1, "GL", {}, LEGACY_GROUP_LIST_SIZE);
        }
        QStringList lines;
        bool current = false;
        Codeplug cp = parse_quietly(img.data, &lines, &current);
        EXPECT_EQ(current, c.marker);
        EXPECT_EQ(lines.value(1), c.marker ? "Detected beta41+ layout: True" : "Detected beta41+ layout: False");
        ASSERT_EQ(cp.channels.size(), 1u);
        EXPECT_EQ(cp.channels[0]->name, c.marker ? "Cur" : "Leg");
        EXPECT_EQ(cp.channels[0]->rx_freq, 43000000);
        // Slots count from 0 in the image, while channel positions and group list indexes count
        // from 1: slot 4 gives 5, slot 1 gives 2.
        EXPECT_EQ(cp.channels[0]->position, 5);
        ASSERT_EQ(cp.group_lists.size(), 1u);
        EXPECT_EQ(cp.group_lists[0]->index, 2);
        // The shorter image has no DTMF name block, whatever its marker says. The parser supplies
        // an erased one, which decodes to sixteen empty names.
        if (c.size == TOTAL_SIZE_LEGACY) {
            EXPECT_EQ(cp.dtmf_names_data, QByteArray(SIZE_DTMF_NAMES, char(0xFF)));
            EXPECT_EQ(cp.settings->dtmf_names, QStringList(16, QString()));
        }
    }
}

TEST(Parser, DtmfNames) {
    QByteArray block(SIZE_DTMF_NAMES, char(0xFF));
    // The length is given explicitly because the zero bytes would otherwise end the string.
    // Replacing six bytes by six keeps the later names at their multiples of 16.
    block.replace(0, 6, QByteArray("Home\0\0", 6));
    // The literal is split because B is a hex digit and would be taken into the \xE3 escape. Seven
    // bytes are written out and the terminating zero is the eighth. The leading space and the two
    // bytes outside ASCII do not appear in the name, leaving "AB".
    block.replace(16, 8,
                  QByteArray(" A\xC4\xE3"
                             "B\0 ",
                             8));
    // A name may fill all 16 bytes without a terminator and must not run on into the next one.
    block.replace(32, 16, QByteArray("0123456789ABCDEF"));
    const QStringList n = CodeplugParser::parse_dtmf_names(block);
    ASSERT_EQ(n.size(), 16);
    EXPECT_EQ(n[0], "Home");
    EXPECT_EQ(n[1], "AB");
    EXPECT_EQ(n[2], "0123456789ABCDEF");
    EXPECT_EQ(n[3], "");
    // A block that is too short still gives 16 entries, the ones it does not reach being empty.
    EXPECT_EQ(CodeplugParser::parse_dtmf_names(QByteArray("X")), QStringList({"X"}) + QStringList(15, QString()));
}

TEST(Parser, CurrentChannelFields) {
    namespace m = channel_map;
    ImageBuilder img;
    char* r = img.put_channel(2, "Rpt", 14500000, 14460000);
    // own ID, rx_tx 2, analog, time slot 2, monitor, dmr_mode
    r[m::FLAGS] = char(0x08 | (2 << 4) | 0x40 | 0x02 | 0x01 | 0x04);
    r[m::SCRAMBLE_COLOR] = char(0x75);                            // colour 7, scrambler 5
    r[m::TOT_POWER] = char(0x40 | 0x2A);                          // high, tot 42
    r[m::PRIORITY_SCAN] = char(0x80 | (2 << 5) | (1 << 3) | 5);   // remove, dmr 2, ana 1, tail 5
    r[m::ANALOG_OPTIONS] = char((1 << 6) | (2 << 4) | (6 << 1));  // narrow, SSB, ctdcs 6
    // The top digit gives the kind of tone and the rest its value: 0x29E is 670, in tenths of a
    // hertz 67.0. Below, 0x013 is octal 023 and the top digit 3 marks the inverted code, D023I.
    write_u16(r, m::RX_CTCSS, 0x129E);
    write_u16(r, m::TX_CTCSS, 0x3013);
    encode_bcd(1234567, r + m::DMR_ID);
    write_u32(r, m::MUTE_CODE, 0xDEADBEEF);
    Codeplug cp = parse_quietly(img.data);
    ASSERT_EQ(cp.channels.size(), 1u);
    const Channel& c = *cp.channels[0];
    EXPECT_EQ(c.position, 3);
    EXPECT_EQ(c.name, "Rpt");
    EXPECT_EQ(c.tx_freq, 14460000);
    EXPECT_EQ(c.mode, ChannelMode::ANALOG);
    EXPECT_FALSE(c.use_radio_id);
    EXPECT_EQ((std::array{c.rx_tx, c.dmr_time_slot, c.dmr_monitor, c.dmr_mode}), (std::array{2, 1, 1, 1}));
    EXPECT_EQ((std::array{c.dmr_color_code, c.scramble, c.tot}), (std::array{7, 5, 42}));
    EXPECT_EQ(c.power, PowerLevel::HIGH);
    EXPECT_EQ(c.scan, ScanMode::REMOVE);
    EXPECT_EQ((std::array{c.dmr_busy_lock, c.ana_busy_lock, c.tail_tone}), (std::array{2, 1, 5}));
    EXPECT_EQ((std::array{c.bandwidth, c.ctdcs_select}), (std::array{1, 6}));
    EXPECT_EQ(c.analog_modulation, AnalogModulation::SSB);
    EXPECT_EQ(c.rx_ctcss, QString("67.0"));
    EXPECT_EQ(c.tx_ctcss, QString("D023I"));
    EXPECT_EQ(c.dmr_id, 1234567);
    EXPECT_EQ(c.mute_code, 0xDEADBEEF);
    EXPECT_EQ((std::array{c.alarm, c.tot_analog}), (std::array{0, 0}));

    // modulation bits 3 read as FM; a clear flags byte is digital with the radio's ID
    r[m::ANALOG_OPTIONS] = char(3 << 4);
    r[m::FLAGS] = 0;
    r[m::TOT_POWER] = 0;
    // Copied, not bound by reference: the Codeplug is a temporary that is gone at the end of this
    // statement.
    const Channel d = *parse_quietly(img.data).channels.at(0);
    EXPECT_EQ(d.analog_modulation, AnalogModulation::FM);
    EXPECT_EQ(d.mode, ChannelMode::DIGITAL);
    EXPECT_TRUE(d.use_radio_id);
    EXPECT_EQ(d.power, PowerLevel::LOW);
}

TEST(Parser, ChannelPresenceAndFailures) {
    namespace m = channel_map;
    ImageBuilder img;
    char* r = img.put_channel(0, "NoFreq", 0xFFFFFFFF, 0xFFFFFFFF);  // built, then dropped as empty
    img.put_channel(1, "", 14500000, 0);                             // kept with an empty name
    r = img.put_channel(2, "", 0, 0xFFFFFFFF);                       // nothing at all: absent
    img.put_channel(3, "TooHigh", 100000001, 0);                     // fails its construction check
    img.put_channel(4, "Top", 100000000, 100000000);

    // Slots are first read one at a time, then the whole image is parsed, because the two differ:
    // parse_channel still returns the channel without a frequency, and only parse drops it.
    CodeplugParser parser(img.data);
    DiagCapture capture;
    EXPECT_TRUE(parser.parse_channel(0).has_value());
    EXPECT_FALSE(parser.parse_channel(2).has_value());
    EXPECT_FALSE(parser.parse_channel(5).has_value());  // erased slot
    // Slot numbers outside the table give no channel instead of a read beyond it.
    EXPECT_FALSE(parser.parse_channel(-1).has_value());
    EXPECT_FALSE(parser.parse_channel(MAX_CHANNELS).has_value());
    const Codeplug cp = parser.parse();
    EXPECT_EQ(names(cp.channels), (QStringList{"", "Top"}));
    // The position comes from the slot, not from the place in the list, so dropped slots leave
    // gaps: slot 1 is position 2 even as the first channel kept.
    EXPECT_EQ(cp.channels[0]->position, 2);
    // The warning uses the slot number counted from 0, and parsing goes on to slot 4 after it.
    EXPECT_TRUE(capture.lines().contains("Warning: Error parsing channel 3: Invalid RX frequency: 100000001"));
    EXPECT_TRUE(capture.lines().contains("Parsed 2 channels"));
    Q_UNUSED(r);
}

TEST(Parser, ChannelReferencesResolveToUuids) {
    namespace m = channel_map;
    ImageBuilder img;
    img.put_contact(0, CONTACT_TYPE_GROUP, 91, "TG91");
    img.put_contact(5, CONTACT_TYPE_PRIVATE, 0, "Empty");  // dropped: references to it resolve to none
    img.put_group_list(2, "GL3", {});
    img.put_key(4, 0, "K5", QByteArray::fromHex("0123456789"));
    struct Case {
        int slot;
        uint16_t contact;
        uint8_t group_list;
        uint16_t key;
    };
    // Contact references count from 0 and use 0xFFFF for none, while group list and key references
    // count from 1 and use 0 for none. In the last row 0x07FF is contact slot 2047, which is
    // erased, and the other two numbers point past their tables.
    const Case cases[] = {
        {9, 0x0000, 3, 5},   // contact slot 0, group list slot 2, key slot 4
        {10, 0xFFFF, 0, 0},  // none of them
        {11, 0x0005, 2, 6},  // contact dropped as empty, group list slot 1 and key slot 5 erased
        {12, 0x07FF, 255, 0xFFFF},
    };
    for (const Case& c : cases) {
        char* r = img.put_channel(c.slot, QString("Ch%1").arg(c.slot), 44000000, 44000000);
        write_u16(r, m::CONTACT, c.contact);
        write_u8(r, m::GROUP_LIST, c.group_list);
        write_u16(r, m::ENCRYPT, c.key);
    }
    const Codeplug cp = parse_quietly(img.data);
    ASSERT_EQ(cp.channels.size(), 4u);
    ASSERT_EQ(cp.contacts.size(), 1u);
    ASSERT_EQ(cp.group_lists.size(), 1u);
    ASSERT_EQ(cp.encryption_keys.size(), 1u);
    const Channel& a = *cp.channels[0];
    EXPECT_EQ(a.contact_uuid, cp.contacts[0]->uuid);
    EXPECT_EQ(cp.contacts[0]->index, 1);
    EXPECT_EQ(a.group_list_uuid, cp.group_lists[0]->uuid);
    EXPECT_EQ(a.encrypt_uuid, cp.encryption_keys[0]->uuid);
    // Keys are indexed from 0, unlike contacts, where slot 0 has index 1 above.
    EXPECT_EQ(cp.encryption_keys[0]->index, 4);
    for (int i = 1; i < 4; ++i) {
        // A reference that cannot be resolved ends up as an empty uuid, never as one without a
        // record behind it.
        EXPECT_EQ(cp.channels[i]->contact_uuid, "") << i;
        EXPECT_EQ(cp.channels[i]->group_list_uuid, "") << i;
        EXPECT_EQ(cp.channels[i]->encrypt_uuid, "") << i;
    }
}

TEST(Parser, LegacyChannels) {
    namespace m = legacy_channel_map;
    ImageBuilder img(false);
    img.put_contact(2, CONTACT_TYPE_GROUP, 3100, "TG3100");
    img.put_group_list(0, "Old", {2}, LEGACY_GROUP_LIST_SIZE);

    char* d = img.put_legacy_channel(0, CHANNEL_MODE_DIGITAL, "Dig", 43862500, 43862500);
    d[m::ID_SELECT] = 1;
    d[m::TIME_SLOT] = 1;
    // 20 is binary 10100; its low four bits give the 4 expected below.
    d[m::COLOR_CODE] = 20;  // a whole byte for a 4-bit field: masked, with a warning
    d[m::DMR_MODE] = 1;
    d[m::MONITOR] = 1;
    d[m::DMR_BUSY_LOCK] = 2;
    d[m::TOT] = 9;
    d[m::ALARM] = 3;  // masked to 1
    d[m::POWER] = 1;
    // The group list number counts from 1 and the contact number from 0, so these mean slot 0 and
    // slot 2.
    write_u16(d, m::GROUP_LIST, 1);
    write_u16(d, m::CONTACT, 2);
    encode_bcd(2345678, d + m::DMR_ID);

    char* a = img.put_legacy_channel(1, CHANNEL_MODE_ANALOG, "Ana", 14652000, 14652000);
    // Adds up to 0x54: bandwidth 1 in bit 6, modulation 1 (AM) from bit 4 and ctdcs_select 2 from
    // bit 1, placed as in the current layout.
    a[m::ANALOG_OPTIONS] = char((1 << 6) | (1 << 4) | (2 << 1));
    // Tail tone 1 in the high half of the byte, scrambler 2 in the low half.
    a[m::TAIL_SCRAMBLE] = 0x12;
    a[m::ANA_BUSY_LOCK] = 1;
    // 0xE5 has its three top bits set and is read as 5, so those bits are not part of the value.
    a[m::TOT_ANALOG] = char(0xE5);
    a[m::POWER] = 2;  // anything but 1 is low
    // The same code as the 0x3013 in the current layout test, but with top digit 2, which gives
    // the normal form D023N instead of the inverted D023I.
    write_u16(a, m::TX_CTCSS, 0x2013);
    write_u32(a, m::MUTE_CODE, 77);
    img.put_legacy_channel(2, 2, "Gone", 14652000, 14652000);  // mode 2: empty slot
    // One below the erased value 0xFFFFFFFF, so it counts as a real frequency and fails the range
    // check. The message shows 4294967294, which a signed 32-bit number would turn into -2.
    img.put_legacy_channel(3, CHANNEL_MODE_ANALOG, "Big", 0xFFFFFFFE, 0);

    QStringList lines;
    const Codeplug cp = parse_quietly(img.data, &lines);
    ASSERT_EQ(names(cp.channels), (QStringList{"Dig", "Ana"}));
    EXPECT_TRUE(lines.contains("Warning: Error parsing legacy channel 3: Invalid RX frequency: 4294967294"));
    const Channel& dc = *cp.channels[0];
    EXPECT_EQ(dc.mode, ChannelMode::DIGITAL);
    EXPECT_FALSE(dc.use_radio_id);
    EXPECT_EQ((std::array{dc.dmr_time_slot, dc.dmr_color_code, dc.dmr_mode, dc.dmr_monitor, dc.dmr_busy_lock, dc.tot,
                          dc.alarm}),
              (std::array{1, 4, 1, 1, 2, 9, 1}));
    // A masked value is reported with both the stored and the resulting number, and the channel is
    // kept.
    EXPECT_TRUE(lines.contains("Warning: legacy channel 0: colour code 20 is out of range (0-15), read as 4"));
    EXPECT_TRUE(lines.contains("Warning: legacy channel 0: alarm 3 is out of range (0-1), read as 1"));
    EXPECT_EQ(dc.power, PowerLevel::HIGH);
    EXPECT_EQ(dc.scan, ScanMode::ADD);
    EXPECT_EQ(dc.dmr_id, 2345678);
    EXPECT_EQ(dc.contact_uuid, cp.contacts.at(0)->uuid);
    EXPECT_EQ(dc.group_list_uuid, cp.group_lists.at(0)->uuid);
    EXPECT_EQ(cp.group_lists[0]->contacts, QStringList{cp.contacts[0]->uuid});
    EXPECT_EQ(dc.rx_ctcss, std::nullopt);

    const Channel& ac = *cp.channels[1];
    EXPECT_EQ(ac.mode, ChannelMode::ANALOG);
    EXPECT_EQ((std::array{ac.tail_tone, ac.scramble, ac.ana_busy_lock, ac.tot_analog}), (std::array{1, 2, 1, 5}));
    EXPECT_EQ(ac.scan, ScanMode::REMOVE);
    EXPECT_EQ(ac.power, PowerLevel::LOW);
    EXPECT_EQ(ac.analog_modulation, AnalogModulation::AM);
    EXPECT_EQ((std::array{ac.bandwidth, ac.ctdcs_select}), (std::array{1, 2}));
    EXPECT_EQ(ac.tx_ctcss, QString("D023N"));
    EXPECT_EQ(ac.mute_code, 77);
    EXPECT_TRUE(ac.use_radio_id);
    EXPECT_EQ(ac.dmr_color_code, 1);  // digital fields keep their defaults

    // Called directly, the function has to check its own bounds, against both the slot count and
    // the real length of the data: 100 bytes do not reach slot 5.
    EXPECT_FALSE(parse_channel_legacy(img.data, MAX_CHANNELS).has_value());
    EXPECT_FALSE(parse_channel_legacy(QByteArray(100, 0), 5).has_value());
}

TEST(Parser, Contacts) {
    ImageBuilder img;
    img.put_contact(0, CONTACT_TYPE_GROUP, 0, "Zero");          // ID 0: empty, dropped
    img.put_contact(1, CONTACT_TYPE_ALL_CALL, 0, "All");        // stays with 16,777,215
    img.put_contact(2, 3, 5, "Type3");                          // not a type: absent
    img.put_contact(3, CONTACT_TYPE_PRIVATE, 99999999, "Big");  // above the ID range
    // The last slot, to show that the table is read to its end; it becomes index 2048.
    img.put_contact(2047, CONTACT_TYPE_PRIVATE, 1234567, "Last");
    QStringList lines;
    const Codeplug cp = parse_quietly(img.data, &lines);
    ASSERT_EQ(cp.contacts.size(), 2u);
    EXPECT_EQ(cp.contacts[0]->name, "All");
    EXPECT_EQ(cp.contacts[0]->dmr_id, 16777215);
    EXPECT_EQ(cp.contacts[0]->contact_type, ContactType::ALL_CALL);
    EXPECT_EQ(cp.contacts[0]->index, 2);
    EXPECT_EQ(cp.contacts[1]->index, 2048);
    EXPECT_EQ(cp.contacts[1]->contact_type, ContactType::PRIVATE);
    EXPECT_TRUE(lines.contains("Warning: Error parsing contact 3: Invalid DMR ID: 99999999"));
}

TEST(Parser, GroupLists) {
    ImageBuilder img;
    img.put_contact(0, CONTACT_TYPE_GROUP, 1, "C1");
    img.put_contact(3, CONTACT_TYPE_GROUP, 4, "C4");
    // References count from 0. 0xFFFF and 2048 name no contact slot and are skipped without ending
    // the list, so 3 and 0 remain, in stored order and not sorted: C4, then C1.
    img.put_group_list(0, "Mixed", {3, 0xFFFF, 2048, 1, 0});  // slot 1 is erased: dropped
    char* r = img.put_group_list(1, "Unused", {0});
    // The record has a name and a contact, but an in-use byte of 2 does not mark it as used, so
    // the list is absent.
    r[group_list_map::IN_USE] = 2;
    img.put_group_list(2, "", {0});  // no name: absent
    char* full = img.put_group_list(149, "Last", {});
    write_u16(full, group_list_map::CONTACTS + 2 * 31, 3);  // the 32nd reference is read
    const Codeplug cp = parse_quietly(img.data);
    ASSERT_EQ(cp.group_lists.size(), 2u);
    const QString c1 = cp.contacts[0]->uuid, c4 = cp.contacts[1]->uuid;
    EXPECT_EQ(cp.group_lists[0]->contacts, (QStringList{c4, c1}));
    EXPECT_EQ(cp.group_lists[1]->index, 150);
    EXPECT_EQ(cp.group_lists[1]->contacts, QStringList{c4});

    // legacy geometry: 272-byte records with 128 references each
    ImageBuilder old(false);
    old.put_contact(0, CONTACT_TYPE_GROUP, 1, "C1");
    char* lr = old.put_group_list(31, "Legacy", {}, LEGACY_GROUP_LIST_SIZE);
    // The last of the 128 references, 254 bytes after the first. A parser that stopped at the
    // current layout's 32 would return an empty list.
    write_u16(lr, group_list_map::CONTACTS + 2 * 127, 0);
    const Codeplug lcp = parse_quietly(old.data);
    ASSERT_EQ(lcp.group_lists.size(), 1u);
    EXPECT_EQ(lcp.group_lists[0]->index, 32);
    EXPECT_EQ(lcp.group_lists[0]->contacts, QStringList{lcp.contacts[0]->uuid});

    // geometries that do not fit the area or the record are refused, not read out of bounds
    CodeplugParser p(img.data);
    // The arguments are slot, number of slots, record size and references per record. The three
    // calls fail in turn on a slot past the count, one reference too many for the record, and a
    // record larger than the whole area.
    EXPECT_FALSE(p.parse_group_list(200, 150, GROUP_LIST_SIZE, 32).has_value());
    EXPECT_FALSE(p.parse_group_list(0, 150, GROUP_LIST_SIZE, 33).has_value());
    EXPECT_FALSE(p.parse_group_list(0, 1, SIZE_GROUPLISTS + 1, 1).has_value());
}

TEST(Parser, Zones) {
    namespace m = zone_map;
    ImageBuilder img;
    for (int slot : {0, 1, 2, 3, 4, 5}) img.put_channel(slot, QString("Ch%1").arg(slot), 44000000, 44000000);
    // count 5 over references with two invalid ones: keeps slots 0-4, never looks at 5
    char* z = img.put_zone(0, "Five", {0, 0xFFFF, 1, 2000, 2, 3, 4, 5}, 5, 4, 5);
    std::memset(z + m::SCAN_BITMAP, 0, m::SCAN_BITMAP_SIZE);
    // Bits are matched to the references left after invalid numbers are skipped, so bits 0 to 4
    // belong to slots 0 to 4: off, on, on, off, on. Counted over the stored places, slot 4 would
    // take bit 6 and be off.
    z[m::SCAN_BITMAP] = char(0b10110);
    // a reference to an empty slot loses its entry and its flag, and the current
    // channels move up with the list: A on slot 2 follows it to place 1, B on the
    // lost slot falls back to the first place
    z = img.put_zone(1, "Gap", {0, 7, 2}, -1, 2, 1);
    std::memset(z + m::SCAN_BITMAP, 0, m::SCAN_BITMAP_SIZE);
    // Slot 7 is a valid number without a channel, so it does use up bit 1 and takes it along when
    // it goes. Bits 0 and 2 remain for slots 0 and 2, both on; matching the bits after the removal
    // would switch slot 2 off.
    z[m::SCAN_BITMAP] = char(0b101);
    img.put_zone(2, "AllScan", {1, 2});  // erased bitmap: every channel in scan
    z = img.put_zone(3, "NoScan", {1, 2});
    // All zeros is a real setting, every channel out of scan, as opposed to the erased bitmap of
    // the zone before.
    std::memset(z + m::SCAN_BITMAP, 0, m::SCAN_BITMAP_SIZE);
    img.put_zone(4, "", {1});  // no name: absent
    z = img.put_zone(5, "Erased", {1});
    z[m::COUNT] = char(0xFF);               // byte 0 erased: absent
    // 0x01FE has low byte 0xFE, so it does not look erased. The zone is kept although it has no
    // channels.
    img.put_zone(255, "Many", {}, 0x01FE);  // count above 200 with no references

    const Codeplug cp = parse_quietly(img.data);
    ASSERT_EQ(cp.zones.size(), 5u);
    // Works because slots 0 to 5 all hold a channel, so a channel's slot equals its place in the
    // list.
    const auto uuid = [&](int slot) { return cp.channels.at(size_t(slot))->uuid; };
    const Zone& five = *cp.zones[0];
    EXPECT_EQ(five.index, 0);
    EXPECT_EQ(five.channels, (QStringList{uuid(0), uuid(1), uuid(2), uuid(3), uuid(4)}));
    EXPECT_EQ(five.scan_list, (QList<bool>{false, true, true, false, true}));
    // The limit is the number of kept references: 4 is the last valid place, and 5 falls back to
    // 0.
    EXPECT_EQ(five.cur_ch, (std::array{4, 0}));  // 5 is not below the 5 kept references

    const Zone& gap = *cp.zones[1];
    EXPECT_EQ(gap.channels, (QStringList{uuid(0), uuid(2)}));
    EXPECT_EQ(gap.scan_list, (QList<bool>{true, true}));
    EXPECT_EQ(gap.cur_ch, (std::array{1, 0}));

    EXPECT_EQ(cp.zones[2]->scan_list, (QList<bool>{true, true}));
    EXPECT_EQ(cp.zones[3]->scan_list, (QList<bool>{false, false}));
    EXPECT_EQ(cp.zones[4]->index, 255);
    EXPECT_TRUE(cp.zones[4]->channels.isEmpty());
}

TEST(Parser, EncryptionKeys) {
    ImageBuilder img;
    // The bytes are 12, 34, 5F and FF. The end is a whole byte of FF, so the single F in 5F still
    // belongs to the value.
    img.put_key(0, 0, "Arc", QByteArray::fromHex("12345FFF"));  // stops at 0xFF
    img.put_key(1, 0, "NoValue", QByteArray::fromHex("FF12"));  // empty value: dropped
    img.put_key(2, 3, "Type3", QByteArray::fromHex("12"));      // not a type: absent
    char* r = img.put_key(3, 1, "Zero", QByteArray::fromHex("12"));
    r[key_map::NUMBER] = 0;  // key number 0: absent
    // Sixteen digits for a type that holds ten: the value is cut, not refused.
    img.put_key(4, 0, "Long", QByteArray::fromHex("0123456789ABCDEF"));
    img.put_key(5, 2, "Aes256", QByteArray(32, char(0xAB)));
    img.put_key(6, 1, "", QByteArray::fromHex("12"));  // no alias: absent
    r = img.put_key(255, 1, "Last", QByteArray::fromHex("a1"));
    r[key_map::NUMBER] = 7;  // any other number only marks the slot used
    const Codeplug cp = parse_quietly(img.data);
    QStringList got;
    // The expected indexes are slot numbers from 0; the last key shows 255, not the 7 stored in
    // it. Values come back in upper case.
    for (const auto& k : cp.encryption_keys) got << QString("%1:%2:%3").arg(k->index).arg(k->alias, k->value);
    EXPECT_EQ(got, (QStringList{"0:Arc:12345F", "4:Long:0123456789", "5:Aes256:" + QString("AB").repeated(32),
                                "255:Last:A1"}));
    EXPECT_EQ(cp.encryption_keys[2]->enc_type, EncryptionType::AES_256);
}

// Any content of either size parses (with warnings) and never throws or reads out of bounds.
TEST(Parser, RandomAndMutatedImagesNeverFail) {
    // A fixed seed gives the same images on each run, so the round number in a failure is enough
    // to reproduce it.
    std::mt19937 rng(20261215);
    // Damaging a well-filled image gets further into the parser than pure noise, since most
    // records still look valid.
    ImageBuilder base;
    for (int i = 0; i < 40; ++i) {
        base.put_channel(i, QString("C%1").arg(i), 14500000 + i, 14500000);
        base.put_contact(i, CONTACT_TYPE_GROUP, uint32_t(i + 1), QString("T%1").arg(i));
        // The last of these zones refers to channel slot 40, which is never filled, so an
        // unresolved reference is present even before any damage.
        base.put_zone(i, QString("Z%1").arg(i), {uint16_t(i), uint16_t(i + 1)});
        base.put_key(i, uint8_t(i % 3), QString("K%1").arg(i), QByteArray::fromHex("0123456789abcdef"));
    }
    for (int i = 0; i < 150; ++i) base.put_group_list(i, QString("G%1").arg(i), {uint16_t(i), 5});

    for (int round = 0; round < 300; ++round) {
        // The size alternates by round and the kind of content changes every third one, so both
        // kinds occur in both sizes.
        const int size = (round % 2) ? TOTAL_SIZE : TOTAL_SIZE_LEGACY;
        QByteArray image;
        if (round % 3 == 0) {
            image.resize(size);
            for (char& b : image) b = char(rng() & 0xFF);
        } else {
            image = base.data.left(size);
            const int flips = 1 + int(rng() % 4000);
            // The same byte may be hit twice or receive its old value, so the count is an upper
            // limit on the changes.
            for (int f = 0; f < flips; ++f) image[int(rng() % uint32_t(size))] = char(rng() & 0xFF);
        }
        // Noise would hardly ever contain the marker, so it is written in now and then to reach
        // the current layout, and destroyed in other rounds to force the legacy one. When both
        // apply, as in round 35, the second write wins.
        if (round % 5 == 0) image.replace(BETA41_MAGIC_OFFSET, 4, BETA41_MAGIC);
        if (round % 7 == 0) image.replace(BETA41_MAGIC_OFFSET, 4, "XXXX");
        ASSERT_NO_THROW(parse_quietly(image)) << "round " << round;
    }
}
