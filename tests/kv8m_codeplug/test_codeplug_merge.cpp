/*
 * Checks how chosen records of one codeplug are merged into another. Selecting a zone pulls in its
 * channels, and these pull in the contacts, group lists and keys they refer to; references are
 * then rewritten to the target's own records. The merge works out a report of what would be added,
 * reused, replaced or renamed, and changes the target only if asked to apply and if everything
 * fits. Source and Target supply the two sides, with names that clash on purpose.
 */
#include "kv8m_codeplug/codeplug_merge.h"
#include "kv8m_codeplug/serializer.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {

// A source: zone "Travel" of two channels; the DMR one refers to contact "Local" (9),
// group list "TGs" (Local and "Bob") and key "Team"; a contact "Extra" nobody uses.
struct Source {
    Codeplug cp;
    // These pointers lead to the records stored in cp, so tests can take uuids from them without
    // searching.
    ZonePtr travel;
    ChannelPtr dmr, fm;
    ContactPtr local, bob, extra;
    GroupListPtr tgs;
    EncryptionKeyPtr team;
    // Built from the bottom up, because each record stores the uuids of those it refers to:
    // contacts before the group list, then the key, the channels and last the zone.
    Source() {
        local = contact("Local", 9);
        bob = contact("Bob", 1234567, ContactType::PRIVATE);
        extra = contact("Extra", 77);
        GroupList g;
        g.name = "TGs";
        g.contacts = {local->uuid, bob->uuid};
        tgs = cp.add_group_list(g);
        EncryptionKey k;
        k.alias = "Team";
        k.value = "1234567890";
        team = cp.add_encryption_key(k);
        Channel d;
        // Position 7 for the first zone member and 3 for the second makes position order the
        // reverse of zone order, so a test can tell which of them the merge follows.
        d.position = 7;
        d.name = "Hotspot";
        d.mode = ChannelMode::DIGITAL;
        d.rx_freq = d.tx_freq = 43350000;
        d.contact_uuid = local->uuid;
        d.group_list_uuid = tgs->uuid;
        d.encrypt_uuid = team->uuid;
        dmr = cp.add_channel(d);
        Channel f;
        f.position = 3;
        f.name = "Simplex";
        f.rx_freq = f.tx_freq = 14550000;
        fm = cp.add_channel(f);
        Zone z;
        z.name = "Travel";
        z.add_channel(dmr->uuid);
        z.add_channel(fm->uuid);
        travel = cp.add_zone(z);
    }
    // Returns the stored record and not the local c, so its uuid is the one that references must
    // use.
    ContactPtr contact(const QString& name, qint64 id, ContactType type = ContactType::GROUP) {
        Contact c;
        c.name = name;
        c.dmr_id = id;
        c.contact_type = type;
        return cp.add_contact(c);
    }
};

// A target holding a channel "Simplex" at 1 and a contact "Local" (9) of its own.
struct Target {
    Codeplug cp;
    ChannelPtr simplex;
    ContactPtr local;
    // Both names clash with the source, but differently: the contact has the same ID, while the
    // channel has another frequency, 446.00625 against 145.5 MHz. That frequency later shows whose
    // fields survived.
    Target() {
        Channel c;
        c.position = 1;
        c.name = "Simplex";
        c.rx_freq = c.tx_freq = 44600625;
        simplex = cp.add_channel(c);
        Contact l;
        l.name = "Local";
        l.dmr_id = 9;
        local = cp.add_contact(l);
    }
};

// Gives the first record of that name in list order, or a null pointer if there is none. The
// return type is spelled out so that nullptr converts to the list's pointer type.
template <typename List>
auto find(const List& list, const QString& name) -> typename List::value_type {
    for (const auto& r : list)
        if (r->name == name) return r;
    return nullptr;
}

}  // namespace

