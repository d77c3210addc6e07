#pragma once
#include "kv8m_codeplug/dropdowns.h"
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/where_used.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <vector>

// Field tables of the records: each field of a record kind described once, with its
// place in the record, the member it reads and writes, its range and its texts. The
// reader and the writer of the current layout, the JSON document, the diff and the
// check loop over these tables, so a new field of a listed kind is one table line
// (plus the member and its byte place).
namespace kv8m {

// How a field is stored in the record.
enum class FieldCodec {
    U8,    // one byte, or the bits (shift, mask) of one byte
    BCD,   // four-byte BCD number
    TEXT,  // fixed-width text (GBK, 0xFF fill)
    HEX,   // hex digits, two to a byte, high nibble first; 0xFF ends them
    U32,   // four-byte little-endian number
    TONE,  // two-byte tone word (CTCSS or DCS)
    NONE,  // not stored by this layout: the member is converted and compared only
};

// What the member holds.
enum class FieldType {
    TEXT,       // QString
    NUMBER,     // a whole number (int or qint64)
    OPTION,     // an enumeration, stored as its value; shown by the member's name
    BOOL,       // a bool, stored as 1 or 0
    FREQUENCY,  // a frequency in 10 Hz units (qint64), shown in MHz
    TONE,       // an optional tone text ("67.0", "D023N"); none when unset
    REFERENCE,  // the uuid of another record (QString); read, written and resolved by the kind
};

// The part of a channel a field belongs to: the editor shows, and the CSV fills, the
// digital and the analog fields only for channels of that mode.
enum class FieldScope { ALL, DIGITAL, ANALOG };

template <typename Record>
struct RecordField {
    const char* name;  // the member name: the JSON key and the diff's field name
    int offset;        // in the record
    int width;         // bytes taken: the text size, 4 for BCD, 1 for a byte
    FieldCodec codec;
    FieldType type;
    int shift = 0;  // bit fields only: value = (byte >> shift) & mask
    int mask = 0xFF;
    QString Record::*text = nullptr;                 // TEXT and REFERENCE fields
    std::optional<QString> Record::*tone = nullptr;  // TONE fields
    qint64 (*get)(const Record&) = nullptr;          // NUMBER and OPTION fields
    void (*set)(Record&, qint64) = nullptr;
    QString (*option_name)(qint64) = nullptr;  // OPTION fields: "GROUP", ...
    bool (*parse_option)(const QString&, qint64&) = nullptr;
    // The values the record stores as they are (NUMBER fields).
    qint64 min = 0;
    qint64 max = 0;
    // The JSON reader refuses values outside min..max with the range; when false it
    // takes any whole number of the member's type and leaves the check to make().
    bool json_ranged = false;
    bool json_int64 = true;  // the member is a qint64 (else an int) for the JSON reader
    qint64 json_max = -1;    // the JSON reader's upper limit where it is not `max`
    // The value the record stores where it is not the member's (the writer writes it,
    // the diff compares it, the range is checked on it).
    qint64 (*stored)(const Record&) = nullptr;
    // The stored bits of a value, and the value of stored bits, where they differ.
    qint64 (*to_bits)(qint64) = nullptr;
    qint64 (*from_bits)(qint64) = nullptr;
    // The choices the value must be one of (the check), as the editor and the CSV
    // show them; null when any value in min..max will do.
    const OptionTable& (*options)() = nullptr;
    bool in_diff = true;                      // false: the diff compares it through another field
    RecordKind target = RecordKind::CHANNEL;  // REFERENCE fields: the kind referred to
    const char* ref_name = nullptr;           // REFERENCE fields: the diff's and the check's field name
    FieldScope scope = FieldScope::ALL;
    const char* label = nullptr;       // shown in the editor
    const char* csv_header = nullptr;  // the CSV column, where the kind has a CSV form

    QString get_text(const Record& r) const { return r.*text; }
    void set_text(Record& r, const QString& v) const { r.*text = v; }
    // The value as the record stores it (NUMBER, OPTION, BOOL and FREQUENCY fields).
    qint64 get_stored(const Record& r) const { return stored ? stored(r) : get(r); }
    qint64 json_limit() const { return json_max >= 0 ? json_max : max; }
};

using ContactField = RecordField<Contact>;
using EncryptionKeyField = RecordField<EncryptionKey>;
using GroupListField = RecordField<GroupList>;
using ZoneField = RecordField<Zone>;
using ChannelField = RecordField<Channel>;

// The fields of each record kind, in the order the diff lists them. Fields that
// refer to other records, and bytes that mark a slot as used, stay with the reader
// and the writer of the kind.
const std::vector<ContactField>& contact_field_table();
const std::vector<EncryptionKeyField>& encryption_key_field_table();
const std::vector<GroupListField>& group_list_field_table();  // the contacts stay with the kind
// The channels, their scan flags and the current channels stay with the kind.
const std::vector<ZoneField>& zone_field_table();
// Every field of a channel but its uuid and position. The references are listed
// where the diff and the JSON reader take them; their slot numbers are read and
// written by the kind.
const std::vector<ChannelField>& channel_field_table();

// HEX fields: `size` bytes holding the upper-cased digits of `value`; a character
// that is no hex digit is nibble 0xF, and missing nibbles are 0xF.
QByteArray hex_digit_bytes(const QString& value, int size);
// The digits up to the first 0xFF byte.
QString read_hex_digits(const char* p, int size);

// Reads and writes the table's fields of one record of the current layout.
template <typename Record>
void read_record_fields(const std::vector<RecordField<Record>>& fields, const char* rec, Record& out);
template <typename Record>
void write_record_fields(const std::vector<RecordField<Record>>& fields, const Record& in, char* rec);

}  // namespace kv8m
