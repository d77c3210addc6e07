/*
 * Holds the rules of the codeplug records: what a record may contain, when it counts as empty, and
 * how the Codeplug finds and replaces it. The make functions take a record by value and return it
 * with long texts cut, and some throw Error for values out of range. They guard construction only,
 * so later changes to a field are not checked again. Records are identified by uuid, while
 * position and index are slot numbers that can repeat. The Codeplug methods are thin calls to
 * shared templates that work on lists of record pointers.
 */
#include "kv8m_codeplug/models.h"

#include "kv8m_codeplug/errors.h"

#include <QHash>
#include <QUuid>
#include <algorithm>

namespace kv8m {

// The form without braces matters, because uuids are compared as plain strings.
QString new_uuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

namespace {

// Declared without a body, so using name_of or parse_name on an enum that has no table fails to
// compile.
template <typename E>
struct EnumNames;

// One table serves both directions, name_of and parse_name. It is built on first use inside the
// function, so it does not depend on the order in which static objects are initialised.
#define KV8M_ENUM_NAMES(E, ...)                                                \
    template <>                                                                \
    struct EnumNames<E> {                                                      \
        static const std::vector<std::pair<E, QString>>& table() {             \
            static const std::vector<std::pair<E, QString>> t = {__VA_ARGS__}; \
            return t;                                                          \
        }                                                                      \
    };

KV8M_ENUM_NAMES(ChannelMode, {ChannelMode::DIGITAL, "DIGITAL"}, {ChannelMode::ANALOG, "ANALOG"})
KV8M_ENUM_NAMES(PowerLevel, {PowerLevel::LOW, "LOW"}, {PowerLevel::HIGH, "HIGH"})
KV8M_ENUM_NAMES(ScanMode, {ScanMode::ADD, "ADD"}, {ScanMode::REMOVE, "REMOVE"})
KV8M_ENUM_NAMES(AnalogModulation, {AnalogModulation::FM, "FM"}, {AnalogModulation::AM, "AM"},
                {AnalogModulation::SSB, "SSB"})
KV8M_ENUM_NAMES(ContactType, {ContactType::PRIVATE, "PRIVATE"}, {ContactType::GROUP, "GROUP"},
                {ContactType::ALL_CALL, "ALL_CALL"})
KV8M_ENUM_NAMES(EncryptionType, {EncryptionType::ARC, "ARC"}, {EncryptionType::AES_128, "AES_128"},
                {EncryptionType::AES_256, "AES_256"})
#undef KV8M_ENUM_NAMES

template <typename E>
QString name_of(E v) {
    // A value missing from the table falls through to its decimal number, which parse_name does
    // not read back.
    for (const auto& [value, name] : EnumNames<E>::table())
        if (value == v) return name;
    return QString::number(int(v));
}

// The match is exact, including case. On failure `out` keeps its old value, so a caller can set a
// default beforehand.
template <typename E>
bool parse_name(const QString& name, E& out) {
    for (const auto& [value, n] : EnumNames<E>::table())
        if (n == name) {
            out = value;
            return true;
        }
    return false;
}

// Cuts `text` to `max_chars` characters (code points, so a character outside the
// basic plane is never split into half a surrogate pair).
void cut_chars(QString& text, int max_chars) {
    // Counts characters but adds up UTF-16 units. For "A😀B" and a limit of 2 the units go from 1
    // to 3, so the cut leaves "A😀". Half a pair standing alone counts as one character.
    qsizetype units = 0;
    for (int n = 0; n < max_chars && units < text.size(); ++n)
        units += (text[units].isHighSurrogate() && units + 1 < text.size() && text[units + 1].isLowSurrogate()) ? 2 : 1;
    text.truncate(units);
}

// An empty string passes, and only ASCII digits and letters count as hex.
bool is_hex(const QString& s) {
    for (QChar c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    return true;
}

// Linear search that returns the first match, or null. The pointers in the list are dereferenced
// unchecked, so the lists must not hold null.
template <typename P>
P find_by_uuid(const std::vector<P>& list, const QString& uuid) {
    for (const P& r : list)
        if (r->uuid == uuid) return r;
    return nullptr;
}

template <typename P>
P find_by_index(const std::vector<P>& list, int index) {
    for (const P& r : list)
        if (r->index == index) return r;
    return nullptr;
}

// A replaced record moves to the end of the list instead of keeping its place, so list order is
// not a stable number for a record. Lists filled only through here hold a uuid once.
template <typename P>
void add_or_replace(std::vector<P>& list, P record) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const P& r) { return r->uuid == record->uuid; }),
               list.end());
    // The move has to come after the erase, whose test still reads record->uuid.
    list.push_back(std::move(record));
}

