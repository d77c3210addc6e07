/*
 * Feeds qdmr YAML text to read_qdmr_yaml and checks the two things it returns: a Codeplug, and the
 * notes that tell the user what was changed or lost on the way. The shared QDMR text mixes values
 * the radio holds with ones it lacks, so the same input serves the tests for records, for notes
 * and for merging. References in the text go by qdmr IDs such as cont1; in the result they have
 * become record uuids, which the tests compare with the records themselves. The later tests pass
 * the result on to merge_codeplug, where the notes travel along into the merge report.
 */
#include "kv8m_codeplug/qdmr_yaml.h"
#include "kv8m_codeplug/codeplug_merge.h"
#include "kv8m_codeplug/errors.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {

// A small qdmr codeplug in its documented form: DMR and FM channels, contacts,
// group lists, zones with A and B lists, radio IDs, and things the radio lacks.
const QByteArray QDMR = R"(version: 0.12.0
settings:
  defaultID: id1
radioIDs:
  - dmr: {id: id1, name: DL1ABC, number: 2621234}
  - dmr: {id: id2, name: Club, number: 2629999}
contacts:
  - dmr: {id: cont1, name: Local, type: GroupCall, number: 9, ring: false}
  - dmr: {id: cont2, name: Worldwide, type: GroupCall, number: 91}
  - dmr: {id: cont3, name: Bob, type: PrivateCall, number: 2625555, ring: true}
  - dtmf: {id: cont4, name: Gate, number: "123"}
groupLists:
  - {id: grp1, name: Home TGs, contacts: [cont1, cont2, cont9]}
channels:
  - dmr:
      id: ch1
      name: DB0ABC TS2
      rxFrequency: 439.5625 MHz
      txFrequency: 431.9625 MHz
      power: High
      timeout: 180
      rxOnly: false
      admit: ColorCode
      colorCode: 3
      timeSlot: TS2
      groupList: grp1
      contact: cont1
      radioID: !<!default> ""
      extended: {dcdm: true, talkaround: false}
  - digital:
      id: ch2
      name: Club channel with a long name
      rxFrequency: 438.2
      txFrequency: 438.2
      power: Mid
      timeout: 100
      colorCode: 1
      timeSlot: TS1
      contact: cont3
      radioId: id2
  - fm:
      id: ch3
      name: 2m Call
      rxFrequency: 145.5
      txFrequency: 145.5
      power: Min
      bandwidth: Wide
      rxTone: ~
      txTone: {ctcss: 67.0 Hz}
      squelch: !default
      rxOnly: true
  - analog:
      id: ch4
      name: Repeater DCS
      rxFrequency: 145.6 MHz
      txFrequency: 145.0 MHz
      bandwidth: Narrow
      rxTone: {dcs: -23}
      txTone: {dcs: 23}
      squelch: 3
  - m17: {id: ch5, name: M17 test, rxFrequency: 433.4}
zones:
  - {id: zone1, name: Home, A: [ch1, ch3], B: [ch4, ch1]}
scanLists:
  - {id: scan1, name: All, channels: [ch1]}
)";

// Looks for an exact name and returns the first match, or null when there is none, so callers
// assert the pointer before they use it.
ChannelPtr named(const Codeplug& cp, const QString& name) {
    for (const ChannelPtr& c : cp.channels)
        if (c->name == name) return c;
    return nullptr;
}

}  // namespace

