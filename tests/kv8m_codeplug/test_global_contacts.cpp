/*
 * Checks the contact entry, the index that finds entries by ID, call sign or name word, and the
 * book that holds both. The index has two forms, tries for up to 10000 entries and hash tables
 * above, so several tests run once on a small book and once with 10001 fillers added. Adding with
 * the flag false leaves the index stale, and the next search rebuilds it. The last test compares
 * the hash form, order included, with a slow reference that follows the same rules by plain loops.
 */
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/global_contacts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using namespace kv8m;

namespace {

// Takes the ID as qint64 so that negative and too large values reach the check in make()
// unchanged.
GlobalContact entry(qint64 id, const QString& callsign = {}, const QString& name = {}, const QString& city = {},
                    const QString& state = {}) {
    return GlobalContact::make(id, callsign, name, city, state);
}

// Keeps the result order, so that comparing the lists checks the ranking and not just the hits.
std::vector<quint32> ids_of(const ContactList& list) {
    std::vector<quint32> ids;
    for (const GlobalContact* c : list) ids.push_back(c->dmr_id());
    return ids;
}

// Entries that match none of the test queries, to push a book past the trie limit.
void add_filler(GlobalContactDatabase& book, int count) {
    // The numbering starts again at 9000000 on each call, so a second call on the same book
    // repeats IDs. The flag false avoids index work for each entry.
    for (int i = 0; i < count; ++i)
        book.add_contact(entry(9000000 + i, QStringLiteral("ZZ%1").arg(i), QStringLiteral("Filler%1").arg(i)), false);
}

}  // namespace

TEST(GlobalContact, LimitsAreAppliedAtCreation) {
    // 16777215 is 2^24 - 1, the largest ID that fits in 24 bits.
    EXPECT_EQ(entry(16777215).dmr_id(), 16777215u);
    for (qint64 bad : {qint64(16777216), qint64(-1)}) {
        try {
            entry(bad);
            ADD_FAILURE() << bad;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid DMR ID: %1").arg(bad));
        }
    }
    // Over-long texts are cut, not refused: call sign, name and remarks to 16 characters, the city
    // to 15.
    const GlobalContact c = GlobalContact::make(1, QString(20, 'C'), QString(20, QChar(0xF6)), "ABCDEFGHIJKLMNOPQ", "S",
                                                "Country", "RRRRRRRRRRRRRRRRR");
    EXPECT_EQ(c.callsign(), QString(16, 'C'));
    EXPECT_EQ(c.name(), QString(16, QChar(0xF6)));  // characters, not bytes
    EXPECT_EQ(c.city(), "ABCDEFGHIJKLMNO");
    EXPECT_EQ(c.remarks(), QString(16, 'R'));
    // a character outside the BMP counts once
    const QString emoji = QString::fromUtf8("\xF0\x9F\x93\xBB");
    // Each emoji takes two UTF-16 units, so 16 of them are 32 units. Cutting by QString length
    // would keep just 8.
    EXPECT_EQ(entry(1, emoji.repeated(17)).callsign(), emoji.repeated(16));
}

// Empty parts vanish together with their separator, and city and state share one pair of
// parentheses.
TEST(GlobalContact, DisplayAndSearchStrings) {
    EXPECT_EQ(entry(1234, "W1ABC", {}, "Boston").to_display_string(), "1234 - W1ABC - (Boston)");
    EXPECT_EQ(entry(1234, "W1ABC", "Ann", "Boston", "MA").to_display_string(), "1234 - W1ABC - Ann - (Boston, MA)");
    EXPECT_EQ(entry(5, {}, {}, {}, "MA").to_display_string(), "5 - (MA)");
    EXPECT_EQ(entry(5).to_display_string(), "5");
    const GlobalContact c = entry(3106, "W1ABC", "Ann Lee", "Boston");
    EXPECT_EQ(c.search_string(), "3106|w1abc|ann lee");
    // The match is a plain substring test over the joined text, so it may even run across a
    // separator. The city is not part of that text.
    EXPECT_TRUE(c.matches_search("06|w1"));
    EXPECT_FALSE(c.matches_search("boston"));
}

