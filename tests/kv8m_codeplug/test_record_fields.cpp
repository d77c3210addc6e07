#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/record_fields.h"
#include "kv8m_codeplug/record_layout.h"

#include <gtest/gtest.h>

#include <QSet>
#include <vector>

using namespace kv8m;

namespace {

// Every field lies inside its record, no two fields share a bit, and each name is
// listed once (the name is the JSON key and the diff's field name).
template <typename R>
void expect_sound_table(const std::vector<RecordField<R>>& table, int record_size) {
    std::vector<int> taken(size_t(record_size), 0);  // bits used per byte
    QSet<QString> names;
    for (const RecordField<R>& f : table) {
        SCOPED_TRACE(f.name);
        EXPECT_FALSE(names.contains(QLatin1String(f.name)));
        names.insert(QLatin1String(f.name));
        ASSERT_GE(f.offset, 0);
        ASSERT_LE(f.offset + f.width, record_size);
        const int byte_bits = f.width == 1 ? (f.mask << f.shift) & 0xFF : 0xFF;
        for (int i = f.offset; i < f.offset + f.width; ++i) {
            EXPECT_EQ(taken[size_t(i)] & byte_bits, 0) << "byte " << i;
            taken[size_t(i)] |= byte_bits;
        }
        EXPECT_EQ(f.type == FieldType::TEXT || f.type == FieldType::REFERENCE, f.text != nullptr);
        EXPECT_EQ(f.type == FieldType::TONE, f.tone != nullptr);
        EXPECT_EQ(f.type == FieldType::TONE, f.codec == FieldCodec::TONE);
        EXPECT_EQ(f.type == FieldType::REFERENCE, f.ref_name != nullptr);
        EXPECT_EQ(f.type == FieldType::OPTION, f.option_name != nullptr && f.parse_option != nullptr);
        if (f.type != FieldType::TEXT && f.type != FieldType::TONE && f.type != FieldType::REFERENCE) {
            EXPECT_TRUE(f.get && f.set);
        }
        if (f.type == FieldType::REFERENCE) {
            EXPECT_EQ(f.codec, FieldCodec::NONE);  // the kind reads and writes the slot numbers
        }
        if (f.type == FieldType::NUMBER) {
            EXPECT_LE(f.min, f.max);
        }
    }
}

}  // namespace

TEST(RecordFieldTables, FieldsLieInsideTheRecordAndNeverOverlap) {
    expect_sound_table(contact_field_table(), contact_map::SIZE);
    expect_sound_table(encryption_key_field_table(), key_map::SIZE);
    expect_sound_table(group_list_field_table(), group_list_map::CONTACTS);  // the references follow
    expect_sound_table(zone_field_table(), zone_map::CHANNELS);
    expect_sound_table(channel_field_table(), channel_map::SIZE);
}

// A record read from its bytes and written again over erased bytes gives the same bytes.
TEST(RecordFieldTables, ContactFieldsReadWhatTheyWrite) {
    Contact c;
    c.name = QStringLiteral("Ops");
    c.contact_type = ContactType::PRIVATE;
    c.dmr_id = 2620123;
    QByteArray rec(contact_map::SIZE, char(0xFF));
    write_record_fields(contact_field_table(), c, rec.data());
    Contact back;
    read_record_fields(contact_field_table(), rec.constData(), back);
    EXPECT_EQ(back.name, c.name);
    EXPECT_EQ(back.contact_type, c.contact_type);
    EXPECT_EQ(back.dmr_id, c.dmr_id);
}

// Every channel field with a CSV header has its column, once.
TEST(RecordFieldTables, ChannelCsvHeadersAreColumns) {
    for (const ChannelField& f : channel_field_table()) {
        if (!f.csv_header) continue;
        SCOPED_TRACE(f.name);
        EXPECT_EQ(CHANNEL_CSV_HEADERS().count(QLatin1String(f.csv_header)), 1);
    }
}
