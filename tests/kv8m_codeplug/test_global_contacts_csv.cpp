/*
 * Checks how CSV address books are read and written: which header names map to which columns,
 * which rows become entries, how text is trimmed and cut, and what bytes go to a file or to the
 * radio. A test usually builds CSV bytes in memory, writes them to the fixture's temporary
 * directory, parses them and compares the book, which comes out sorted by ID, with values worked
 * out separately. Warnings are collected by a DiagCapture, which has to exist before the parse it
 * observes. Generated data starts from fixed seeds, so a failing run can be repeated exactly.
 */
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <thread>

using namespace kv8m;

namespace {

// GoogleTest builds a new fixture object for each test, so the directory and its files belong to
// one test and are removed with it.
class AddressBookCsv : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Calls without a name share book.csv, and opening it write-only discards the old content, so
    // a path kept from an earlier call then leads to the new bytes. The QFile is destroyed on
    // return, which flushes and closes it before the caller opens the path.
    QString write(const QByteArray& bytes, const QString& name = "book.csv") {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // A maximum of 0 means no limit: the tests that load thousands of rows rely on this default.
    GlobalContactDatabase parse(const QByteArray& bytes, qint64 max = 0) {
        return GlobalContactCSVParser::parse_csv(write(bytes), max);
    }
    // Turns the expected exception into a string that can be compared. Only Error is caught, so an
    // exception of another type still fails the test, and a parse that succeeds shows up as "no
    // error" in the mismatch.
    QString parse_error(const QByteArray& bytes) {
        try {
            parse(bytes);
        } catch (const Error& e) {
            return e.message();
        }
        return "no error";
    }
    static QByteArray read(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

// Keeps the order of the book, so a comparison checks the sorting as well as the content.
std::vector<quint32> ids_of(const GlobalContactDatabase& book) {
    std::vector<quint32> ids;
    for (const GlobalContact* c : book.contacts()) ids.push_back(c->dmr_id());
    return ids;
}

// Starts from a default map and sets just the fields named by member pointer. A field left out
// keeps its default, so comparing with the result also proves that the detection assigned nothing
// extra.
CsvColumnMap columns(std::initializer_list<std::pair<int CsvColumnMap::*, int>> set) {
    CsvColumnMap m;
    for (const auto& [field, column] : set) m.*field = column;
    return m;
}

}  // namespace

TEST(AddressBookColumns, DetectedFromHeaderNames) {
    using M = CsvColumnMap;
    struct Case {
        QStringList header;
        CsvColumnMap expected;
    };
    // "first name" claims both name and first_name, so a file without a plain name column still
    // yields a name. The last case holds data instead of titles and must leave the map at its
    // defaults.
    const Case cases[] = {
        {{"no", "radio id", "callsign", "name", "city", "state", "country", "remarks"},
         columns({{&M::dmr_id, 1},
                  {&M::callsign, 2},
                  {&M::name, 3},
                  {&M::city, 4},
                  {&M::state, 5},
                  {&M::country, 6},
                  {&M::remarks, 7}})},
        {{"radio id", "callsign", "name"}, columns({{&M::dmr_id, 0}, {&M::callsign, 1}, {&M::name, 2}})},
        {{"id", "first name", "last name"},
         columns({{&M::dmr_id, 0}, {&M::name, 1}, {&M::first_name, 1}, {&M::last_name, 2}})},
        // name stays on the first column that claims it; first_name follows the later one
        {{"name", "first name", "surname"}, columns({{&M::name, 0}, {&M::first_name, 1}, {&M::last_name, 2}})},
        {{"radio_id", "callsign", "first_name", "last_name", "city", "state", "country"},
         columns({{&M::dmr_id, 0},
                  {&M::callsign, 1},
                  {&M::name, 2},
                  {&M::first_name, 2},
                  {&M::last_name, 3},
                  {&M::city, 4},
                  {&M::state, 5},
                  {&M::country, 6}})},
        // a later column with the same key wins (except name); unknown cells are ignored
        {{"dmr_id", "call", "radioid", "town", "province", "nation", "notes", "x"},
         columns(
             {{&M::dmr_id, 2}, {&M::callsign, 1}, {&M::city, 3}, {&M::state, 4}, {&M::country, 5}, {&M::remarks, 6}})},
        {{"3106001", "w1abc", "ann"}, CsvColumnMap{}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlobalContactCSVParser::_detect_columns(c.header), c.expected) << c.header.join(',').toStdString();
}

TEST(AddressBookColumns, ParseRow) {
    const CsvColumnMap names = GlobalContactCSVParser::_detect_columns({"id", "first name", "last name"});
    // Here name and first_name both point to column 1. That cell is not empty, so it is taken as
    // the whole name and "Smith" is not appended.
    EXPECT_EQ(GlobalContactCSVParser::_parse_row({"1", " John ", "Smith"}, names)->name(), "John");
    // With the name cell empty, the name is joined from first and last name, and an empty part
    // leaves no stray space.
    EXPECT_EQ(GlobalContactCSVParser::_parse_row({"2", "", "Smith"}, names)->name(), "Smith");
    // The ID may have outer spaces, a plus sign and leading zeros. The row is also shorter than
    // the map, which has a last name in column 2; a missing cell is no error.
    EXPECT_EQ(GlobalContactCSVParser::_parse_row({" +0042 ", "A"}, names)->dmr_id(), 42u);
    // Text that is not a plain decimal whole number gives no entry and no exception, which is why
    // parse_csv can pass over such rows silently.
    for (const char* bad : {"3.5", "", "  ", "12a", "1_000", "+", "0x10"})
        EXPECT_FALSE(GlobalContactCSVParser::_parse_row({bad, "x"}, names).has_value()) << bad;
    // The ID column is 1 but the row has one cell, so there is no ID to read and the result is
    // empty.
    EXPECT_FALSE(GlobalContactCSVParser::_parse_row({"5"}, GlobalContactCSVParser::_detect_columns({"x", "radio id"})));
    // -7 is a whole number, only out of range, so it throws instead of returning nothing. This
    // difference decides whether a skipped row is reported.
    try {
        GlobalContactCSVParser::_parse_row({"-7", "x"}, names);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Invalid DMR ID: -7");
    }
}

TEST_F(AddressBookCsv, ReadsSkipsWarnsAndSortsById) {
    // The rows start with a byte order mark that must not become part of the first title. "B" is
    // written as \x42 because a hex digit straight after \xFF would be read as part of that
    // escape.
    const QByteArray csv = "\xEF\xBB\xBFNo,Radio ID,CallSign,Name,City,State,Country,Remarks\r\n"
                           "1,30,W1AW,\"Hiram, Percy\",Newington,CT,United States,\"multi\nline \"\"quoted\"\"\"\r\n"
                           "2,3.5,X,X\r\n"       // not a whole number: silent
                           "3,20000000,X,X\r\n"  // out of range: warning
                           "4,,X\r\n"            // empty ID: silent
                           "31\r\n"              // one cell: silent
                           "\r\n"                // blank line: silent
                           "6,10,  dl1abc  ,J\xC3\xB6rg M\xC3\xBCller,Berlin,,Germany,\r\n"
                           "7,20,K\xFF\x42,Bob\n"  // invalid UTF-8 is replaced; short row
                           "8,10,DL1ABC-2,Second,,,,\r\n";
    DiagCapture diag;
    const GlobalContactDatabase book = parse(csv);
    // Rows are counted as records, with the header as row 1. The quoted line break in row 2 does
    // not add one, so the ID 20000000 is in row 4 although it stands on the fifth line of the
    // file.
    EXPECT_EQ(diag.lines(), QStringList{"Warning: Skipping row 4: Invalid DMR ID: 20000000"});
    EXPECT_EQ(ids_of(book), (std::vector<quint32>{10, 10, 20, 30}));  // stable among equal IDs
    EXPECT_EQ(book[0]->callsign(), "dl1abc");
    EXPECT_EQ(book[0]->name(), QString::fromUtf8("Jörg Müller"));
    EXPECT_EQ(book[0]->country(), "Germany");
    EXPECT_EQ(book[1]->callsign(), "DL1ABC-2");
    EXPECT_EQ(book[2]->callsign(), QString("K") + QChar(0xFFFD) + "B");
    EXPECT_EQ(book[2]->name(), "Bob");
    EXPECT_EQ(book[3]->name(), "Hiram, Percy");
    // Doubled quotes become single ones before the cut to 16 characters: "multi" and the line
    // break make 6, "line " makes 11, the quote 12 and "quot" 16.
    EXPECT_EQ(book[3]->remarks(), "multi\nline \"quot");
    // Parsing alone leaves the ID index unbuilt.
    EXPECT_FALSE(book.index_built());
}

// A large file in no order comes out in ID order, equal IDs in file order,
// whether its IDs spread over the whole range or crowd into a few.
TEST_F(AddressBookCsv, LargeShuffledFileSortsStablyById) {
    // The first spread scatters the IDs over 24 bits. The second puts 20000 rows on at most 300
    // IDs, about 67 rows each, so the order among equal IDs is really put to the test.
    for (const quint32 spread : {16777216u, 300u}) {
        QByteArray csv = "Radio ID,CallSign\n";
        std::vector<std::pair<quint32, int>> expected;
        quint32 x = 99;
        for (int row = 0; row < 20000; ++row) {
            // Unsigned arithmetic wraps by definition, so the sequence is the same on every
            // platform.
            x = x * 1103515245u + 12345u;
            // The lowest bits of such a generator repeat after a few steps, so they are shifted
            // out before the remainder is taken.
            const quint32 id = (x >> 4) % spread;
            csv += QByteArray::number(id) + ",C" + QByteArray::number(row) + "\n";
            // The row number also goes into the callsign, which lets the check below tell apart
            // entries with the same ID.
            expected.emplace_back(id, row);
        }
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        const GlobalContactDatabase book = parse(csv);
        ASSERT_EQ(book.size(), 20000);
        for (qsizetype i = 0; i < book.size(); ++i) {
            ASSERT_EQ(book[i]->dmr_id(), expected[size_t(i)].first) << i;
            ASSERT_EQ(book[i]->callsign(), QStringLiteral("C%1").arg(expected[size_t(i)].second)) << i;
        }
    }
}

// Every cell, whatever mix of white space, multi-byte characters and broken
// UTF-8 it holds, is trimmed and cut as its decoded text would be.
TEST_F(AddressBookCsv, CellsAreTrimmedAndCutAsTheirDecodedText) {
    // No piece contains a comma, a quote or a line break, so cells can be joined into a row
    // without quoting. A piece that breaks off inside a character may be completed by the next
    // one, so the expected text has to be decoded from the whole cell.
    const QList<QByteArray> pieces{"a",
                                   "Bc",
                                   " ",
                                   "\t",
                                   "\x1f",
                                   "\xC3\xB6",
                                   "\xE7\x8E\x8B",
                                   "\xF0\x9F\x98\x80",
                                   "\xC4\xB0",
                                   "\xE3\x80\x80",
                                   "\xE2\x80\x83",
                                   "\xC2\xA0",
                                   "\xEF\xBB\xBF",
                                   "\xFF",
                                   "\xC0\x80",
                                   "\x80",
                                   "\xE2\x82",
                                   "\xED\xA0\x80",
                                   "0123456789"};
    auto ascii_trimmed = [](QByteArray b) {
        // Bytes from 0x80 up match neither range, whether char is signed or not, so this trim
        // cannot cut into a multi-byte character.
        auto space = [](char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x1F); };
        while (!b.isEmpty() && space(b.front())) b.remove(0, 1);
        while (!b.isEmpty() && space(b.back())) b.chop(1);
        return b;
    };
    // The steps mirror the rule under test: trim the bytes, decode, trim the decoded text for
    // wider white space, cut to the limit, and trim again because the cut may expose a space at
    // the end.
    auto expected = [&](const QByteArray& cell, int max_chars) {
        return abook::trimmed(abook::left_chars(abook::trimmed(QString::fromUtf8(ascii_trimmed(cell))), max_chars));
    };
    QByteArray csv = "Radio ID,CallSign,Name,City,State,Country,Remarks\n";
    // The cells are stored in the order of the header's columns after the ID, which has to be the
    // order of GlobalContact::Field, because cell f is compared with Field(f).
    std::vector<std::array<QByteArray, GlobalContact::FIELD_COUNT>> rows;
    quint32 x = 7;
    for (int row = 0; row < 3000; ++row) {
        // Rising IDs keep the sorted book in file order, so book[row] is the entry of this row.
        // The first ID is 0, which counts as valid.
        csv += QByteArray::number(row);
        std::array<QByteArray, GlobalContact::FIELD_COUNT> cells;
        for (QByteArray& cell : cells) {
            x = x * 1103515245u + 12345u;
            // Between 0 and 11 pieces are drawn, so empty cells occur too.
            for (int n = int((x >> 16) % 12); n > 0; --n) {
                x = x * 1103515245u + 12345u;
                cell += pieces[int((x >> 16) % pieces.size())];
            }
            csv += ',' + cell;
        }
        csv += '\n';
        rows.push_back(cells);
    }
    const GlobalContactDatabase book = parse(csv);
    ASSERT_EQ(book.size(), 3000);
    for (int row = 0; row < 3000; ++row)
        for (int f = 0; f < GlobalContact::FIELD_COUNT; ++f)
            ASSERT_EQ(book[row]->utf8(GlobalContact::Field(f)).toByteArray(),
                      expected(rows[size_t(row)][size_t(f)], GlobalContact::MAX_LENGTH[size_t(f)]).toUtf8())
                << "row " << row << " field " << f << ": " << rows[size_t(row)][size_t(f)].toHex().constData();
}

// A large file is read in two halves at once; the result and the warnings are
// those of reading it from start to end, also when the middle of the file lies
// inside a quoted field full of line breaks.
// Read with a progress callback too (as the command line reads), which counts
// the rows of both halves and is called on the calling thread only.
TEST_F(AddressBookCsv, LargeFileReadInHalvesGivesTheSameBook) {
    for (const auto& [quoted_middle, with_progress] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
        SCOPED_TRACE(quoted_middle ? "middle inside quotes" : "middle between rows");
        SCOPED_TRACE(with_progress ? "with progress" : "without progress");
        QByteArray csv = "Radio ID,CallSign,Name\r\n";
        std::vector<std::pair<quint32, QString>> expected;
        QStringList warnings;
        const int rows = 160000;
        for (int row = 0; row < rows; ++row) {
            // The header is record 1 and row starts at 0, so row 7 is record 9.
            const qint64 record = row + 2;
            // Hits rows 7, 40007, 80007 and 120007, two on each side of the middle row. Warnings
            // from the later half therefore need record numbers that continue from the first half.
            if (row % 40000 == 7) {
                csv += "99999999,BAD,Out of range\r\n";
                warnings << QStringLiteral("Warning: Skipping row %1: Invalid DMR ID: 99999999").arg(record);
                continue;
            }
            // The largest product is 159999 * 7919 = 1267032081, which still fits an int. The two
            // constants have no common factor, so no ID repeats among these rows.
            const quint32 id = quint32((row * 7919) % 1000003);
            QByteArray name = "Name " + QByteArray::number(row);
            // Later rows are longer because their numbers have more digits, which moves the middle
            // of the file past the start of this row. The 300000 line breaks are enough to still
            // cover it, and they must not change the record numbers of later warnings.
            if (quoted_middle && row == rows / 2) name = "\"" + QByteArray(300000, '\n') + "x\"";
            csv += QByteArray::number(id) + ",C" + QByteArray::number(row) + "," + name + "\r\n";
            expected.emplace_back(id, QStringLiteral("C%1").arg(row));
        }
        // Ensures more than 4194304 bytes, so a change to the rows above cannot quietly turn this
        // into a test of a small file.
        ASSERT_GT(csv.size(), 4 << 20);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        DiagCapture diag;
        std::vector<qint64> counts;
        const std::thread::id caller = std::this_thread::get_id();
        bool other_thread = false;
        GlobalContactCSVParser::ProgressCallback progress;
        if (with_progress)
            progress = [&](qint64 count, qint64) {
                counts.push_back(count);
                other_thread = other_thread || std::this_thread::get_id() != caller;
            };
        // The row count is passed as the estimated total, since an estimate of 0 would switch the
        // progress calls off.
        const GlobalContactDatabase book = GlobalContactCSVParser::parse_csv(write(csv), 0, progress, rows);
        EXPECT_EQ(diag.lines(), warnings);
        ASSERT_EQ(book.size(), qsizetype(expected.size()));
        if (with_progress) {
            EXPECT_FALSE(other_thread);
            ASSERT_GT(counts.size(), 10u);
            EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
            // The last call reports the final number of entries, 159996, which leaves out the four
            // rejected rows.
            EXPECT_EQ(counts.back(), book.size());
        }
        for (qsizetype i = 0; i < book.size(); ++i) {
            ASSERT_EQ(book[i]->dmr_id(), expected[size_t(i)].first) << i;
            ASSERT_EQ(book[i]->callsign(), expected[size_t(i)].second) << i;
        }
    }
}

// The first row is used up as the header whatever it holds, so the entry 3106001 is lost. Without
// a recognised ID column the IDs come from column 0.
TEST_F(AddressBookCsv, HeaderlessFileLosesFirstRowAndUsesColumnZero) {
    const GlobalContactDatabase book = parse("3106001,W1ABC,Ann\n3106002,W1ABD,Bob\n");
    ASSERT_EQ(book.size(), 1);
    EXPECT_EQ(book[0]->dmr_id(), 3106002u);
    EXPECT_EQ(book[0]->callsign(), "");  // no column was recognised
}

// A header with nothing known besides the ID (or nothing known at all) warns
// and names the columns it found; the entries still load.
TEST_F(AddressBookCsv, HeaderWithOnlyTheIdKnownWarnsWithTheColumnsFound) {
    struct Case {
        const char* what;
        QByteArray csv;
        QString warning;  // empty: none
        qsizetype entries;
    };
    // One recognised column besides the ID is enough to avoid the warning. The titles found are
    // quoted in their own spelling but trimmed, so " Ort " appears as "Ort".
    const Case cases[] = {
        {"known columns", "Radio ID,CallSign\n3106,K1AB\n", "", 1},
        {"ID only", "Radio ID,Rufzeichen, Ort \n3106,K1AB,Wien\n",
         "Warning: No column of the CSV header besides the DMR ID was recognised (found: \"Radio ID\", "
         "\"Rufzeichen\", \"Ort\"); the entries hold DMR IDs only",
         1},
        {"no header", "3106001,W1ABC,Ann\n3106002,W1ABD,Bob\n",
         "Warning: No column of the CSV header was recognised (found: \"3106001\", \"W1ABC\", \"Ann\"); the DMR ID "
         "is taken from the first column and nothing else is read",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiagCapture diag;
        CsvImportReport report;
        // The same warning must reach both the report, for callers that show it themselves, and
        // the diagnostic output.
        const GlobalContactDatabase book = GlobalContactCSVParser::parse_csv(write(c.csv), 0, {}, 0, {}, &report);
        EXPECT_EQ(report.header_warning(), c.warning);
        EXPECT_EQ(diag.lines(), c.warning.isEmpty() ? QStringList() : QStringList{c.warning});
        EXPECT_EQ(book.size(), c.entries);
    }
}

TEST_F(AddressBookCsv, MaximumCountsEntriesAndProgressEvery100) {
    QByteArray csv = "Radio ID,CallSign\n";
    // Each usable row is followed by one without a valid ID, so a count of rows read would differ
    // from a count of entries kept. A maximum of 3 has to give 1000, 1001 and 1002.
    for (int i = 0; i < 250; ++i) csv += QByteArray::number(1000 + i) + ",C\nbad,row\n";
    EXPECT_EQ(parse(csv, 3).size(), 3);
    EXPECT_EQ(ids_of(parse(csv, 3)), (std::vector<quint32>{1000, 1001, 1002}));

    std::vector<std::pair<qint64, qint64>> progress;
    QStringList status;
    const auto on_progress = [&](qint64 n, qint64 total) { progress.emplace_back(n, total); };
    const auto on_status = [&](const QString& s) { status << s; };
    const QString path = write(csv);
    EXPECT_EQ(GlobalContactCSVParser::parse_csv(path, 0, on_progress, 500, on_status).size(), 250);
    // Calls come after every 100 entries and once more at the end. The total is the caller's
    // estimate, passed on unchanged even though only 250 entries exist.
    EXPECT_EQ(progress, (std::vector<std::pair<qint64, qint64>>{{100, 500}, {200, 500}, {250, 500}}));
    EXPECT_EQ(status, QStringList{"Sorting 250 contacts by DMR ID..."});
    progress.clear();
    GlobalContactCSVParser::parse_csv(path, 0, on_progress, 0);  // no estimate, no progress
    EXPECT_TRUE(progress.empty());

    QByteArray big = "id,call\n";
    for (int i = 0; i < 1234; ++i) big += QByteArray::number(i) + ",C\n";
    status.clear();
    GlobalContactCSVParser::parse_csv(write(big), 0, {}, 0, on_status);
    EXPECT_EQ(status, QStringList{"Sorting 1,234 contacts by DMR ID..."});
}

TEST_F(AddressBookCsv, MalformedInputNeverCrashes) {
    EXPECT_EQ(parse_error(""), "Empty CSV file");
    EXPECT_EQ(parse_error("\xEF\xBB\xBF"), "Empty CSV file");
    // A blank first line counts as an empty header, so the file is refused although rows follow.
    EXPECT_EQ(parse_error("\r\nRadio ID,CallSign\r\n1,A\r\n"), "Empty CSV file");
    try {
        GlobalContactCSVParser::parse_csv(dir.filePath("missing.csv"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Could not open " + dir.filePath("missing.csv") + ": No such file or directory");
    }
    // an unbalanced quote would swallow the rest of the file: refused with its row
    EXPECT_EQ(parse_error("id,call\n1,A\n2,\"B\n3,C\n4,D\n"),
              "CSV row 3: a quoted field is not closed before the end of the file");
    // quotes inside an unquoted field and text after a closing quote are data
    const GlobalContactDatabase odd = parse("id,call,name\n1,A\"B,\"x\"yz\n");
    EXPECT_EQ(odd[0]->callsign(), "A\"B");
    EXPECT_EQ(odd[0]->name(), "xyz");

    // a 10 MB field is read and cut like any other
    QByteArray huge = "id,call,name\n1,\"";
    huge += QByteArray(10 * 1024 * 1024, 'N');
    huge += "\",Ann\n2,B,Bob\n";
    const GlobalContactDatabase big = parse(huge);
    ASSERT_EQ(big.size(), 2);
    // The callsign limit is 16 characters, and the row after the huge field must still be found.
    EXPECT_EQ(big[0]->callsign(), QString(16, 'N'));
    // a 10 MB ID is a number out of range: warned, with the number shortened
    DiagCapture diag;
    // The number is far too long for any integer type, yet it has to be treated as out of range
    // and not as text, because text would be skipped without a warning.
    EXPECT_EQ(parse("id,call\n" + QByteArray(10 * 1024 * 1024, '7') + ",A\n5,B\n").size(), 1);
    ASSERT_EQ(diag.lines().size(), 1);
    EXPECT_LT(diag.lines()[0].size(), 200);

    // binary garbage: whatever rows hold a usable ID come through, nothing else
    QByteArray garbage = "id,call\n";
    quint32 x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245u + 12345u;
        garbage += char(x >> 24);
    }
    // The leading line break ends whatever row the garbage left open, so 77 starts a row of its
    // own.
    garbage += "\n77,OK\n";
    // Both outcomes are accepted: random bytes may open a quoted field that is not closed, which
    // refuses the whole file.
    try {
        const GlobalContactDatabase junk = parse(garbage);
        // An entry takes at least a digit and a line end, so there cannot be more entries than
        // half the number of bytes.
        EXPECT_LE(junk.size(), 200000 / 2);
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("quoted field")) << e.message().toStdString();
    }
    // Without quotes no field can swallow the rest of the file, so the last row must come through.
    // It is looked up by ID because the garbage may add entries of its own.
    garbage.replace('"', 'q');
    GlobalContactDatabase junk = parse(garbage);
    EXPECT_NE(junk.get_contact_by_id(77), nullptr);
}

// A field cut to its limit may end in white space where the cut falls; it is
// trimmed after the cut, so converting the converted file changes nothing.
TEST_F(AddressBookCsv, FieldsCutToTheirLimitAreTrimmedSoConvertIsIdempotent) {
    struct Case {
        const char* what;
        QByteArray csv;
        GlobalContact::Field field;
        QString expected;
    };
    const QString fifteen = "ABCDEFGHIJKLMNO";
    // Names are cut at 16 characters and cities at 15. Fifteen letters and a space fill a name
    // exactly, and the trim then leaves 15; fourteen letters and a space fill a city and leave 14.
    // In the last case the joined name "ABCDEFGHIJKLMNO Smith" is cut at the same place.
    const Case cases[] = {
        {"space at the cut", "id,call,name\n1,C,ABCDEFGHIJKLMNO PQR\n", GlobalContact::NAME, fifteen},
        {"line break at the cut", "id,call,name\n1,C,\"ABCDEFGHIJKLMNO\nPQR\"\n", GlobalContact::NAME, fifteen},
        {"tab and space at the cut", "id,call,name\n1,C,ABCDEFGHIJKLMN\t PQR\n", GlobalContact::NAME, fifteen.left(14)},
        {"city cut at 15", "id,call,city\n1,C,ABCDEFGHIJKLMN XY\n", GlobalContact::CITY, fifteen.left(14)},
        {"non-ASCII text",
         "id,call,name\n1,C,\xC3\x84"
         "BCDEFGHIJKLMNO\xE2\x80\x83Z\n",
         GlobalContact::NAME,
         QString::fromUtf8("\xC3\x84"
                           "BCDEFGHIJKLMNO")},
        {"first and last name joined", "id,name,first name,last name\n1,,ABCDEFGHIJKLMNO,Smith\n", GlobalContact::NAME,
         fifteen},
    };
    for (const Case& c : cases) {
        const GlobalContactDatabase book = parse(c.csv);
        ASSERT_EQ(book.size(), 1) << c.what;
        EXPECT_EQ(book[0]->text(c.field), c.expected) << c.what;
        const QString once = dir.filePath("once.csv");
        const QString twice = dir.filePath("twice.csv");
        GlobalContactCSVParser::export_csv(book, once);
        // Were a space left at the cut, this second reading would trim it and the two files would
        // differ.
        GlobalContactCSVParser::export_csv(GlobalContactCSVParser::parse_csv(once), twice);
        EXPECT_EQ(read(twice), read(once)) << c.what;
    }
}

TEST_F(AddressBookCsv, ExportCsvQuotesOnlyWhenNeeded) {
    GlobalContactDatabase book;
    book.add_contact(GlobalContact::make(3106001, "", "Hiram, Percy", "New\nton", "CT", "US", "say \"hi\""));
    book.add_contact(GlobalContact::make(7, "DL1ABC", QString::fromUtf8("Jörg"), "", "", "Germany"));
    const QString path = dir.filePath("out.csv");
    GlobalContactCSVParser::export_csv(book, path);
    // Rows end in CR LF, while a line break inside a field stays as it was, within quotes. Entries
    // are written in the order of the book, not by ID.
    EXPECT_EQ(read(path), "Radio ID,CallSign,Name,City,State,Country,Remarks\r\n"
                          "3106001,,\"Hiram, Percy\",\"New\nton\",CT,US,\"say \"\"hi\"\"\"\r\n"
                          "7,DL1ABC,J\xC3\xB6rg,,,Germany,\r\n");
    // and it reads back to the same entries
    const GlobalContactDatabase again = GlobalContactCSVParser::parse_csv(path);
    ASSERT_EQ(again.size(), 2);
    // Reading sorts by ID, so 7 now comes before 3106001 and the two entries change places.
    EXPECT_EQ(*again[0], *book[1]);
    EXPECT_EQ(*again[1], *book[0]);

    EXPECT_THROW(GlobalContactCSVParser::export_csv(book, dir.filePath("no/such/dir/out.csv")), Error);
}

TEST(AddressBookRadioImage, LinesEncodingAndFallback) {
    GlobalContactDatabase book;
    // The image has no header line, so an empty book gives no bytes at all.
    EXPECT_EQ(GlobalContactCSVParser::export_for_radio(book), QByteArray());
    book.add_contact(GlobalContact::make(1, "W1AW", "Hiram, Percy", "Newington", "CT", "US", "not sent"));
    book.add_contact(GlobalContact::make(4600001, "BG7ABC", QString::fromUtf8("王伟"), QString::fromUtf8("Москва")));
    const QByteArray gbk = GlobalContactCSVParser::export_for_radio(book);
    QByteArray expected_name;
    ASSERT_TRUE(gbk_encode(QString::fromUtf8("王伟"), expected_name));
    QByteArray expected_city;
    ASSERT_TRUE(gbk_encode(QString::fromUtf8("Москва"), expected_city));
    // Lines are separated, not ended, by a line feed, and the remarks are left out.
    EXPECT_EQ(gbk, "1,W1AW,Hiram, Percy,Newington,CT,US\n4600001,BG7ABC," + expected_name + "," + expected_city + ",,");
    // The comma in the name is written without quotes, so the six fields split into seven parts.
    EXPECT_EQ(gbk.split('\n')[0].split(',').size(), 7);

    // one character without a GBK form sends the whole image to Latin-1
    book.add_contact(GlobalContact::make(2, "DL1ABC", QString::fromUtf8("Jörg")));
    // The fallback also changes entries that GBK could hold: two Chinese and six Cyrillic
    // characters become one question mark each.
    EXPECT_EQ(GlobalContactCSVParser::export_for_radio(book),
              "1,W1AW,Hiram, Percy,Newington,CT,US\n4600001,BG7ABC,??,??????,,\n2,DL1ABC,J\xF6rg,,,");
}
