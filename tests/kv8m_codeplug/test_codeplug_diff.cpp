/*
 * Checks how two codeplugs are compared and how each difference is worded. The main path builds
 * the sample codeplug twice, changes one side, serializes both and matches the lines from
 * diff_images exactly, which fixes the wording and the order of the entries. Records are paired by
 * what identifies them before their fields are compared, and image bytes that no record or field
 * accounts for come out as byte ranges. Codeplugs can also go straight to diff_codeplugs with no
 * image between. An image is a snapshot, so changes to a codeplug must come before its
 * serialization.
 */
#include "image_builder.h"
#include "qt_printers.h"
#include "sample_codeplug.h"

#include "kv8m_codeplug/codeplug_diff.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/fm_radio.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kv8m;
using kv8m::test::ImageBuilder;

namespace {

// The sample codeplug, made afresh for each side of a comparison.
Codeplug base() { return kv8m::test::SampleCodeplug().cp; }

// A change shows up in an image comparison only if the serializer writes it, so the cases that use
// this test the written form and not just the records in memory.
QByteArray image_of(Codeplug cp) { return CodeplugSerializer::serialize(cp); }

// Keeps the order of d.entries, so comparing the result with a list also checks the order in which
// differences are reported.
QStringList lines(const CodeplugDiff& d) {
    QStringList out;
    for (const DiffEntry& e : d.entries) out << e.text();
    return out;
}

// The pointer leads to the record held by cp, so writing through it changes the codeplug itself.
// Callers dereference it unchecked and must pass a position that the sample fills, such as 1 or 5.
ChannelPtr channel_at(Codeplug& cp, int position) { return cp.get_channel_by_position(position); }

// One row of the table below: change is applied to a fresh sample, and expected holds the lines of
// the comparison from the unchanged sample to the changed one, in order.
struct Case {
    const char* name;
    std::function<void(Codeplug&)> change;
    QStringList expected;
};

}  // namespace

