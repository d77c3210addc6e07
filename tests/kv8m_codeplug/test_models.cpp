/*
 * Checks the rules that codeplug records apply to their values and the bookkeeping of the lists
 * that hold them. A record is filled in as a plain struct and handed to its static make, which
 * throws Error for a bad value or returns a record with long text cut and derived values filled
 * in, so the tests look at what make returns. Later tests drive membership of zones and group
 * lists, and then a Codeplug, where records are found by uuid and channels are ordered by
 * position.
 */
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/models.h"

#include <gtest/gtest.h>
#include "qt_printers.h"

#include <functional>

using namespace kv8m;

namespace {
// An empty result means that f threw no Error, so accepted and rejected cases can share one table.
// Other exception types are not caught here and fail the running test.
QString failure_of(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}
}  // namespace

TEST(Records, ConstructionChecksFailWithTheirMessages) {
    struct Case {
        std::function<void()> make;
        QString message;
    };
    const Case cases[] = {
        {[] {
             Channel c;
             c.position = 1025;
             Channel::make(c);
         },
         "Invalid position: 1025 (must be 0-1024)"},
        {[] {
             Channel c;
             c.position = -1;
             // Two fields are out of range, yet the expected message names only the position: the
             // position check has to run before the frequency check.
             c.rx_freq = -5;
             Channel::make(c);
         },
         "Invalid position: -1 (must be 0-1024)"},
        {[] {
             Channel c;
             // One above the highest accepted frequency, which the accepted edges below use for
             // both directions.
             c.rx_freq = 100000001;
             Channel::make(c);
         },
         "Invalid RX frequency: 100000001"},
        {[] {
             Channel c;
             c.tx_freq = -1;
             Channel::make(c);
         },
         "Invalid TX frequency: -1"},
        {[] {
             Channel c;
             c.dmr_color_code = 16;
             Channel::make(c);
         },
         "Invalid color code: 16"},
        {[] {
             Contact c;
             // 2^24, the first number that no longer fits in 24 bits; 16777215 is accepted below.
             c.dmr_id = 16777216;
             Contact::make(c);
         },
         "Invalid DMR ID: 16777216"},
        {[] {
             EncryptionKey k;
             k.value = "12G4";
             EncryptionKey::make(k);
         },
         "Invalid hex value: 12G4"},
        // accepted edges
        {[] {
             Channel c;
             c.position = 1024;
             c.rx_freq = c.tx_freq = 100000000;
             c.dmr_color_code = 15;
             Channel::make(c);
         },
         ""},
        {[] {
             Contact c;
             c.dmr_id = 16777215;
             Contact::make(c);
         },
         ""},
        {[] {
             EncryptionKey k;
             // Both letter cases count as hex digits, and ten digits is exactly what the default
             // key type holds.
             k.value = "abcDEF0123";
             EncryptionKey::make(k);
         },
         ""},
    };
    // The row number goes into the failure text because an accepted row has an empty message that
    // would not identify it.
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(failure_of(cases[i].make), cases[i].message) << "case " << i;
}

// Channels and zones keep 16 characters of their name, group lists and keys only 14.
TEST(Records, NamesAreCutInCharacters) {
    Channel c;
    c.name = "ABCDEFGHIJKLMNOPQRS";
    EXPECT_EQ(Channel::make(c).name, "ABCDEFGHIJKLMNOP");
    // characters outside the basic plane count once and are never split
    Zone z;
    // Each of these characters takes two UTF-16 units in a QString, so a cut at 16 units would
    // leave 8 of them instead of 16.
    z.name = QString::fromUtf8("😀").repeated(17);
    EXPECT_EQ(Zone::make(z).name, QString::fromUtf8("😀").repeated(16));
    GroupList g;
    g.name = "ABCDEFGHIJKLMNOP";
    EXPECT_EQ(GroupList::make(g).name, "ABCDEFGHIJKLMN");
    EncryptionKey k;
    k.alias = "ABCDEFGHIJKLMNOP";
    EXPECT_EQ(EncryptionKey::make(k).alias, "ABCDEFGHIJKLMN");
}

TEST(Records, ContactEmptinessAndAllCall) {
    Contact all;
    all.name = "All";
    all.contact_type = ContactType::ALL_CALL;
    all.dmr_id = 0;
    // make replaces the ID 0 of an all-call contact with 16777215, so such a contact counts as
    // filled once it has a name.
    all = Contact::make(all);
    EXPECT_EQ(all.dmr_id, 16777215);
    EXPECT_FALSE(all.is_empty());

    for (ContactType t : {ContactType::PRIVATE, ContactType::GROUP}) {
        Contact c;
        c.name = "X";
        c.contact_type = t;
        // For these two types a name alone is not enough: ID 0 leaves the contact empty.
        EXPECT_TRUE(Contact::make(c).is_empty());
        c.dmr_id = 7;
        EXPECT_FALSE(Contact::make(c).is_empty());
    }
    Contact nameless;
    nameless.contact_type = ContactType::ALL_CALL;
    EXPECT_TRUE(Contact::make(nameless).is_empty());
}

