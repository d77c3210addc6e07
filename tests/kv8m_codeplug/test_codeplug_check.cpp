/*
 * Exercises the rules that judge a codeplug and the image it came from. One group of tests takes a
 * Fixture, changes it in memory and passes its codeplug to check(). The other builds raw bytes
 * with ImageBuilder, runs CodeplugParser over them and asks check_dropped_references() or
 * check_read() what the reading lost; those need parse() to have run first, because they draw on
 * what the parser recorded while reading. The last test hands whole images to assess_image()
 * without parsing them here. Findings are mostly compared as text lines in the order returned, so
 * both the wording and the order of the rules are pinned.
 */
#include "image_builder.h"
#include "qt_printers.h"
#include "sample_codeplug.h"

#include "kv8m_codeplug/codeplug_check.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <functional>

using namespace kv8m;
using kv8m::test::ImageBuilder;

namespace {

// The sample codeplug, with ways to grow it.
struct Fixture : kv8m::test::SampleCodeplug {
    // Does not put the channel in a zone. A caller that wants no channel_not_in_zone warning has
    // to add the returned uuid to a zone itself, as the "Twin" case does.
    ChannelPtr add_channel(int position, const QString& name, qint64 rx, qint64 tx) {
        return channel(position, name, rx, tx);
    }
    // Analog channels at the free positions, each in the zone unless told otherwise.
    void add_channels(int count, bool in_zone = true) {
        // Taking the used positions once, before the loop, is enough: position only rises, so a
        // channel added here is never met again.
        const QSet<int> used = cp.get_used_positions();
        // Ends when count reaches 0 or the positions run out. If fewer than count positions are
        // free, fewer channels are added and nothing reports it.
        for (int position = 1; count > 0 && position <= MAX_CHANNELS; ++position) {
            if (used.contains(position)) continue;
            // The position in the name keeps the names distinct, so a large batch does not trip
            // duplicate_channel_name. The TX frequency is not 0, which would trip
            // tx_frequency_zero.
            const ChannelPtr c = channel(position, QStringLiteral("Ch %1").arg(position), 14652000, 14652000);
            if (in_zone) home->channels.append(c->uuid);
            --count;
        }
    }
    // Nothing refers to the new contact yet. Left that way it yields an unused_contact note, which
    // some tests want and others avoid by adding it to the group list.
    ContactPtr add_contact(const QString& name, qint64 id) { return contact(name, ContactType::GROUP, id); }
};

// Keeps the order of the findings, so comparing the result with a QStringList checks severity,
// record, message and order at once, and a failure prints readable lines.
QStringList describe(const std::vector<Finding>& findings) {
    QStringList out;
    for (const Finding& f : findings) out << f.text();
    return out;
}

// One row of the rule table. The change runs on a fresh Fixture, and record is what describe()
// gives after the change: moving the PMR channel to position 1500 makes it "channel 1500", not
// "channel 5". An empty field means the finding concerns the record as a whole.
struct Case {
    const char* name;
    std::function<void(Fixture&)> change;
    Severity severity;
    const char* rule;
    QString record;  // RecordRef::describe()
    QString field;
};

}  // namespace

// The baseline for the table below. If the untouched fixture had a finding of its own, a case
// expecting exactly one could no longer tie it to its change.
TEST(CodeplugCheck, FixtureIsClean) {
    Fixture f;
    EXPECT_EQ(describe(check(f.cp)), QStringList());
    // The demo has notes (contacts only for private calls) but nothing wrong.
    for (const Finding& finding : check(make_demo_codeplug()))
        EXPECT_EQ(finding.severity, Severity::INFO) << finding.text().toStdString();
}

