// Talk groups of a network: reading the list, and adding the chosen ones as group
// contacts (cut names, numbers already there, the group list, a full codeplug).
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/talk_groups.h"
#include "sample_codeplug.h"

#include <gtest/gtest.h>

using namespace kv8m;

// Six entries go in and three come out, ordered 91, 262, 2621. The key "x1" is no number, "0" is
// not accepted as a talk group number and 5 has no name, which gives the three skipped.
TEST(TalkGroups, ListIsReadSortedAndWhatIsNoTalkGroupLeftOut) {
    // Starts at a value no count can have, so the 3 checked below must have been written by the
    // call.
    qint64 skipped = -1;
    const std::vector<TalkGroup> list = parse_talk_groups(
        R"({"262": "Germany", "91": "Worldwide", "x1": "Bad key", "2621": " Bayern  ", "0": "Zero", "5": null})",
        &skipped);
    ASSERT_EQ(list.size(), 3u);
    // The order is numeric. Sorted as text, "262" and "2621" would both come before "91".
    EXPECT_EQ(list[0].number, 91);
    EXPECT_EQ(list[1].name, "Germany");
    EXPECT_EQ(list[2].name, "Bayern");
    EXPECT_EQ(skipped, 3);
    // Text that is not JSON and JSON that is not an object both throw, so a caller can tell a bad
    // answer from an empty list.
    EXPECT_THROW(parse_talk_groups("<html>maintenance</html>"), Error);
    EXPECT_THROW(parse_talk_groups("[1, 2]"), Error);
}

TEST(TalkGroups, AddedAsGroupContactsWithTheirGroupList) {
    test::SampleCodeplug s;  // group contact 9 "Local", private contact 1234567 "Bob"
    Codeplug& cp = s.cp;
    const size_t before = cp.get_active_contacts().size();
    // The four groups take different paths: 9 is already a group contact, 91 is new, 1234567
    // exists as a private contact only, and 2621 has a 22-character name that must be cut to 16.
    const TalkGroupAddReport r = add_talk_groups(
        cp, {{9, "Local Nine"}, {91, "Worldwide"}, {1234567, "Same as Bob"}, {2621, "Bayern Landesweit Sued"}},
        "Talk groups for my radio");
    EXPECT_EQ(r.added, 3);
    EXPECT_EQ(cp.get_active_contacts().size(), before + 3);
    const ContactPtr added = cp.get_active_contacts().back();
    EXPECT_EQ(added->name, "Bayern Landeswei");
    EXPECT_EQ(added->dmr_id, 2621);
    EXPECT_EQ(added->contact_type, ContactType::GROUP);
    // A private contact with the same number is no talk group: the group is added.
    EXPECT_EQ(cp.get_active_contacts()[before + 1]->name, "Same as Bob");
    // The report gives the name held in the codeplug, "Local", not the "Local Nine" that was asked
    // for: an existing contact is not renamed.
    EXPECT_EQ(r.already, QStringList{"9 (\"Local\")"});
    EXPECT_EQ(r.cut, (QStringList{"2621 \"Bayern Landesweit Sued\" -> \"Bayern Landeswei\"",
                                  "group list \"Talk groups for my radio\" -> \"Talk groups fo\""}));
    const GroupListPtr list = cp.get_active_group_lists().back();
    EXPECT_EQ(list->name, "Talk groups fo");
    // Three were added but the list holds four, because a group that was already a contact still
    // joins it. Members follow the order of the request, so the existing "Local" comes first.
    ASSERT_EQ(list->contacts.size(), 4);
    EXPECT_EQ(list->contacts[0], s.local->uuid);
    EXPECT_EQ(r.lines(),
              (QStringList{"Added 3 talk group(s) as group call contacts",
                           "Name cut to fit the radio: 2621 \"Bayern Landesweit Sued\" -> \"Bayern Landeswei\"",
                           "Name cut to fit the radio: group list \"Talk groups for my radio\" -> \"Talk groups fo\"",
                           "Already group contacts, not added again: 9 (\"Local\")",
                           "Group list \"Talk groups fo\" made with 4 contact(s)"}));
    // Asked again: nothing new, no second copy.
    const TalkGroupAddReport again = add_talk_groups(cp, {{91, "Worldwide"}});
    EXPECT_EQ(again.added, 0);
    EXPECT_EQ(again.already, QStringList{"91 (\"Worldwide\")"});
    EXPECT_EQ(cp.get_active_contacts().size(), before + 3);
}

TEST(TalkGroups, FullCodeplugAndFullGroupList) {
    Codeplug cp;
    // Leaves exactly two free places. The fillers are private contacts numbered from 3000000, so
    // none of them can count as one of the groups 100 to 139 added below.
    for (int i = 0; i < MAX_CONTACTS - 2; ++i) {
        Contact c;
        c.name = QStringLiteral("P%1").arg(i);
        c.contact_type = ContactType::PRIVATE;
        c.dmr_id = 3000000 + i;
        c.index = i + 1;
        cp.add_contact(c);
    }
    std::vector<TalkGroup> groups;
    for (int i = 0; i < 40; ++i) groups.push_back({100 + i, QStringLiteral("TG %1").arg(100 + i)});
    const TalkGroupAddReport r = add_talk_groups(cp, groups, "Many");
    EXPECT_EQ(r.added, 2);
    // Running out of room does not throw: the first two groups go in and the other 38 are
    // reported.
    EXPECT_EQ(r.no_room.size(), 38);
    EXPECT_EQ(cp.get_active_contacts().size(), size_t(MAX_CONTACTS));
    EXPECT_EQ(r.group_list_members, 2);

    // With an empty codeplug the contacts all fit and the group list becomes the limit: 40 are
    // added, 32 become members and 8 stay contacts outside the list.
    Codeplug roomy;
    const TalkGroupAddReport wide = add_talk_groups(roomy, groups, "Many");
    EXPECT_EQ(wide.added, 40);
    EXPECT_EQ(wide.group_list_members, MAX_GROUP_LIST_IDS);
    EXPECT_EQ(wide.group_list_left_out, 40 - MAX_GROUP_LIST_IDS);
    EXPECT_TRUE(wide.lines().contains("8 talk group(s) left out of the group list: it holds at most 32"));
}