TEST(Records, KeyLengthAndEmptiness) {
    EncryptionKey k;
    k.alias = "A";
    EXPECT_TRUE(EncryptionKey::make(k).is_empty());
    // Twelve digits are cut to the ten of the default type, without an error.
    k.value = "0123456789AB";
    const EncryptionKey arc = EncryptionKey::make(k);
    EXPECT_EQ(arc.value, "0123456789");
    EXPECT_FALSE(arc.is_empty());
    k.enc_type = EncryptionType::AES_128;
    // The length counts hex digits, four bits each: 128 / 4 = 32, and 256 / 4 = 64 below.
    EXPECT_EQ(EncryptionKey::make(k).get_expected_length(), 32);
    k.enc_type = EncryptionType::AES_256;
    EXPECT_EQ(EncryptionKey::make(k).get_expected_length(), 64);
}

TEST(Records, ZoneAndGroupListMembership) {
    Zone z;
    for (int i = 0; i < 200; ++i) z.add_channel(QString::number(i));
    // "5" is already a member, but a full zone refuses it all the same, so the limit is checked
    // before duplicates.
    EXPECT_EQ(failure_of([&] { z.add_channel("5"); }), "Zone can contain maximum 200 channels");
    EXPECT_EQ(failure_of([&] { z.add_channel("new"); }), "Zone can contain maximum 200 channels");
    z.set_channel_scan(1, false);
    z.set_channel_scan(200, false);  // out of range: ignored
    z.remove_channel("0");
    EXPECT_EQ(z.channels.size(), 199);
    EXPECT_EQ(z.channels.front(), "1");
    // The flag cleared for "1" must move to the front together with "1"; removal has to take the
    // same place out of both lists.
    EXPECT_FALSE(z.scan_list.front());
    z.add_channel("0");
    EXPECT_EQ(z.channels.back(), "0");
    EXPECT_TRUE(z.scan_list.back());

    // a scan list shorter than the channel list loses nothing it does not have
    Zone short_scan;
    short_scan.channels = {"a", "b"};
    short_scan.scan_list = {false};
    short_scan.remove_channel("b");
    EXPECT_EQ(short_scan.channels, QStringList{"a"});
    EXPECT_EQ(short_scan.scan_list, QList<bool>{false});

    GroupList g;
    g.add_contact("a", 2);
    g.add_contact("a", 2);
    g.add_contact("b", 2);
    // The limit of two is already reached by "a" and "b", the repeated "a" not counting. Unlike a
    // zone, a full group list ignores the addition without throwing.
    g.add_contact("c", 2);
    EXPECT_EQ(g.contacts, (QStringList{"a", "b"}));
    g.remove_contact("a");
    g.remove_contact("zz");
    EXPECT_EQ(g.contacts, QStringList{"b"});
}

TEST(Codeplug, AddReplacesByUuidAndMovesToEnd) {
    Codeplug cp;
    ContactPtr a = cp.add_contact(Contact{});
    ContactPtr b = cp.add_contact(Contact{});
    Contact a2;
    a2.uuid = a->uuid;
    a2.index = 9;
    cp.add_contact(a2);
    ASSERT_EQ(cp.contacts.size(), 2u);
    // The replaced record gives up its place and the new one is appended, so b moves to the front.
    EXPECT_EQ(cp.contacts[0], b);
    EXPECT_EQ(cp.contacts[1]->index, 9);
    EXPECT_EQ(cp.get_contact(a->uuid), cp.contacts[1]);
    EXPECT_EQ(cp.get_contact_by_index(9), cp.contacts[1]);
    EXPECT_EQ(cp.get_contact("missing"), nullptr);
}

TEST(Codeplug, ChannelPositions) {
    Codeplug cp;
    const auto add = [&](const QString& name, int position, qint64 rx) {
        Channel c;
        c.name = name;
        c.position = position;
        c.rx_freq = rx;
        return cp.add_channel(c);
    };
    add("A", 5, 14500000);
    add("Empty", 3, 0);
    add("B", 5, 14600000);
    add("Z", 0, 14700000);
    add("C", 5, 14800000);
    add("D", 2, 14900000);
    // Each duplicate is reported against the first holder of the position, hence 'A' and 'C', not
    // 'B' and 'C'. Messages follow the order of adding.
    EXPECT_EQ(cp.validate_channel_positions(),
              (QStringList{"Duplicate position 5: 'A' and 'B'", "Channel 'Z' has invalid position 0",
                           "Duplicate position 5: 'A' and 'C'"}));
    // The channel without a frequency still occupies position 3, while the invalid position 0 is
    // not counted.
    EXPECT_EQ(cp.get_used_positions(), (QSet<int>{2, 3, 5}));
    QStringList sorted;
    for (const ChannelPtr& c : cp.get_channels_sorted_by_position()) sorted << c->name;
    // The channel without a frequency is left out here, and channels sharing position 5 keep the
    // order in which they were added.
    EXPECT_EQ(sorted, (QStringList{"Z", "D", "A", "B", "C"}));
    EXPECT_EQ(cp.get_active_channels().size(), 5u);
}
