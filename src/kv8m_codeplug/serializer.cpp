#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/utils.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/record_fields.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/tones.h"

#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace kv8m {
namespace {

namespace ch = channel_map;
namespace ct = contact_map;
namespace gl = group_list_map;
namespace zn = zone_map;
namespace ek = key_map;

constexpr quint16 NO_CONTACT = 0xFFFF;
// The key number byte holds slot + 1; the reader takes 0x00 and 0xFF as an empty
// slot, so only numbers 1..254 survive a write and a read.
constexpr int MAX_WRITABLE_KEYS = 254;

// Places `value` (masked to `mask`) at bit `shift`.
constexpr quint8 field(int value, int shift, int mask) { return quint8((value & mask) << shift); }

// Copies a raw block into its area, never past the area's end.
void put_block(QByteArray& image, int offset, int size, const QByteArray& block) {
    // A block shorter than its area leaves the remaining bytes as they were, which is 0xFF in a
    // fresh image; a longer block is cut.
    const int n = int(std::min<qsizetype>(size, block.size()));
    std::memcpy(image.data() + offset, block.constData(), size_t(n));
}

// `number` counts from 1. The texts are filled in by one multi-argument call, so a percent sign in
// an alias is not taken for another placeholder.
QString key_number_error(const EncryptionKey& key, int number) {
    return QStringLiteral("Too many encryption keys: key '%1' would be number %2, but at most %3 keys can be written")
        .arg(key.alias, QString::number(number), QString::number(MAX_WRITABLE_KEYS));
}

template <typename List>
void check_list_length(const List& list, const char* what, int limit) {
    // The count includes empty records, because each list place takes a slot whether or not it
    // holds anything. A list of exactly `limit` entries passes.
    if (qsizetype(list.size()) > limit)
        throw Error(QStringLiteral("Too many %1: %2 (the codeplug holds at most %3)")
                        .arg(QLatin1String(what))
                        .arg(qsizetype(list.size()))
                        .arg(limit));
}

// Refuses a record the reader would not give back: one whose name reads back empty
// is taken for an empty slot and dropped with everything that refers to it.
template <typename List, typename NameOf>
void check_names(const List& list, const char* kind, int width, NameOf name_of) {
    for (size_t place = 0; place < list.size(); ++place) {
        const auto& record = *list[place];
        // An empty record is stored as an erased slot on purpose, so its blank name is no error.
        if (record.is_empty()) continue;
        const QString& name = name_of(record);
        // Tests the name as it comes back from a field of `width` bytes rather than the string in
        // memory, so a name that is lost in encoding is refused as well.
        if (!fixed_text_read_back(name, width).isEmpty()) continue;
        throw Error(QStringLiteral("%1 %2 ('%3'): the name cannot be empty; it would be stored blank and the "
                                   "radio would drop the record with everything that refers to it")
                        .arg(QLatin1String(kind))
                        .arg(place + 1)
                        .arg(name));
    }
}

// Refuses, before anything is changed, a codeplug whose lists do not fit their areas
// or whose records would not read back.
void check_limits(const Codeplug& cp) {
    check_list_length(cp.contacts, "contacts", MAX_CONTACTS);
    check_list_length(cp.group_lists, "group lists", MAX_GROUP_LISTS);
    check_list_length(cp.zones, "zones", MAX_ZONES);
    check_list_length(cp.encryption_keys, "encryption keys", MAX_ENCRYPT_KEYS);
    // Starts at the first place that has no valid number: place 254 would be key number 255, which
    // is 0xFF. Empty entries out there are allowed, since they write no number.
    for (size_t place = MAX_WRITABLE_KEYS; place < cp.encryption_keys.size(); ++place) {
        const EncryptionKey& key = *cp.encryption_keys[place];
        if (!key.is_empty()) throw Error(key_number_error(key, int(place) + 1));
    }
    check_names(cp.contacts, "Contact", ct::NAME_SIZE, [](const Contact& c) -> const QString& { return c.name; });
    check_names(cp.group_lists, "Group list", gl::NAME_SIZE,
                [](const GroupList& g) -> const QString& { return g.name; });
    check_names(cp.zones, "Zone", zn::NAME_SIZE, [](const Zone& z) -> const QString& { return z.name; });
    check_names(cp.encryption_keys, "Encryption key", ek::ALIAS_SIZE,
                [](const EncryptionKey& k) -> const QString& { return k.alias; });
    // A key value is checked here, before any change to the codeplug, because a damaged one would
    // be written without any error and only show up on the next read.
    for (size_t place = 0; place < cp.encryption_keys.size(); ++place) {
        const EncryptionKey& key = *cp.encryption_keys[place];
        if (key.is_empty()) continue;
        const QString problem = CodeplugSerializer::key_value_problem(key.value);
        if (!problem.isEmpty())
            throw Error(QStringLiteral("Encryption key %1 ('%2'): %3").arg(place + 1).arg(key.alias, problem));
    }
}

// The value bytes as written (see hex_digit_bytes).
QByteArray key_value_bytes(const QString& value) { return hex_digit_bytes(value, ek::VALUE_SIZE); }

// Gives each non-empty channel with position 0 the lowest free position, in list order. With 1, 2
// and 4 in use, three such channels get 3, 5 and 6.
void place_unplaced_channels(Codeplug& cp) {
    QSet<int> used = cp.get_used_positions();
    // The search never moves back: every position below `next` is already taken, so one pass over
    // the positions serves all channels.
    int next = 1;
    for (const ChannelPtr& c : cp.channels) {
        if (c->is_empty() || c->position != 0) continue;
        while (used.contains(next)) ++next;
        if (next > MAX_CHANNELS) throw Error(QStringLiteral("No available channel positions"));
        c->position = next;
        used.insert(next);
    }
}

}  // namespace