TEST(CodeplugDiff, EachKindOfChange) {
    // The expected lines show what pairs two records. A channel is paired by position and a zone
    // by name, so a move or a zone rename reads as one record removed and one added. A contact is
    // paired by DMR ID or, failing that, by name, so changing either one alone stays a change of
    // the same contact.
    const std::vector<Case> cases = {
        {"channel field",
         [](Codeplug& cp) { channel_at(cp, 5)->tx_freq = 44601875; },
         {"~ channel 5 \"PMR446 Ch1\": tx_freq 446.00625 -> 446.01875"}},
        {"channel fields and references",
         [](Codeplug& cp) {
             ChannelPtr c = channel_at(cp, 1);
             c->power = PowerLevel::LOW;
             // References are uuids within the same codeplug, but the report resolves them to a
             // name and ID, since a uuid would tell the reader nothing.
             c->contact_uuid = cp.contacts[1]->uuid;
             // An empty uuid means no reference and is reported as none.
             c->encrypt_uuid.clear();
         },
         {"~ channel 1 \"DMR Local\": power HIGH -> LOW, contact \"Local\" (9) -> \"Bob\" (1234567), "
          "encryption_key \"Team\" -> none"}},
        {"channel added",
         [](Codeplug& cp) {
             Channel ch;
             ch.position = 3;
             ch.name = "New";
             // Frequencies count in steps of 10 Hz: 14652000 is 146.52 MHz, just as 44601875 is
             // printed as 446.01875.
             ch.rx_freq = ch.tx_freq = 14652000;
             cp.add_channel(ch);
         },
         {"+ channel 3 \"New\""}},
        {"channel removed (and so out of its zone)",
         [](Codeplug& cp) { std::erase(cp.channels, channel_at(cp, 5)); },
         {"- channel 5 \"PMR446 Ch1\"", "~ zone 1 \"Home\": channels 1, 5 -> 1"}},
        {"channel moved",
         [](Codeplug& cp) { channel_at(cp, 5)->position = 6; },
         {"- channel 5 \"PMR446 Ch1\"", "+ channel 6 \"PMR446 Ch1\"", "~ zone 1 \"Home\": channels 1, 5 -> 1, 6"}},
        {"contact renamed: matched by its DMR ID",
         [](Codeplug& cp) { cp.contacts[1]->name = "Robert"; },
         {"~ contact 2 \"Robert\": name \"Bob\" -> \"Robert\"",
          "~ group list 1 \"Local TG\": contacts \"Local\" (9), \"Bob\" (1234567) -> \"Local\" (9), \"Robert\" (1234567)"}},
        {"contact renamed to a name holding a placeholder: shown as it is",
         [](Codeplug& cp) { cp.contacts[1]->name = "Bob %2"; },
         {"~ contact 2 \"Bob %2\": name \"Bob\" -> \"Bob %2\"",
          "~ group list 1 \"Local TG\": contacts \"Local\" (9), \"Bob\" (1234567) -> \"Local\" (9), \"Bob %2\" (1234567)"}},
        {"contact with a new ID: matched by its name",
         [](Codeplug& cp) { cp.contacts[1]->dmr_id = 7654321; },
         {"~ contact 2 \"Bob\": dmr_id 1234567 -> 7654321",
          "~ group list 1 \"Local TG\": contacts \"Local\" (9), \"Bob\" (1234567) -> \"Local\" (9), \"Bob\" (7654321)"}},
        {"contact removed",
         [](Codeplug& cp) { cp.contacts.erase(cp.contacts.begin() + 1); },
         {"- contact 2 \"Bob\"",
          "~ group list 1 \"Local TG\": contacts \"Local\" (9), \"Bob\" (1234567) -> \"Local\" (9)"}},
        {"group list members",
         [](Codeplug& cp) { cp.group_lists[0]->contacts.removeFirst(); },
         {"~ group list 1 \"Local TG\": contacts \"Local\" (9), \"Bob\" (1234567) -> \"Bob\" (1234567)"}},
        {"zone scan and order",
         [](Codeplug& cp) {
             Zone& z = *cp.zones[0];
             // The braces copy both old values before the assignment replaces the list, so this
             // swaps the two channels without a temporary.
             z.channels = {z.channels[1], z.channels[0]};
             // Flags go by index with z.channels. After the swap index 0 is channel 5, so its
             // false flag gives "not_in_scan none -> 5".
             z.scan_list = {false, true};
         },
         {"~ zone 1 \"Home\": channels 1, 5 -> 5, 1, not_in_scan none -> 5"}},
        {"zone renamed: a new zone",
         [](Codeplug& cp) { cp.zones[0]->name = "House"; },
         {"- zone 1 \"Home\"", "+ zone 1 \"House\""}},
        {"key value",
         [](Codeplug& cp) { cp.encryption_keys[0]->value = "0011223344"; },
         {"~ encryption key 1 \"Team\": value 1234567890 -> 0011223344"}},
        {"settings field by field",
         [](Codeplug& cp) {
             // Set in the opposite order to the expected lines: the report follows the order of
             // the settings, where radio_name comes first, and not the order of the changes.
             cp.settings->squelch_level = 3;
             cp.settings->radio_name = "Base";
         },
         {"~ settings: radio_name \"\" -> \"Base\"", "~ settings: squelch_level 5 -> 3"}},
        {"DTMF codes by slot",
         [](Codeplug& cp) {
             cp.settings->dtmf_codes[0] = "456";
             // Slot 17 lies past the 16 DTMF names, so its line has no quoted name, unlike slot 1
             // with "Gate". It was empty before, which makes it an addition.
             cp.settings->dtmf_codes[16] = "999";
         },
         {"~ DTMF code 1 \"Gate\": code \"123\" -> \"456\"", "+ DTMF code 17"}},
        {"FM presets by slot",
         [](Codeplug& cp) {
             // The FM settings are kept as raw bytes in the codeplug, so a change has to decode
             // the block, edit it and store the encoded result again.
             FMSettings fm = FMParser::parse(cp.fm_data);
             // Index 1 is reported as frequency_2, as the printed names count from 1.
             fm.presets[0].frequencies[1] = 99.5;
             fm.scan_mode = 1;
             cp.fm_data = FMSerializer::serialize(fm);
         },
         {"~ FM: scan_mode 0 -> 1", "~ FM preset 1 \"News\": frequency_2 none -> 99.5"}},
        {"configuration bytes no field covers",
         [](Codeplug& cp) { cp.cfg_data[0x1C8] = 0x42; },  // in a run the settings leave alone
         {"~ bytes 0x001C8-0x001C8 (configuration block, 1 byte)"}},
        {"reserved bytes of the FM block",
         [](Codeplug& cp) {
             cp.fm_data[FM_DATA_SIZE - 1] = 0;
             // Only the first and last of the five bytes are changed, yet one range of 5 bytes is
             // expected: the short run of equal bytes between them does not split it.
             cp.fm_data[FM_DATA_SIZE - 5] = 0;
         },
         {"~ bytes 0x433FB-0x433FF (FM block, 5 bytes)"}},
    };
    DiagCapture quiet;
    const QByteArray a = image_of(base());
    for (const Case& c : cases) {
        Codeplug changed = base();
        c.change(changed);
        const QByteArray b = image_of(changed);
        // EXPECT rather than ASSERT, so a failing row does not stop the rows after it; c.name
        // tells which row failed.
        EXPECT_EQ(lines(diff_images(a, b)), c.expected) << c.name;
        // The reverse swaps '+' and '-' and both sides of every change.
        EXPECT_EQ(diff_images(b, a).entries.size(), c.expected.size()) << c.name;
    }
    EXPECT_TRUE(diff_images(a, image_of(base())).equal());
}