TEST(QdmrYamlTest, ReadsRecordsWithTheirReferences) {
    const QdmrDocument doc = read_qdmr_yaml(QDMR);
    const Codeplug& cp = doc.codeplug;
    ASSERT_EQ(cp.contacts.size(), 3u);
    EXPECT_EQ(cp.contacts[2]->name, "Bob");
    EXPECT_EQ(cp.contacts[2]->contact_type, ContactType::PRIVATE);
    EXPECT_EQ(cp.contacts[2]->dmr_id, 2625555);
    ASSERT_EQ(cp.group_lists.size(), 1u);
    // grp1 also lists cont9, which no contact defines. It is dropped, and the two known members
    // keep their order.
    EXPECT_EQ(cp.group_lists[0]->contacts, (QStringList{cp.contacts[0]->uuid, cp.contacts[1]->uuid}));
    // The text has five channel entries. The m17 one is left out, so four remain.
    ASSERT_EQ(cp.channels.size(), 4u);

    const ChannelPtr ts2 = named(cp, "DB0ABC TS2");
    ASSERT_TRUE(ts2);
    EXPECT_TRUE(ts2->is_digital());
    // Frequencies are kept in steps of 10 Hz: 439.5625 MHz is 439562500 Hz, stored as 43956250.
    EXPECT_EQ(ts2->rx_freq, 43956250);
    EXPECT_EQ(ts2->tx_freq, 43196250);
    EXPECT_EQ(ts2->dmr_color_code, 3);
    // Time slots count from zero in the codeplug, so TS2 becomes 1.
    EXPECT_EQ(ts2->dmr_time_slot, 1);
    EXPECT_EQ(ts2->group_list_uuid, cp.group_lists[0]->uuid);
    EXPECT_EQ(ts2->contact_uuid, cp.contacts[0]->uuid);
    EXPECT_EQ(ts2->dmr_mode, 1);  // extended dcdm
    // A radioID tagged as default means the radio's own ID. Only a reference to a named ID, as in
    // the next channel, puts a number into the channel.
    EXPECT_TRUE(ts2->use_radio_id);
    EXPECT_EQ(ts2->tot, 14);  // 180 s

    // The name is cut to 16 bytes, so the lookup has to use the shortened form.
    const ChannelPtr club = named(cp, "Club channel wit");
    ASSERT_TRUE(club);
    EXPECT_FALSE(club->use_radio_id);
    // id2 is resolved to its number, 2629999, because the channel record stores the DMR ID itself
    // and not a reference to a list of IDs.
    EXPECT_EQ(club->dmr_id, 2629999);
    EXPECT_EQ(club->power, PowerLevel::HIGH);
    EXPECT_EQ(club->tot, 8);  // 100 s: the next shorter time-out the radio has, 90 s

    const ChannelPtr call = named(cp, "2m Call");
    ASSERT_TRUE(call);
    EXPECT_TRUE(call->is_analog());
    EXPECT_EQ(call->power, PowerLevel::LOW);
    EXPECT_EQ(call->tx_ctcss, "67.0");
    // A YAML null (`~`) leaves the tone absent, so the optional holds nothing.
    EXPECT_FALSE(call->rx_ctcss);
    EXPECT_EQ(call->rx_tx, 1);
    const ChannelPtr dcs = named(cp, "Repeater DCS");
    ASSERT_TRUE(dcs);
    EXPECT_EQ(dcs->bandwidth, 1);
    // The sign of a qdmr dcs number gives the polarity: -23 becomes the inverted D023I and 23 the
    // normal D023N. The code is padded to three digits.
    EXPECT_EQ(dcs->rx_ctcss, "D023I");
    EXPECT_EQ(dcs->tx_ctcss, "D023N");

    ASSERT_EQ(cp.zones.size(), 1u);
    // List A gives ch1 and ch3, then list B adds ch4. B names ch1 again, but a channel already in
    // the zone is not added twice, so the result is ch1, ch3, ch4.
    EXPECT_EQ(cp.zones[0]->channels, (QStringList{ts2->uuid, call->uuid, dcs->uuid}));
}

// Compares whole notes, since contains() on a string list matches complete entries. Any change to
// the wording or to the order of names within a note fails here, while additional notes would
// pass.
TEST(QdmrYamlTest, NamesEveryFieldTheRadioCannotHold) {
    const QStringList notes = read_qdmr_yaml(QDMR).notes;
    const QString all = notes.join('\n');
    for (const char* expected : {
             "Parts of the file the radio cannot hold, not read: settings, scanLists",
             "Contacts that are not DMR contacts, left out: Gate (dtmf)",
             "Contact ring settings, not held: Bob",
             "Group list members that are no DMR contact of the file, left out: cont9 in Home TGs",
             "Extended settings (talkaround), not read: DB0ABC TS2",
             "Channel names cut to 16 bytes: Club channel with a long name",
             "Power levels Min, Mid and Max, which became Low or High (Min Low, Mid and Max High): "
             "Club channel with a long name (Mid), 2m Call (Min)",
             "Channel time-outs the radio lacks, set to the nearest shorter one: Club channel with a long name "
             "(100 s to 90 s)",
             "Channel squelch levels, not held (the radio has one): Repeater DCS",
             "Channels of other kinds, left out: M17 test (m17)",
             "Zone lists B, appended to A (the radio's zones have one list): Home",
         })
        EXPECT_TRUE(notes.contains(QString::fromUtf8(expected))) << expected << "\nin:\n" << all.toStdString();
    // A `!default` value is "not set": the 2m Call's squelch is not named.
    EXPECT_FALSE(all.contains("not held (the radio has one): 2m Call"));
}