TEST(CodeplugMergeTest, AZoneBringsItsChannelsAndTheirReferences) {
    Source s;
    Codeplug target;
    // Only the zone is selected, so everything else that arrives must have been reached through
    // references. The last argument asks for the merge to be applied.
    const MergeReport r = merge_codeplug(target, s.cp, {s.travel->uuid}, MergeConflict::KEEP, true);
    ASSERT_TRUE(r.applied);
    EXPECT_EQ(r.channels.added, 2);
    EXPECT_EQ(r.contacts.added, 2);  // Local and Bob, not Extra
    EXPECT_EQ(r.group_lists.added, 1);
    EXPECT_EQ(r.keys.added, 1);
    EXPECT_EQ(r.zones.added, 1);
    ASSERT_EQ(target.contacts.size(), 2u);
    EXPECT_FALSE(find(target.contacts, "Extra"));
    const ChannelPtr hotspot = find(target.channels, "Hotspot");
    ASSERT_TRUE(hotspot);
    EXPECT_NE(hotspot->uuid, s.dmr->uuid);  // records get identities of their own
    EXPECT_EQ(target.get_contact(hotspot->contact_uuid)->name, "Local");
    const GroupListPtr tgs = target.get_group_list(hotspot->group_list_uuid);
    ASSERT_TRUE(tgs);
    // The members must be the target's uuids in the source's order; the source's own uuids would
    // refer to nothing here.
    EXPECT_EQ(tgs->contacts, (QStringList{find(target.contacts, "Local")->uuid, find(target.contacts, "Bob")->uuid}));
    EXPECT_EQ(target.get_encryption_key(hotspot->encrypt_uuid)->alias, "Team");
    // Positions in source order into the free places.
    EXPECT_EQ(find(target.channels, "Simplex")->position, 1);
    // Source positions 3 and 7 become 1 and 2: gaps are closed, and Simplex comes first although
    // the zone lists Hotspot first.
    EXPECT_EQ(hotspot->position, 2);
    const Zone& zone = *target.zones[0];
    // The zone keeps its own order, whatever positions its channels were given.
    EXPECT_EQ(zone.channels, (QStringList{hotspot->uuid, find(target.channels, "Simplex")->uuid}));
    // The result can be written.
    EXPECT_NO_THROW(CodeplugSerializer::serialize(target));
}

TEST(CodeplugMergeTest, EachConflictRule) {
    Source s;
    // Holds the uuids of the source's zones, here just Travel. The set and the source serve every
    // block below, while each block starts from a fresh Target.
    const QSet<QString> all = merge_select_all(s.cp, {MergeKind::ZONES});
    {
        Target t;
        const MergeReport r = merge_codeplug(t.cp, s.cp, all, MergeConflict::KEEP, true);
        EXPECT_EQ(r.channels.referred, 1);
        EXPECT_EQ(r.contacts.referred, 1);
        EXPECT_EQ(t.cp.channels.size(), 2u);
        EXPECT_EQ(t.simplex->rx_freq, 44600625);                       // kept as it was
        EXPECT_EQ(t.cp.zones[0]->channels.value(1), t.simplex->uuid);  // and referred to
        // A reference held by a newly added channel also has to lead to the contact that was
        // already there.
        EXPECT_EQ(find(t.cp.channels, "Hotspot")->contact_uuid, t.local->uuid);
        EXPECT_TRUE(r.details.contains("Channel 'Simplex' exists: the existing one is referred to"));
    }
    {
        Target t;
        // Replacing overwrites the fields of the existing record, so t.simplex remains valid, and
        // its uuid and position stay. Other references to it in the target therefore still hold.
        const MergeReport r = merge_codeplug(t.cp, s.cp, all, MergeConflict::REPLACE, true);
        EXPECT_EQ(r.channels.replaced, 1);
        EXPECT_EQ(t.cp.channels.size(), 2u);
        EXPECT_EQ(t.simplex->rx_freq, 14550000);  // the incoming fields
        EXPECT_EQ(t.simplex->position, 1);        // in its own place
        EXPECT_EQ(t.cp.zones[0]->channels.value(1), t.simplex->uuid);
        EXPECT_TRUE(r.details.contains("Channel 'Simplex' exists: replaced"));
    }
    {
        Target t;
        const MergeReport r = merge_codeplug(t.cp, s.cp, all, MergeConflict::RENAME, true);
        EXPECT_EQ(r.channels.renamed, 1);
        EXPECT_EQ(r.contacts.renamed, 1);
        ASSERT_EQ(t.cp.channels.size(), 3u);
        // The clash gets a numbered name, and the zone must follow the renamed copy and not the
        // old channel of the original name.
        const ChannelPtr renamed = find(t.cp.channels, "Simplex 2");
        ASSERT_TRUE(renamed);
        EXPECT_EQ(t.simplex->rx_freq, 44600625);
        EXPECT_EQ(t.cp.zones[0]->channels.value(1), renamed->uuid);
        EXPECT_TRUE(find(t.cp.contacts, "Local 2"));
        EXPECT_TRUE(r.details.contains("Contact 'Local' exists: added as 'Local 2'"));
    }
    // A contact of the same name but another ID is no conflict.
    Target t;
    // A contact clashes only if name and ID both match, while a channel clashes by name alone.
    // With ID 10 here against 9, both Local and Bob count as added.
    t.local->dmr_id = 10;
    EXPECT_EQ(merge_codeplug(t.cp, s.cp, all, MergeConflict::KEEP, false).contacts.added, 2);
}