// Each case changes the clean codeplug so that exactly one finding appears.
TEST(CodeplugCheck, EachRuleTripsAlone) {
    // Freshly made, so no record in a fixture carries it. The lambdas hold it by reference, which
    // works because they run before this test function returns.
    const QString missing = new_uuid();
    const std::vector<Case> cases = {
        {"channel contact missing", [&](Fixture& f) { f.dmr->contact_uuid = missing; }, Severity::ERROR,
         "missing_reference", "channel 1 \"DMR Local\"", "contact"},
        {"channel group list missing", [&](Fixture& f) { f.dmr->group_list_uuid = missing; }, Severity::ERROR,
         "missing_reference", "channel 1 \"DMR Local\"", "group_list"},
        {"channel key missing",
         [&](Fixture& f) {
             // The key has to stay in use by another channel. Without the next line, taking it
             // away from the DMR channel would add an unused_key warning and the case would have
             // two findings.
             f.dmr->encrypt_uuid = missing;
             f.pmr->encrypt_uuid = f.team->uuid;
         },
         Severity::ERROR, "missing_reference", "channel 1 \"DMR Local\"", "encryption_key"},
        {"reference to an empty record",
         [&](Fixture& f) {
             // Here the uuid does lead to a record in the codeplug, but an empty one, and that
             // counts as missing too. The empty contact itself brings no finding.
             Contact empty;  // no name: not saved
             f.dmr->contact_uuid = f.cp.add_contact(empty)->uuid;
         },
         Severity::ERROR, "missing_reference", "channel 1 \"DMR Local\"", "contact"},
        {"group list member missing", [&](Fixture& f) { f.tg->contacts << missing; }, Severity::ERROR,
         "missing_reference", "group list 1 \"Local TG\"", "contacts"},
        {"zone member missing", [&](Fixture& f) { f.home->add_channel(missing); }, Severity::ERROR, "missing_reference",
         "zone 1 \"Home\"", "channels"},
        {"two channels on one position",
         [&](Fixture& f) { f.home->add_channel(f.add_channel(5, "Twin", 14652000, 14652000)->uuid); }, Severity::ERROR,
         "duplicate_position", "channel 5 \"Twin\"", "position"},
        {"position outside the area", [&](Fixture& f) { f.pmr->position = 1500; }, Severity::ERROR, "invalid_position",
         "channel 1500 \"PMR446 Ch1\"", "position"},
        {"too many channels",
         [&](Fixture& f) {
             // The fixture has two channels, so MAX_CHANNELS - 2 more fill the area and "Unplaced"
             // is one too many; it gets position 0 because no free one is left. Without clearing
             // the zones, the many channels outside them would each be able to add a warning; with
             // no zones at all that rule stays quiet.
             f.cp.zones.clear();
             f.add_channels(MAX_CHANNELS - 2, false);
             f.add_channel(0, "Unplaced", 14652000, 14652000);
         },
         Severity::ERROR, "too_many_records", "channels", ""},
        {"too many contacts",
         [&](Fixture& f) {
             // Together with the fixture's two contacts this makes MAX_CONTACTS + 2 records. Just
             // two of them have a name, so the case also shows that empty records count towards
             // the limit.
             for (int i = 0; i < MAX_CONTACTS; ++i) f.cp.add_contact(Contact{});
         },
         Severity::ERROR, "too_many_records", "contacts", ""},
        {"too many keys",
         [&](Fixture& f) {
             // The fixture's key, 253 empty ones and "Late" make 255 records. "Late" has an alias,
             // a valid value of ten hex digits and a channel that uses it, so that no other key
             // rule trips.
             for (int i = 1; i < 254; ++i) f.cp.add_encryption_key(EncryptionKey{});
             EncryptionKey late;
             late.alias = "Late";
             late.value = "1234567890";
             f.pmr->encrypt_uuid = f.cp.add_encryption_key(late)->uuid;
         },
         Severity::ERROR, "too_many_records", "encryption keys", ""},
        {"too many zone members", [&](Fixture& f) { f.add_channels(MAX_ZONE_CHANNELS - 1); }, Severity::ERROR,
         "too_many_members", "zone 1 \"Home\"", "channels"},
        {"too many group list members",
         [&](Fixture& f) {
             // The list already has two members, so MAX_GROUP_LIST_IDS - 1 more make one too many.
             // The zone case above adds up the same way. Names and IDs differ by i, from "TG 0"
             // with ID 100 upwards.
             for (int i = 0; i < MAX_GROUP_LIST_IDS - 1; ++i)
                 f.tg->contacts << f.add_contact(QString("TG %1").arg(i), 100 + i)->uuid;
         },
         Severity::ERROR, "too_many_members", "group list 1 \"Local TG\"", "contacts"},
        {"blank contact name", [&](Fixture& f) { f.local->name = "   "; }, Severity::ERROR, "blank_name",
         "contact 1 \"   \"", "name"},
        {"blank key alias", [&](Fixture& f) { f.team->alias = " "; }, Severity::ERROR, "blank_name",
         "encryption key 1 \" \"", "alias"},
        {"name longer than its bytes",
         [&](Fixture& f) { f.home->name = QString::fromUtf8("中文名字测试九个字"); },  // 9 characters, 18 bytes
         Severity::ERROR, "text_too_long", QString::fromUtf8("zone 1 \"中文名字测试九个字\""), "name"},
        {"startup message too long", [&](Fixture& f) { f.cp.settings->startup_message = QString(33, 'x'); },
         Severity::ERROR, "text_too_long", "settings", "startup_message"},
        {"DTMF code too long", [&](Fixture& f) { f.cp.settings->dtmf_codes[2] = "123456789012345"; }, Severity::ERROR,
         "text_too_long", "DTMF code 3", "code"},
        {"key value of the wrong length", [&](Fixture& f) { f.team->value = "123456789"; }, Severity::ERROR,
         "invalid_key_value", "encryption key 1 \"Team\"", "value"},
        {"key value not hex", [&](Fixture& f) { f.team->value = "12345678XY"; }, Severity::ERROR, "invalid_key_value",
         "encryption key 1 \"Team\"", "value"},
        {"key value with a byte FF", [&](Fixture& f) { f.team->value = "12ff345678"; }, Severity::ERROR,
         "invalid_key_value", "encryption key 1 \"Team\"", "value"},
        {"frequency above 1000 MHz", [&](Fixture& f) { f.pmr->rx_freq = MAX_FREQ + 1; }, Severity::ERROR,
         "frequency_out_of_range", "channel 5 \"PMR446 Ch1\"", "rx_freq"},
        {"settings value outside its table", [&](Fixture& f) { f.cp.settings->squelch_level = 12; }, Severity::ERROR,
         "value_out_of_range", "settings", "squelch_level"},
        {"settings value outside its box", [&](Fixture& f) { f.cp.settings->tx_mic_gain = 40; }, Severity::ERROR,
         "value_out_of_range", "settings", "tx_mic_gain"},
        {"settings value its byte cannot hold", [&](Fixture& f) { f.cp.settings->voice_prompt = 256; }, Severity::ERROR,
         "value_out_of_range", "settings", "voice_prompt"},
        {"channel option outside its table", [&](Fixture& f) { f.pmr->tail_tone = 6; }, Severity::ERROR,
         "value_out_of_range", "channel 5 \"PMR446 Ch1\"", "tail_tone"},
        {"tone the radio cannot store", [&](Fixture& f) { f.pmr->rx_ctcss = "D777N"; }, Severity::ERROR,
         "value_out_of_range", "channel 5 \"PMR446 Ch1\"", "rx_ctcss"},

        {"digital channel that cannot call",
         [&](Fixture& f) {
             // Both references have to go for the channel to have neither a contact to call nor a
             // group list.
             f.dmr->contact_uuid.clear();
             f.dmr->group_list_uuid.clear();
         },
         Severity::WARNING, "no_contact_or_group_list", "channel 1 \"DMR Local\"", ""},
        {"channel in no zone", [&](Fixture& f) { f.home->remove_channel(f.pmr->uuid); }, Severity::WARNING,
         "channel_not_in_zone", "channel 5 \"PMR446 Ch1\"", ""},
        {"empty zone",
         [&](Fixture& f) {
             // The zone gets a name so that its lack of members is the one thing to report.
             Zone z;
             z.name = "Spare";
             f.cp.add_zone(z);
         },
         Severity::WARNING, "empty_zone", "zone 2 \"Spare\"", "channels"},
        {"empty group list",
         [&](Fixture& f) {
             GroupList g;
             g.name = "Nobody";
             f.cp.add_group_list(g);
         },
         Severity::WARNING, "empty_group_list", "group list 2 \"Nobody\"", "contacts"},
        {"duplicate channel names", [&](Fixture& f) { f.pmr->name = "DMR Local"; }, Severity::WARNING,
         "duplicate_channel_name", "channel 5 \"DMR Local\"", "name"},
        {"TX frequency 0", [&](Fixture& f) { f.pmr->tx_freq = 0; }, Severity::WARNING, "tx_frequency_zero",
         "channel 5 \"PMR446 Ch1\"", "tx_freq"},
        {"unused key",
         [&](Fixture& f) {
             // Alias and value are valid, ten hex digits without a byte FF, so the missing user is
             // the one thing left to report.
             EncryptionKey k;
             k.alias = "Spare";
             k.value = "0011223344";
             f.cp.add_encryption_key(k);
         },
         Severity::WARNING, "unused_key", "encryption key 2 \"Spare\"", ""},
        {"unused contact", [&](Fixture& f) { f.add_contact("Carol", 1234568); }, Severity::INFO, "unused_contact",
         "contact 3 \"Carol\"", ""},
        {"letters the radio lacks in a name", [&](Fixture& f) { f.pmr->name = QString::fromUtf8("Köln Straße"); },
         Severity::WARNING, "unsupported_characters", QString::fromUtf8("channel 5 \"Köln Straße\""), "name"},
        {"letters the radio lacks in the radio name",
         [&](Fixture& f) { f.cp.settings->radio_name = QString::fromUtf8("Jörg"); }, Severity::WARNING,
         "unsupported_characters", "settings", "radio_name"},
        {"letters the radio lacks in the password",
         [&](Fixture& f) {
             f.cp.settings->password_enable = 1;
             f.cp.settings->startup_password = QString::fromUtf8("ä1");
         },
         Severity::WARNING, "unsupported_characters", "settings", "startup_password"},
    };
    // A new Fixture for each case keeps one change from leaking into the next.
    for (const Case& c : cases) {
        Fixture f;
        c.change(f);
        const std::vector<Finding> found = check(f.cp);
        // Has to be an ASSERT: the lines below read found[0], which does not exist when nothing
        // was found. It ends the whole test, so the cases after a failing one do not run; the
        // message lists what was found instead.
        ASSERT_EQ(found.size(), 1u) << c.name << ": " << describe(found).join("\n").toStdString();
        EXPECT_EQ(found[0].severity, c.severity) << c.name;
        EXPECT_EQ(found[0].rule, QString(c.rule)) << c.name;
        EXPECT_EQ(found[0].record.describe(), c.record) << c.name;
        EXPECT_EQ(found[0].field, c.field) << c.name;
    }
}