TEST(QdmrYamlTest, RefusesWhatIsNoQdmrCodeplug) {
    EXPECT_THROW(read_qdmr_yaml("channels: [unclosed"), Error);
    EXPECT_THROW(read_qdmr_yaml("just text"), Error);
    // Being a valid YAML map is not enough: this one has none of the codeplug's sections. The next
    // line shows that an empty channels list is accepted.
    EXPECT_THROW(read_qdmr_yaml("name: x\nitems: [1, 2]\n"), Error);
    EXPECT_NO_THROW(read_qdmr_yaml("channels: []\n"));
    // Numbers beyond what the fields hold are left out and named, not converted.
    const QdmrDocument odd =
        read_qdmr_yaml("channels:\n"
                       "  - fm: {id: a, name: Far, rxFrequency: 99999999999999999999999 MHz}\n"
                       "  - fm: {id: b, name: Odd, rxFrequency: 145.5, rxTone: {dcs: -2147483648}}\n"
                       "zones:\n"
                       "  - {id: z, name: \"\U0001F600\U0001F600\", A: [b]}\n");
    // Far goes entirely, because a channel cannot exist without a usable frequency. Odd loses only
    // its tone and stays.
    ASSERT_EQ(odd.codeplug.channels.size(), 1u);
    // -2147483648 is the smallest 32-bit integer, and its positive counterpart does not fit in 32
    // bits. The value must be rejected before the sign is stripped.
    EXPECT_FALSE(odd.codeplug.channels[0]->rx_ctcss);
    // A name the field gives back empty leaves the zone empty: it is not merged.
    ASSERT_EQ(odd.codeplug.zones.size(), 1u);
    EXPECT_TRUE(odd.codeplug.zones[0]->is_empty());
    // The full list is compared here, so an extra, missing or reordered note fails the test.
    EXPECT_EQ(odd.notes, (QStringList{"Channels without a frequency of 0-1000 MHz, left out: Far",
                                      "Receive tones the radio cannot hold, left off: Odd",
                                      QString::fromUtf8("Zone names the radio cannot store, left out or left "
                                                        "blank: \xF0\x9F\x98\x80\xF0\x9F\x98\x80")}));
    Codeplug target;
    merge_codeplug(target, odd.codeplug, merge_select_all(odd.codeplug, {MergeKind::ZONES}), MergeConflict::KEEP, true);
    EXPECT_TRUE(target.zones.empty());
}

TEST(QdmrYamlTest, MergesWithItsReferencesAndReportsWhatItLost) {
    const QdmrDocument doc = read_qdmr_yaml(QDMR);
    Codeplug target;
    // Only zones are selected. Channels, group lists and contacts counted below can therefore only
    // have come in through references.
    const QSet<QString> zones = merge_select_all(doc.codeplug, {MergeKind::ZONES});
    const MergeReport r = merge_codeplug(target, doc.codeplug, zones, MergeConflict::KEEP, true, doc.notes);
    ASSERT_TRUE(r.applied);
    // The zone brings three channels, the DMR one its group list and contact, the
    // group list its two contacts; Bob comes with no one.
    EXPECT_EQ(r.zones.added, 1);
    // These are DB0ABC TS2, 2m Call and Repeater DCS. The club channel is in no zone and stays
    // behind.
    EXPECT_EQ(r.channels.added, 3);
    EXPECT_EQ(r.group_lists.added, 1);
    EXPECT_EQ(r.contacts.added, 2);
    const ChannelPtr ts2 = named(target, "DB0ABC TS2");
    ASSERT_TRUE(ts2);
    // The lookups go through the target, which proves that the references lead to records that
    // were merged and not back into the source document.
    EXPECT_EQ(target.get_contact(ts2->contact_uuid)->name, "Local");
    EXPECT_EQ(target.get_group_list(ts2->group_list_uuid)->contacts.size(), 2);
    EXPECT_EQ(target.zones[0]->channels.size(), 3);
    EXPECT_EQ(r.left_out, doc.notes);
    const QString text = merge_report_text(r);
    EXPECT_TRUE(text.startsWith("Channels: 3 added (0 renamed), 0 replaced, 0 existing referred to\n"
                                "Contacts: 2 added (0 renamed), 0 replaced, 0 existing referred to\n"))
        << text.toStdString();
    EXPECT_TRUE(text.contains("Left out or changed:\nParts of the file the radio cannot hold, not read: settings, "
                              "scanLists"));
}