// The radio lists its zones in the order they are stored, so a reorder is a difference.
TEST(CodeplugDiff, ZonesInAnotherOrder) {
    // Every zone gets the same single channel, so two results can differ only in which names they
    // hold and in what order. The uuid is looked up in this very codeplug, because a uuid from
    // another one would not resolve here.
    const auto with_zones = [](const QStringList& names) {
        Codeplug cp = base();
        cp.zones.clear();
        for (const QString& name : names) {
            Zone z;
            z.name = name;
            z.add_channel(channel_at(cp, 1)->uuid);
            cp.add_zone(z);
        }
        return cp;
    };
    DiagCapture quiet;
    const QByteArray a = image_of(with_zones({"Home", "Work", "Club"}));
    EXPECT_EQ(lines(diff_images(a, image_of(with_zones({"Work", "Home", "Club"})))),
              QStringList({"~ zones: order \"Home\", \"Work\", \"Club\" -> \"Work\", \"Home\", \"Club\""}));
    // A zone only one side has is its own line; the order is that of the zones both have.
    EXPECT_EQ(lines(diff_images(a, image_of(with_zones({"Club", "Home", "New"})))),
              QStringList({"- zone 2 \"Work\"", "+ zone 3 \"New\"",
                           "~ zones: order \"Home\", \"Club\" -> \"Club\", \"Home\""}));
    // Club moves up from third to second place, but Home still precedes Club, so the removal must
    // not also be reported as a reorder.
    EXPECT_EQ(lines(diff_images(a, image_of(with_zones({"Home", "Club"})))), QStringList({"- zone 2 \"Work\""}));
    EXPECT_TRUE(diff_codeplugs(with_zones({"Home", "Work"}), with_zones({"Home", "Work"})).equal());
}

// Covers bytes that never reach a parsed record. Comparing records alone would call these two
// images equal, so the leftover bytes are compared as well and named by the area they lie in.
TEST(CodeplugDiff, BytesOutsideEveryRecordAreNeverHidden) {
    DiagCapture quiet;
    const QByteArray a = image_of(base());
    QByteArray b = a;
    // Junk in an empty channel slot and a record the reader skips (a name, no frequency).
    b[OFFSET_CHANNELS + 9 * CHANNEL_SIZE + 3] = 0x11;
    // The field is 16 bytes wide but only the 5 letters are reported, 0x013E0 to 0x013E4: the
    // other 11 bytes equal what the empty slot already held.
    ImageBuilder::text(b.data() + OFFSET_CHANNELS + 20 * CHANNEL_SIZE, channel_map::NAME, "Ghost", 16);
    // Reserved bytes inside a kept record are part of the record, not reported.
    b[OFFSET_CONTACTS + contact_map::RESERVED_6] = 0x00;
    EXPECT_EQ(lines(diff_images(a, b)), QStringList({"~ bytes 0x011B3-0x011B3 (channel area, 1 byte)",
                                                     "~ bytes 0x013E0-0x013E4 (channel area, 5 bytes)"}));
}

