/*
 * Turns a raw codeplug image into a Codeplug in two passes. The first pass reads fixed-size slots
 * area by area; the parse_ methods hand back records together with the slot numbers they refer to,
 * because the uuids those numbers stand for are not all known yet. The second pass maps the
 * numbers to uuids and moves the records into the container. A record that fails its checks is
 * logged and noted in skipped_records, IDs that do not read back go to unreadable_ids, and numbers
 * naming no kept record go to dropped_references, so one bad slot does not stop the rest.
 */
#include "kv8m_codeplug/parser.h"

#include "kv8m_codeplug/byte_io.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/legacy.h"
#include "kv8m_codeplug/record_fields.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/tones.h"

#include <QFile>
#include <QHash>
#include <cstring>

namespace kv8m {
namespace {

// An erased 32-bit frequency; parse_channel treats it like 0, as not set.
constexpr uint32_t ERASED_U32 = 0xFFFFFFFF;
// A channel's contact word is a zero-based slot, so 0 is a real contact and "none" needs this
// separate value.
constexpr uint16_t NO_CONTACT = 0xFFFF;

QString invalid_size_message(qint64 size) {
    return QStringLiteral("Invalid file size: %1 (expected %2 or %3)").arg(size).arg(TOTAL_SIZE).arg(TOTAL_SIZE_LEGACY);
}

// kv8m::Error carries its text as a QString, which is taken directly; what() of other exceptions
// is bytes in the local encoding and has to be converted.
QString reason_of(const std::exception& e) {
    if (const auto* err = dynamic_cast<const Error*>(&e)) return err->message();
    return QString::fromLocal8Bit(e.what());
}

// `index` is printed as the zero-based slot, while the skipped_records entry made for the same
// failure holds index + 1.
void warn(const char* what, int index, const std::exception& e) {
    diag_line(QStringLiteral("Warning: Error parsing %1 %2: %3").arg(QLatin1String(what)).arg(index).arg(reason_of(e)));
}

bool all_erased(const char* p, int size) {
    for (int i = 0; i < size; ++i)
        if (read_u8(p, i) != EMPTY_BYTE) return false;
    return true;
}

// Start of record `index` of an area, or nullptr when it does not lie inside the
// area and the image.
const char* record_at(const QByteArray& data, int area_offset, int area_size, int record_size, int index) {
    // A negative index or a zero record size would otherwise pass the bounds test below and give a
    // pointer that is not a record.
    if (index < 0 || record_size <= 0) return nullptr;
    // Widened before multiplying so that a large index cannot overflow int and slip past the
    // bounds test.
    const qint64 start = qint64(index) * record_size;
    if (start + record_size > area_size || area_offset + start + record_size > data.size()) return nullptr;
    return data.constData() + area_offset + start;
}

AnalogModulation modulation_of(int bits_value) {
    switch (bits_value) {
        case 1: return AnalogModulation::AM;
        case 2: return AnalogModulation::SSB;
        default: return AnalogModulation::FM;  // 3 is not a modulation; it reads as FM
    }
}

// What keeps stored BCD bytes from reading back as they stand: a digit A-E (the
// whole ID reads as 0) or a digit F (read as 0). Four 0xFF bytes are an unset ID.
std::optional<UnreadableId::Problem> bcd_problem(const char* p) {
    // Has to come first: the digit loop would report an unset ID as DIGIT_F.
    if (all_erased(p, 4)) return std::nullopt;
    // Digit F is only remembered, since a digit A-E in a later byte outranks it. Bytes 12 F4 56 00
    // give DIGIT_F, while 12 F4 5B 00 pass the F and then return NOT_DECIMAL at the B.
    bool digit_f = false;
    for (int i = 0; i < 4; ++i) {
        const uint8_t b = read_u8(p, i);
        for (const int digit : {b >> 4, b & 0x0F}) {
            if (digit == 0xF)
                digit_f = true;
            else if (digit > 9)
                return UnreadableId::NOT_DECIMAL;
        }
    }
    if (digit_f) return UnreadableId::DIGIT_F;
    return std::nullopt;
}

}  // namespace

// Shared with the legacy reader.
AnalogModulation analog_modulation_from_options(uint8_t options) {
    return modulation_of(bits(options, channel_map::MODULATION_SHIFT, channel_map::MODULATION_MASK));
}

// Both accepted sizes are fixed here, and the area offsets used in parse() rely on it. The size
// does not choose the record layout; parse() does that from marker bytes in the configuration
// block.
CodeplugParser::CodeplugParser(QByteArray bytes) : data(std::move(bytes)) {
    if (data.size() != TOTAL_SIZE && data.size() != TOTAL_SIZE_LEGACY) throw Error(invalid_size_message(data.size()));
}

// Open and read failures are thrown as Error with the file name in front. The constructor repeats
// the size check on the bytes really read, which covers sequential sources and a file that changed
// size in between.
CodeplugParser CodeplugParser::from_file(const QString& filename) {
    QFile f(filename);
    // The reason alone ("No such file or directory") would not say which file.
    if (!f.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("%1: %2").arg(filename, f.errorString()));
    // Refuse a regular file of the wrong size before reading it whole: it may be huge.
    if (!f.isSequential() && f.size() != TOTAL_SIZE && f.size() != TOTAL_SIZE_LEGACY)
        throw Error(invalid_size_message(f.size()));
    // readAll() reports a failure only through error(), so a short result must not be taken for
    // the file's content before that check.
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) throw Error(QStringLiteral("%1: %2").arg(filename, f.errorString()));
    return CodeplugParser(bytes);
}

