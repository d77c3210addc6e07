// Field tables of the records and the loops that read and write them.
#include "kv8m_codeplug/record_fields.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/record_layout.h"

#include <cstring>

namespace kv8m {
namespace {

// Accessors of one member, spelled once so that the listed name cannot drift from it.
template <auto M>
struct access;
template <typename R, typename T, T R::*M>
struct access<M> {
    static qint64 get(const R& r) { return qint64(r.*M); }
    static void set(R& r, qint64 v) { r.*M = T(v); }
    static QString option_name(qint64 v) { return enum_name(T(v)); }
    static bool parse_option(const QString& name, qint64& out) {
        T e{};
        if (!parse_enum(name, e)) return false;
        out = qint64(e);
        return true;
    }
};

template <typename R>
RecordField<R> text_field(const char* name, int offset, int width, QString R::*member, const char* label) {
    RecordField<R> f{name, offset, width, FieldCodec::TEXT, FieldType::TEXT};
    f.text = member;
    f.label = label;
    return f;
}

#define KV8M_TEXT_FIELD(R, member, offset, width, label) text_field<R>(#member, offset, width, &R::member, label)

// A number field; `ranged`: the JSON reader refuses values outside min..max.
#define KV8M_NUMBER_FIELD(R, member, offset, codec, min_, max_, ranged, label_)                         \
    [] {                                                                                             \
        RecordField<R> f{#member, offset, codec == FieldCodec::BCD ? 4 : 1, codec, FieldType::NUMBER}; \
        f.get = access<&R::member>::get;                                                             \
        f.set = access<&R::member>::set;                                                             \
        f.min = min_;                                                                                \
        f.max = max_;                                                                                \
        f.json_ranged = ranged;                                                                      \
        f.json_int64 = std::is_same_v<decltype(R::member), qint64>;                                  \
        f.label = label_;                                                                            \
        return f;                                                                                    \
    }()

// An enumeration stored as one byte.
#define KV8M_OPTION_FIELD(R, member, offset, label_)                            \
    [] {                                                                     \
        RecordField<R> f{#member, offset, 1, FieldCodec::U8, FieldType::OPTION}; \
        f.get = access<&R::member>::get;                                     \
        f.set = access<&R::member>::set;                                     \
        f.option_name = access<&R::member>::option_name;                     \
        f.parse_option = access<&R::member>::parse_option;                   \
        f.label = label_;                                                    \
        return f;                                                            \
    }()

constexpr qint64 MAX_DMR_ID = 16777215;  // 24 bits

int hex_nibble(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 0xF;
}

}  // namespace

QByteArray hex_digit_bytes(const QString& value, int size) {
    QByteArray bytes(size, char(0xFF));
    const QString digits = value.toUpper();
    for (int i = 0; i < 2 * size; i += 2) {
        const int hi = i < digits.size() ? hex_nibble(digits[i]) : 0xF;
        const int lo = i + 1 < digits.size() ? hex_nibble(digits[i + 1]) : 0xF;
        bytes[i / 2] = char((hi << 4) | lo);
    }
    return bytes;
}

QString read_hex_digits(const char* p, int size) {
    static const char HEX[] = "0123456789ABCDEF";
    QString value;
    for (int i = 0; i < size; ++i) {
        const uint8_t b = read_u8(p, i);
        if (b == 0xFF) break;
        value += QChar(HEX[b >> 4]);
        value += QChar(HEX[b & 0xF]);
    }
    return value;
}

const std::vector<ContactField>& contact_field_table() {
    namespace m = contact_map;
    static const std::vector<ContactField> fields = {
        KV8M_TEXT_FIELD(Contact, name, m::NAME, m::NAME_SIZE, "Name"),
        KV8M_OPTION_FIELD(Contact, contact_type, m::TYPE, "Type"),
        // Contact::make checks the ID and names the field in its own words.
        KV8M_NUMBER_FIELD(Contact, dmr_id, m::DMR_ID, FieldCodec::BCD, 0, MAX_DMR_ID, false, "DMR ID"),
    };
    return fields;
}

const std::vector<EncryptionKeyField>& encryption_key_field_table() {
    namespace m = key_map;
    static const std::vector<EncryptionKeyField> fields = [] {
        std::vector<EncryptionKeyField> f = {
            KV8M_TEXT_FIELD(EncryptionKey, alias, m::ALIAS, m::ALIAS_SIZE, "Alias"),
            KV8M_OPTION_FIELD(EncryptionKey, enc_type, m::TYPE, "Type"),
            KV8M_TEXT_FIELD(EncryptionKey, value, m::VALUE, m::VALUE_SIZE, "Value"),
        };
        f.back().codec = FieldCodec::HEX;
        return f;
    }();
    return fields;
}

const std::vector<GroupListField>& group_list_field_table() {
    namespace m = group_list_map;
    static const std::vector<GroupListField> fields = {
        KV8M_TEXT_FIELD(GroupList, name, m::NAME, m::NAME_SIZE, "Name"),
    };
    return fields;
}

const std::vector<ZoneField>& zone_field_table() {
    namespace m = zone_map;
    static const std::vector<ZoneField> fields = {
        KV8M_TEXT_FIELD(Zone, name, m::NAME, m::NAME_SIZE, "Name"),
    };
    return fields;
}

template <typename Record>
void read_record_fields(const std::vector<RecordField<Record>>& fields, const char* rec, Record& out) {
    for (const RecordField<Record>& f : fields) {
        switch (f.codec) {
        case FieldCodec::TEXT: f.set_text(out, decode_fixed_text(rec + f.offset, f.width)); break;
        case FieldCodec::HEX: f.set_text(out, read_hex_digits(rec + f.offset, f.width)); break;
        case FieldCodec::BCD: f.set(out, qint64(decode_bcd(rec + f.offset))); break;
        case FieldCodec::U8: f.set(out, qint64(bits(read_u8(rec, f.offset), f.shift, f.mask))); break;
        }
    }
}

template <typename Record>
void write_record_fields(const std::vector<RecordField<Record>>& fields, const Record& in, char* rec) {
    for (const RecordField<Record>& f : fields) {
        switch (f.codec) {
        case FieldCodec::TEXT: write_fixed_text(rec + f.offset, f.get_text(in), f.width); break;
        case FieldCodec::HEX: {
            const QByteArray bytes = hex_digit_bytes(f.get_text(in), f.width);
            std::memcpy(rec + f.offset, bytes.constData(), size_t(f.width));
            break;
        }
        case FieldCodec::BCD: encode_bcd(quint64(f.get(in)), rec + f.offset); break;
        case FieldCodec::U8: {
            // Bits of the byte outside the field are kept.
            const uint8_t kept = f.mask == 0xFF && f.shift == 0 ? 0 : uint8_t(read_u8(rec, f.offset) & ~(f.mask << f.shift));
            write_u8(rec, f.offset, uint8_t(kept | ((uint8_t(f.get(in)) & f.mask) << f.shift)));
            break;
        }
        }
    }
}

template void read_record_fields(const std::vector<ContactField>&, const char*, Contact&);
template void write_record_fields(const std::vector<ContactField>&, const Contact&, char*);
template void read_record_fields(const std::vector<GroupListField>&, const char*, GroupList&);
template void write_record_fields(const std::vector<GroupListField>&, const GroupList&, char*);
template void read_record_fields(const std::vector<ZoneField>&, const char*, Zone&);
template void write_record_fields(const std::vector<ZoneField>&, const Zone&, char*);
template void read_record_fields(const std::vector<EncryptionKeyField>&, const char*, EncryptionKey&);
template void write_record_fields(const std::vector<EncryptionKeyField>&, const EncryptionKey&, char*);

}  // namespace kv8m
