/*
 * Checks how contacts are picked out of a global contact database and in what order they come
 * back. Each test fills a small book, runs select_contacts over it with an AddressBookFilter and
 * compares the IDs that come out, order included. The first test covers which entries pass and how
 * many are kept; the second covers ranking by closeness to a given ID and the count of matches.
 */
#include "kv8m_codeplug/addressbook_selection.h"
#include "kv8m_codeplug/global_contacts.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {

// Turns the selected pointers into plain IDs, so one vector comparison checks both the choice and
// the order.
std::vector<quint32> ids_of(const ContactList& list) {
    std::vector<quint32> ids;
    for (const GlobalContact* c : list) ids.push_back(c->dmr_id());
    return ids;
}

}  // namespace

TEST(AddressBookSelection, FiltersKeepTheEntriesThatPassAllOfThem) {
    GlobalContactDatabase book;
    struct Row {
        quint32 id;
        const char* callsign;
        const char* state;
        const char* country;
    };
    for (const Row& r : std::initializer_list<Row>{
             {2621001, "DL1ABC", "Bayern", "Germany"},
             {2621002, "do2xyz", "Hessen", "germany"},
             {2321001, "OE1ABC", "Wien", "Österreich"},
             {2321002, "OE3XYZ", "Tirol", "ÖSTERREICH"},
             {4600001, "BG7ABC", "广东", "中国"},
             {3106001, "W1AW", "Connecticut", "United States"},
             {2181001, "BH1ABC", "Ile-de-France", "Bosnia and Herzegovina"},
         })
        book.add_contact(GlobalContact::make(r.id, QString::fromUtf8(r.callsign), {}, {}, QString::fromUtf8(r.state),
                                             QString::fromUtf8(r.country)),
                         false);
    // Values inside one filter are alternatives, while the filters narrow each other. Results keep
    // the order of the book, not of the filter: asking for 广东 before tirol still gives 2321002
    // before 4600001.
    struct Case {
        const char* what;
        AddressBookFilter filter;
        std::vector<quint32> expected;
    };
    // A max of 0 sets no limit, so a case names it just where the cut itself is tested.
    auto filter = [](QStringList countries, QStringList states, QStringList calls, QStringList ids, qint64 max = 0) {
        return AddressBookFilter{countries, states, calls, ids, max};
    };
    const Case cases[] = {
        {"no filter keeps all", {}, {2621001, 2621002, 2321001, 2321002, 4600001, 3106001, 2181001}},
        {"country in any case", filter({"GERMANY"}, {}, {}, {}), {2621001, 2621002}},
        {"non-ASCII country, case folded", filter({QString::fromUtf8("österreich")}, {}, {}, {}), {2321001, 2321002}},
        {"country without case", filter({QString::fromUtf8(" 中国 ")}, {}, {}, {}), {4600001}},
        {"several countries", filter({"United States", QString::fromUtf8("中国")}, {}, {}, {}), {4600001, 3106001}},
        {"a country cut like the field", filter({"Bosnia and Herzegovina"}, {}, {}, {}), {2181001}},
        {"whole names only", filter({"Germ"}, {}, {}, {}), {}},
        {"state", filter({}, {QString::fromUtf8("广东"), "tirol"}, {}, {}), {2321002, 4600001}},
        {"call sign prefixes", filter({}, {}, {"dl", "DO", "b"}, {}), {2621001, 2621002, 4600001, 2181001}},
        {"ID prefixes", filter({}, {}, {}, {"262", "31"}), {2621001, 2621002, 3106001}},
        {"all filters at once",
         filter({"germany", QString::fromUtf8("Österreich")}, {}, {"OE"}, {"2321"}),
         {2321001, 2321002}},
        {"maximum after filtering", filter({}, {}, {"o", "d"}, {}, 3), {2621001, 2621002, 2321001}},
        {"nothing passes", filter({"Atlantis"}, {}, {}, {}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(ids_of(select_contacts(book.contacts(), c.filter)), c.expected) << c.what;

    // Blanks around a value are trimmed and the empty piece between two commas is dropped.
    EXPECT_EQ(AddressBookFilter::values(" DL, DO,,OE "), (QStringList{"DL", "DO", "OE"}));
    EXPECT_TRUE(AddressBookFilter{}.selects_all());
    // A limit alone can leave entries out, so it counts as a selection.
    EXPECT_FALSE(filter({}, {}, {}, {}, 5).selects_all());
}

TEST(AddressBookSelection, ClosestToTheRadiosIdFirst) {
    GlobalContactDatabase book;
    // The six-digit 262100 is added last, so book order differs from numeric order.
    for (quint32 id : {1023001u, 2321001u, 2620999u, 2621001u, 2621500u, 2629000u, 2641000u, 3106001u, 262100u})
        book.add_contact(GlobalContact::make(id, "X", {}, {}, {}, "Somewhere"), false);
    AddressBookFilter f;
    f.order = AddressBookFilter::Order::CLOSEST;
    f.near_id = 2621234;
    // Asking for another order is enough to make this false, though no entry is dropped.
    EXPECT_FALSE(f.selects_all());
    qint64 matched = 0;
    // The own region (most shared leading digits) first, nearest ID among equals.
    EXPECT_EQ(ids_of(select_contacts(book.contacts(), f, &matched)),
              (std::vector<quint32>{2621001, 2621500, 262100, 2620999, 2629000, 2641000, 2321001, 3106001, 1023001}));
    EXPECT_EQ(matched, 9);
    f.max_entries = 3;
    f.id_prefixes = {"26"};
    EXPECT_EQ(ids_of(select_contacts(book.contacts(), f, &matched)), (std::vector<quint32>{2621001, 2621500, 262100}));
    // Six IDs begin with 26; matched is counted before the limit cuts them to three.
    EXPECT_EQ(matched, 6);
    // The ID order keeps the book's first ones, and counts the matches the same way.
    f.order = AddressBookFilter::Order::ID;
    // 262100 is the smallest match but was added last, so it falls behind the limit.
    EXPECT_EQ(ids_of(select_contacts(book.contacts(), f, &matched)), (std::vector<quint32>{2620999, 2621001, 2621500}));
    EXPECT_EQ(matched, 6);
}
