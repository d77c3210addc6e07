#include "qt_printers.h"
#include "sample_codeplug.h"

#include "kv8m_codeplug/where_used.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {

QStringList names(const std::vector<RecordRef>& refs) {
    QStringList out;
    for (const RecordRef& r : refs) out << r.describe();
    return out;
}

// The sample codeplug with a second DMR channel (contact "Local", key "Team") and a
// second zone ("Club", holding the first DMR channel).
struct Plan : kv8m::test::SampleCodeplug {
    ChannelPtr c2;
    ZonePtr club;

    Plan() {
        c2 = channel(2, "DMR Bob", 43850000, 43850000);
        c2->mode = ChannelMode::DIGITAL;
        c2->contact_uuid = local->uuid;
        c2->encrypt_uuid = team->uuid;
        Zone z;
        z.name = "Club";
        z.add_channel(dmr->uuid);
        club = cp.add_zone(z);
    }
};

}  // namespace

TEST(WhereUsed, EachKindOfRecord) {
    Plan p;
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.dmr->uuid)),
              QStringList({"zone 1 \"Home\"", "zone 2 \"Club\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CONTACT, p.local->uuid)),
              QStringList({"channel 1 \"DMR Local\"", "channel 2 \"DMR Bob\"", "group list 1 \"Local TG\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::GROUP_LIST, p.tg->uuid)), QStringList({"channel 1 \"DMR Local\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::ENCRYPTION_KEY, p.team->uuid)),
              QStringList({"channel 1 \"DMR Local\"", "channel 2 \"DMR Bob\""}));
    EXPECT_EQ(usage_summary(where_used(p.cp, RecordKind::CONTACT, p.local->uuid)), "2 channels and 1 group list");
    EXPECT_EQ(usage_summary(where_used(p.cp, RecordKind::CHANNEL, p.dmr->uuid)), "2 zones");
    EXPECT_EQ(usage_summary(where_used(p.cp, RecordKind::CONTACT, p.bob->uuid)), "1 group list");
    EXPECT_EQ(usage_summary({}), "");
    EXPECT_TRUE(where_used(p.cp, RecordKind::CHANNEL, QString()).empty());
}

TEST(WhereUsed, AfterDeletesAndMoves) {
    Plan p;
    // A zone listing a channel twice is one user.
    p.home->channels.append(p.dmr->uuid);
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.dmr->uuid)).size(), 2);

    // Moved channel: its new position; moved zone: its new row.
    p.c2->position = 7;
    std::swap(p.cp.zones[0], p.cp.zones[1]);
    EXPECT_EQ(names(where_used(p.cp, RecordKind::ENCRYPTION_KEY, p.team->uuid)),
              QStringList({"channel 1 \"DMR Local\"", "channel 7 \"DMR Bob\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.dmr->uuid)),
              QStringList({"zone 1 \"Club\"", "zone 2 \"Home\""}));

    // Deleted users no longer count; an emptied record (no name, not saved) neither.
    p.cp.channels.erase(p.cp.channels.begin());
    p.tg->name.clear();
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CONTACT, p.local->uuid)), QStringList({"channel 7 \"DMR Bob\""}));
    p.club->remove_channel(p.dmr->uuid);
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.dmr->uuid)), QStringList({"zone 2 \"Home\""}));
    // Rows skip records the editors do not list.
    p.cp.zones.insert(p.cp.zones.begin(), std::make_shared<Zone>());
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.pmr->uuid)), QStringList({"zone 2 \"Home\""}));
}