// Three things are changed but two findings are expected, since the RX-only channel may keep TX
// frequency 0. In the key, 12 FF 34 56 78, the second byte is FF, hence "digits 3-4". The
// channel's finding comes before the key's, and the counts spell out zeros as well.
TEST(CodeplugCheck, MessagesNameTheRecordAndTheProblem) {
    Fixture f;
    f.dmr->contact_uuid = "7f3a1c2e-0000-4000-8000-000000000000";
    f.pmr->tx_freq = 0;
    f.pmr->rx_tx = 1;  // RX only: may not transmit, so TX 0 is fine
    f.team->value = "12FF345678";
    EXPECT_EQ(describe(check(f.cp)),
              QStringList({"error: channel 1 \"DMR Local\": the contact it refers to is not in the codeplug",
                           "error: encryption key 1 \"Team\": digits 3-4 of the value make the byte FF, which the "
                           "radio reads as the end of the key"}));
    EXPECT_EQ(counts_text(count_findings(check(f.cp))), "2 errors, 0 warnings, 0 notes");
}

// A reference that leads nowhere is named by the member's place in its list and by
// whether its record is gone or emptied, never by a uuid the user cannot find.
TEST(CodeplugCheck, MissingReferencesNameThePlaceNotTheUuid) {
    Fixture f;
    // The zone has two channels, so the appended one is member 3. In the group list the missing
    // uuid goes in front and becomes member 1, which moves Bob from second to third place.
    f.home->channels.append("76ae1a95-0000-4000-8000-000000000000");
    f.tg->contacts.prepend("11111111-0000-4000-8000-000000000000");
    // Name and ID both have to be cleared for is_empty() to hold. With the ID left in place the
    // contact would not be the emptied record this test is about, which the ASSERT below guards.
    f.bob->name.clear();  // emptied: the radio drops it
    f.bob->dmr_id = 0;
    ASSERT_TRUE(f.bob->is_empty());
    QStringList lines;
    // Keeps just the lines about references, so that other findings caused by these changes do not
    // matter to the comparison.
    for (const QString& line : describe(check(f.cp)))
        if (line.contains("refers")) lines << line;
    EXPECT_EQ(lines,
              QStringList({"error: group list 1 \"Local TG\": member 1 refers to a contact that is not in the codeplug",
                           "error: group list 1 \"Local TG\": member 3 refers to an empty contact",
                           "error: zone 1 \"Home\": member 3 refers to a channel that is not in the codeplug"}));
    // Runs over all findings again, including those filtered out above: none may contain a
    // shortened uuid ending in dots.
    for (const QString& line : describe(check(f.cp))) EXPECT_FALSE(line.contains("...")) << line.toStdString();
}

