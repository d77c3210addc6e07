#include "kv8m_codeplug/csv_reader.h"
#include "kv8m_codeplug/errors.h"

#include <QByteArray>
#include <QList>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

using Records = QList<QList<QByteArray>>;

Records read_all(const QByteArray& text) {
    CsvReader reader(text.constData(), text.constData() + text.size());
    Records out;
    std::vector<QByteArrayView> cells;
    while (reader.next(cells)) {
        QList<QByteArray> record;
        for (const QByteArrayView& c : cells) record << c.toByteArray();
        out << record;
    }
    return out;
}

// Reads the text as a file reader does: first the bytes before `cut` as
// incomplete input, then everything from where that reader stopped.
Records read_in_two(const QByteArray& text, qsizetype cut) {
    Records out;
    std::vector<QByteArrayView> cells;
    auto collect = [&](CsvReader& reader) {
        while (reader.next(cells)) {
            QList<QByteArray> record;
            for (const QByteArrayView& c : cells) record << c.toByteArray();
            out << record;
        }
    };
    const char* begin = text.constData();
    CsvReader first(begin, begin + cut, false);
    collect(first);
    EXPECT_TRUE(first.need_more() || cut == 0 || first.position() == begin + cut);
    CsvReader rest(first.position(), begin + text.size(), true, first.record());
    collect(rest);
    EXPECT_EQ(rest.record(), out.size());
    return out;
}

}  // namespace

TEST(CsvReader, RecordsAndCells) {
    EXPECT_EQ(read_all("a,b\r\n\"c,\"\"d\"\"\ne\",f\rg,\n\n\"x\"yz,\"\"\n,"),
              (Records{{"a", "b"}, {"c,\"d\"\ne", "f"}, {"g", ""}, {}, {"xyz", ""}, {"", ""}}));
    EXPECT_EQ(read_all(""), Records{});
    EXPECT_EQ(read_all("a\"b,c"), (Records{{"a\"b", "c"}}));
    try {
        read_all("a\n\"open,\nnever closed\n");
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "CSV row 2: a quoted field is not closed before the end of the file");
    }
}

// Wherever a block of the file ends, the records come out the same: a line end
// split between CR and LF, a doubled quote split in two, a quoted line break.
TEST(CsvReader, InputInPiecesGivesTheSameRecords) {
    const QByteArray text = "Radio ID,Name\r\n1,\"Lee, \"\"Al\"\"\"\r\n\r\n2,\"two\r\nlines\"x,\r3,\"\"\n4,last";
    const Records whole = read_all(text);
    ASSERT_EQ(whole.size(), 6);
    for (qsizetype cut = 0; cut <= text.size(); ++cut) EXPECT_EQ(read_in_two(text, cut), whole) << "cut at " << cut;
}