// Takes the codeplug by non-const reference because it stores positions, indexes, `cfg_data` and
// `dtmf_names_data` back into it. Throws `Error` when the codeplug cannot be written; a caller
// must not expect an image then.
QByteArray CodeplugSerializer::serialize(Codeplug& codeplug) {
    check_limits(codeplug);

    // Starting from 0xFF makes every slot that is not written below read back as empty.
    QByteArray image(TOTAL_SIZE, char(EMPTY_BYTE));

    // Must run before the position check and before the channel map is built: both the map and the
    // image offsets use position - 1, which would be -1 for an unplaced channel.
    place_unplaced_channels(codeplug);
    // Checked after placing, so the assigned positions are covered too. Positions turn directly
    // into byte offsets below, so any reported error has to stop the write.
    const QStringList errors = codeplug.validate_channel_positions();
    if (!errors.isEmpty()) throw Error(QStringLiteral("Channel position errors: ") + errors.join(QStringLiteral("; ")));

    // The place in the list decides the slot, and any earlier index is overwritten. Contacts and
    // group lists count from 1, zones and keys from 0: the third contact gets index 3, the third
    // zone index 2.
    for (size_t i = 0; i < codeplug.contacts.size(); ++i) codeplug.contacts[i]->index = int(i) + 1;
    for (size_t i = 0; i < codeplug.group_lists.size(); ++i) codeplug.group_lists[i]->index = int(i) + 1;
    for (size_t i = 0; i < codeplug.zones.size(); ++i) codeplug.zones[i]->index = int(i);
    for (size_t i = 0; i < codeplug.encryption_keys.size(); ++i) codeplug.encryption_keys[i]->index = int(i);

    // The contact, group list and key maps hold slot + 1, which leaves 0 free to mean "not found"
    // in a lookup with a default. The channel map holds the plain slot, where 0 is valid, so its
    // users must test for presence instead.
    IndexMap contact_idx, group_list_idx, key_idx, channel_idx;
    for (const ContactPtr& c : codeplug.contacts) contact_idx.insert(c->uuid, c->index);
    for (const GroupListPtr& g : codeplug.group_lists) group_list_idx.insert(g->uuid, g->index);
    for (const EncryptionKeyPtr& k : codeplug.encryption_keys) key_idx.insert(k->uuid, k->index + 1);
    // Only channels that get written own their slot: an empty channel may still carry a
    // position that a non-empty channel has since taken, so a zone must not point there.
    for (const ChannelPtr& c : codeplug.channels)
        if (!c->is_empty()) channel_idx.insert(c->uuid, c->position - 1);

    // Decoded settings take precedence and the encoded block is kept in the codeplug. Without
    // settings the raw `cfg_data` goes out unchanged.
    if (codeplug.settings) codeplug.cfg_data = serialize_settings(*codeplug.settings, codeplug.cfg_data);
    put_block(image, OFFSET_CFG, SIZE_CFG, codeplug.cfg_data);

    // Empty channels are not written: their slot stays erased, or holds the
    // non-empty channel that has taken their position.
    for (const ChannelPtr& c : codeplug.channels) {
        if (c->is_empty()) continue;
        // Replacing works only while each record has exactly its slot's size; a longer or shorter
        // one would shift everything behind it. Position 3 starts two records into the area.
        image.replace(OFFSET_CHANNELS + (c->position - 1) * CHANNEL_SIZE, CHANNEL_SIZE,
                      serialize_channel(*c, contact_idx, group_list_idx, key_idx));
    }
    // No test for empty records is needed here or in the loops below: their serializers return an
    // erased record of full size.
    for (const ContactPtr& c : codeplug.contacts)
        image.replace(OFFSET_CONTACTS + (c->index - 1) * CONTACT_SIZE, CONTACT_SIZE, serialize_contact(*c));
    for (const ZonePtr& z : codeplug.zones)
        image.replace(OFFSET_ZONES + z->index * ZONE_SIZE, ZONE_SIZE, serialize_zone(*z, channel_idx));
    for (const GroupListPtr& g : codeplug.group_lists)
        image.replace(OFFSET_GROUPLISTS + (g->index - 1) * GROUP_LIST_SIZE, GROUP_LIST_SIZE,
                      serialize_group_list(*g, contact_idx, GROUP_LIST_SIZE, MAX_GROUP_LIST_IDS));
    for (const EncryptionKeyPtr& k : codeplug.encryption_keys)
        image.replace(OFFSET_ENCRYPT + k->index * ENCRYPT_KEY_SIZE, ENCRYPT_KEY_SIZE, serialize_encryption_key(*k));

    put_block(image, OFFSET_FM, SIZE_FM, codeplug.fm_data);

    // The DTMF names have their own block in the image, so the configuration block written above
    // does not carry them.
    if (codeplug.settings) codeplug.dtmf_names_data = serialize_dtmf_names(codeplug.settings->dtmf_names);
    put_block(image, OFFSET_DTMF_NAMES, SIZE_DTMF_NAMES, codeplug.dtmf_names_data);
    return image;
}