// The two findings differ on purpose. For the name, the text is quoted and its letters ö and ß are
// listed; for the password, neither the text nor the ß may appear, because a finding is shown in
// plain text.
TEST(CodeplugCheck, LettersTheRadioLacksAreNamedButNeverThoseOfThePassword) {
    Fixture f;
    f.pmr->name = QString::fromUtf8("Köln Straße");
    f.cp.settings->password_enable = 1;
    f.cp.settings->startup_password = QString::fromUtf8("geheimß");
    EXPECT_EQ(describe(check(f.cp)),
              QStringList({QString::fromUtf8("warning: channel 5 \"Köln Straße\": name \"Köln Straße\" has characters "
                                             "the radio's character set lacks (ö, ß): it is stored as ISO 8859-1 "
                                             "and the radio shows it differently"),
                           "warning: settings: startup_password has characters the radio's character set lacks: it "
                           "is stored as ISO 8859-1 and the radio reads it as other characters"}));
}

TEST(CodeplugCheck, RowsCountOnlyListedRecords) {
    // Empty records are not listed, so the finding names the row the editor shows.
    Fixture f;
    // Inserted at the front, because an empty record counts in the vector but not in the rows.
    // Carol is the fourth element after this one and the fixture's two contacts, yet must be
    // reported as contact 3.
    f.cp.contacts.insert(f.cp.contacts.begin(), std::make_shared<Contact>());
    f.add_contact("Carol", 7);
    const std::vector<Finding> found = check(f.cp);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].record.describe(), "contact 3 \"Carol\"");
}