TEST(GlobalContact, EqualityAndCopiesOutliveTheBook) {
    EXPECT_EQ(entry(1, "A", "B"), entry(1, "A", "B"));
    // Comparing the fields' joined text would call these two equal.
    EXPECT_NE(entry(1, "A", "B"), entry(1, "AB"));  // same text, different fields
    GlobalContact copy;
    {
        GlobalContactDatabase book;
        book.add_contact(entry(7, "DL1ABC", QString::fromUtf8("Jörg")));
        // The book is destroyed at the end of this block, so the copy must not depend on storage
        // that belongs to it.
        copy = *book[0];
    }
    EXPECT_EQ(copy.name(), QString::fromUtf8("Jörg"));
    EXPECT_EQ(copy, entry(7, "DL1ABC", QString::fromUtf8("Jörg")));
}

TEST(ContactIndex, FormChosenBySizeAtEveryRebuild) {
    GlobalContactDatabase book;
    // Exactly 10000 entries still use the tries; one more switches to the hash form.
    add_filler(book, 10000);
    book.rebuild_index();
    EXPECT_FALSE(book.index().use_hash_index());
    // This entry repeats ID 9000000, so the size that counts is the number of entries, not of
    // distinct IDs.
    add_filler(book, 1);
    book.rebuild_index();
    EXPECT_TRUE(book.index().use_hash_index());
    // Shortens the list directly, without the index taking part, so rebuild_index() has to follow.
    book.contacts().resize(10);
    book.rebuild_index();
    EXPECT_FALSE(book.index().use_hash_index());
}

// The same queries on the same entries give the same results in both forms
// (the order of call sign and name matches differs by design).
TEST(ContactIndex, BothFormsFindTheSameEntries) {
    GlobalContactDatabase book;
    const char* prefixes[] = {"W1", "DL3", "K7", "31", "BG7"};
    const char* names[] = {"Ann Smith", "Bob Abbot", "Jo Smithers", "Jörg Müller", "Wei 31"};
    // 10000 entries are the most the trie form takes. The IDs are distinct, while call signs and
    // names repeat in different rhythms, so queries hit varied mixtures.
    for (int i = 0; i < 10000; ++i)
        book.add_contact(entry(3100000 + i * 7, QStringLiteral("%1%2").arg(prefixes[i % 5]).arg(i % 97),
                               QString::fromUtf8(names[(i / 5) % 5])),
                         false);
    ContactIndex trie, hash;
    trie.rebuild(book.contacts());
    ContactList with_one_more = book.contacts();
    // One entry more selects the hash form. It matches none of the queries below, so both results
    // can still be equal. The list holds just its address, so it has to stay alive during the
    // searches.
    const GlobalContact extra = entry(42, "QQQ", "Nobody");
    with_one_more.push_back(&extra);
    hash.rebuild(with_one_more);
    ASSERT_FALSE(trie.use_hash_index());
    ASSERT_TRUE(hash.use_hash_index());
    for (const char* q : {"31", "3100007", "w1", "W19", "dl3", "smith", "s", "mü", "31000", "ab", "zz", " bob"}) {
        const QString query = QString::fromUtf8(q);
        const ContactList a = trie.search(query);
        const ContactList b = hash.search(query);
        // Sets of addresses ignore the order, which may differ between the forms.
        EXPECT_EQ(std::set<const GlobalContact*>(a.begin(), a.end()),
                  std::set<const GlobalContact*>(b.begin(), b.end()))
            << q;
        // The set comparison would hide an entry returned twice; this catches it.
        EXPECT_EQ(a.size(), std::set<const GlobalContact*>(a.begin(), a.end()).size()) << q;
        // Two empty results would also compare equal, so each query except "zz" has to find
        // something.
        EXPECT_FALSE(a.empty() && std::string(q) != "zz") << q;
    }
}