void CodeplugSerializer::to_file(Codeplug& codeplug, const QString& filename) {
    // Serialize first: a refused codeplug never touches the file. QSaveFile writes a
    // temporary file and renames it over the target only once everything is written.
    const QByteArray image = serialize(codeplug);
    QSaveFile f(filename);
    if (!f.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("%1: %2").arg(filename, f.errorString()));
    if (f.write(image) != image.size()) {
        // The reason is copied before cancelling, so that it still describes the failed write.
        const QString reason = f.errorString();
        f.cancelWriting();
        throw Error(QStringLiteral("%1: %2").arg(filename, reason));
    }
    // The target is replaced in this step, so a failure here must be reported like a failed write.
    if (!f.commit()) throw Error(QStringLiteral("%1: %2").arg(filename, f.errorString()));
}

QByteArray CodeplugSerializer::serialize_channel(const Channel& channel, const IndexMap& contact_idx_map,
                                                 const IndexMap& group_list_idx_map, const IndexMap& encrypt_idx_map) {
    QByteArray rec(ch::SIZE, char(EMPTY_BYTE));
    if (channel.is_empty()) return rec;
    char* p = rec.data();
    // The bits of the flag bytes that no field holds are written 0.
    std::memset(p + ch::FLAGS, 0, ch::ANALOG_OPTIONS + 1 - ch::FLAGS);
    write_record_fields(channel_field_table(), channel, p);

    const int contact = channel.contact_uuid.isEmpty() ? 0 : contact_idx_map.value(channel.contact_uuid, 0);
    write_u16(p, ch::CONTACT, contact == 0 ? NO_CONTACT : uint16_t(contact - 1));
    const int group_list = channel.group_list_uuid.isEmpty() ? 0 : group_list_idx_map.value(channel.group_list_uuid, 0);
    write_u8(p, ch::GROUP_LIST, uint8_t(group_list));
    const int key = channel.encrypt_uuid.isEmpty() ? 0 : encrypt_idx_map.value(channel.encrypt_uuid, 0);
    write_u16(p, ch::ENCRYPT, uint16_t(key));

    // The reserved pair stays 0xFF.
    return rec;
}