// Steps depend on their order: settings before the layout test and the DTMF names, the note lists
// cleared before the readers append to them, and all records read before references are resolved.
// Each call starts its three note lists afresh.
Codeplug CodeplugParser::parse() {
    Codeplug cp;
    cp.cfg_data = data.mid(OFFSET_CFG, SIZE_CFG);
    cp.fm_data = data.mid(OFFSET_FM, SIZE_FM);
    // For a legacy-size image the member keeps its erased fill, from which parse_dtmf_names makes
    // empty names.
    if (data.size() == TOTAL_SIZE) cp.dtmf_names_data = data.mid(OFFSET_DTMF_NAMES, SIZE_DTMF_NAMES);

    diag_line(QStringLiteral("Parsing radio settings..."));
    try {
        cp.settings = parse_settings(cp.cfg_data);
    } catch (const std::exception& e) {
        // A broken configuration block must not cost the user the records.
        diag_line(QStringLiteral("Warning: Error parsing radio settings: %1").arg(reason_of(e)));
        // The settings must hold a value from here on, because dtmf_names is assigned through them
        // below.
        cp.settings = RadioSettings{};
    }

    // Cleared before the first note_id call and the first record reader, so that a second parse()
    // does not repeat earlier entries.
    unreadable_ids.clear();
    skipped_records.clear();
    // Takes the stored bytes rather than the decoded number, since a decoded ID no longer shows
    // which digits were bad. The entry keeps both, plus a copy of the four bytes that does not
    // depend on the image.
    const auto note_id = [this](const char* stored, RecordKind kind, const QString& uuid, int number,
                                const QString& name, const char* field) {
        if (const auto problem = bcd_problem(stored))
            unreadable_ids.push_back(
                {*problem, kind, uuid, number, name, field, QByteArray(stored, 4), decode_bcd(stored)});
    };
    note_id(cp.cfg_data.constData() + CFG_RADIO_ID, RecordKind::SETTINGS, QString(), 0, QString(), "radio_id");

    // The flag selects the channel reader, the place of a channel's own ID and the group list
    // dimensions. Contacts, zones and encryption keys are read the same way for both layouts.
    _beta41_layout = std::memcmp(cp.cfg_data.constData() + BETA41_MAGIC_OFFSET, BETA41_MAGIC, 4) == 0;
    diag_line(QStringLiteral("Detected beta41+ layout: %1").arg(_beta41_layout ? "True" : "False"));

    cp.settings->dtmf_names = parse_dtmf_names(cp.dtmf_names_data);

    // Image-side numbers of the records kept, for the reference resolution below.
    std::vector<ParsedChannel> channels;
    std::vector<ParsedGroupList> group_lists;
    std::vector<ParsedZone> zones;

    diag_line(QStringLiteral("Parsing channels..."));
    for (int slot = 0; slot < MAX_CHANNELS; ++slot) {
        // The legacy reader is a free function and cannot reach skipped_records, so it hands its
        // failure text back here. parse_channel notes its own failures and leaves this string
        // empty, which keeps a slot from being listed twice.
        QString legacy_failure;
        std::optional<ParsedChannel> ch = _beta41_layout ? parse_channel(slot)
                                                         : parse_channel_legacy(data, slot, &legacy_failure);
        if (!legacy_failure.isEmpty())
            skipped_records.push_back(
                {RecordKind::CHANNEL, slot + 1,
                 decode_fixed_text(data.constData() + OFFSET_CHANNELS + slot * CHANNEL_SIZE + legacy_channel_map::NAME,
                                   legacy_channel_map::NAME_SIZE),
                 legacy_failure});
        // A channel without a receive frequency is dropped here even if it has a name. Its
        // position then never enters channel_uuids, so a zone that lists it gets a dropped
        // reference.
        if (!ch || ch->channel.is_empty()) continue;
        // The channel's own ID is stored only when it is used.
        if (!ch->channel.use_radio_id)
            note_id(data.constData() + OFFSET_CHANNELS + slot * CHANNEL_SIZE +
                        (_beta41_layout ? channel_map::DMR_ID : legacy_channel_map::DMR_ID),
                    RecordKind::CHANNEL, ch->channel.uuid, ch->channel.position, ch->channel.name, "dmr_id");
        channels.push_back(std::move(*ch));
    }
    diag_line(QStringLiteral("Parsed %1").arg(count_text(qint64(channels.size()), QStringLiteral("channel"))));

    diag_line(QStringLiteral("Parsing contacts..."));
    for (int slot = 0; slot < MAX_CONTACTS; ++slot) {
        std::optional<Contact> c = parse_contact(slot);
        const char* rec = data.constData() + OFFSET_CONTACTS + slot * CONTACT_SIZE;
        const char* id = rec + contact_map::DMR_ID;
        if (c && !c->is_empty()) {
            // An all-call contact is stored with its fixed ID, whatever the bytes held.
            if (c->contact_type != ContactType::ALL_CALL)
                note_id(id, RecordKind::CONTACT, c->uuid, slot + 1, c->name, "dmr_id");
            // The note above must be made before this move, which gives the uuid and name away.
            cp.add_contact(std::move(*c));
            continue;
        }
        // A contact the reader dropped for its ID alone: ID 0 read from digits A-E.
        if (!c || c->contact_type == ContactType::ALL_CALL || c->name.isEmpty()) continue;
        // The uuid stays empty because this contact is not in the codeplug; the slot number and
        // name identify it instead.
        if (bcd_problem(id) == UnreadableId::NOT_DECIMAL)
            unreadable_ids.push_back({UnreadableId::NOT_DECIMAL, RecordKind::CONTACT, QString(), slot + 1, c->name,
                                      "dmr_id", QByteArray(id, 4), decode_bcd(id)});
    }
    diag_line(QStringLiteral("Parsed %1").arg(count_text(qint64(cp.contacts.size()), QStringLiteral("contact"))));

    diag_line(QStringLiteral("Parsing group lists..."));
    // The slot count, record size and entry count belong together. Mixing values of the two
    // layouts would shift the start of each list after the first, or read entries beyond a
    // record's end.
    const int max_lists = _beta41_layout ? MAX_GROUP_LISTS : LEGACY_MAX_GROUP_LISTS;
    const int list_size = _beta41_layout ? GROUP_LIST_SIZE : LEGACY_GROUP_LIST_SIZE;
    const int list_ids = _beta41_layout ? MAX_GROUP_LIST_IDS : LEGACY_MAX_GROUP_LIST_IDS;
    for (int slot = 0; slot < max_lists; ++slot) {
        std::optional<ParsedGroupList> g = parse_group_list(slot, max_lists, list_size, list_ids);
        if (g && !g->group_list.is_empty()) group_lists.push_back(std::move(*g));
    }
    diag_line(QStringLiteral("Parsed %1").arg(count_text(qint64(group_lists.size()), QStringLiteral("group list"))));

    diag_line(QStringLiteral("Parsing zones..."));
    for (int slot = 0; slot < MAX_ZONES; ++slot) {
        std::optional<ParsedZone> z = parse_zone(slot);
        if (z && !z->zone.is_empty()) zones.push_back(std::move(*z));
    }
    diag_line(QStringLiteral("Parsed %1").arg(count_text(qint64(zones.size()), QStringLiteral("zone"))));

    diag_line(QStringLiteral("Parsing encryption keys..."));
    for (int slot = 0; slot < MAX_ENCRYPT_KEYS; ++slot) {
        std::optional<EncryptionKey> k = parse_encryption_key(slot);
        // The slot index stays zero-based in the key; the lookup table below adds the 1 that
        // channel records count with.
        if (k && !k->is_empty()) cp.add_encryption_key(std::move(*k));
    }
    diag_line(QStringLiteral("Parsed %1")
                  .arg(count_text(qint64(cp.encryption_keys.size()), QStringLiteral("encryption key"))));

    diag_line(QStringLiteral("Resolving UUID references..."));
    // All four tables are keyed by one-based numbers, leaving 0 free for "no reference". Contacts,
    // group lists and channels already carry slot + 1; keys carry the bare slot. A channel storing
    // contact word 4 asks for number 5, which is the contact read from slot 4.
    QHash<int, QString> contact_uuids, group_list_uuids, key_uuids, channel_uuids;
    for (const ContactPtr& c : cp.contacts) contact_uuids.insert(c->index, c->uuid);
    for (const ParsedGroupList& g : group_lists) group_list_uuids.insert(g.group_list.index, g.group_list.uuid);
    for (const EncryptionKeyPtr& k : cp.encryption_keys) key_uuids.insert(k->index + 1, k->uuid);
    for (const ParsedChannel& c : channels) channel_uuids.insert(c.channel.position, c.channel.uuid);

    // Must be empty before `resolve` runs, as that appends to it.
    dropped_references.clear();
    // The uuid a stored number resolves to; a number naming no record is noted and gives "".
    const auto resolve = [&](const QHash<int, QString>& uuids, int number, RecordKind from_kind,
                             const QString& from_uuid, const char* field) {
        // The table holds just the records that were kept, so a number pointing at an empty or
        // skipped slot ends up here as well.
        const auto it = uuids.constFind(number);
        if (it != uuids.constEnd()) return *it;
        dropped_references.push_back({from_kind, from_uuid, field, number});
        return QString();
    };
    // A number of 0 means that the channel names nothing; it is not passed to `resolve`, which
    // would note it as a dropped reference.
    for (ParsedChannel& pc : channels) {
        Channel& ch = pc.channel;
        if (pc.contact_number)
            ch.contact_uuid = resolve(contact_uuids, pc.contact_number, RecordKind::CHANNEL, ch.uuid, "contact");
        if (pc.group_list_number)
            ch.group_list_uuid =
                resolve(group_list_uuids, pc.group_list_number, RecordKind::CHANNEL, ch.uuid, "group_list");
        if (pc.encrypt_number)
            ch.encrypt_uuid = resolve(key_uuids, pc.encrypt_number, RecordKind::CHANNEL, ch.uuid, "encryption_key");
        // Moving the record is possible now because channel_uuids already holds its uuid for the
        // zones.
        cp.add_channel(std::move(ch));
    }
    for (ParsedZone& pz : zones) {
        Zone& z = pz.zone;
        z.channels.clear();
        z.scan_list.clear();
        // The current channels are places in the slot list; slots without a channel
        // are left out, so the places move up with the list (or fall back to the first).
        std::array<int, 2> cur{0, 0};
        // With slots 7, 9, 12 and current places 2 and 1, suppose slot 9 has no channel. The list
        // becomes 7, 12: place 2 is met when one channel is in the list and turns into 1, while
        // place 1 was left out and stays 0.
        for (qsizetype i = 0; i < pz.channel_slots.size(); ++i) {
            const QString uuid = resolve(channel_uuids, pz.channel_slots[i] + 1, RecordKind::ZONE, z.uuid, "channels");
            if (uuid.isEmpty()) continue;
            // Compared before the append, when the list size equals the place this channel is
            // about to take.
            for (size_t side = 0; side < cur.size(); ++side)
                if (z.cur_ch[side] == i) cur[side] = int(z.channels.size());
            z.channels.append(uuid);
            // Flags are matched by `i`, the place before gaps close, so a missing channel does not
            // shift the flags of those after it. Without a flag the channel counts as in the scan.
            z.scan_list.append(i < pz.scan_flags.size() ? pz.scan_flags[i] : true);
        }
        // These slots lie beyond the channel area and skip the lookup, but are noted with the same
        // slot + 1 numbering.
        for (int slot : pz.outside_slots)
            dropped_references.push_back({RecordKind::ZONE, z.uuid, "channels", slot + 1});
        // Assigned after the loop, which still compares against the old places.
        z.cur_ch = cur;
        cp.add_zone(std::move(z));
    }
    // Stored order is kept, and contacts that do not resolve are left out without a gap.
    for (ParsedGroupList& pg : group_lists) {
        GroupList& g = pg.group_list;
        g.contacts.clear();
        for (int number : pg.contact_numbers) {
            const QString uuid = resolve(contact_uuids, number, RecordKind::GROUP_LIST, g.uuid, "contacts");
            if (!uuid.isEmpty()) g.contacts.append(uuid);
        }
        for (int slot : pg.outside_slots)
            dropped_references.push_back({RecordKind::GROUP_LIST, g.uuid, "contacts", slot + 1});
        cp.add_group_list(std::move(g));
    }
    return cp;
}