TEST(ContactIndex, DigitQueryResultOrder) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "hash form" : "trie form");
        GlobalContactDatabase book;
        // The entries are added in an order unlike the expected one: the exact ID 31 comes fifth,
        // and call sign 31ABC comes before 31AAA.
        book.add_contact(entry(3100, "K1AA"), false);
        book.add_contact(entry(5, "31ABC"), false);
        book.add_contact(entry(312, "K1AB"), false);
        book.add_contact(entry(6, "K1AC", "Bob 31er"), false);
        book.add_contact(entry(31, "K1AD"), false);
        book.add_contact(entry(2, "31AAA", "31 Club"), false);
        // Filler IDs start with 9, call signs with ZZ and names with "Filler", so they change the
        // form but not the results.
        if (large) add_filler(book, 10001);
        EXPECT_EQ(book.index_built(), false);
        // exact ID, IDs starting with 31 in map order, call signs (31aaa before
        // 31abc in both forms), name words; ID 2 matches twice and comes once
        EXPECT_EQ(ids_of(book.search("31")), (std::vector<quint32>{31, 3100, 312, 2, 5, 6}));
        // The search built the index that the adds had left out.
        EXPECT_TRUE(book.index_built());

        // "007" finds ID 7 by value but no ID written with leading zeros
        book.add_contact(entry(7), true);
        book.add_contact(entry(70), true);
        book.add_contact(entry(700, "007BND"), true);
        // ID 7 comes from the numeric value, 700 from its call sign 007BND. ID 70 matches neither
        // way.
        EXPECT_EQ(ids_of(book.search("007")), (std::vector<quint32>{7, 700}));
        // a leading blank makes it a text query
        EXPECT_EQ(ids_of(book.search(" 31")).size(), 3u);
    }
}

// A text query matches the start of a call sign or of any single name word, ignoring case. Call
// sign hits come first.
TEST(ContactIndex, TextQueries) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "hash form" : "trie form");
        GlobalContactDatabase book;
        book.add_contact(entry(1, "abc1", "Ann Lee"), false);
        book.add_contact(entry(2, "K2X", "Bob Abbot"), false);
        book.add_contact(entry(3, "W1AW", "Hiram"), false);
        book.add_contact(entry(4, "K4Y", "W1xyz Club"), false);
        book.add_contact(entry(10, "K5Z"), false);
        // U+3000 is the ideographic space and separates two words here, so a search for the second
        // word works and one across both finds nothing.
        book.add_contact(entry(11, QString::fromUtf8("ÖK1"), QString::fromUtf8("Zoë\u3000Ünal")), false);
        if (large) add_filler(book, 10001);
        EXPECT_EQ(ids_of(book.search("AB")), (std::vector<quint32>{1, 2}));  // call sign, then name word
        EXPECT_TRUE(book.search("bob ab").empty());                          // words never contain blanks
        // Blanks around the query are trimmed. The call sign W1AW comes before the name word
        // W1xyz.
        EXPECT_EQ(ids_of(book.search(" W1 ")), (std::vector<quint32>{3, 4}));
        EXPECT_TRUE(book.search("").empty());
        EXPECT_TRUE(book.search("   ").empty());
        EXPECT_TRUE(book.search("nomatch").empty());
        // Unicode case mapping and white space
        EXPECT_EQ(ids_of(book.search(QString::fromUtf8("üN"))), (std::vector<quint32>{11}));
        EXPECT_EQ(ids_of(book.search(QString::fromUtf8("ök"))), (std::vector<quint32>{11}));
        EXPECT_TRUE(book.search(QString::fromUtf8("zoë ü")).empty());
    }
}