QByteArray CodeplugSerializer::serialize_contact(const Contact& contact) {
    QByteArray rec(ct::SIZE, char(EMPTY_BYTE));
    if (contact.is_empty()) return rec;
    char* p = rec.data();
    write_u8(p, ct::RESERVED_0, 0x00);
    write_record_fields(contact_field_table(), contact, p);
    return rec;
}

QByteArray CodeplugSerializer::serialize_group_list(const GroupList& group_list, const IndexMap& contact_idx_map,
                                                    int group_list_size, int max_contacts) {
    QByteArray rec(group_list_size, char(EMPTY_BYTE));
    if (group_list.is_empty()) return rec;
    char* p = rec.data();
    write_u8(p, gl::RESERVED_0, 0x00);
    write_u8(p, gl::IN_USE, gl::IN_USE_MARK);
    write_record_fields(group_list_field_table(), group_list, p);
    // Never write references past the record, whatever the caller passes.
    const int places = std::min(max_contacts, (group_list_size - gl::CONTACTS) / 2);
    int written = 0;
    for (const QString& uuid : group_list.contacts) {
        if (written >= places) break;
        const auto it = contact_idx_map.constFind(uuid);
        if (it == contact_idx_map.constEnd()) continue;
        write_u16(p, gl::CONTACTS + 2 * written, uint16_t(it.value() - 1));
        ++written;
    }
    return rec;
}

QByteArray CodeplugSerializer::serialize_zone(const Zone& zone, const IndexMap& channel_idx_map) {
    QByteArray rec(zn::SIZE, char(EMPTY_BYTE));
    if (zone.is_empty()) return rec;
    char* p = rec.data();
    write_record_fields(zone_field_table(), zone, p);

    // Channels that are not in the map are left out together with their scan flag.
    QList<int> kept_slots;
    QList<bool> flags;
    for (qsizetype i = 0; i < zone.channels.size(); ++i) {
        const auto it = channel_idx_map.constFind(zone.channels[i]);
        if (it == channel_idx_map.constEnd()) continue;
        kept_slots << it.value();
        flags << (i < zone.scan_list.size() ? zone.scan_list[i] : true);
    }
    const int count = int(std::min<qsizetype>(kept_slots.size(), zn::CHANNEL_SLOTS));
    write_u16(p, zn::COUNT, uint16_t(count));
    const int last = count > 0 ? count - 1 : 0;
    write_u8(p, zn::CUR_CH_A, uint8_t(std::clamp(zone.cur_ch[0], 0, last)));
    write_u8(p, zn::CUR_CH_B, uint8_t(std::clamp(zone.cur_ch[1], 0, last)));
    for (int k = 0; k < count; ++k) write_u16(p, zn::CHANNELS + 2 * k, uint16_t(kept_slots[k]));

    // Always written explicitly, so an all-0xFF bitmap ("all in scan") never appears.
    char* bitmap = p + zn::SCAN_BITMAP;
    std::memset(bitmap, 0x00, zn::SCAN_BITMAP_SIZE);
    for (int k = 0; k < count; ++k)
        if (flags[k]) bitmap[k / 8] = char(quint8(bitmap[k / 8]) | (1u << (k % 8)));
    // The reserved tail stays 0xFF.
    return rec;
}

QByteArray CodeplugSerializer::serialize_encryption_key(const EncryptionKey& key) {
    QByteArray rec(ek::SIZE, char(EMPTY_BYTE));
    if (key.is_empty()) return rec;
    const int number = key.index + 1;
    // A number of 0 or 255 would read back as an empty slot and 256 does not fit.
    if (number < 1 || number > MAX_WRITABLE_KEYS) throw Error(key_number_error(key, number));
    char* p = rec.data();
    write_u8(p, ek::NUMBER, uint8_t(number));
    // Missing digits of the value are filled with nibble 0xF, so a short value ends in 0xFF bytes.
    write_record_fields(encryption_key_field_table(), key, p);
    return rec;
}

