#include "qt_printers.h"

#include "kv8m_codeplug/where_used.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {

QStringList names(const std::vector<RecordRef>& refs) {
    QStringList out;
    for (const RecordRef& r : refs) out << r.describe();
    return out;
}

struct Plan {
    Codeplug cp;
    ContactPtr local, bob;
    GroupListPtr tg;
    EncryptionKeyPtr team;
    ChannelPtr c1, c2, c3;
    ZonePtr analog, club;

    Plan() {
        local = contact("Local", 9);
        bob = contact("Bob", 1234567);
        GroupList g;
        g.name = "Local TG";
        g.contacts = {local->uuid, bob->uuid};
        tg = cp.add_group_list(g);
        EncryptionKey k;
        k.alias = "Team";
        k.value = "1234567890";
        team = cp.add_encryption_key(k);
        c1 = channel(1, "DMR Local");
        c1->contact_uuid = local->uuid;
        c1->group_list_uuid = tg->uuid;
        c1->encrypt_uuid = team->uuid;
        c2 = channel(2, "DMR Bob");
        c2->contact_uuid = local->uuid;
        c2->encrypt_uuid = team->uuid;
        c3 = channel(3, "PMR446");
        analog = zone("Analog", {c3, c1});
        club = zone("Club", {c1});
    }
    ContactPtr contact(const QString& name, qint64 id) {
        Contact c;
        c.name = name;
        c.dmr_id = id;
        return cp.add_contact(c);
    }
    ChannelPtr channel(int position, const QString& name) {
        Channel c;
        c.position = position;
        c.name = name;
        c.rx_freq = c.tx_freq = 44600625;
        return cp.add_channel(c);
    }
    ZonePtr zone(const QString& name, const std::vector<ChannelPtr>& members) {
        Zone z;
        z.name = name;
        for (const ChannelPtr& c : members) z.add_channel(c->uuid);
        return cp.add_zone(z);
    }
};

}  // namespace

TEST(WhereUsed, EachKindOfRecord) {
    Plan p;
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.c1->uuid)),
              QStringList({"zone 1 \"Analog\"", "zone 2 \"Club\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CONTACT, p.local->uuid)),
              QStringList({"channel 1 \"DMR Local\"", "channel 2 \"DMR Bob\"", "group list 1 \"Local TG\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::GROUP_LIST, p.tg->uuid)), QStringList({"channel 1 \"DMR Local\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::ENCRYPTION_KEY, p.team->uuid)),
              QStringList({"channel 1 \"DMR Local\"", "channel 2 \"DMR Bob\""}));
    EXPECT_EQ(usage_summary(where_used(p.cp, RecordKind::CONTACT, p.local->uuid)), "2 channels and 1 group list");
    EXPECT_EQ(usage_summary(where_used(p.cp, RecordKind::CHANNEL, p.c1->uuid)), "2 zones");
    EXPECT_EQ(usage_summary(where_used(p.cp, RecordKind::CONTACT, p.bob->uuid)), "1 group list");
    EXPECT_EQ(usage_summary({}), "");
    EXPECT_TRUE(where_used(p.cp, RecordKind::CHANNEL, QString()).empty());
}

TEST(WhereUsed, AfterDeletesAndMoves) {
    Plan p;
    // A zone listing a channel twice is one user.
    p.analog->channels.append(p.c1->uuid);
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.c1->uuid)).size(), 2);

    // Moved channel: its new position; moved zone: its new row.
    p.c2->position = 7;
    std::swap(p.cp.zones[0], p.cp.zones[1]);
    EXPECT_EQ(names(where_used(p.cp, RecordKind::ENCRYPTION_KEY, p.team->uuid)),
              QStringList({"channel 1 \"DMR Local\"", "channel 7 \"DMR Bob\""}));
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.c1->uuid)),
              QStringList({"zone 1 \"Club\"", "zone 2 \"Analog\""}));

    // Deleted users no longer count; an emptied record (no name, not saved) neither.
    p.cp.channels.erase(p.cp.channels.begin());
    p.tg->name.clear();
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CONTACT, p.local->uuid)), QStringList({"channel 7 \"DMR Bob\""}));
    p.club->remove_channel(p.c1->uuid);
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.c1->uuid)), QStringList({"zone 2 \"Analog\""}));
    // Rows skip records the editors do not list.
    p.cp.zones.insert(p.cp.zones.begin(), std::make_shared<Zone>());
    EXPECT_EQ(names(where_used(p.cp, RecordKind::CHANNEL, p.c3->uuid)), QStringList({"zone 2 \"Analog\""}));
}
