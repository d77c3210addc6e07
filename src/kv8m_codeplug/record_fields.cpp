// Field tables of the records and the loops that read and write them.
#include "kv8m_codeplug/record_fields.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/tones.h"

#include <cstring>
#include <type_traits>
#include <utility>

namespace kv8m {
namespace {

// Accessors of one member, spelled once so that the listed name cannot drift from it.
template <auto M>
struct access;
// Matches a pointer to member and deduces from it the record type R and the member type T, so a
// table line passes just &R::member. The functions are static, which lets their addresses go into
// the plain function pointers of RecordField.
template <typename R, typename T, T R::*M>
struct access<M> {
    // Widens an int, bool or enumeration member to the one number type the tables work with; a
    // bool becomes 0 or 1.
    static qint64 get(const R& r) { return qint64(r.*M); }
    // The cast back to T makes no range check: a bool becomes true for any nonzero value, and an
    // enumeration takes the number even if no enumerator has it.
    static void set(R& r, qint64 v) { r.*M = T(v); }
    // A member function of a class template is compiled only when used, so plain int members can
    // take get and set from here without an enum_name for their type. The same holds for
    // parse_option.
    static QString option_name(qint64 v) { return enum_name(T(v)); }
    // On an unknown name it returns false and leaves `out` as it was, so a caller must look at the
    // result before using the number.
    static bool parse_option(const QString& name, qint64& out) {
        T e{};
        if (!parse_enum(name, e)) return false;
        out = qint64(e);
        return true;
    }
};

// Builds a field that is reached through the `text` member pointer. Its get and set stay null, so
// code looping over a table must choose the access by codec or type before calling them.
template <typename R>
RecordField<R> text_field(const char* name, int offset, int width, QString R::*member, const char* label) {
    // The braces fill the first five members of RecordField in declaration order; the others keep
    // their defaults. Reordering those members in the header would change what this line and the
    // similar ones below set.
    RecordField<R> f{name, offset, width, FieldCodec::TEXT, FieldType::TEXT};
    f.text = member;
    f.label = label;
    return f;
}

// The member is given once and used both as the name string and as the pointer, so renaming a
// member also renames its JSON key and its name in the diff.
#define KV8M_TEXT_FIELD(R, member, offset, width, label) text_field<R>(#member, offset, width, &R::member, label)

// A number field; `ranged`: the JSON reader refuses values outside min..max.
#define KV8M_NUMBER_FIELD(R, member, offset, codec, min_, max_, ranged, label_)                        \
    [] {                                                                                               \
        RecordField<R> f{#member, offset, codec == FieldCodec::BCD ? 4 : 1, codec, FieldType::NUMBER}; \
        f.get = access<&R::member>::get;                                                               \
        f.set = access<&R::member>::set;                                                               \
        f.min = min_;                                                                                  \
        f.max = max_;                                                                                  \
        f.json_ranged = ranged;                                                                        \
        f.json_int64 = std::is_same_v<decltype(R::member), qint64>;                                    \
        f.label = label_;                                                                              \
        return f;                                                                                      \
    }()

// An enumeration stored as one byte.
#define KV8M_OPTION_FIELD(R, member, offset, label_)                             \
    [] {                                                                         \
        RecordField<R> f{#member, offset, 1, FieldCodec::U8, FieldType::OPTION}; \
        f.get = access<&R::member>::get;                                         \
        f.set = access<&R::member>::set;                                         \
        f.option_name = access<&R::member>::option_name;                         \
        f.parse_option = access<&R::member>::parse_option;                       \
        f.label = label_;                                                        \
        return f;                                                                \
    }()

constexpr qint64 MAX_DMR_ID = 16777215;  // 24 bits
// Wider than MAX_DMR_ID: the JSON reader takes a channel's dmr_id up to this value, the most four
// BCD bytes can hold, while the field's own range still ends at 16777215.
constexpr qint64 MAX_BCD = 99999999;     // eight decimal digits
// Serves as the upper limit of mute_code and as the value of four erased bytes in a frequency. The
// LL suffix keeps it a positive signed number, so it compares correctly with a qint64.
constexpr qint64 MAX_U32 = 0xFFFFFFFFLL;

// A field of the channel table, put together a property at a time.
template <typename R>
struct Field {
    // The description being built. Each setter below changes it in place and returns the same
    // Field, so calls can be chained; most of them write separate members, and their order matters
    // only among bits, bytes and unstored, where the last one decides the codec and width.
    RecordField<R> f;
    // Lets a finished chain stand directly in the braces of a vector of RecordField. It returns a
    // copy, so nothing refers to the temporary Field once the table is built.
    operator RecordField<R>() const { return f; }  // NOLINT: a table line is the field
    // Bits (shift, mask) of the byte at `offset`.
    Field& bits(int offset, int shift, int mask) {
        f.offset = offset;
        f.width = 1;
        f.codec = FieldCodec::U8;
        f.shift = shift;
        // The mask applies after the shift, so it is given unshifted. For a two-bit field at shift
        // 4 the mask is 0x3, and the byte 0xB4 gives 0xB4 >> 4 = 0xB, then 0xB & 0x3 = 3.
        f.mask = mask;
        return *this;
    }
    Field& bytes(int offset, FieldCodec codec) {
        f.offset = offset;
        f.codec = codec;
        // Meant for the multi-byte number codecs: a tone word takes two bytes, U32 and BCD four. A
        // text needs its own width and goes through text_field instead.
        f.width = codec == FieldCodec::TONE ? 2 : 4;
        return *this;
    }
    // No byte of the record holds the field.
    Field& unstored() {
        // With this codec both loops skip the field, so reading a record leaves the member at
        // whatever value it had before.
        f.codec = FieldCodec::NONE;
        f.width = 0;
        return *this;
    }
    Field& range(qint64 min, qint64 max) {
        f.min = min;
        f.max = max;
        return *this;
    }
    // The JSON reader refuses values outside min..max (or min..json_max).
    Field& json_ranged(qint64 json_max = -1) {
        f.json_ranged = true;
        // A negative limit makes json_limit() fall back to `max`. It is looked up when asked for,
        // so range() may come before or after this call.
        f.json_max = json_max;
        return *this;
    }
    Field& choices(const OptionTable& (*options)()) {
        // Keeps the function and not its table, so the choices are fetched when a user of the
        // field asks for them.
        f.options = options;
        return *this;
    }
    Field& stored_as(qint64 (*stored)(const R&)) {
        // Affects get_stored() but not set(): reading a record puts the stored value into the
        // member. A channel using the radio's ID is written with dmr_id 0, and read_record_fields
        // then sets dmr_id to 0.
        f.stored = stored;
        return *this;
    }
    Field& bit_values(qint64 (*to_bits)(qint64), qint64 (*from_bits)(qint64)) {
        // Either pointer may be null, which means the value passes unchanged in that direction.
        // When writing, to_bits receives the result of get_stored(), before the mask is applied.
        f.to_bits = to_bits;
        f.from_bits = from_bits;
        return *this;
    }
    Field& not_in_diff() {
        f.in_diff = false;
        return *this;
    }
    Field& scope(FieldScope scope) {
        // The read and write loops do not look at the scope: digital and analog fields of a
        // channel are both read and written whatever its mode.
        f.scope = scope;
        return *this;
    }
    Field& label(const char* label) {
        f.label = label;
        return *this;
    }
    Field& csv(const char* header) {
        f.csv_header = header;
        return *this;
    }
};

// Starts a number, bool or frequency field with no place in the record. Until bits() or bytes()
// follows, the codec is NONE and the loops pass over it, so a table line without either call
// compiles but stores nothing.
template <auto M, typename R>
Field<R> member_field(const char* name, FieldType type) {
    Field<R> out{RecordField<R>{name, 0, 0, FieldCodec::NONE, type}};
    out.f.get = access<M>::get;
    out.f.set = access<M>::set;
    // The expression has a reference type, which would never equal qint64, so the reference is
    // stripped before comparing. The result must be set here because json_int64 defaults to true,
    // which would be wrong for int members.
    out.f.json_int64 = std::is_same_v<std::remove_cvref_t<decltype(std::declval<R&>().*M)>, qint64>;
    return out;
}

template <auto M, typename R>
Field<R> enum_field(const char* name) {
    // Adds the two name conversions to a number-like field. The stored form is still a number,
    // reached through the same get and set.
    Field<R> out = member_field<M, R>(name, FieldType::OPTION);
    out.f.option_name = access<M>::option_name;
    out.f.parse_option = access<M>::parse_option;
    return out;
}

// The codec stays NONE because the record holds a slot number while the member holds a uuid.
// Turning one into the other needs the lists of the other records, which the loops here do not
// have.
template <typename R>
Field<R> reference_field(const char* name, QString R::*member, RecordKind target, const char* ref_name) {
    Field<R> out{RecordField<R>{name, 0, 0, FieldCodec::NONE, FieldType::REFERENCE}};
    out.f.text = member;
    out.f.target = target;
    out.f.ref_name = ref_name;
    return out;
}

template <typename R>
Field<R> tone_field(const char* name, std::optional<QString> R::*member, int offset) {
    Field<R> out{RecordField<R>{name, 0, 0, FieldCodec::NONE, FieldType::TONE}};
    out.f.tone = member;
    // bytes() returns a reference to the local `out`; returning Field by value copies it before
    // `out` goes away.
    return out.bytes(offset, FieldCodec::TONE);
}

// These shortcuts fix the record type to Channel and differ in the FieldType or accessors they
// set. The place in the record is added by the calls chained after them, except for tones, which
// take the offset here, and references, which have none.
#define KV8M_CH_NUMBER(member) member_field<&Channel::member, Channel>(#member, FieldType::NUMBER)
#define KV8M_CH_FREQUENCY(member) member_field<&Channel::member, Channel>(#member, FieldType::FREQUENCY)
#define KV8M_CH_BOOL(member) member_field<&Channel::member, Channel>(#member, FieldType::BOOL)
#define KV8M_CH_OPTION(member) enum_field<&Channel::member, Channel>(#member)
#define KV8M_CH_TONE(member, offset) tone_field<Channel>(#member, &Channel::member, offset)
#define KV8M_CH_REFERENCE(member, target, ref_name) \
    reference_field<Channel>(#member, &Channel::member, target, ref_name)

// Knows upper-case letters only, so the caller must convert first: 'a' would give 0xF here, not
// 10. A real 'F' and a character that is no digit give the same nibble.
int hex_nibble(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 0xF;
}

}  // namespace

// Always returns exactly `size` bytes. With size 4, "1a2" becomes 1A 2F FF FF, an empty value
// becomes four FF bytes, and digits past the eighth are dropped.
QByteArray hex_digit_bytes(const QString& value, int size) {
    QByteArray bytes(size, char(0xFF));
    const QString digits = value.toUpper();
    // `i` counts digits, two for each byte, so i / 2 is the byte being filled. Each digit is
    // checked against the length on its own because a text of odd length ends in the middle of a
    // byte.
    for (int i = 0; i < 2 * size; i += 2) {
        const int hi = i < digits.size() ? hex_nibble(digits[i]) : 0xF;
        const int lo = i + 1 < digits.size() ? hex_nibble(digits[i + 1]) : 0xF;
        bytes[i / 2] = char((hi << 4) | lo);
    }
    return bytes;
}

// Works on whole bytes, so a byte with a filler low nibble still gives two digits: 1A 2F FF FF
// reads as "1A2F". A record without an FF byte yields all 2 * size digits.
QString read_hex_digits(const char* p, int size) {
    static const char HEX[] = "0123456789ABCDEF";
    QString value;
    for (int i = 0; i < size; ++i) {
        // The unsigned byte matters: both nibbles then lie in 0..15 and index HEX within its
        // bounds, which a negative char would not ensure.
        const uint8_t b = read_u8(p, i);
        if (b == 0xFF) break;
        value += QChar(HEX[b >> 4]);
        value += QChar(HEX[b & 0xF]);
    }
    return value;
}

const std::vector<ContactField>& contact_field_table() {
    namespace m = contact_map;
    // Built on the first call and kept for the life of the program, so callers may hold the
    // returned reference. The other tables work the same way.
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
        // text_field set the codec to TEXT; this turns the last entry, `value`, into hex digits
        // while its type stays TEXT, as the member is still a QString. A field added after `value`
        // would be changed in its place.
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

// Many entries share a byte, such as m::FLAGS or m::PRIORITY_SCAN, so their shifted masks must not
// overlap: each is written on its own and keeps the others' bits. The scan value 128 is written as
// bit 1 and read back as 128. The time-out bits are read into `tot` whatever the channel's mode;
// `tot_analog` is left untouched by the loops.
const std::vector<ChannelField>& channel_field_table() {
    namespace m = channel_map;
    using S = FieldScope;
    // 0 and erased bytes both read as no frequency.
    const auto frequency_of = [](qint64 bits) { return bits == MAX_U32 ? qint64(0) : bits; };
    // One field a line, however long: the table reads as a table.
    // clang-format off
    static const std::vector<ChannelField> fields = {
        Field<Channel>{text_field<Channel>("name", m::NAME, m::NAME_SIZE, &Channel::name, "Name")}.csv("Channel Name"),
        KV8M_CH_FREQUENCY(rx_freq).bytes(m::RX_FREQ, FieldCodec::U32).bit_values(nullptr, frequency_of)
            .label("RX Frequency").csv("Rx Frequency"),
        KV8M_CH_FREQUENCY(tx_freq).bytes(m::TX_FREQ, FieldCodec::U32).bit_values(nullptr, frequency_of)
            .label("TX Frequency").csv("Tx Frequency"),
        KV8M_CH_OPTION(mode).bits(m::FLAGS, m::ANALOG_SHIFT, m::ANALOG_MASK).label("Mode").csv("Channel Type"),
        KV8M_CH_OPTION(power).bits(m::TOT_POWER, m::HIGH_POWER_SHIFT, m::HIGH_POWER_MASK).label("Power").csv("Power"),
        // ScanMode::REMOVE (128) is the set bit.
        KV8M_CH_OPTION(scan).bits(m::PRIORITY_SCAN, m::SCAN_REMOVE_SHIFT, m::SCAN_REMOVE_MASK)
            .bit_values([](qint64 v) { return qint64(v != 0); },
                        [](qint64 bits) { return bits ? qint64(ScanMode::REMOVE) : qint64(ScanMode::ADD); })
            .label("Scan").csv("Scan Add"),
        KV8M_CH_NUMBER(rx_tx).bits(m::FLAGS, m::RX_TX_SHIFT, m::RX_TX_MASK).range(0, 3).json_ranged()
            .choices(RX_TX_VALUES).label("RX/TX Permission").csv("RX/TX"),
        KV8M_CH_NUMBER(dmr_time_slot).bits(m::FLAGS, m::TIME_SLOT_SHIFT, m::TIME_SLOT_MASK).range(0, 1).json_ranged()
            .scope(S::DIGITAL).label("Time Slot").csv("Timeslot"),
        // Channel::make checks the color code in its own words.
        KV8M_CH_NUMBER(dmr_color_code).bits(m::SCRAMBLE_COLOR, m::COLOR_CODE_SHIFT, m::COLOR_CODE_MASK).range(0, 15)
            .scope(S::DIGITAL).label("Color Code").csv("Colour Code"),
        KV8M_CH_NUMBER(dmr_mode).bits(m::FLAGS, m::DMR_MODE_SHIFT, m::DMR_MODE_MASK).range(0, 1).json_ranged()
            .choices(DMR_MODE_VALUES).scope(S::DIGITAL).label("DCDM").csv("DMR Mode"),
        KV8M_CH_NUMBER(dmr_monitor).bits(m::FLAGS, m::MONITOR_SHIFT, m::MONITOR_MASK).range(0, 1).json_ranged()
            .choices(DMR_MONITOR_VALUES).scope(S::DIGITAL).label("Monitor (Promiscuous)").csv("Promiscuos Mode"),
        KV8M_CH_REFERENCE(group_list_uuid, RecordKind::GROUP_LIST, "group_list").scope(S::DIGITAL)
            .label("Group List").csv("TG List"),
        KV8M_CH_REFERENCE(contact_uuid, RecordKind::CONTACT, "contact").scope(S::DIGITAL).label("Contact").csv("Contact"),
        KV8M_CH_REFERENCE(encrypt_uuid, RecordKind::ENCRYPTION_KEY, "encryption_key").scope(S::DIGITAL)
            .label("Encryption").csv("DMR Enrcypt"),
        KV8M_CH_NUMBER(dmr_busy_lock).bits(m::PRIORITY_SCAN, m::DMR_BUSY_LOCK_SHIFT, m::DMR_BUSY_LOCK_MASK)
            .range(0, 3).json_ranged().choices(TX_PRIORITY_VALUES).scope(S::DIGITAL).label("TX Priority")
            .csv("DMR Politely TX"),
        // The record's one time-out: an analog channel's own one when it has one.
        KV8M_CH_NUMBER(tot).bits(m::TOT_POWER, m::TOT_SHIFT, m::TOT_MASK).range(0, 63).json_ranged()
            .stored_as([](const Channel& c) { return qint64(c.timeout()); }).choices(TOT_VALUES).scope(S::DIGITAL)
            .label("Timeout (TOT)").csv("DMR TOT"),
        // Only the older layout has an alarm bit.
        KV8M_CH_NUMBER(alarm).unstored().range(0, 1).json_ranged().choices(ALARM_VALUES).scope(S::DIGITAL)
            .label("Alarm").csv("Alarm"),
        // Set bit: the channel's own ID.
        KV8M_CH_BOOL(use_radio_id).bits(m::FLAGS, m::OWN_ID_SHIFT, m::OWN_ID_MASK)
            .bit_values([](qint64 v) { return qint64(!v); }, [](qint64 bits) { return qint64(!bits); })
            .scope(S::DIGITAL).label("Use Radio DMR ID").csv("ID Select"),
        // The channel's own ID is stored only when it is used.
        KV8M_CH_NUMBER(dmr_id).bytes(m::DMR_ID, FieldCodec::BCD).range(0, MAX_DMR_ID).json_ranged(MAX_BCD)
            .stored_as([](const Channel& c) { return c.use_radio_id ? 0 : c.dmr_id; }).scope(S::DIGITAL)
            .label("DMR ID").csv("Channel ID"),
        KV8M_CH_TONE(rx_ctcss, m::RX_CTCSS).scope(S::ANALOG).label("RX CTCSS/DCS").csv("RX TONE"),
        KV8M_CH_TONE(tx_ctcss, m::TX_CTCSS).scope(S::ANALOG).label("TX CTCSS/DCS").csv("TX TONE"),
        KV8M_CH_NUMBER(scramble).bits(m::SCRAMBLE_COLOR, m::SCRAMBLE_SHIFT, m::SCRAMBLE_MASK).range(0, 15)
            .json_ranged().choices(SCRAMBLER_VALUES).scope(S::ANALOG).label("Scrambler").csv("Scrambler"),
        // 3 is no modulation: it reads as FM.
        KV8M_CH_OPTION(analog_modulation).bits(m::ANALOG_OPTIONS, m::MODULATION_SHIFT, m::MODULATION_MASK)
            .bit_values(nullptr, [](qint64 bits) { return bits == 3 ? qint64(AnalogModulation::FM) : bits; })
            .choices(ANALOG_MODULATION_VALUES).scope(S::ANALOG).label("Modulation").csv("AM_FM RX"),
        KV8M_CH_NUMBER(bandwidth).bits(m::ANALOG_OPTIONS, m::BANDWIDTH_SHIFT, m::BANDWIDTH_MASK).range(0, 1)
            .json_ranged().choices(BANDWIDTH_VALUES).scope(S::ANALOG).label("Bandwidth").csv("Bandwidth (kHz)"),
        KV8M_CH_NUMBER(ana_busy_lock).bits(m::PRIORITY_SCAN, m::ANA_BUSY_LOCK_SHIFT, m::ANA_BUSY_LOCK_MASK)
            .range(0, 3).json_ranged().choices(TX_PRIORITY_VALUES).scope(S::ANALOG).label("TX Priority")
            .csv("Busy Lock"),
        // Stored in the time-out bits (see tot), and compared there.
        KV8M_CH_NUMBER(tot_analog).unstored().range(0, 63).json_ranged().choices(TOT_VALUES).not_in_diff()
            .scope(S::ANALOG).label("TOT").csv("ANA TOT"),
        KV8M_CH_NUMBER(ctdcs_select).bits(m::ANALOG_OPTIONS, m::CTDCS_SELECT_SHIFT, m::CTDCS_SELECT_MASK)
            .range(0, 7).json_ranged().choices(CTDCS_SELECT_VALUES).scope(S::ANALOG).label("CT/DCS Select")
            .csv("DCS Type"),
        KV8M_CH_NUMBER(tail_tone).bits(m::PRIORITY_SCAN, m::TAIL_TONE_SHIFT, m::TAIL_TONE_MASK).range(0, 7)
            .json_ranged().choices(TAIL_TONE_VALUES).scope(S::ANALOG).label("Tail Tone").csv("Tail Tone"),
        KV8M_CH_NUMBER(mute_code).bytes(m::MUTE_CODE, FieldCodec::U32).range(0, MAX_U32).json_ranged()
            .scope(S::ANALOG).label("Mute Code").csv("ANA Mute Code 1"),
    };
    // clang-format on
    return fields;
}

// `rec` points to the first byte of one record, and every offset plus width in the table must lie
// within it, since no length is passed. Members without a stored field keep their values, and
// nothing is checked against min..max.
template <typename Record>
void read_record_fields(const std::vector<RecordField<Record>>& fields, const char* rec, Record& out) {
    for (const RecordField<Record>& f : fields) {
        // The codec decides the path, not the type: numbers, bools and enumerations in a byte all
        // go through the same get and set as qint64.
        switch (f.codec) {
            case FieldCodec::TEXT: f.set_text(out, decode_fixed_text(rec + f.offset, f.width)); break;
            case FieldCodec::HEX: f.set_text(out, read_hex_digits(rec + f.offset, f.width)); break;
            case FieldCodec::BCD: f.set(out, qint64(decode_bcd(rec + f.offset))); break;
            case FieldCodec::U8: {
                const qint64 v = bits(read_u8(rec, f.offset), f.shift, f.mask);
                // For use_radio_id a set bit gives 1, from_bits turns it into 0 and the member
                // becomes false. Without from_bits the bits are the value.
                f.set(out, f.from_bits ? f.from_bits(v) : v);
                break;
            }
            case FieldCodec::U32: {
                // The 64-bit variable has room for 0xFFFFFFFF as a positive number, which the
                // frequency conversion needs in order to recognise erased bytes and return 0.
                const qint64 v = read_u32(rec, f.offset);
                f.set(out, f.from_bits ? f.from_bits(v) : v);
                break;
            }
            case FieldCodec::TONE: out.*f.tone = decode_subaudio(read_u16(rec, f.offset)); break;
            case FieldCodec::NONE: break;
        }
    }
}

// Changes the record in place and touches only the bytes of the table's fields. The caller must
// fill `rec` with defined contents first, because bit fields read their byte before writing it.
template <typename Record>
void write_record_fields(const std::vector<RecordField<Record>>& fields, const Record& in, char* rec) {
    for (const RecordField<Record>& f : fields) {
        switch (f.codec) {
            case FieldCodec::TEXT: write_fixed_text(rec + f.offset, f.get_text(in), f.width); break;
            case FieldCodec::HEX: {
                const QByteArray bytes = hex_digit_bytes(f.get_text(in), f.width);
                // hex_digit_bytes returns exactly f.width bytes, so the copy fills the field and
                // old digits cannot remain behind a shorter value.
                std::memcpy(rec + f.offset, bytes.constData(), size_t(f.width));
                break;
            }
            // Uses get_stored and not get, so that a channel using the radio's ID is stored with 0
            // even when its dmr_id member holds a number.
            case FieldCodec::BCD: encode_bcd(quint64(f.get_stored(in)), rec + f.offset); break;
            case FieldCodec::U8: {
                // Bits of the byte outside the field are kept.
                const uint8_t kept =
                    f.mask == 0xFF && f.shift == 0 ? 0 : uint8_t(read_u8(rec, f.offset) & ~(f.mask << f.shift));
                // Two steps in a fixed order: get_stored picks the value to store, for example the
                // channel's timeout() for `tot`, and to_bits then changes its form, such as true
                // to 0 for use_radio_id.
                const qint64 v = f.to_bits ? f.to_bits(f.get_stored(in)) : f.get_stored(in);
                // With shift 4, mask 0xF and the old byte 0x3A, the value 5 keeps 0x0A and gives
                // 0x5A. A value too large for the field loses its upper bits, 17 becoming 1, so
                // ranges have to be checked before writing.
                write_u8(rec, f.offset, uint8_t(kept | ((uint8_t(v) & f.mask) << f.shift)));
                break;
            }
            case FieldCodec::U32: {
                const qint64 v = f.to_bits ? f.to_bits(f.get_stored(in)) : f.get_stored(in);
                write_u32(rec, f.offset, uint32_t(v));
                break;
            }
            // The byte array from encode_subaudio_bytes is a temporary that lives until the end of
            // this statement, long enough for the copy. The 2 matches the width Field::bytes sets
            // for a tone.
            case FieldCodec::TONE: std::memcpy(rec + f.offset, encode_subaudio_bytes(in.*f.tone).constData(), 2); break;
            case FieldCodec::NONE: break;
        }
    }
}

// The header only declares the two templates, so each record kind needs its read and write version
// created here, below the definitions. A new kind without these lines compiles where it is used
// but fails to link.
template void read_record_fields(const std::vector<ContactField>&, const char*, Contact&);
template void write_record_fields(const std::vector<ContactField>&, const Contact&, char*);
template void read_record_fields(const std::vector<GroupListField>&, const char*, GroupList&);
template void write_record_fields(const std::vector<GroupListField>&, const GroupList&, char*);
template void read_record_fields(const std::vector<ZoneField>&, const char*, Zone&);
template void write_record_fields(const std::vector<ZoneField>&, const Zone&, char*);
template void read_record_fields(const std::vector<EncryptionKeyField>&, const char*, EncryptionKey&);
template void read_record_fields(const std::vector<ChannelField>&, const char*, Channel&);
template void write_record_fields(const std::vector<ChannelField>&, const Channel&, char*);
template void write_record_fields(const std::vector<EncryptionKeyField>&, const EncryptionKey&, char*);

}  // namespace kv8m