// Returns nullopt both for an unused slot and for one that fails the checks; only the second is
// logged and noted. References come back as one-based numbers, 0 for none, for parse() to resolve.
std::optional<ParsedChannel> CodeplugParser::parse_channel(int index) const {
    namespace m = channel_map;
    const char* rec = record_at(data, OFFSET_CHANNELS, SIZE_CHANNELS, m::SIZE, index);
    if (!rec || all_erased(rec, m::SIZE)) return std::nullopt;
    try {
        const uint32_t raw_rx = read_u32(rec, m::RX_FREQ);
        const uint32_t raw_tx = read_u32(rec, m::TX_FREQ);
        const auto unset = [](uint32_t f) { return f == 0 || f == ERASED_U32; };
        const bool has_name = !all_erased(rec + m::NAME, m::NAME_SIZE);
        // Leftover bytes elsewhere do not make a slot a channel: with an erased name and no
        // frequency on either side it is passed over silently. A zero-filled name is not erased,
        // so such a slot is still read.
        if (!has_name && unset(raw_rx) && unset(raw_tx)) return std::nullopt;

        Channel fields;
        fields.position = index + 1;
        read_record_fields(channel_field_table(), rec, fields);
        ParsedChannel out{Channel::make(std::move(fields))};

        // The contact is a zero-based slot and is shifted: 0 becomes 1, and 0xFFFF becomes 0 for
        // none. The group list and key values below are one-based as stored and need no shift.
        const uint16_t contact = read_u16(rec, m::CONTACT);
        out.contact_number = contact == NO_CONTACT ? 0 : contact + 1;
        out.group_list_number = read_u8(rec, m::GROUP_LIST);
        out.encrypt_number = read_u16(rec, m::ENCRYPT);
        return out;
    } catch (const std::exception& e) {
        warn("channel", index, e);
        // The name is decoded again from the raw bytes, because `fields` is out of scope here and
        // may have been moved from.
        skipped_records.push_back(
            {RecordKind::CHANNEL, index + 1, decode_fixed_text(rec + m::NAME, m::NAME_SIZE), reason_of(e)});
        return std::nullopt;
    }
}

