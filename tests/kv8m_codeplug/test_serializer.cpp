/*
 * Checks the codeplug writer byte by byte: codeplugs are built in memory, passed to
 * CodeplugSerializer, and the resulting records are compared with expected hex. The tests go from
 * single records to whole images, then to files on disk, and end with images read back through
 * CodeplugParser. Records refer to one another by uuid in memory and by slot number in the image,
 * so much of the work is about numbering. serialize() also changes the codeplug it is given: it
 * numbers records, places channels that have no position and stores the encoded settings blocks.
 * For that reason many tests look at the codeplug again after writing.
 */
#include "image_builder.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/serializer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

using namespace kv8m;

namespace {

// fromHex skips characters that are not hex digits, so the spaces in the expected strings only
// group the fields.
QByteArray hex(const char* h) { return QByteArray::fromHex(h); }
// Erased bytes are 0xFF. They stand for an empty slot and also fill the unused end of a name.
QByteArray ff(int n) { return QByteArray(n, char(0xFF)); }

// Adds a channel and returns the codeplug's own record, so later edits through the pointer are
// written too. Positions start at 1, and 0 leaves the choice to the writer. The default of
// 14652000 is 146.52 MHz in steps of 10 Hz; an rx of 0 makes the channel empty.
ChannelPtr add_channel(Codeplug& cp, const QString& name, int position, qint64 rx = 14652000) {
    Channel ch;
    ch.name = name;
    ch.position = position;
    ch.rx_freq = rx;
    ch.tx_freq = rx;
    return cp.add_channel(ch);
}

// An empty name or an ID of 0 makes the contact empty, which some tests use on purpose.
ContactPtr add_contact(Codeplug& cp, const QString& name, qint64 id) {
    Contact c;
    c.name = name;
    c.dmr_id = id;
    return cp.add_contact(c);
}

EncryptionKeyPtr add_key(Codeplug& cp, const QString& alias, const QString& value = "1234567890") {
    EncryptionKey k;
    k.alias = alias;
    k.value = value;
    return cp.add_encryption_key(k);
}

// Slots count from 0 while channel positions count from 1, so the channel at position 5 is found
// in slot 4.
QByteArray channel_slot(const QByteArray& image, int slot) {
    return image.mid(OFFSET_CHANNELS + slot * CHANNEL_SIZE, CHANNEL_SIZE);
}
QByteArray contact_slot(const QByteArray& image, int slot) {
    return image.mid(OFFSET_CONTACTS + slot * CONTACT_SIZE, CONTACT_SIZE);
}
QByteArray zone_slot(const QByteArray& image, int slot) {
    return image.mid(OFFSET_ZONES + slot * ZONE_SIZE, ZONE_SIZE);
}
QByteArray key_slot(const QByteArray& image, int slot) {
    return image.mid(OFFSET_ENCRYPT + slot * ENCRYPT_KEY_SIZE, ENCRYPT_KEY_SIZE);
}
QByteArray group_list_slot(const QByteArray& image, int slot) {
    return image.mid(OFFSET_GROUPLISTS + slot * GROUP_LIST_SIZE, GROUP_LIST_SIZE);
}

// Returns the message of the Error that serialize() throws, or an empty string when writing
// succeeds. The codeplug is taken by non-const reference because serialize() updates it.
QString error_of(Codeplug& cp) {
    try {
        CodeplugSerializer::serialize(cp);
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// A file that cannot be opened reads as an empty array, not as an error.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// Gives neighbouring fields different values, so that a swapped or shifted field shows up in the
// packed bytes.
TEST(SerializeChannel, EveryFieldInItsBits) {
    Channel ch;
    ch.name = "Rpt";
    ch.rx_freq = 43912500;
    ch.tx_freq = 43312500;
    ch.mode = ChannelMode::DIGITAL;
    ch.dmr_monitor = 1;
    ch.dmr_time_slot = 1;
    ch.rx_tx = 6;  // masked to 2 bits
    ch.use_radio_id = false;
    ch.dmr_id = 1234567;
    ch.scramble = 3;
    ch.dmr_color_code = 12;
    ch.tot = 5;
    ch.tot_analog = 9;  // not used by a digital channel
    ch.tail_tone = 2;
    ch.ana_busy_lock = 1;
    ch.dmr_busy_lock = 3;
    ch.scan = ScanMode::REMOVE;
    ch.ctdcs_select = 5;
    ch.analog_modulation = AnalogModulation::AM;
    ch.bandwidth = 1;
    ch.rx_ctcss = "67.0";
    ch.tx_ctcss = "D023I";
    ch.mute_code = 0x12345678;
    ch.contact_uuid = "c";
    ch.group_list_uuid = "g";
    ch.encrypt_uuid = "k";
    // The maps carry numbers with different bases. Contact 3 counts from 1 and is written as slot
    // 2 (0200), while group list 5 and key 7 are written as they are.
    const QByteArray rec = CodeplugSerializer::serialize_channel(ch, {{"c", 3}}, {{"g", 5}}, {{"k", 7}});
    // Multi-byte numbers are little-endian: 43912500 is 0x029E0D34, written 34 0D 9E 02. In the
    // first byte, rx_tx 6 is masked to 2 and adds 0x20. The second byte holds colour code 12 and
    // scrambler 3 as C and 3. The third is time-out 5 plus 0x40 for high power. The DMR ID is BCD
    // with its lowest digits first, so 01234567 becomes 67 45 23 01.
    const QByteArray expected = hex("2B C3 45 EA 5A 340d9e02 74e59402 9E12 1330 0200 05 0700 67452301 78563412 FFFF") +
                                QByteArray("Rpt") + ff(13);
    EXPECT_EQ(rec.toHex(' '), expected.toHex(' '));
}

TEST(SerializeChannel, AnalogTimeoutRadioIdAndDroppedReferences) {
    Channel ch;
    ch.rx_freq = 14652000;
    ch.mode = ChannelMode::ANALOG;
    ch.power = PowerLevel::LOW;
    ch.tot = 5;
    ch.tot_analog = 9;
    ch.dmr_id = 555;  // ignored: the radio's ID is used
    ch.rx_ctcss = "D754N";
    ch.contact_uuid = "gone";
    ch.group_list_uuid = "gone";
    ch.encrypt_uuid = "gone";
    QByteArray rec = CodeplugSerializer::serialize_channel(ch, {}, {}, {});
    EXPECT_EQ(rec[0], char(0x40));
    // Low power leaves bit 0x40 clear, so the byte is just the analog time-out of 9.
    EXPECT_EQ(rec[2], char(9));
    // D754N is octal 754, which is 492 or 0x1EC. With the tag 0x2000 for a normal DCS code this
    // gives 0x21EC, stored low byte first. The absent TX tone is 0.
    EXPECT_EQ(rec.mid(13, 4), hex("EC21 0000"));
    // A reference missing from its map is written as "none", and the value differs by kind.
    // Contacts use FFFF because 0 is the first contact slot; group lists and keys count from 1, so
    // 0 is free to mean none.
    EXPECT_EQ(rec.mid(17, 5), hex("FFFF 00 0000"));
    EXPECT_EQ(rec.mid(22, 4), hex("00000000"));

    ch.tot_analog = 0;  // falls back to tot
    rec = CodeplugSerializer::serialize_channel(ch, {}, {}, {});
    EXPECT_EQ(rec[2], char(5));

    ch.rx_freq = 0;  // empty
    // Without a receive frequency the whole record is erased, whatever its other fields hold.
    EXPECT_EQ(CodeplugSerializer::serialize_channel(ch, {}, {}, {}), ff(CHANNEL_SIZE));
}

TEST(SerializeChannel, ToneTexts) {
    struct Case {
        std::optional<QString> tone;
        const char* bytes;
    };
    // A CTCSS tone is its digits with the dot dropped, plus 0x1000: 254.1 gives 2541 or 0x9ED,
    // stored as ED 19. A DCS code is read as octal, so 023 is 19 or 0x13, plus 0x2000 for N.
    // Absent, empty and malformed texts come out as 0, meaning no tone.
    const Case cases[] = {
        {std::nullopt, "0000"},     {QString(""), "0000"},    {QString("None"), "0000"},
        {QString("254.1"), "ED19"}, {QString("67"), "4310"},  {QString("abc"), "0000"},
        {QString("D023N"), "1320"}, {QString("D02"), "0000"}, {QString("DX23N"), "0000"},
    };
    for (const Case& c : cases) {
        Channel ch;
        // Any frequency other than 0 will do. With 0 the record would be erased and the tone bytes
        // would read FFFF.
        ch.rx_freq = 1;
        ch.tx_ctcss = c.tone;
        EXPECT_EQ(CodeplugSerializer::serialize_channel(ch, {}, {}, {}).mid(15, 2).toHex(),
                  QByteArray(c.bytes).toLower())
            << c.tone.value_or("<absent>").toStdString();
    }
}

TEST(SerializeRecords, ContactGroupListAndDtmfNames) {
    Contact c;
    c.name = "Local";
    c.contact_type = ContactType::PRIVATE;
    c.dmr_id = 3100001;
    // The ID is BCD with the lowest digits first: 03100001 becomes 01 00 10 03. Ten erased bytes
    // follow, then the name in a field of 16.
    EXPECT_EQ(CodeplugSerializer::serialize_contact(c), hex("00 00 01001003") + ff(10) + "Local" + ff(11));
    c.dmr_id = 0;  // empty
    EXPECT_EQ(CodeplugSerializer::serialize_contact(c), ff(CONTACT_SIZE));

    GroupList gl;
    gl.name = "TG";
    IndexMap contacts;
    // Forty members are offered to a record with room for 32. The map counts from 1, so contact
    // "1" is written as slot 0.
    for (int i = 1; i <= 40; ++i) {
        contacts.insert(QString::number(i), i);
        gl.contacts << QString::number(i);
    }
    gl.contacts.insert(1, "unknown");  // left out, does not take a place
    const QByteArray rec = CodeplugSerializer::serialize_group_list(gl, contacts);
    ASSERT_EQ(rec.size(), GROUP_LIST_SIZE);
    EXPECT_EQ(rec.left(16), hex("0001") + "TG" + ff(12));
    EXPECT_EQ(rec.mid(16, 6), hex("0000 0100 0200"));
    // Contact 32 is slot 31, or 0x1F. Had the unknown member used up a place, contact 31 would
    // stand here instead.
    EXPECT_EQ(rec.mid(78, 2), hex("1F00"));  // the 32nd reference is the last one
    gl.name.clear();
    EXPECT_EQ(CodeplugSerializer::serialize_group_list(gl, contacts), ff(GROUP_LIST_SIZE));

    // These names are plain ASCII: the ü is dropped and the name closes up to "Bro". The 19
    // letters of the last one are cut to 16, and places without a name stay erased.
    const QByteArray names =
        CodeplugSerializer::serialize_dtmf_names({"Home", QString::fromUtf8("Büro"), "ABCDEFGHIJKLMNOPQRS"});
    ASSERT_EQ(names.size(), SIZE_DTMF_NAMES);
    EXPECT_EQ(names.left(48), QByteArray("Home") + ff(12) + "Bro" + ff(13) + "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(names.mid(48), ff(SIZE_DTMF_NAMES - 48));
}

TEST(SerializeRecords, KeyNibbles) {
    EncryptionKey k;
    k.index = 4;
    k.alias = "Ops";
    k.enc_type = EncryptionType::ARC;
    // Nine digits for a cipher whose key has ten. Two digits share a byte, so the missing last one
    // is filled with F and the key still takes 5 bytes.
    k.value = "123456789";
    QByteArray rec = CodeplugSerializer::serialize_encryption_key(k);
    // Index 4 is written as key number 5, because key numbers in the image start at 1.
    EXPECT_EQ(rec.left(16), hex("05 00") + "Ops" + ff(11));
    EXPECT_EQ(rec.mid(16), hex("123456789F") + ff(27));

    k.enc_type = EncryptionType::AES_128;
    // An AES-128 key is 32 hex digits, so it fills 16 of the 32 bytes kept for key data.
    k.value = "abcdef0123456789ABCDEF012345678Z";  // lower case is upper-cased, a non-hex digit gives F
    rec = CodeplugSerializer::serialize_encryption_key(k);
    EXPECT_EQ(rec[1], char(1));
    EXPECT_EQ(rec.mid(16), hex("ABCDEF0123456789ABCDEF012345678F") + ff(16));

    k.value.clear();  // empty
    EXPECT_EQ(CodeplugSerializer::serialize_encryption_key(k), ff(ENCRYPT_KEY_SIZE));
}

// Follows the zone record through its parts: channel count, two current channels, name, room for
// 200 channel numbers, then a scan bitmap of 25 bytes with one bit per place.
TEST(SerializeZone, KeepsKnownChannelsClampsCurrentAndWritesBitmap) {
    Zone z;
    z.name = "Local";
    z.channels = {"a", "gone", "b"};
    z.scan_list = {true, false, true};
    z.cur_ch = {7, 1};
    QByteArray rec = CodeplugSerializer::serialize_zone(z, {{"a", 0}, {"b", 9}});
    // Dropping "gone" leaves two channels, so the last valid index is 1. The current channel 7 is
    // pulled back to it, and 1 is kept.
    EXPECT_EQ(rec.left(4), hex("0200 01 01"));
    EXPECT_EQ(rec.mid(4, 16), QByteArray("Local") + ff(11));
    EXPECT_EQ(rec.mid(20, 6), hex("0000 0900 FFFF"));
    // Scan flags move with their channels. The false belongs to "gone" and disappears with it,
    // leaving a and b in bits 0 and 1, which is 0x03.
    EXPECT_EQ(rec.mid(420, 25), hex("03") + QByteArray(24, '\0'));
    EXPECT_EQ(rec.mid(445), ff(67));

    // A scan list shorter than the channel list counts as "in scan".
    z.channels = {"a", "b", "c"};
    z.scan_list = {false};
    z.cur_ch = {7, 0};
    rec = CodeplugSerializer::serialize_zone(z, {{"a", 0}, {"b", 1}, {"c", 2}});
    EXPECT_EQ(rec.left(4), hex("0300 02 00"));
    // Only the first channel has a flag, and it is false. The other two default to true, so bits 1
    // and 2 are set: 0x02 + 0x04 = 0x06.
    EXPECT_EQ(rec[420], char(0x06));

    // A named zone without channels is still a real record, with a count and current channels of
    // 0. Only the missing name further down makes it an erased one.
    z.channels.clear();
    z.scan_list.clear();
    rec = CodeplugSerializer::serialize_zone(z, {});
    EXPECT_EQ(rec.left(4), hex("0000 00 00"));
    EXPECT_EQ(rec.mid(420, 25), QByteArray(25, '\0'));

    z.name.clear();
    EXPECT_EQ(CodeplugSerializer::serialize_zone(z, {}), ff(ZONE_SIZE));
}

TEST(Serialize, RenumbersByListOrderAndRemapsReferences) {
    Codeplug cp;
    auto a = add_contact(cp, "A", 1);
    auto b = add_contact(cp, "B", 2);
    auto c = add_contact(cp, "C", 3);
    // Erasing from the vector directly leaves the index numbers stale, and B's uuid stays in the
    // group list below. Serializing has to cope with both.
    cp.contacts.erase(cp.contacts.begin() + 1);  // B removed
    auto ch = add_channel(cp, "Ch", 1);
    ch->contact_uuid = c->uuid;
    GroupList gl;
    gl.name = "G";
    gl.contacts = {c->uuid, b->uuid, a->uuid};
    cp.add_group_list(gl);
    auto k0 = add_key(cp, "K0");
    auto k1 = add_key(cp, "K1");
    ch->encrypt_uuid = k1->uuid;
    Zone z0, z1;
    z0.name = "Z0";
    z1.name = "Z1";
    cp.add_zone(z0);
    auto zone1 = cp.add_zone(z1);

    const QByteArray image = CodeplugSerializer::serialize(cp);
    // Contacts and group lists are numbered from 1, keys and zones from 0. C moves from third to
    // second place, so its index becomes 2.
    EXPECT_EQ(a->index, 1);
    EXPECT_EQ(c->index, 2);
    EXPECT_EQ(cp.group_lists[0]->index, 1);
    EXPECT_EQ(k0->index, 0);
    EXPECT_EQ(k1->index, 1);
    EXPECT_EQ(zone1->index, 1);
    EXPECT_EQ(contact_slot(image, 0).mid(16, 1), "A");
    EXPECT_EQ(contact_slot(image, 1).mid(16, 1), "C");
    EXPECT_EQ(contact_slot(image, 2), ff(CONTACT_SIZE));
    EXPECT_EQ(channel_slot(image, 0).mid(17, 2), hex("0100"));               // C is now slot 1
    EXPECT_EQ(channel_slot(image, 0).mid(20, 2), hex("0200"));               // key number = slot + 1
    // The list's own order is kept, not the contacts' order: C in slot 1 comes before A in slot 0.
    EXPECT_EQ(group_list_slot(image, 0).mid(16, 6), hex("0100 0000 FFFF"));  // B left out
    EXPECT_EQ(key_slot(image, 1)[0], char(2));
    EXPECT_EQ(zone_slot(image, 1).mid(4, 2), "Z1");
}

// Empty records are not squeezed out. Removing them would shift the records behind them and change
// the slot numbers that references rely on.
TEST(Serialize, EmptyRecordsKeepTheirSlotEmpty) {
    Codeplug cp;
    add_contact(cp, "", 5);  // empty, still takes slot 0
    auto real = add_contact(cp, "Real", 6);
    auto ch = add_channel(cp, "Ch", 2);
    ch->contact_uuid = cp.contacts[0]->uuid;  // a reference to an empty record is still written
    const QByteArray image = CodeplugSerializer::serialize(cp);
    EXPECT_EQ(real->index, 2);
    EXPECT_EQ(contact_slot(image, 0), ff(CONTACT_SIZE));
    EXPECT_EQ(contact_slot(image, 1).mid(16, 4), "Real");
    EXPECT_EQ(channel_slot(image, 1).mid(17, 2), hex("0000"));
    EXPECT_EQ(channel_slot(image, 0), ff(CHANNEL_SIZE));
}

// An empty channel may share a position with a live one. Writing its erased record would wipe the
// live channel, so it must be passed over regardless of list order.
TEST(Serialize, EmptyChannelNeverOverwritesTheChannelAtItsPosition) {
    Codeplug cp;
    auto live = add_channel(cp, "Live", 5);
    auto stale = add_channel(cp, "Stale", 5, 0);    // empty, listed after the live one
    add_channel(cp, "Bad", 0, 0)->position = 2000;  // empty with no valid position: skipped
    Zone z;
    z.name = "Z";
    z.channels = {stale->uuid, live->uuid};
    z.scan_list = {true, true};
    cp.add_zone(z);
    const QByteArray image = CodeplugSerializer::serialize(cp);
    EXPECT_EQ(channel_slot(image, 4).mid(32, 4), "Live");
    // The zone lists the live channel once, not its slot twice.
    EXPECT_EQ(zone_slot(image, 0).left(2), hex("0100"));
    // Position 5 is slot 4. The stale channel, listed first in the zone, adds no entry of its own.
    EXPECT_EQ(zone_slot(image, 0).mid(20, 4), hex("0400 FFFF"));
}

TEST(Serialize, PlacesUnplacedChannels) {
    Codeplug cp;
    for (int p : {1, 2, 3}) add_channel(cp, QString::number(p), p);
    add_channel(cp, "empty at 5", 5, 0);  // empty channels' positions count as used
    auto x = add_channel(cp, "X", 0);
    auto y = add_channel(cp, "Y", 0);
    const QByteArray image = CodeplugSerializer::serialize(cp);
    // Free positions are handed out from the lowest up, in list order. 1 to 3 are taken, so X gets
    // 4; 5 is held by the empty channel, so Y gets 6.
    EXPECT_EQ(x->position, 4);
    EXPECT_EQ(y->position, 6);
    EXPECT_EQ(channel_slot(image, 3).mid(32, 1), "X");
    EXPECT_EQ(channel_slot(image, 5).mid(32, 1), "Y");

    // With every position taken, a channel that still needs one is an error and is not silently
    // dropped.
    Codeplug full;
    for (int p = 1; p <= MAX_CHANNELS; ++p) add_channel(full, "c", p);
    add_channel(full, "one too many", 0);
    EXPECT_EQ(error_of(full), "No available channel positions");
}

// The problems are collected and reported in one message, so the user can correct them together
// instead of meeting them one at a time.
TEST(Serialize, PositionErrors) {
    Codeplug cp;
    add_channel(cp, "A", 12);
    add_channel(cp, "B", 12);
    add_channel(cp, "C", 1025);
    EXPECT_EQ(error_of(cp),
              "Channel position errors: Duplicate position 12: 'A' and 'B'; Channel 'C' has invalid position 1025");
}

TEST(Serialize, KeyNumberLimit) {
    Codeplug cp;
    for (int i = 0; i < 254; ++i) add_key(cp, QString("K%1").arg(i));
    // The key number is one byte holding the slot plus 1, so slot 253 carries 254. The next
    // number, 255, would equal the erased byte 0xFF.
    EXPECT_EQ(key_slot(CodeplugSerializer::serialize(cp), 253)[0], char(254));

    // Empty keys may sit at places 254 and 255: they are written erased.
    add_key(cp, "", "");
    add_key(cp, "no value", "");
    EXPECT_EQ(key_slot(CodeplugSerializer::serialize(cp), 254), ff(ENCRYPT_KEY_SIZE));

    cp.encryption_keys[254]->alias = "K254";
    cp.encryption_keys[254]->value = "12";
    EXPECT_EQ(error_of(cp),
              "Too many encryption keys: key 'K254' would be number 255, but at most 254 keys can be written");
    // "%2" looks like a placeholder of QString::arg. If the alias were put in before the other
    // values, it could be replaced by one of them and the message would be garbled.
    cp.encryption_keys[254]->alias = "K%2";  // an alias is quoted as it stands
    EXPECT_EQ(error_of(cp),
              "Too many encryption keys: key 'K%2' would be number 255, but at most 254 keys can be written");
    // Emptying key 254 makes it harmless again, so the error now names the next one, at place 255
    // with number 256.
    cp.encryption_keys[254]->alias.clear();
    cp.encryption_keys[255]->value = "12";
    EXPECT_EQ(error_of(cp),
              "Too many encryption keys: key 'no value' would be number 256, but at most 254 keys can be written");

    // The record writer itself never truncates a number either.
    EncryptionKey k;
    k.alias = "x";
    k.value = "1";
    // Called directly, the record writer gets no help from the checks in serialize(), so it has to
    // refuse number 255 itself.
    k.index = 254;
    EXPECT_THROW(CodeplugSerializer::serialize_encryption_key(k), Error);
}

// Limits apply to the length of the list, even when its records are all empty, because an empty
// record still takes a slot. Each case goes one past its limit.
TEST(Serialize, ListsLongerThanTheirAreaAreRefused) {
    struct Case {
        const char* expected;
        std::function<void(Codeplug&)> fill;
    };
    const Case cases[] = {
        {"Too many contacts: 2049 (the codeplug holds at most 2048)",
         [](Codeplug& cp) {
             for (int i = 0; i < 2049; ++i) cp.contacts.push_back(std::make_shared<Contact>());
         }},
        {"Too many group lists: 151 (the codeplug holds at most 150)",
         [](Codeplug& cp) {
             for (int i = 0; i < 151; ++i) cp.group_lists.push_back(std::make_shared<GroupList>());
         }},
        {"Too many zones: 257 (the codeplug holds at most 256)",
         [](Codeplug& cp) {
             for (int i = 0; i < 257; ++i) cp.zones.push_back(std::make_shared<Zone>());
         }},
        {"Too many encryption keys: 257 (the codeplug holds at most 256)",
         [](Codeplug& cp) {
             for (int i = 0; i < 257; ++i) cp.encryption_keys.push_back(std::make_shared<EncryptionKey>());
         }},
    };
    for (const Case& c : cases) {
        Codeplug cp;
        // serialize() would give this channel a position if it got that far. Finding it still at 0
        // shows that the size checks run before any change.
        auto ch = add_channel(cp, "unplaced", 0);
        c.fill(cp);
        EXPECT_EQ(error_of(cp), c.expected);
        EXPECT_EQ(ch->position, 0);  // refused before anything was changed
    }
    // Exactly at the limits is fine.
    Codeplug cp;
    for (int i = 0; i < MAX_CONTACTS; ++i) cp.contacts.push_back(std::make_shared<Contact>());
    for (int i = 0; i < MAX_GROUP_LISTS; ++i) cp.group_lists.push_back(std::make_shared<GroupList>());
    for (int i = 0; i < MAX_ZONES; ++i) cp.zones.push_back(std::make_shared<Zone>());
    // All 256 places can be filled because these keys are empty; the limit of 254 concerns only
    // keys that are really written.
    for (int i = 0; i < MAX_ENCRYPT_KEYS; ++i) cp.encryption_keys.push_back(std::make_shared<EncryptionKey>());
    // Giving the last record of a list some content shows that the last slot lies fully inside its
    // area. A contact needs an ID as well as a name, or it would be written as erased.
    cp.contacts.back()->name = "last";
    cp.contacts.back()->dmr_id = 9;
    cp.zones.back()->name = "last";
    cp.group_lists.back()->name = "last";
    const QByteArray image = CodeplugSerializer::serialize(cp);
    EXPECT_EQ(image.size(), TOTAL_SIZE);
    EXPECT_EQ(contact_slot(image, MAX_CONTACTS - 1).mid(16, 4), "last");
    EXPECT_EQ(zone_slot(image, MAX_ZONES - 1).mid(4, 4), "last");
    EXPECT_EQ(group_list_slot(image, MAX_GROUP_LISTS - 1).mid(2, 4), "last");
    // The 288 bytes after the last group list stay erased.
    EXPECT_EQ(image.mid(OFFSET_GROUPLISTS + MAX_GROUP_LISTS * GROUP_LIST_SIZE, 288), ff(288));
    EXPECT_EQ(image.mid(OFFSET_ENCRYPT, SIZE_ENCRYPT), ff(SIZE_ENCRYPT));  // all keys empty
}

// Covers the two ways the settings blocks reach the image: copied raw when the codeplug has no
// decoded settings, and encoded from them when it has.
TEST(Serialize, BlocksWithAndWithoutSettings) {
    Codeplug cp;
    cp.cfg_data[100] = 0x12;
    cp.fm_data = QByteArray(SIZE_FM, 0x33);
    cp.dtmf_names_data = QByteArray(SIZE_DTMF_NAMES, 0x44);
    QByteArray image = CodeplugSerializer::serialize(cp);
    ASSERT_EQ(image.size(), TOTAL_SIZE);
    EXPECT_EQ(image.left(SIZE_CFG), cp.cfg_data);  // copied unchanged: no signature, no marker
    EXPECT_EQ(image.mid(BETA41_MAGIC_OFFSET, 4), ff(4));
    EXPECT_EQ(image.mid(OFFSET_FM, SIZE_FM), cp.fm_data);
    EXPECT_EQ(image.mid(OFFSET_DTMF_NAMES), QByteArray(SIZE_DTMF_NAMES, 0x44));

    cp.settings = RadioSettings{};
    cp.settings->dtmf_names[0] = "Home";
    cp.settings->radio_id = 42;
    image = CodeplugSerializer::serialize(cp);
    // Encoding settings adds the marker that was absent above. The radio ID 42 is BCD with the
    // lowest digits first, hence 42 00 00 00.
    EXPECT_EQ(image.mid(BETA41_MAGIC_OFFSET, 4), "QMRB");
    EXPECT_EQ(image.mid(384, 4), hex("42000000"));
    EXPECT_EQ(image.left(SIZE_CFG), cp.cfg_data);  // the codeplug keeps the encoded block
    EXPECT_EQ(image.mid(OFFSET_DTMF_NAMES, 16), QByteArray("Home") + ff(12));
    // The names block came from the settings and replaced the raw 0x44 bytes, both in the image
    // and in the codeplug.
    EXPECT_EQ(cp.dtmf_names_data, image.mid(OFFSET_DTMF_NAMES));

    // A refused settings value leaves the codeplug's block as it was.
    const QByteArray before = cp.cfg_data;
    // The value is refused while the settings are being encoded. The encoded block may therefore
    // only be stored in the codeplug once encoding has succeeded.
    cp.settings->key_beep = 300;
    EXPECT_THROW(CodeplugSerializer::serialize(cp), Error);
    EXPECT_EQ(cp.cfg_data, before);
}

// The first call changes the codeplug: it places the channel, numbers the records and stores the
// settings blocks. The second call starts from that state and must not shift anything further.
TEST(Serialize, WritingTwiceGivesIdenticalImages) {
    Codeplug cp;
    cp.settings = RadioSettings{};
    auto c = add_contact(cp, "C", 7);
    auto ch = add_channel(cp, "Ch", 0);
    ch->contact_uuid = c->uuid;
    add_key(cp, "K");
    Zone z;
    z.name = "Z";
    z.channels = {ch->uuid};
    z.scan_list = {true};
    cp.add_zone(z);
    const QByteArray first = CodeplugSerializer::serialize(cp);
    EXPECT_EQ(CodeplugSerializer::serialize(cp), first);
}

TEST(ToFile, WritesTheImageAndKeepsTheOldFileOnFailure) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("cp.8kvcp");

    Codeplug cp;
    add_channel(cp, "A", 1);
    CodeplugSerializer::to_file(cp, path);
    const QByteArray saved = read_file(path);
    EXPECT_EQ(saved.size(), TOTAL_SIZE);
    EXPECT_EQ(channel_slot(saved, 0).mid(32, 1), "A");

    // Refused by the writer: the file stays as it was.
    add_channel(cp, "B", 1);
    EXPECT_THROW(CodeplugSerializer::to_file(cp, path), Error);
    EXPECT_EQ(read_file(path), saved);

    // The target cannot be written: an error, nothing else changes.
    const QString as_dir = dir.filePath("is_a_dir");
    ASSERT_TRUE(QDir(dir.path()).mkdir("is_a_dir"));
    // An empty codeplug serializes without trouble, so the error can only come from the target
    // being a directory.
    Codeplug ok;
    EXPECT_THROW(CodeplugSerializer::to_file(ok, as_dir), Error);
    EXPECT_TRUE(QFileInfo(as_dir).isDir());
}

// The old file itself remains writable here; only adding or renaming entries in its directory is
// blocked. Expecting an error means that to_file must not fall back to overwriting the file in
// place, where a failure halfway would destroy it.
TEST(ToFile, ReadOnlyDirectoryLeavesTheFileUnchanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("cp.8kvcp");
    Codeplug cp;
    add_channel(cp, "A", 1);
    CodeplugSerializer::to_file(cp, path);
    const QByteArray saved = read_file(path);

    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The destructor gives the write permission back on every way out, including the skip below.
    // As it is declared after dir, it runs before the temporary directory is deleted, which needs
    // that permission.
    struct Restore {
        QString p;
        ~Restore() {
            QFile::setPermissions(p, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
    } restore{dir.path()};
    // Some users, such as root, can write despite the permission bits. The probe file finds this
    // out, and the test is skipped because no failure could be provoked.
    QFile probe(dir.filePath("probe"));
    if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        GTEST_SKIP() << "directory permissions are not enforced for this user";
    }
    Codeplug other;
    add_channel(other, "B", 1);
    EXPECT_THROW(CodeplugSerializer::to_file(other, path), Error);
    EXPECT_EQ(read_file(path), saved);
}

// ---- Write, then read back with the reader ----

namespace {

// The image stores slot numbers, not uuids. Links in the result must therefore be compared with
// records of the same result, never with the uuids of the source codeplug.
Codeplug read_back(const QByteArray& image) {
    DiagCapture quiet;
    return CodeplugParser(image).parse();
}

}  // namespace

TEST(RoundTrip, EveryRecordKindSurvivesWriteAndRead) {
    Codeplug cp;
    // Starts from the settings an erased block decodes to, then changes a few. The comparison
    // after reading back thus covers values that came from the block form.
    cp.settings = CodeplugParser::parse_settings(QByteArray(SIZE_CFG, char(0xFF)));
    cp.settings->radio_name = "Base";
    cp.settings->radio_id = 3100001;
    cp.settings->vfo_a_offset = -600000;
    cp.settings->dtmf_codes[16] = "*123#";
    cp.settings->dtmf_names[15] = "Last";
    cp.fm_data[0] = 0x42;

    auto group = add_contact(cp, "Group", 91);
    Contact all;
    all.name = "All";
    all.contact_type = ContactType::ALL_CALL;
    // 16777215 is 0xFFFFFF, the largest 24-bit DMR ID, which is used for calls to all.
    all.dmr_id = 16777215;
    auto all_call = cp.add_contact(all);
    GroupList gl;
    gl.name = "RX";
    // Listed against the order of the contacts, so that a reader or writer that sorts members
    // would be noticed.
    gl.contacts = {all_call->uuid, group->uuid};
    auto rx = cp.add_group_list(gl);
    EncryptionKey key;
    key.alias = "AES";
    key.enc_type = EncryptionType::AES_256;
    // 64 hex digits make 32 bytes, which fills the key data completely and leaves no erased
    // padding.
    key.value = QString("0123456789ABCDEF").repeated(4);
    auto aes = cp.add_encryption_key(key);

    Channel d;
    d.name = "DMR";
    d.position = 7;
    d.rx_freq = 43912500;
    d.tx_freq = 43312500;
    d.mode = ChannelMode::DIGITAL;
    d.power = PowerLevel::LOW;
    d.scan = ScanMode::REMOVE;
    d.rx_tx = 1;
    d.dmr_time_slot = 1;
    d.dmr_color_code = 9;
    d.dmr_mode = 1;
    d.dmr_monitor = 1;
    d.dmr_busy_lock = 2;
    d.tot = 12;
    d.use_radio_id = false;
    d.dmr_id = 3100002;
    d.contact_uuid = group->uuid;
    d.group_list_uuid = rx->uuid;
    d.encrypt_uuid = aes->uuid;
    auto dmr = cp.add_channel(d);
    Channel a;
    a.name = "FM";
    a.position = 0;  // placed by the writer at 1
    a.rx_freq = 14652000;
    a.tx_freq = 14652000;
    a.rx_ctcss = "67.0";
    a.tx_ctcss = "D023I";
    a.scramble = 4;
    a.analog_modulation = AnalogModulation::AM;
    a.bandwidth = 1;
    a.ana_busy_lock = 1;
    a.ctdcs_select = 3;
    a.tail_tone = 5;
    a.mute_code = 0xDEADBEEF;
    a.tot = 4;
    auto fm = cp.add_channel(a);
    Zone z;
    z.name = "Home";
    z.channels = {fm->uuid, dmr->uuid};
    z.scan_list = {false, true};
    z.cur_ch = {1, 0};
    cp.add_zone(z);

    const QByteArray image = CodeplugSerializer::serialize(cp);
    const Codeplug back = read_back(image);

    ASSERT_TRUE(back.settings.has_value());
    EXPECT_EQ(*back.settings, *cp.settings);
    EXPECT_EQ(back.fm_data, cp.fm_data);

    ASSERT_EQ(back.channels.size(), 2u);
    // Channels come back in slot order. FM was added second but placed at position 1, so it
    // precedes DMR at position 7.
    const Channel& fm_back = *back.channels[0];
    const Channel& dmr_back = *back.channels[1];
    EXPECT_EQ(fm_back.position, 1);
    EXPECT_EQ(fm_back.name, "FM");
    EXPECT_EQ(fm_back.mode, ChannelMode::ANALOG);
    EXPECT_EQ(fm_back.rx_ctcss, std::optional<QString>("67.0"));
    EXPECT_EQ(fm_back.tx_ctcss, std::optional<QString>("D023I"));
    EXPECT_EQ(fm_back.scramble, 4);
    EXPECT_EQ(fm_back.analog_modulation, AnalogModulation::AM);
    EXPECT_EQ(fm_back.bandwidth, 1);
    EXPECT_EQ(fm_back.ana_busy_lock, 1);
    EXPECT_EQ(fm_back.ctdcs_select, 3);
    EXPECT_EQ(fm_back.tail_tone, 5);
    EXPECT_EQ(fm_back.mute_code, 0xDEADBEEF);
    EXPECT_EQ(fm_back.tot, 4);
    EXPECT_TRUE(fm_back.use_radio_id);
    // The erased contact number FFFF must read back as no contact, not as a reference to some
    // slot.
    EXPECT_TRUE(fm_back.contact_uuid.isEmpty());

    EXPECT_EQ(dmr_back.position, 7);
    EXPECT_EQ(dmr_back.rx_freq, 43912500);
    EXPECT_EQ(dmr_back.tx_freq, 43312500);
    EXPECT_EQ(dmr_back.mode, ChannelMode::DIGITAL);
    EXPECT_EQ(dmr_back.power, PowerLevel::LOW);
    EXPECT_EQ(dmr_back.scan, ScanMode::REMOVE);
    EXPECT_EQ(dmr_back.rx_tx, 1);
    EXPECT_EQ(dmr_back.dmr_time_slot, 1);
    EXPECT_EQ(dmr_back.dmr_color_code, 9);
    EXPECT_EQ(dmr_back.dmr_mode, 1);
    EXPECT_EQ(dmr_back.dmr_monitor, 1);
    EXPECT_EQ(dmr_back.dmr_busy_lock, 2);
    EXPECT_EQ(dmr_back.tot, 12);
    EXPECT_FALSE(dmr_back.use_radio_id);
    EXPECT_EQ(dmr_back.dmr_id, 3100002);

    ASSERT_EQ(back.contacts.size(), 2u);
    EXPECT_EQ(back.contacts[1]->contact_type, ContactType::ALL_CALL);
    EXPECT_EQ(back.contacts[1]->dmr_id, 16777215);
    EXPECT_EQ(dmr_back.contact_uuid, back.contacts[0]->uuid);
    ASSERT_EQ(back.group_lists.size(), 1u);
    EXPECT_EQ(dmr_back.group_list_uuid, back.group_lists[0]->uuid);
    EXPECT_EQ(back.group_lists[0]->contacts, QStringList({back.contacts[1]->uuid, back.contacts[0]->uuid}));
    ASSERT_EQ(back.encryption_keys.size(), 1u);
    EXPECT_EQ(dmr_back.encrypt_uuid, back.encryption_keys[0]->uuid);
    EXPECT_EQ(back.encryption_keys[0]->value, key.value);
    EXPECT_EQ(back.encryption_keys[0]->enc_type, EncryptionType::AES_256);

    ASSERT_EQ(back.zones.size(), 1u);
    EXPECT_EQ(back.zones[0]->channels, QStringList({fm_back.uuid, dmr_back.uuid}));
    EXPECT_EQ(back.zones[0]->scan_list, QList<bool>({false, true}));
    EXPECT_EQ((back.zones[0]->cur_ch), (std::array<int, 2>{1, 0}));

    // Reading and writing again gives the same image.
    Codeplug again = read_back(image);
    // Comparing the bytes also catches fields that the checks above do not name, since a value
    // lost in reading would change the second image.
    EXPECT_EQ(CodeplugSerializer::serialize(again), image);
}

TEST(RoundTrip, LegacyImageIsConvertedToTheCurrentLayout) {
    namespace lm = legacy_channel_map;
    // A legacy image of the older size: no layout marker, no DTMF names block.
    test::ImageBuilder b(false, TOTAL_SIZE_LEGACY);
    QList<uint16_t> all_contacts;
    // Forty contacts fit in a legacy group list but exceed the 32 places of the current one, so
    // the conversion has to cut the list.
    for (int i = 0; i < 40; ++i) {
        b.put_contact(i, CONTACT_TYPE_GROUP, uint32_t(1000 + i), QString("C%1").arg(i));
        all_contacts << uint16_t(i);
    }
    b.put_group_list(0, "All40", all_contacts, GROUP_LIST_SIZE_LEGACY);

    // The returned pointer leads into the builder's image, so the writes below fill in the record
    // in place. Slot 2 is position 3.
    char* d = b.put_legacy_channel(2, CHANNEL_MODE_DIGITAL, "Legacy D", 43912500, 43312500);
    write_u8(d, lm::ID_SELECT, 1);  // own ID
    write_u8(d, lm::TIME_SLOT, 1);
    write_u8(d, lm::COLOR_CODE, 7);
    write_u8(d, lm::POWER, 1);
    write_u8(d, lm::DMR_BUSY_LOCK, 1);
    write_u8(d, lm::TOT, 3);
    write_u8(d, lm::ALARM, 1);  // not kept by the current layout
    // The same two bases as in the current layout: group list 1 is the first list, while contact 5
    // is slot 5, the sixth contact.
    write_u16(d, lm::GROUP_LIST, 1);
    write_u16(d, lm::CONTACT, 5);
    encode_bcd(3100003, d + lm::DMR_ID);

    char* a = b.put_legacy_channel(3, CHANNEL_MODE_ANALOG, "Legacy A", 14652000, 14652000);
    write_u8(a, lm::ANALOG_OPTIONS, (1 << 6) | (2 << 1));  // narrow, sub-tone kind 2
    write_u8(a, lm::POWER, 1);                             // also the high byte of the TX tone word
    write_u8(a, lm::TOT_ANALOG, 9);
    write_u8(a, lm::TAIL_SCRAMBLE, 0x12);  // tail tone 1, scrambler 2, scan remove
    const QByteArray image = b.data;

    Codeplug cp = read_back(image);
    ASSERT_EQ(cp.channels.size(), 2u);
    ASSERT_EQ(cp.group_lists.size(), 1u);
    // Reading keeps all 40 members. The loss happens only in writing, where the list no longer
    // fits.
    ASSERT_EQ(cp.group_lists[0]->contacts.size(), 40);

    const QByteArray out = CodeplugSerializer::serialize(cp);
    ASSERT_EQ(out.size(), TOTAL_SIZE);
    // The source had no marker. Reading it yields decoded settings, and writing those adds the
    // marker, so the result is recognised as the current layout.
    EXPECT_EQ(out.mid(BETA41_MAGIC_OFFSET, 4), "QMRB");
    EXPECT_EQ(out.mid(OFFSET_DTMF_NAMES), ff(SIZE_DTMF_NAMES));
    // Current channel record: flags byte carries own ID and time slot 2.
    EXPECT_EQ(channel_slot(out, 2).left(3), hex("0A 70 43"));
    EXPECT_EQ(channel_slot(out, 3)[2], char(0x49));  // tot_analog 9 in the time-out bits, high power
    // An 80-byte group list with the first 32 references.
    EXPECT_EQ(group_list_slot(out, 0).mid(2, 5), "All40");
    // The last place holds slot 31, or 0x1F: the first 32 members are kept in order and the other
    // eight are dropped.
    EXPECT_EQ(group_list_slot(out, 0).mid(78, 2), hex("1F00"));
    // Legacy lists are longer than current ones. The next slot has to be erased, or the cut-off
    // members would show up as a second list.
    EXPECT_EQ(out.mid(OFFSET_GROUPLISTS + GROUP_LIST_SIZE, GROUP_LIST_SIZE), ff(GROUP_LIST_SIZE));

    const Codeplug back = read_back(out);
    ASSERT_EQ(back.channels.size(), 2u);
    const Channel& dig = *back.channels[0];
    EXPECT_EQ(dig.name, "Legacy D");
    EXPECT_EQ(dig.position, 3);
    EXPECT_EQ(dig.dmr_time_slot, 1);
    EXPECT_EQ(dig.dmr_color_code, 7);
    EXPECT_EQ(dig.tot, 3);
    // The alarm was set in the legacy record but has no place in the current one, so it reads back
    // as 0.
    EXPECT_EQ(dig.alarm, 0);
    EXPECT_FALSE(dig.use_radio_id);
    EXPECT_EQ(dig.dmr_id, 3100003);
    EXPECT_EQ(dig.contact_uuid, back.contacts[5]->uuid);
    EXPECT_EQ(dig.group_list_uuid, back.group_lists[0]->uuid);
    const Channel& ana = *back.channels[1];
    // The current layout has a single time-out field. An analog channel puts its analog time-out
    // there, so 9 now comes back in tot.
    EXPECT_EQ(ana.tot, 9);
    EXPECT_EQ(ana.tail_tone, 1);
    EXPECT_EQ(ana.scramble, 2);
    EXPECT_EQ(ana.scan, ScanMode::REMOVE);
    EXPECT_EQ(ana.bandwidth, 1);
    EXPECT_EQ(ana.ctdcs_select, 2);
    EXPECT_EQ(back.group_lists[0]->contacts.size(), 32);
}