// Builds by hand a codeplug in the legacy layout, converts it by parsing and serializing, and
// expects the records of both images to match although their bytes are laid out differently.
TEST(CodeplugDiff, LegacyAndCurrentLayoutOfOneCodeplugDifferOnlyInTheLayout) {
    namespace m = legacy_channel_map;
    ImageBuilder legacy(false, TOTAL_SIZE_LEGACY);
    legacy.put_contact(0, CONTACT_TYPE_GROUP, 9, "Local");
    legacy.put_contact(3, CONTACT_TYPE_PRIVATE, 1234567, "Bob");
    legacy.put_group_list(1, "Local TG", {0, 3}, GROUP_LIST_SIZE_LEGACY);
    legacy.put_key(0, 0, "Team", QByteArray::fromHex("1234567890"));
    // The returned pointer leads to the new record inside the image, and the writes below fill in
    // what the helper takes no argument for. Mind the bases: the contact put at 0 is written as 0,
    // but the group list put at 1 is written as 2 and the key put at 0 as 1.
    char* d = legacy.put_legacy_channel(0, CHANNEL_MODE_DIGITAL, "DMR Local", 43850000, 43090000);
    write_u16(d, m::GROUP_LIST, 2);
    write_u16(d, m::CONTACT, 0);
    write_u16(d, m::ENCRYPT, 1);
    write_u8(d, m::TOT, 4);
    write_u8(d, m::COLOR_CODE, 3);
    char* a = legacy.put_legacy_channel(4, CHANNEL_MODE_ANALOG, "PMR446 Ch1", 44600625, 44600625);
    write_u16(a, m::RX_CTCSS, 0x129E);
    write_u8(a, m::TOT_ANALOG, 6);
    write_u8(a, m::TAIL_SCRAMBLE, 0x12);
    write_u32(a, m::MUTE_CODE, 77);
    // Members are channel indexes from 0, so this zone holds channels 5 and 1 in the report's
    // numbering. Their order has to survive the conversion, as it is compared too.
    legacy.put_zone(2, "Home", {4, 0});

    DiagCapture quiet;
    Codeplug converted = CodeplugParser(legacy.data).parse();
    const QByteArray current = CodeplugSerializer::serialize(converted);
    EXPECT_EQ(lines(diff_images(legacy.data, current)),
              QStringList({"~ file: layout legacy -> current, signature FF FF -> CD AB, size 275456 -> 275712"}));

    // A real change still shows next to it.
    Codeplug changed = CodeplugParser(current).parse();
    // Index 1 in the list is the channel stored at index 4, shown as channel 5, because empty
    // slots yield no record in the list.
    changed.channels[1]->tail_tone = 2;
    EXPECT_EQ(lines(diff_images(legacy.data, CodeplugSerializer::serialize(changed))).value(1),
              "~ channel 5 \"PMR446 Ch1\": tail_tone 1 -> 2");
}

TEST(CodeplugDiff, InMemoryCodeplugsAndBadImages) {
    Codeplug a = base(), b = base();
    EXPECT_TRUE(diff_codeplugs(a, b).equal());
    b.zones[0]->cur_ch = {1, 0};
    EXPECT_EQ(lines(diff_codeplugs(a, b)), QStringList({"~ zone 1 \"Home\": cur_ch 0, 0 -> 1, 0"}));
    // Ten bytes cannot be an image of either layout. The comparison must throw, since an empty
    // result would read as no differences.
    EXPECT_THROW(diff_images(QByteArray(10, 0), ImageBuilder().data), Error);
}