std::optional<Contact> CodeplugParser::parse_contact(int index) const {
    namespace m = contact_map;
    const char* rec = record_at(data, OFFSET_CONTACTS, SIZE_CONTACTS, m::SIZE, index);
    if (!rec) return std::nullopt;
    const uint8_t type = read_u8(rec, m::TYPE);
    // An erased slot has type 0xFF and leaves here without a warning, as does one with another
    // unknown type. The check also keeps values outside ContactType away from the field table.
    if (type > CONTACT_TYPE_ALL_CALL) return std::nullopt;
    try {
        Contact fields;
        fields.index = index + 1;
        read_record_fields(contact_field_table(), rec, fields);  // the type byte is 0 to 2 here
        return Contact::make(std::move(fields));
    } catch (const std::exception& e) {
        warn("contact", index, e);
        skipped_records.push_back(
            {RecordKind::CONTACT, index + 1, decode_fixed_text(rec + m::NAME, m::NAME_SIZE), reason_of(e)});
        return std::nullopt;
    }
}

std::optional<ParsedGroupList> CodeplugParser::parse_group_list(int index, int /*maxlist*/, int datasize,
                                                                int listsize) const {
    namespace m = group_list_map;
    // Each entry takes two bytes. If the list did not fit in `datasize`, the loop below would read
    // into the following record.
    if (listsize < 0 || qint64(m::CONTACTS) + 2 * qint64(listsize) > datasize) return std::nullopt;
    const char* rec = record_at(data, OFFSET_GROUPLISTS, SIZE_GROUPLISTS, datasize, index);
    // The mark decides whether the slot is in use; without it the name and entries are not looked
    // at.
    if (!rec || read_u8(rec, m::IN_USE) != m::IN_USE_MARK) return std::nullopt;
    try {
        GroupList fields;
        fields.index = index + 1;
        read_record_fields(group_list_field_table(), rec, fields);
        if (fields.name.isEmpty()) return std::nullopt;
        ParsedGroupList out{GroupList::make(std::move(fields)), {}, {}};
        for (int i = 0; i < listsize; ++i) {
            const uint16_t slot = read_u16(rec, m::CONTACTS + 2 * i);
            // An empty entry is a gap, not the end of the list, so entries after it are still
            // read.
            if (slot == m::NO_ENTRY) continue;
            // Numbers beyond the contact area are kept apart so that parse() can report them
            // rather than lose them.
            if (slot < MAX_CONTACTS)
                out.contact_numbers.append(slot + 1);
            else
                out.outside_slots.append(slot);
        }
        return out;
    } catch (const std::exception& e) {
        warn("group list", index, e);
        skipped_records.push_back(
            {RecordKind::GROUP_LIST, index + 1, decode_fixed_text(rec + m::NAME, m::NAME_SIZE), reason_of(e)});
        return std::nullopt;
    }
}