// When an ID is added twice, look-ups by ID return the later entry, but its place among the prefix
// hits remains that of the first.
TEST(ContactIndex, LastAddedWinsAndKeepsItsPlace) {
    for (const bool large : {false, true}) {
        SCOPED_TRACE(large ? "hash form" : "trie form");
        GlobalContactDatabase book;
        book.add_contact(entry(1001, "K1A", "First"), false);
        book.add_contact(entry(100, "K1B"), false);
        book.add_contact(entry(1002, "K1C"), false);
        book.add_contact(entry(1001, "K1D", "Second"), false);
        if (large) add_filler(book, 10001);
        EXPECT_EQ(book.get_contact_by_id(1001)->callsign(), "K1D");
        EXPECT_EQ(book.get_contact_by_id(99), nullptr);
        // A negative ID finds nothing.
        EXPECT_EQ(book.get_contact_by_id(-5), nullptr);
        // 1001 keeps the place of its first insertion, ahead of 1002
        const ContactList found = book.search("100");
        // The exact match 100 comes first, then one entry for each longer ID. The older entry with
        // ID 1001 does not appear in a digit search.
        ASSERT_EQ(found.size(), 3u);
        EXPECT_EQ(found[0]->callsign(), "K1B");
        EXPECT_EQ(found[1]->callsign(), "K1D");
        EXPECT_EQ(found[2]->callsign(), "K1C");
        // both entries stay findable by text
        EXPECT_EQ(book.search("k1").size(), 4u);
        // The replaced entry is still in the list and keeps its own name words.
        EXPECT_EQ(book.search("first").size(), 1u);
    }
}

// The two entries are equal in every field but are separate objects. The trie form treats them as
// one, the hash form returns both.
TEST(ContactIndex, EqualEntriesOnceInTreesBothInHashForm) {
    for (const bool large : {false, true}) {
        GlobalContactDatabase book;
        book.add_contact(entry(77, "N0CALL", "Twin Twin"), false);
        book.add_contact(entry(77, "N0CALL", "Twin Twin"), false);
        if (large) add_filler(book, 10001);
        const ContactList found = book.search("twin");
        // The word "twin" occurs twice in each name, yet an entry is listed no more than once.
        EXPECT_EQ(found.size(), large ? 2u : 1u);
        // Whether one or two come back, the first is the one added first.
        EXPECT_EQ(found.front(), book[0]);
        EXPECT_EQ(book.search("n0").size(), large ? 2u : 1u);
    }
}

TEST(GlobalContactDatabase, LazyIndexAndStaleAdds) {
    GlobalContactDatabase book;
    EXPECT_TRUE(book.search("1").empty());
    EXPECT_EQ(book.get_contact_by_id(1), nullptr);
    // Neither a search nor an ID look-up on an empty book builds an index.
    EXPECT_FALSE(book.index_built());

    book.add_contact(entry(1, "A1A"));  // first entry with indexing: built at once
    EXPECT_TRUE(book.index_built());
    // The new entry is not in the index, so the index no longer counts as built, although it was
    // complete a moment ago.
    book.add_contact(entry(2, "A1B"), false);
    EXPECT_FALSE(book.index_built());
    // adding with indexing to a stale book must not hide the entries still missing
    book.add_contact(entry(3, "A1C"), true);
    EXPECT_EQ(book.search("a1").size(), 3u);
    EXPECT_TRUE(book.index_built());
    // The index is up to date at this point, so a single add can extend it.
    book.add_contact(entry(4, "A1D"), true);
    EXPECT_EQ(book.search("a1").size(), 4u);

    // a book indexed in the hash form takes single adds too
    add_filler(book, 10001);
    EXPECT_EQ(book.search("a1").size(), 4u);
    ASSERT_TRUE(book.index().use_hash_index());
    // Adds to a current hash index; both the new call sign and the new name words must be found
    // afterwards.
    book.add_contact(entry(5, "A1E", "Late Comer"), true);
    EXPECT_EQ(book.search("a1").size(), 5u);
    EXPECT_EQ(book.search("late").size(), 1u);

    // Clearing drops the entries and the index together, since the index refers to the entries.
    book.clear();
    EXPECT_EQ(book.size(), 0);
    EXPECT_FALSE(book.index_built());
    EXPECT_TRUE(book.search("a1").empty());
}