// Copies pointers, not records: a change made through the result is a change in the codeplug.
template <typename P>
std::vector<P> active(const std::vector<P>& list) {
    std::vector<P> out;
    for (const P& r : list)
        if (!r->is_empty()) out.push_back(r);
    return out;
}

}  // namespace

QString enum_name(ChannelMode v) { return name_of(v); }
QString enum_name(PowerLevel v) { return name_of(v); }
QString enum_name(ScanMode v) { return name_of(v); }
QString enum_name(AnalogModulation v) { return name_of(v); }
QString enum_name(ContactType v) { return name_of(v); }
QString enum_name(EncryptionType v) { return name_of(v); }
bool parse_enum(const QString& name, ChannelMode& out) { return parse_name(name, out); }
bool parse_enum(const QString& name, PowerLevel& out) { return parse_name(name, out); }
bool parse_enum(const QString& name, ScanMode& out) { return parse_name(name, out); }
bool parse_enum(const QString& name, AnalogModulation& out) { return parse_name(name, out); }
bool parse_enum(const QString& name, ContactType& out) { return parse_name(name, out); }
bool parse_enum(const QString& name, EncryptionType& out) { return parse_name(name, out); }

Channel Channel::make(Channel c) {
    // Position 0 is accepted and stands for a channel without a slot. get_used_positions skips it,
    // and validate_channel_positions reports it for a channel that is not empty.
    if (c.position < 0 || c.position > MAX_CHANNELS)
        throw Error(QStringLiteral("Invalid position: %1 (must be 0-1024)").arg(c.position));
    if (c.rx_freq < 0 || c.rx_freq > MAX_FREQ) throw Error(QStringLiteral("Invalid RX frequency: %1").arg(c.rx_freq));
    if (c.tx_freq < 0 || c.tx_freq > MAX_FREQ) throw Error(QStringLiteral("Invalid TX frequency: %1").arg(c.tx_freq));
    if (c.dmr_color_code < 0 || c.dmr_color_code > 15)
        throw Error(QStringLiteral("Invalid color code: %1").arg(c.dmr_color_code));
    cut_chars(c.name, 16);
    return c;
}

Contact Contact::make(Contact c) {
    cut_chars(c.name, 16);
    // The ID is tested before the all-call rule replaces it, so a bad ID throws for an all-call
    // contact too. The limit 16777215 is the largest 24-bit number and doubles as the all-call ID.
    if (c.dmr_id < 0 || c.dmr_id > 16777215) throw Error(QStringLiteral("Invalid DMR ID: %1").arg(c.dmr_id));
    if (c.contact_type == ContactType::ALL_CALL) c.dmr_id = 16777215;
    return c;
}

// A contact without a name is empty even if it has an ID. With a name, a private or group contact
// also needs an ID other than 0, while an all-call contact does not.
bool Contact::is_empty() const {
    if (name.isEmpty()) return true;
    if (contact_type == ContactType::ALL_CALL) return false;
    return dmr_id == 0;
}

EncryptionKey EncryptionKey::make(EncryptionKey k) {
    cut_chars(k.alias, 14);
    // The whole value is tested before it is cut, so a wrong character beyond the expected length
    // still throws.
    if (!k.value.isEmpty() && !is_hex(k.value)) throw Error(QStringLiteral("Invalid hex value: %1").arg(k.value));
    // Only cuts: an ARC value of 12 digits keeps the first 10, and a value of 6 digits stays at 6
    // without padding.
    k.value.truncate(k.get_expected_length());
    return k;
}

// Lengths are in hex digits, two to a byte: 32 digits are the 16 bytes of an AES-128 key, 64 the
// 32 bytes of AES-256.
int EncryptionKey::get_expected_length() const {
    switch (enc_type) {
        case EncryptionType::ARC: return 10;
        case EncryptionType::AES_128: return 32;
        case EncryptionType::AES_256: return 64;
    }
    return 10;
}

GroupList GroupList::make(GroupList g) {
    cut_chars(g.name, 14);
    return g;
}

void GroupList::add_contact(const QString& contact_uuid, int max_contacts) {
    // A full list or a contact already present leaves the list as it is, and the caller is not
    // told. The limit is an argument because the older layout has its own.
    if (contacts.size() < max_contacts && !contacts.contains(contact_uuid)) contacts.append(contact_uuid);
}

void GroupList::remove_contact(const QString& contact_uuid) { contacts.removeOne(contact_uuid); }

Zone Zone::make(Zone z) {
    cut_chars(z.name, 16);
    return z;
}