std::optional<ParsedZone> CodeplugParser::parse_zone(int index) const {
    namespace m = zone_map;
    const char* rec = record_at(data, OFFSET_ZONES, SIZE_ZONES, m::SIZE, index);
    // An erased first count byte marks an unused zone.
    if (!rec || read_u8(rec, m::COUNT) == EMPTY_BYTE) return std::nullopt;
    try {
        Zone fields;
        // Zones keep the zero-based slot, unlike contacts and group lists.
        fields.index = index;
        read_record_fields(zone_field_table(), rec, fields);
        if (fields.name.isEmpty()) return std::nullopt;
        ParsedZone out{Zone::make(std::move(fields)), {}, {}, {}};

        // The stored count limits the channels collected, not the places looked at. With a count
        // of 3 and entries 5, empty, 8, 9 the loop passes the gap and collects 5, 8, 9. Entries
        // outside the channel area do not use up the count either. The cap keeps a damaged count
        // from exceeding the slots a record has.
        const int limit = qMin<int>(read_u16(rec, m::COUNT), m::CHANNEL_SLOTS);
        for (int i = 0; i < m::CHANNEL_SLOTS && out.channel_slots.size() < limit; ++i) {
            const uint16_t slot = read_u16(rec, m::CHANNELS + 2 * i);
            if (slot == m::NO_ENTRY) continue;
            if (slot < MAX_CHANNELS)
                out.channel_slots.append(slot);
            else
                out.outside_slots.append(slot);
        }

        const char* bitmap = rec + m::SCAN_BITMAP;
        const bool all_in_scan = all_erased(bitmap, m::SCAN_BITMAP_SIZE);
        // Bit k belongs to the k-th channel collected, not to the k-th stored entry. Channel 10,
        // for example, is bit 2 of byte 1.
        for (qsizetype k = 0; k < out.channel_slots.size(); ++k)
            out.scan_flags.append(all_in_scan || bits(read_u8(bitmap, int(k / 8)), int(k % 8), 1));

        // A place past the collected channels falls back to the first one: with three channels, a
        // stored 3 gives 0. An empty zone gives 0 too. parse() moves these places again when it
        // drops channels.
        const auto current = [&](int offset) {
            const uint8_t v = read_u8(rec, offset);
            return (v == m::NO_CUR_CH || v >= out.channel_slots.size()) ? 0 : int(v);
        };
        out.zone.cur_ch = {current(m::CUR_CH_A), current(m::CUR_CH_B)};
        return out;
    } catch (const std::exception& e) {
        warn("zone", index, e);
        skipped_records.push_back(
            {RecordKind::ZONE, index + 1, decode_fixed_text(rec + m::NAME, m::NAME_SIZE), reason_of(e)});
        return std::nullopt;
    }
}