TEST(GlobalContactDatabase, SortByIdIsStableAndKeepsTheIndex) {
    GlobalContactDatabase book;
    book.add_contact(entry(30, "C"));
    book.add_contact(entry(10, "A"));
    // C and D share ID 30, and a stable sort has to leave C in front.
    book.add_contact(entry(30, "D"));
    book.add_contact(entry(20, "B"));
    EXPECT_EQ(book.search("a").size(), 1u);
    book.sort_by_id();
    std::vector<QString> order;
    for (const GlobalContact* c : book.contacts()) order.push_back(c->callsign());
    EXPECT_EQ(order, (std::vector<QString>{"A", "B", "C", "D"}));
    // Sorting changes the order of the list, not the entries, so look-ups by text go on working.
    EXPECT_TRUE(book.index_built());
    EXPECT_EQ(book.search("d").front()->dmr_id(), 30u);
}

namespace {

// The hash form's search as the rules state it, written plainly over the list.
class ReferenceSearch {
public:
    // Collects everything in one pass over the list. An ID enters _ids on its first appearance,
    // while _last is overwritten each time, which gives the last entry at the first one's place.
    explicit ReferenceSearch(const ContactList& list) {
        for (const GlobalContact* c : list) {
            if (!_last.count(c->dmr_id())) _ids.push_back(c->dmr_id());
            _last[c->dmr_id()] = c;
            if (!c->callsign().isEmpty()) _callsigns.emplace_back(c->callsign().toLower().toUtf8(), c);
            QString word;
            // The blank added at the end closes the last word inside the loop, so no extra step is
            // needed after it. Going by code points keeps surrogate pairs together.
            for (uint cp : (c->name().toLower() + QLatin1Char(' ')).toUcs4()) {
                if (!abook::is_space(char32_t(cp))) {
                    word += QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
                    continue;
                }
                // Several blanks in a row, or an empty name, produce no empty words.
                if (word.isEmpty()) continue;
                const QByteArray w = word.toUtf8();
                // A word is listed when first met. Repeats just extend its postings, even within
                // one name.
                if (!_postings.count(w)) _words.push_back(w);
                _postings[w].push_back(c);
                word.clear();
            }
        }
        // Sorts by the UTF-8 bytes of the lower-cased call sign. W1AW and w1aw have the same key,
        // and the stable sort leaves them in list order.
        std::stable_sort(_callsigns.begin(), _callsigns.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    // Gathers hits in ranking order: the exact ID, longer IDs with that prefix, call signs, name
    // words. An entry found by several routes keeps its earliest place.
    ContactList search(const QString& query) {
        ContactList out;
        std::set<const GlobalContact*> seen;
        // Tells entries apart by address, so equal entries at different addresses are both kept.
        auto add = [&](const GlobalContact* c) {
            if (seen.insert(c).second) out.push_back(c);
        };
        if (query.isEmpty()) return out;
        bool digits = true;
        // Looks at the query before trimming, so a single blank is enough to skip the ID part.
        for (uint cp : query.toUcs4()) digits = digits && QChar::isDigit(char32_t(cp));
        if (digits) {
            bool ok = false;
            // "007" has the value 7 and finds that ID here, but no ID written in decimal starts
            // with "007" in the loop below.
            const qulonglong value = query.toULongLong(&ok);
            if (ok && _last.count(quint32(value))) add(_last[quint32(value)]);
            // The exact hit also starts with the query, but add() has already seen it.
            for (quint32 id : _ids)
                if (QString::number(id).startsWith(query)) add(_last[id]);
        }
        // A digit query goes on into the text part as well, since call signs and words may start
        // with digits.
        const QByteArray q = abook::trimmed(query.toLower()).toUtf8();
        if (q.isEmpty()) return out;
        for (const auto& [key, c] : _callsigns)
            if (key.startsWith(q)) add(c);
        // Hits are grouped by word in the order the words were first met, not by entry.
        for (const QByteArray& w : _words)
            if (w.startsWith(q))
                for (const GlobalContact* c : _postings[w]) add(c);
        return out;
    }

private:
    std::vector<quint32> _ids;  // first-added order
    // The entry added last for each ID.
    std::map<quint32, const GlobalContact*> _last;
    std::vector<std::pair<QByteArray, const GlobalContact*>> _callsigns;  // sorted, ties in list order
    std::vector<QByteArray> _words;                                       // first-met order
    // Lower-cased word to its entries in list order; an entry stands there twice if its name
    // repeats the word.
    std::map<QByteArray, ContactList> _postings;
};

}  // namespace

// The large-book index gives exactly the order its rules define, for call signs
// that share prefixes, differ only in case or are one character long, names with
// repeated and non-ASCII words, and IDs that repeat and come out of order.
TEST(ContactIndex, HashFormFollowsItsRules) {
    // İ becomes two code points in lower case, so keys can be longer than the original text. The
    // empty call sign must not turn up under any prefix.
    const QStringList calls{"W1AW",
                            "w1aw",
                            "W1A",
                            "W",
                            "WA1",
                            QString::fromUtf8("ÖK1"),
                            QString::fromUtf8("öK1"),
                            QString::fromUtf8("İST1"),
                            "DL1ABC",
                            "DL1",
                            "",
                            "31XYZ",
                            "3",
                            "K1AB",
                            "k1ab"};
    const QStringList names{"Ann Lee",
                            "Lee ANN",
                            "ann ann",
                            QString::fromUtf8("Jörg Müller"),
                            QString::fromUtf8("İlker Şahin"),
                            QString::fromUtf8("王伟"),
                            "Bob\tAbbot",
                            "",
                            "31 Club",
                            QString::fromUtf8("Zoë\u3000Ünal"),
                            "Mary-Ann O'Neil",
                            "W1 Fan"};
    GlobalContactDatabase book;
    // A fixed seed gives the same book on each run, and the unsigned arithmetic wraps around by
    // definition.
    quint32 x = 12345;
    for (int i = 0; i < 60000; ++i) {  // large enough to be read in two halves
        x = x * 1103515245u + 12345u;
        // Every seventh entry draws from just 50 IDs, 3100000 to 3100049. About 8570 entries share
        // them, so IDs repeat often and far apart.
        const quint32 id = i % 7 == 0 ? 3100000 + (x >> 8) % 50 : 1000000 + (x >> 8) % 9000000;
        // Two of three entries get a number from 0 to 10 added to the call sign, and the third
        // keeps the bare text, which produces both prefixes and exact ties.
        book.add_contact(entry(id, calls[(x >> 3) % calls.size()] + (i % 3 ? QString::number(i % 11) : QString()),
                               names[(x >> 13) % names.size()]),
                         false);
    }
    // Guards the purpose of the test: a smaller book would be searched through the tries, whose
    // order may differ.
    ASSERT_GT(book.size(), ContactIndex::LARGE_DATASET_THRESHOLD);
    for (const bool sorted : {false, true}) {
        if (sorted) book.sort_by_id();
        // Sorting keeps an existing index, and that one would still reflect the old list order.
        // First-added places and ties depend on that order, so the index is built anew in both
        // rounds.
        book.rebuild_index();
        ReferenceSearch reference(book.contacts());
        for (const char* q :
             {"w",   "W1", "w1aw", "w1a",     "wa",   "ö",   "Ö",     "i̇",   "i̇st", "dl1", "d",  "k1ab1",
              "3",   "31", "310",  "3100001", "007",  "ann", "a",     "lee", "jö",  "mü",  "王", "ab",
              "zoë", "ü",  "mary", "o'",      "31 c", " w1", "ilker", "i̇l",  "ş",   "x"}) {
            const QString query = QString::fromUtf8(q);
            // Compares the lists of addresses element by element, so a different order, a missing
            // entry or a repeated one fails.
            EXPECT_EQ(book.search(query), reference.search(query)) << q << (sorted ? " sorted" : "");
        }
    }
}