// Returns an empty string when the value can be stored. An empty value passes too, as it has no
// digit pair to test.
QString CodeplugSerializer::key_value_problem(const QString& value) {
    // The reader takes the first byte 0xFF as the end of the value: a value holding
    // one comes back cut there, or as no key at all when it starts with one. Only
    // whole digit pairs count: a value of odd length is incomplete and reads back
    // padded whatever its last digit.
    const QByteArray bytes = key_value_bytes(value);
    // In "12F" only the pair 12 is tested; the trailing F is half of a pair.
    const int used = int(std::min<qsizetype>(value.size() / 2, ek::VALUE_SIZE));
    for (int i = 0; i < used; ++i) {
        // "12FF34" is reported for digits 3-4. A pair of characters that are no hex digits is
        // caught as well, because both become nibble 0xF.
        if (quint8(bytes[i]) != EMPTY_BYTE) continue;
        return QStringLiteral("digits %1-%2 of the value make the byte FF, which the radio reads as the end of "
                              "the key")
            .arg(2 * i + 1)
            .arg(2 * i + 2);
    }
    return QString();
}

// Entries past the sixteenth are ignored, and missing ones leave their 16 bytes at 0xFF.
QByteArray CodeplugSerializer::serialize_dtmf_names(const QStringList& names) {
    QByteArray block(SIZE_DTMF_NAMES, char(EMPTY_BYTE));
    for (int i = 0; i < dtmf_names_map::COUNT && i < names.size(); ++i) {
        int n = 0;
        // The name is cut to 16 characters first and non-ASCII characters are dropped afterwards,
        // with the rest closing up: "AéB" is stored as "AB". So `n` cannot run into the next name.
        for (QChar c : names[i].left(dtmf_names_map::NAME_SIZE))
            if (c.unicode() < 0x80) block[i * dtmf_names_map::NAME_SIZE + n++] = char(c.unicode());
    }
    return block;
}

namespace {

void add_text_warnings(QStringList& out, const QString& what, const QString& text, int width) {
    if (text.isEmpty()) return;
    const QStringList missing = gbk_missing_characters(text);
    if (!missing.isEmpty())
        out << QStringLiteral("Warning: %1 '%2' has characters GBK lacks (%3): it is written as ISO 8859-1 and "
                              "the radio shows it differently")
                   .arg(what, text_excerpt(text), missing.join(QStringLiteral(", ")));
    if (encoded_text_size(text) > width)
        out << QStringLiteral("Warning: %1 '%2' is longer than its %3-byte field: it is written as '%4'")
                   .arg(what, text_excerpt(text), QString::number(width), fixed_text_read_back(text, width));
}

template <typename List, typename NameOf>
void add_list_warnings(QStringList& out, const List& list, const QString& kind, int width, NameOf name_of) {
    // Empty records are passed over because their text is never written.
    for (const auto& record : list)
        if (!record->is_empty()) add_text_warnings(out, kind, name_of(*record), width);
}

}  // namespace

// Changes nothing and throws nothing of its own, so it can be called before a write to show which
// names will be altered. The widths must be the ones the serializers use, or the warnings would
// not match the image.
QStringList CodeplugSerializer::text_warnings(const Codeplug& cp) {
    QStringList out;
    add_list_warnings(out, cp.channels, QStringLiteral("channel"), ch::NAME_SIZE,
                      [](const Channel& c) { return c.name; });
    add_list_warnings(out, cp.contacts, QStringLiteral("contact"), ct::NAME_SIZE,
                      [](const Contact& c) { return c.name; });
    add_list_warnings(out, cp.group_lists, QStringLiteral("group list"), gl::NAME_SIZE,
                      [](const GroupList& g) { return g.name; });
    add_list_warnings(out, cp.zones, QStringLiteral("zone"), zn::NAME_SIZE, [](const Zone& z) { return z.name; });
    add_list_warnings(out, cp.encryption_keys, QStringLiteral("encryption key"), ek::ALIAS_SIZE,
                      [](const EncryptionKey& k) { return k.alias; });
    // Without decoded settings the configuration block is written as raw bytes, so there is no
    // text to check.
    if (cp.settings) {
        add_text_warnings(out, QStringLiteral("radio name"), cp.settings->radio_name, CFG_RADIO_NAME_SIZE);
        add_text_warnings(out, QStringLiteral("startup message"), cp.settings->startup_message,
                          CFG_STARTUP_MESSAGE_SIZE);
    }
    return out;
}

// The value must not be negative: the cast would turn it into a huge unsigned number.
QByteArray CodeplugSerializer::_to_bcd(qint64 value) { return encode_bcd(quint64(value)); }

}  // namespace kv8m