// Slots in the image count from 0 and the messages from 1, so channel slot 11 is "channel 12" and
// contact slot 6 is "contact 7". The group list number in a channel is already stored counting
// from 1: the 3 written below is reported as group list 3.
TEST(CodeplugCheck, ReferencesTheReaderDroppedFromAnImage) {
    ImageBuilder img;
    img.put_contact(0, CONTACT_TYPE_GROUP, 9, "Local");
    char* ch = img.put_channel(11, "DMR Local", 43850000, 43090000);
    write_u16(ch, channel_map::CONTACT, 6);    // slot 6: empty
    write_u8(ch, channel_map::GROUP_LIST, 3);  // group list 3: none
    img.put_group_list(0, "TG", {0, 4});       // contact slot 4: empty
    img.put_zone(0, "Home", {11, 20});         // channel slot 20: empty
    DiagCapture quiet;
    // The parser object has to outlive parse(), because dropped_references is read from it
    // afterwards. The codeplug alone no longer shows what was dropped; it is passed along so that
    // the records can be named.
    CodeplugParser parser(img.data);
    const Codeplug cp = parser.parse();
    EXPECT_EQ(describe(check_dropped_references(cp, parser.dropped_references)),
              QStringList({"error: channel 12 \"DMR Local\": contact 7 does not exist",
                           "error: channel 12 \"DMR Local\": group list 3 does not exist",
                           "error: zone 1 \"Home\": channel 21 does not exist",
                           "error: group list 1 \"TG\": contact 5 does not exist"}));
}