std::optional<EncryptionKey> CodeplugParser::parse_encryption_key(int index) const {
    namespace m = key_map;
    const char* rec = record_at(data, OFFSET_ENCRYPT, SIZE_ENCRYPT, m::SIZE, index);
    if (!rec) return std::nullopt;
    const uint8_t number = read_u8(rec, m::NUMBER);
    const uint8_t type = read_u8(rec, m::TYPE);
    // The stored number serves just as an in-use test, with 0x00 and 0xFF meaning free; the key's
    // index comes from its slot.
    if (number == 0x00 || number == EMPTY_BYTE || type > 2) return std::nullopt;
    try {
        EncryptionKey fields;
        fields.index = index;
        read_record_fields(encryption_key_field_table(), rec, fields);  // the type byte is 0 to 2 here
        // A key without an alias is taken as unused and is not reported as skipped.
        if (fields.alias.isEmpty()) return std::nullopt;
        // make() cuts the value to the digits its type holds.
        return EncryptionKey::make(std::move(fields));
    } catch (const std::exception& e) {
        warn("encryption key", index, e);
        skipped_records.push_back(
            {RecordKind::ENCRYPTION_KEY, index + 1, decode_fixed_text(rec + m::ALIAS, m::ALIAS_SIZE), reason_of(e)});
        return std::nullopt;
    }
}

// The result has one entry per name slot, even if the block is short or erased, so a name's place
// in the list is its slot.
QStringList CodeplugParser::parse_dtmf_names(const QByteArray& block) {
    namespace m = dtmf_names_map;
    QStringList names;
    for (int i = 0; i < m::COUNT; ++i) {
        QString name;
        const qsizetype start = qsizetype(i) * m::NAME_SIZE;
        for (qsizetype j = start; j < start + m::NAME_SIZE && j < block.size(); ++j) {
            const uint8_t b = static_cast<uint8_t>(block[j]);
            // Dropped bytes do not end the name: 41 00 42 reads as "AB".
            if (b == 0x00 || b >= 0x80) continue;  // 0xFF fill, NUL padding and non-ASCII are dropped
            name += QChar(b);
        }
        names << name.trimmed();
    }
    return names;
}

quint32 CodeplugParser::_parse_bcd(const QByteArray& bcd_bytes) { return decode_bcd(bcd_bytes); }

}  // namespace kv8m