void Zone::add_channel(const QString& channel_uuid) {
    // The limit is tested first, so a full zone throws even for a channel it already holds.
    if (channels.size() >= MAX_ZONE_CHANNELS) throw Error(QStringLiteral("Zone can contain maximum 200 channels"));
    if (channels.contains(channel_uuid)) return;
    channels.append(channel_uuid);
    // scan_list runs parallel to channels, with entry i belonging to channel i, so each change has
    // to touch both. A new channel starts with scanning on.
    scan_list.append(true);
}

void Zone::remove_channel(const QString& channel_uuid) {
    const qsizetype i = channels.indexOf(channel_uuid);
    if (i < 0) return;
    channels.removeAt(i);
    // scan_list may be shorter than channels, in which case there is no flag to remove.
    if (i < scan_list.size()) scan_list.removeAt(i);
}

// `index` is the place in this zone's list, not the channel's position. Outside the list the call
// does nothing.
void Zone::set_channel_scan(int index, bool scan) {
    if (index >= 0 && index < scan_list.size()) scan_list[index] = scan;
}

ChannelPtr Codeplug::get_channel(const QString& uuid) const { return find_by_uuid(channels, uuid); }
ContactPtr Codeplug::get_contact(const QString& uuid) const { return find_by_uuid(contacts, uuid); }
GroupListPtr Codeplug::get_group_list(const QString& uuid) const { return find_by_uuid(group_lists, uuid); }
ZonePtr Codeplug::get_zone(const QString& uuid) const { return find_by_uuid(zones, uuid); }
EncryptionKeyPtr Codeplug::get_encryption_key(const QString& uuid) const { return find_by_uuid(encryption_keys, uuid); }

// Positions are not kept unique by add_channel, so with duplicates the first in list order is
// returned.
ChannelPtr Codeplug::get_channel_by_position(int position) const {
    for (const ChannelPtr& c : channels)
        if (c->position == position) return c;
    return nullptr;
}
ContactPtr Codeplug::get_contact_by_index(int index) const { return find_by_index(contacts, index); }
EncryptionKeyPtr Codeplug::get_encryption_key_by_index(int index) const {
    return find_by_index(encryption_keys, index);
}

// The add methods compare uuids only; a clash of positions or indexes is not noticed here.
void Codeplug::add_channel(ChannelPtr channel) { add_or_replace(channels, std::move(channel)); }
void Codeplug::add_contact(ContactPtr contact) { add_or_replace(contacts, std::move(contact)); }
void Codeplug::add_group_list(GroupListPtr group_list) { add_or_replace(group_lists, std::move(group_list)); }
void Codeplug::add_zone(ZonePtr zone) { add_or_replace(zones, std::move(zone)); }
void Codeplug::add_encryption_key(EncryptionKeyPtr key) { add_or_replace(encryption_keys, std::move(key)); }

std::vector<ChannelPtr> Codeplug::get_active_channels() const { return active(channels); }
std::vector<ContactPtr> Codeplug::get_active_contacts() const { return active(contacts); }
std::vector<GroupListPtr> Codeplug::get_active_group_lists() const { return active(group_lists); }
std::vector<ZonePtr> Codeplug::get_active_zones() const { return active(zones); }
std::vector<EncryptionKeyPtr> Codeplug::get_active_encryption_keys() const { return active(encryption_keys); }

// Empty channels count as well, so a slot held by an unnamed record is not offered as free.
QSet<int> Codeplug::get_used_positions() const {
    QSet<int> used;
    for (const ChannelPtr& c : channels)
        if (c->position > 0) used.insert(c->position);
    return used;
}

// Collects the problems as text and changes nothing; an empty list means that no channel with
// content has a bad or repeated position.
QStringList Codeplug::validate_channel_positions() const {
    QStringList errors;
    QHash<int, QString> seen;
    for (const ChannelPtr& c : channels) {
        if (c->is_empty()) continue;
        if (c->position < 1 || c->position > MAX_CHANNELS) {
            errors << QStringLiteral("Channel '%1' has invalid position %2").arg(c->name, QString::number(c->position));
        } else if (seen.contains(c->position)) {
            errors << QStringLiteral("Duplicate position %1: '%2' and '%3'")
                          .arg(c->position)
                          .arg(seen.value(c->position), c->name);
        } else {
            // The first channel at a position stays as the reference. With A, B and C at position
            // 5 the result is two lines, 'A' and 'B', then 'A' and 'C'.
            seen.insert(c->position, c->name);
        }
    }
    return errors;
}

std::vector<ChannelPtr> Codeplug::get_channels_sorted_by_position() const {
    std::vector<ChannelPtr> out = active(channels);
    // Sorts a separate list, so the codeplug's own order is untouched. The stable sort keeps
    // channels that share a position in list order, and those at position 0 come first.
    std::stable_sort(out.begin(), out.end(),
                     [](const ChannelPtr& a, const ChannelPtr& b) { return a->position < b->position; });
    return out;
}

}  // namespace kv8m
