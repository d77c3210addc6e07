#include "kv8m_codeplug/serializer.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/errors.h"

#include <QSaveFile>
#include <QSet>
#include <algorithm>
#include <cstring>

namespace kv8m {
namespace {

// Channel record, current layout (48 bytes).
constexpr int CH_FLAGS = 0x00;
constexpr int CH_SCRAMBLE_CC = 0x01;
constexpr int CH_TOT_POWER = 0x02;
constexpr int CH_PRIORITY_SCAN = 0x03;
constexpr int CH_ANALOG_OPTIONS = 0x04;
constexpr int CH_RX_FREQ = 0x05;
constexpr int CH_TX_FREQ = 0x09;
constexpr int CH_RX_TONE = 0x0D;
constexpr int CH_TX_TONE = 0x0F;
constexpr int CH_CONTACT = 0x11;
constexpr int CH_GROUP_LIST = 0x13;
constexpr int CH_ENCRYPT = 0x14;
constexpr int CH_DMR_ID = 0x16;
constexpr int CH_MUTE_CODE = 0x1A;
constexpr int CH_NAME = 0x20;
constexpr int CH_NAME_SIZE = 16;

// Byte 0 bits.
constexpr int CH_BIT_MONITOR = 0;
constexpr int CH_BIT_TIME_SLOT = 1;
constexpr int CH_BIT_DMR_MODE = 2;
constexpr int CH_BIT_OWN_ID = 3;
constexpr int CH_SHIFT_RX_TX = 4;
constexpr int CH_BIT_ANALOG = 6;
// Byte 1.
constexpr int CH_SHIFT_COLOR_CODE = 4;
// Byte 2.
constexpr int CH_MASK_TOT = 0x3F;
constexpr int CH_BIT_HIGH_POWER = 6;
// Byte 3.
constexpr int CH_SHIFT_ANA_BUSY = 3;
constexpr int CH_SHIFT_DMR_BUSY = 5;
constexpr int CH_BIT_SCAN_REMOVE = 7;
// Byte 4.
constexpr int CH_SHIFT_CTDCS = 1;
constexpr int CH_SHIFT_MODULATION = 4;
constexpr int CH_BIT_BANDWIDTH = 6;

constexpr quint16 NO_REFERENCE_16 = 0xFFFF;

// Contact record (32 bytes).
constexpr int CT_RESERVED = 0x00;
constexpr int CT_TYPE = 0x01;
constexpr int CT_DMR_ID = 0x02;
constexpr int CT_NAME = 0x10;
constexpr int CT_NAME_SIZE = 16;

// Group list record (80 bytes current layout).
constexpr int GL_RESERVED = 0x00;
constexpr int GL_IN_USE = 0x01;
constexpr int GL_NAME = 0x02;
constexpr int GL_NAME_SIZE = 14;
constexpr int GL_CONTACTS = 0x10;

// Zone record (512 bytes).
constexpr int ZN_COUNT = 0x00;
constexpr int ZN_CUR_CH_A = 0x02;
constexpr int ZN_CUR_CH_B = 0x03;
constexpr int ZN_NAME = 0x04;
constexpr int ZN_NAME_SIZE = 16;
constexpr int ZN_CHANNELS = 0x14;

// Encryption key record (48 bytes).
constexpr int EK_NUMBER = 0x00;
constexpr int EK_TYPE = 0x01;
constexpr int EK_ALIAS = 0x02;
constexpr int EK_ALIAS_SIZE = 14;
constexpr int EK_VALUE = 0x10;
constexpr int EK_VALUE_NIBBLES = 64;
// The key number byte holds slot + 1; the reader takes 0x00 and 0xFF as an empty
// slot, so only numbers 1..254 survive a write and a read.
constexpr int MAX_WRITABLE_KEYS = 254;

// Sub-audio tone word: kind in bits 12-15, value in bits 0-11.
constexpr quint16 TONE_VALUE_MASK = 0x0FFF;
constexpr quint16 TONE_KIND_CTCSS = 0x1000;
constexpr quint16 TONE_KIND_DCS_NORMAL = 0x2000;
constexpr quint16 TONE_KIND_DCS_INVERTED = 0x3000;

void put_u16(char* p, quint32 v) {
    p[0] = char(v & 0xFF);
    p[1] = char((v >> 8) & 0xFF);
}

void put_u32(char* p, quint64 v) {
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

// Copies a raw block into its area, never past the area's end.
void put_block(QByteArray& image, int offset, int size, const QByteArray& block) {
    const int n = int(std::min<qsizetype>(size, block.size()));
    std::memcpy(image.data() + offset, block.constData(), size_t(n));
}

bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

quint16 encode_tone_word(const std::optional<QString>& tone) {
    if (!tone || tone->isEmpty() || *tone == QLatin1String("None")) return 0;
    const QString& t = *tone;
    if (!t.startsWith(QLatin1Char('D'))) {
        // Only the point is dropped: "67.0" gives 670, "67" would give 67 (6.7 Hz).
        bool ok = false;
        const qint64 n = QString(t).remove(QLatin1Char('.')).trimmed().toLongLong(&ok);
        if (!ok) return 0;
        return quint16((quint64(n) & TONE_VALUE_MASK) | TONE_KIND_CTCSS);
    }
    if (t.size() < 5) return 0;
    if (!is_digit(t[1]) || !is_digit(t[2]) || !is_digit(t[3])) return 0;
    const int value = ((t[1].digitValue() * 64) + (t[2].digitValue() * 8) + t[3].digitValue()) & TONE_VALUE_MASK;
    return quint16(value | (t[4] == QLatin1Char('I') ? TONE_KIND_DCS_INVERTED : TONE_KIND_DCS_NORMAL));
}

int hex_nibble(QChar c) {
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 0xF;
}

QString key_number_error(const EncryptionKey& key, int number) {
    return QStringLiteral("Too many encryption keys: key '%1' would be number %2, but at most %3 keys can be written")
        .arg(key.alias)
        .arg(number)
        .arg(MAX_WRITABLE_KEYS);
}

template <typename List>
void check_list_length(const List& list, const char* what, int limit) {
    if (qsizetype(list.size()) > limit)
        throw Error(QStringLiteral("Too many %1: %2 (the codeplug holds at most %3)")
                        .arg(QLatin1String(what))
                        .arg(qsizetype(list.size()))
                        .arg(limit));
}

// Refuses, before anything is changed, a codeplug whose lists do not fit their areas.
void check_limits(const Codeplug& cp) {
    check_list_length(cp.contacts, "contacts", MAX_CONTACTS);
    check_list_length(cp.group_lists, "group lists", MAX_GROUP_LISTS);
    check_list_length(cp.zones, "zones", MAX_ZONES);
    check_list_length(cp.encryption_keys, "encryption keys", MAX_ENCRYPT_KEYS);
    for (size_t place = MAX_WRITABLE_KEYS; place < cp.encryption_keys.size(); ++place) {
        const EncryptionKey& key = *cp.encryption_keys[place];
        if (!key.is_empty()) throw Error(key_number_error(key, int(place) + 1));
    }
}

void place_unplaced_channels(Codeplug& cp) {
    QSet<int> used = cp.get_used_positions();
    int next = 1;
    for (const ChannelPtr& ch : cp.channels) {
        if (ch->is_empty() || ch->position != 0) continue;
        while (used.contains(next)) ++next;
        if (next > MAX_CHANNELS) throw Error(QStringLiteral("No available channel positions"));
        ch->position = next;
        used.insert(next);
    }
}

}  // namespace

QByteArray CodeplugSerializer::serialize(Codeplug& codeplug) {
    check_limits(codeplug);

    QByteArray image(TOTAL_SIZE, char(EMPTY_BYTE));

    place_unplaced_channels(codeplug);
    const QStringList errors = codeplug.validate_channel_positions();
    if (!errors.isEmpty()) throw Error(QStringLiteral("Channel position errors: ") + errors.join(QStringLiteral("; ")));

    for (size_t i = 0; i < codeplug.contacts.size(); ++i) codeplug.contacts[i]->index = int(i) + 1;
    for (size_t i = 0; i < codeplug.group_lists.size(); ++i) codeplug.group_lists[i]->index = int(i) + 1;
    for (size_t i = 0; i < codeplug.zones.size(); ++i) codeplug.zones[i]->index = int(i);
    for (size_t i = 0; i < codeplug.encryption_keys.size(); ++i) codeplug.encryption_keys[i]->index = int(i);

    IndexMap contact_map, group_list_map, key_map, channel_map;
    for (const ContactPtr& c : codeplug.contacts) contact_map.insert(c->uuid, c->index);
    for (const GroupListPtr& g : codeplug.group_lists) group_list_map.insert(g->uuid, g->index);
    for (const EncryptionKeyPtr& k : codeplug.encryption_keys) key_map.insert(k->uuid, k->index + 1);
    // Only channels that get written own their slot: an empty channel may still carry a
    // position that a non-empty channel has since taken, so a zone must not point there.
    for (const ChannelPtr& ch : codeplug.channels)
        if (!ch->is_empty()) channel_map.insert(ch->uuid, ch->position - 1);

    if (codeplug.settings) codeplug.cfg_data = serialize_settings(*codeplug.settings, codeplug.cfg_data);
    put_block(image, OFFSET_CFG, SIZE_CFG, codeplug.cfg_data);

    // Empty channels are not written: their slot stays erased, or holds the
    // non-empty channel that has taken their position.
    for (const ChannelPtr& ch : codeplug.channels) {
        if (ch->is_empty()) continue;
        const QByteArray rec = serialize_channel(*ch, contact_map, group_list_map, key_map);
        image.replace(OFFSET_CHANNELS + (ch->position - 1) * CHANNEL_SIZE, CHANNEL_SIZE, rec);
    }
    for (const ContactPtr& c : codeplug.contacts)
        image.replace(OFFSET_CONTACTS + (c->index - 1) * CONTACT_SIZE, CONTACT_SIZE, serialize_contact(*c));
    for (const ZonePtr& z : codeplug.zones)
        image.replace(OFFSET_ZONES + z->index * ZONE_SIZE, ZONE_SIZE, serialize_zone(*z, channel_map));
    for (const GroupListPtr& g : codeplug.group_lists)
        image.replace(OFFSET_GROUPLISTS + (g->index - 1) * GROUP_LIST_SIZE, GROUP_LIST_SIZE,
                      serialize_group_list(*g, contact_map, GROUP_LIST_SIZE, MAX_GROUP_LIST_IDS));
    for (const EncryptionKeyPtr& k : codeplug.encryption_keys)
        image.replace(OFFSET_ENCRYPT + k->index * ENCRYPT_KEY_SIZE, ENCRYPT_KEY_SIZE, serialize_encryption_key(*k));

    put_block(image, OFFSET_FM, SIZE_FM, codeplug.fm_data);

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
        const QString reason = f.errorString();
        f.cancelWriting();
        throw Error(QStringLiteral("%1: %2").arg(filename, reason));
    }
    if (!f.commit()) throw Error(QStringLiteral("%1: %2").arg(filename, f.errorString()));
}

QByteArray CodeplugSerializer::serialize_channel(const Channel& ch, const IndexMap& contact_idx_map,
                                                 const IndexMap& group_list_idx_map, const IndexMap& encrypt_idx_map) {
    QByteArray rec(CHANNEL_SIZE, char(EMPTY_BYTE));
    if (ch.is_empty()) return rec;
    char* p = rec.data();

    quint8 flags = 0;
    flags |= quint8((ch.dmr_monitor & 1) << CH_BIT_MONITOR);
    flags |= quint8((ch.dmr_time_slot & 1) << CH_BIT_TIME_SLOT);
    flags |= quint8((ch.dmr_mode & 1) << CH_BIT_DMR_MODE);
    if (!ch.use_radio_id) flags |= quint8(1 << CH_BIT_OWN_ID);
    flags |= quint8((ch.rx_tx & 3) << CH_SHIFT_RX_TX);
    if (ch.mode != ChannelMode::DIGITAL) flags |= quint8(1 << CH_BIT_ANALOG);
    p[CH_FLAGS] = char(flags);

    p[CH_SCRAMBLE_CC] = char((ch.scramble & 0x0F) | ((ch.dmr_color_code & 0x0F) << CH_SHIFT_COLOR_CODE));

    // Analog channels carry their own time-out when one is set; the record has one field.
    const int timeout = (ch.mode == ChannelMode::DIGITAL || ch.tot_analog == 0) ? ch.tot : ch.tot_analog;
    p[CH_TOT_POWER] = char((timeout & CH_MASK_TOT) | (ch.power == PowerLevel::HIGH ? 1 << CH_BIT_HIGH_POWER : 0));

    p[CH_PRIORITY_SCAN] = char((ch.tail_tone & 7) | ((ch.ana_busy_lock & 3) << CH_SHIFT_ANA_BUSY) |
                               ((ch.dmr_busy_lock & 3) << CH_SHIFT_DMR_BUSY) |
                               (ch.scan == ScanMode::REMOVE ? 1 << CH_BIT_SCAN_REMOVE : 0));

    p[CH_ANALOG_OPTIONS] = char(((ch.ctdcs_select & 7) << CH_SHIFT_CTDCS) |
                                ((int(ch.analog_modulation) & 3) << CH_SHIFT_MODULATION) |
                                ((ch.bandwidth & 1) << CH_BIT_BANDWIDTH));

    put_u32(p + CH_RX_FREQ, quint64(ch.rx_freq));
    put_u32(p + CH_TX_FREQ, quint64(ch.tx_freq));
    put_u16(p + CH_RX_TONE, encode_tone_word(ch.rx_ctcss));
    put_u16(p + CH_TX_TONE, encode_tone_word(ch.tx_ctcss));

    const int contact = ch.contact_uuid.isEmpty() ? 0 : contact_idx_map.value(ch.contact_uuid, 0);
    put_u16(p + CH_CONTACT, contact == 0 ? NO_REFERENCE_16 : quint32(contact - 1));
    const int group_list = ch.group_list_uuid.isEmpty() ? 0 : group_list_idx_map.value(ch.group_list_uuid, 0);
    p[CH_GROUP_LIST] = char(group_list & 0xFF);
    const int key = ch.encrypt_uuid.isEmpty() ? 0 : encrypt_idx_map.value(ch.encrypt_uuid, 0);
    put_u16(p + CH_ENCRYPT, quint32(key));

    encode_bcd(ch.use_radio_id ? 0 : quint64(ch.dmr_id), p + CH_DMR_ID);
    put_u32(p + CH_MUTE_CODE, quint64(ch.mute_code));
    // Bytes 30-31 are reserved and stay 0xFF.
    write_fixed_text(p + CH_NAME, ch.name, CH_NAME_SIZE);
    return rec;
}

QByteArray CodeplugSerializer::serialize_contact(const Contact& contact) {
    QByteArray rec(CONTACT_SIZE, char(EMPTY_BYTE));
    if (contact.is_empty()) return rec;
    char* p = rec.data();
    p[CT_RESERVED] = 0x00;
    p[CT_TYPE] = char(int(contact.contact_type));
    encode_bcd(quint64(contact.dmr_id), p + CT_DMR_ID);
    write_fixed_text(p + CT_NAME, contact.name, CT_NAME_SIZE);
    return rec;
}

QByteArray CodeplugSerializer::serialize_group_list(const GroupList& group_list, const IndexMap& contact_idx_map,
                                                    int group_list_size, int max_contacts) {
    QByteArray rec(group_list_size, char(EMPTY_BYTE));
    if (group_list.is_empty()) return rec;
    char* p = rec.data();
    p[GL_RESERVED] = 0x00;
    p[GL_IN_USE] = 0x01;
    write_fixed_text(p + GL_NAME, group_list.name, GL_NAME_SIZE);
    // Never write references past the record, whatever the caller passes.
    const int places = std::min(max_contacts, (group_list_size - GL_CONTACTS) / 2);
    int written = 0;
    for (const QString& uuid : group_list.contacts) {
        if (written >= places) break;
        const auto it = contact_idx_map.constFind(uuid);
        if (it == contact_idx_map.constEnd()) continue;
        put_u16(p + GL_CONTACTS + 2 * written, quint32(it.value() - 1));
        ++written;
    }
    return rec;
}

QByteArray CodeplugSerializer::serialize_zone(const Zone& zone, const IndexMap& channel_idx_map) {
    QByteArray rec(ZONE_SIZE, char(EMPTY_BYTE));
    if (zone.is_empty()) return rec;
    char* p = rec.data();
    write_fixed_text(p + ZN_NAME, zone.name, ZN_NAME_SIZE);

    QList<int> kept_slots;
    QList<bool> flags;
    for (qsizetype i = 0; i < zone.channels.size(); ++i) {
        const auto it = channel_idx_map.constFind(zone.channels[i]);
        if (it == channel_idx_map.constEnd()) continue;
        kept_slots << it.value();
        flags << (i < zone.scan_list.size() ? zone.scan_list[i] : true);
    }
    const int count = int(std::min<qsizetype>(kept_slots.size(), MAX_ZONE_CHANNELS));
    put_u16(p + ZN_COUNT, quint32(count));
    const int last = count > 0 ? count - 1 : 0;
    p[ZN_CUR_CH_A] = char(std::clamp(zone.cur_ch[0], 0, last));
    p[ZN_CUR_CH_B] = char(std::clamp(zone.cur_ch[1], 0, last));
    for (int k = 0; k < count; ++k) put_u16(p + ZN_CHANNELS + 2 * k, quint32(kept_slots[k]));

    std::memset(p + ZONE_SCAN_LIST_OFFSET, 0x00, ZONE_SCAN_LIST_SIZE);
    for (int k = 0; k < count; ++k)
        if (flags[k]) p[ZONE_SCAN_LIST_OFFSET + k / 8] = char(quint8(p[ZONE_SCAN_LIST_OFFSET + k / 8]) | (1 << (k % 8)));
    // Bytes 445-511 are reserved and stay 0xFF.
    return rec;
}

QByteArray CodeplugSerializer::serialize_encryption_key(const EncryptionKey& key) {
    QByteArray rec(ENCRYPT_KEY_SIZE, char(EMPTY_BYTE));
    if (key.is_empty()) return rec;
    const int number = key.index + 1;
    // A number of 0 or 255 would read back as an empty slot and 256 does not fit.
    if (number < 1 || number > MAX_WRITABLE_KEYS) throw Error(key_number_error(key, number));
    char* p = rec.data();
    p[EK_NUMBER] = char(number);
    p[EK_TYPE] = char(int(key.enc_type));
    write_fixed_text(p + EK_ALIAS, key.alias, EK_ALIAS_SIZE);

    const QString digits = key.value.toUpper();
    for (int i = 0; i < EK_VALUE_NIBBLES; i += 2) {
        const int hi = i < digits.size() ? hex_nibble(digits[i]) : 0xF;
        const int lo = i + 1 < digits.size() ? hex_nibble(digits[i + 1]) : 0xF;
        p[EK_VALUE + i / 2] = char((hi << 4) | lo);
    }
    return rec;
}

QByteArray CodeplugSerializer::serialize_dtmf_names(const QStringList& names) {
    QByteArray block(SIZE_DTMF_NAMES, char(EMPTY_BYTE));
    for (int i = 0; i < MAX_DTMF_NAMES && i < names.size(); ++i) {
        int n = 0;
        for (QChar c : names[i].left(DTMF_NAME_SIZE))
            if (c.unicode() < 0x80) block[i * DTMF_NAME_SIZE + n++] = char(c.unicode());
    }
    return block;
}

QByteArray CodeplugSerializer::_to_bcd(qint64 value) { return encode_bcd(quint64(value)); }

}  // namespace kv8m