// What the reader does not take as stored, so that the next write changes it:
// records it cannot read, IDs with digits A-F, zone and group list entries past
// their area. Each is named with its record (and field).
TEST(CodeplugCheck, WhatReadingAnImageDroppedOrChanged) {
    ImageBuilder img;
    // Writes a well-formed channel, then sets the whole flags byte to the own-ID bit and puts the
    // given bytes over the ID. Raw bytes are needed because the digits A-F cannot come from a
    // decimal number. The record is returned so that a caller can change it further.
    const auto own_id = [&](int slot, const QString& name, const QByteArray& id) {
        char* ch = img.put_channel(slot, name, 43850000, 43090000);
        write_u8(ch, channel_map::FLAGS, uint8_t(1u << channel_map::OWN_ID_SHIFT));
        ImageBuilder::bytes(ch, channel_map::DMR_ID, id);
        return ch;
    };
    ImageBuilder::bytes(img.at(OFFSET_CFG + CFG_RADIO_ID), 0, QByteArray::fromHex("1a000000"));
    img.put_channel(5, "Far", 150000000, 43090000);          // above 1,000 MHz: the record cannot be read
    own_id(0, "Own A", QByteArray::fromHex("563b1200"));     // a digit B: read as 0
    // The lowest digit pair comes first: 34 12 is 1234, and the two FF bytes above it count as
    // zeros. A value survives, so this is a warning, while a digit A-E loses the whole ID and is
    // an error.
    own_id(1, "Own F", QByteArray::fromHex("3412ffff"));     // digits F: read as 0
    own_id(2, "Own Fine", QByteArray::fromHex("56341200"));  // 123456
    char* radio = own_id(3, "Radio ID", QByteArray::fromHex("ee000000"));
    // With the flag cleared, the EE byte in the ID field must not be reported, so no line for
    // channel 4 appears below.
    write_u8(radio, channel_map::FLAGS, 0);  // the radio's ID: the channel's own is not stored
    ImageBuilder::bytes(img.put_contact(0, CONTACT_TYPE_GROUP, 9, "Local"), contact_map::DMR_ID,
                        QByteArray::fromHex("0a000000"));
    // Unlike contact 1, these are all decimal digits. The number itself is refused, so this is
    // reported as a record that cannot be read, not as a bad stored ID.
    ImageBuilder::bytes(img.put_contact(1, CONTACT_TYPE_PRIVATE, 9, "Big"), contact_map::DMR_ID,
                        QByteArray::fromHex("99999999"));
    ImageBuilder::bytes(img.put_contact(2, CONTACT_TYPE_ALL_CALL, 9, "All"), contact_map::DMR_ID,
                        QByteArray::fromHex("abcdef00"));  // all call: stored with its own ID anyway
    img.put_contact(3, CONTACT_TYPE_PRIVATE, 2620001, "Bob");
    // 0xFFFF marks an unused entry: it is skipped without a finding and does not end the list,
    // since channel 2 after it is still read. Of the five entries 0, 1 and 2 remain, which is the
    // size of 3 expected below.
    img.put_zone(0, "Home", {0, 2000, 1, 0xFFFF, 2});  // 2000: past the 1,024 channels
    img.put_group_list(0, "TG", {3, 2048, 0xFFFF});    // 2048: past the 2,048 contacts
    DiagCapture quiet;
    CodeplugParser parser(img.data);
    const Codeplug cp = parser.parse();
    ASSERT_EQ(cp.zones.size(), 1u);
    EXPECT_EQ(cp.zones[0]->channels.size(), 3u);
    // The order is part of what is checked: records that cannot be read, then entries outside
    // their area, then stored IDs, where the settings come before channels and contacts.
    EXPECT_EQ(describe(check_read(cp, parser)),
              QStringList({"error: channel 6 \"Far\": the record cannot be read (Invalid RX frequency: 150000000): it "
                           "is dropped, and saving leaves it out",
                           "error: contact 2 \"Big\": the record cannot be read (Invalid DMR ID: 99999999): it is "
                           "dropped, and saving leaves it out",
                           "error: zone 1 \"Home\": channel 2001 is outside 1-1024; saving leaves the entry out",
                           "error: group list 1 \"TG\": contact 2049 is outside 1-2048; saving leaves the entry out",
                           "error: settings: the stored ID 1A 00 00 00 is no decimal number (a digit A-E): it reads "
                           "as 0, and saving stores 0",
                           "error: channel 1 \"Own A\": the stored ID 56 3B 12 00 is no decimal number (a digit A-E): "
                           "it reads as 0, and saving stores 0",
                           "warning: channel 2 \"Own F\": the stored ID 34 12 FF FF holds the digit F, which reads as "
                           "0: it is taken as 1234, and saving stores 34 12 00 00",
                           "error: contact 1 \"Local\": the stored DMR ID 0A 00 00 00 is no decimal number (a digit "
                           "A-E): it reads as 0, so the contact is dropped and saving leaves it out"}));
    // The messages do not give the field, so it is compared here. The indexes follow the list
    // above: 2 is the zone, 3 the group list, 4 the settings and 5 the channel "Own A".
    const std::vector<Finding> found = check_read(cp, parser);
    EXPECT_EQ(found[2].field, "channels");
    EXPECT_EQ(found[3].field, "contacts");
    EXPECT_EQ(found[4].field, "radio_id");
    EXPECT_EQ(found[5].field, "dmr_id");

    // Written and read again, nothing is left to report: the write made the changes.
    Codeplug again = cp;
    // Serializing stores the IDs as they were read and leaves out the dropped records and entries,
    // so a second reading has to come out without findings.
    CodeplugParser reread(CodeplugSerializer::serialize(again));
    const Codeplug cp2 = reread.parse();
    EXPECT_EQ(describe(check_read(cp2, reread)), QStringList());

    // The older layout's channels likewise.
    ImageBuilder legacy(false);
    // The same RX frequency of 1,500 MHz as the channel "Far", in the other record layout; it has
    // to be refused with the same words.
    legacy.put_legacy_channel(0, CHANNEL_MODE_ANALOG, "Old", 150000000, 43090000);
    CodeplugParser legacy_parser(legacy.data);
    const Codeplug old = legacy_parser.parse();
    EXPECT_EQ(describe(check_read(old, legacy_parser)),
              QStringList({"error: channel 1 \"Old\": the record cannot be read (Invalid RX frequency: 150000000): it "
                           "is dropped, and saving leaves it out"}));
}