TEST(CodeplugMergeTest, AFullCodeplugRefusesBeforeAnythingChanges) {
    Source s;
    Codeplug full;
    // Fills 1023 of the 1024 places and leaves one free, one short of the two channels that the
    // zone needs.
    for (int p = 1; p <= MAX_CHANNELS - 1; ++p) {
        Channel c;
        c.position = p;
        c.name = QStringLiteral("C%1").arg(p);
        c.rx_freq = c.tx_freq = 14500000;
        full.add_channel(c);
    }
    const QByteArray before = CodeplugSerializer::serialize(full);
    const MergeReport r = merge_codeplug(full, s.cp, {s.travel->uuid}, MergeConflict::KEEP, true);
    EXPECT_FALSE(r.applied);
    EXPECT_EQ(r.no_room, QStringList{"Channels: 2 to add, but only 1 of 1024 are free"});
    // Comparing whole images shows that no partial result is left: the contacts, group list and
    // key would have fitted, but they are not added either.
    EXPECT_EQ(CodeplugSerializer::serialize(full), before);
    EXPECT_TRUE(merge_report_text(r).contains("Nothing is imported: the codeplug lacks room.\n"
                                              "Channels: 2 to add, but only 1 of 1024 are free"));
    // A dry run of what fits changes nothing either.
    Codeplug empty;
    // With false as the last argument the report still counts what would be added, and the target
    // is left alone.
    const MergeReport dry = merge_codeplug(empty, s.cp, {s.travel->uuid}, MergeConflict::KEEP, false);
    EXPECT_TRUE(dry.fits());
    EXPECT_FALSE(dry.applied);
    EXPECT_TRUE(empty.channels.empty());
    EXPECT_EQ(dry.channels.added, 2);
}

TEST(CodeplugMergeTest, ErasedSlotsAreReused) {
    Source s;
    Codeplug target;
    // A default contact stands for an erased slot: it holds its place in the list but counts as
    // free.
    target.add_contact(Contact{});  // erased slot 1
    Contact kept;
    kept.name = "Kept";
    kept.dmr_id = 5;
    target.add_contact(kept);
    // Selects a contact directly, with no zone or channel leading to it.
    merge_codeplug(target, s.cp, {s.extra->uuid}, MergeConflict::KEEP, true);
    // Still two entries: Extra took over the erased one in front of Kept instead of being
    // appended.
    ASSERT_EQ(target.contacts.size(), 2u);
    EXPECT_EQ(target.contacts[0]->name, "Extra");
    EXPECT_EQ(target.contacts[1]->name, "Kept");
}
