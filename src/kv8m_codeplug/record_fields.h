#pragma once
#include "kv8m_codeplug/models.h"

#include <QString>
#include <QtGlobal>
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
};

// What the member holds.
enum class FieldType {
    TEXT,    // QString
    NUMBER,  // a whole number (int or qint64)
    OPTION,  // an enumeration, stored as its value; shown by the member's name
};

template <typename Record>
struct RecordField {
    const char* name;  // the member name: the JSON key and the diff's field name
    int offset;        // in the record
    int width;         // bytes taken: the text size, 4 for BCD, 1 for a byte
    FieldCodec codec;
    FieldType type;
    int shift = 0;     // bit fields only: value = (byte >> shift) & mask
    int mask = 0xFF;
    QString Record::*text = nullptr;            // TEXT fields
    qint64 (*get)(const Record&) = nullptr;     // NUMBER and OPTION fields
    void (*set)(Record&, qint64) = nullptr;
    QString (*option_name)(qint64) = nullptr;   // OPTION fields: "GROUP", ...
    bool (*parse_option)(const QString&, qint64&) = nullptr;
    // The values the record stores as they are (NUMBER fields).
    qint64 min = 0;
    qint64 max = 0;
    // The JSON reader refuses values outside min..max with the range; when false it
    // takes any whole number of the member's type and leaves the check to make().
    bool json_ranged = false;
    bool json_int64 = true;  // the member is a qint64 (else an int) for the JSON reader
    const char* label = nullptr;       // shown in the editor
    const char* csv_header = nullptr;  // the CSV column, where the kind has a CSV form

    QString get_text(const Record& r) const { return r.*text; }
    void set_text(Record& r, const QString& v) const { r.*text = v; }
};

using ContactField = RecordField<Contact>;
using EncryptionKeyField = RecordField<EncryptionKey>;
using GroupListField = RecordField<GroupList>;
using ZoneField = RecordField<Zone>;

// The fields of each record kind, in the order the diff lists them. Fields that
// refer to other records, and bytes that mark a slot as used, stay with the reader
// and the writer of the kind.
const std::vector<ContactField>& contact_field_table();
const std::vector<EncryptionKeyField>& encryption_key_field_table();
const std::vector<GroupListField>& group_list_field_table();  // the contacts stay with the kind
// The channels, their scan flags and the current channels stay with the kind.
const std::vector<ZoneField>& zone_field_table();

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