// An image need not hold any records to be plausible: an erased one passes in both forms. What is
// rejected is content that makes no sense as records, here noise and zeros.
TEST(CodeplugCheck, ImagesThatAreNoCodeplug) {
    DiagCapture quiet;
    Codeplug demo = make_demo_codeplug();
    EXPECT_TRUE(assess_image(CodeplugSerializer::serialize(demo)).plausible);
    EXPECT_TRUE(assess_image(ImageBuilder().data).plausible);                          // erased
    EXPECT_TRUE(assess_image(ImageBuilder(false, TOTAL_SIZE_LEGACY).data).plausible);  // erased, older form

    QByteArray noise(TOTAL_SIZE, 0);
    // The fixed seed gives the same noise on each run, so a failure can be repeated. bounded(256)
    // yields 0 to 255, the full range of a byte.
    QRandomGenerator rng(15);
    for (char& b : noise) b = char(rng.bounded(256));
    for (bool current : {false, true}) {
        // The first round leaves random bytes where the magic belongs; the second writes it, so
        // the same noise is also judged as the current layout. The order matters, because the
        // magic stays in the buffer once written.
        if (current) std::memcpy(noise.data() + BETA41_MAGIC_OFFSET, BETA41_MAGIC, 4);
        const Plausibility p = assess_image(noise);
        EXPECT_FALSE(p.plausible) << current;
        EXPECT_TRUE(p.reason.contains("unreadable")) << p.reason.toStdString();
    }
    // Zeros are not the same as an erased image and must be refused. The check on the end of the
    // reason pins that the unreadable names are what it closes with.
    const Plausibility zeros = assess_image(QByteArray(TOTAL_SIZE, 0));
    EXPECT_FALSE(zeros.plausible);
    EXPECT_TRUE(zeros.reason.endsWith("names are unreadable")) << zeros.reason.toStdString();
}
