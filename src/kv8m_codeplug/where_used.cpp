/*
 * Builds the names under which records are shown and collects the records that refer to a given
 * one. To name a record, its address is looked up in its list, the place is turned into a row that
 * skips empty records, and the row goes into a RecordRef with name and uuid. Channels skip that
 * path, since they carry their own position. The search walks for_each_reference and turns each
 * new user into a RecordRef through ref_at; the summary then counts those by kind.
 */
#include "kv8m_codeplug/where_used.h"

#include <QSet>

namespace kv8m {
namespace {

// Row of the record at `place` among the records of the list that are not empty
// (the editors list only those), counted from 1; 0 when the record itself is empty.
template <typename P>
int row_of(const std::vector<P>& list, size_t place) {
    // A place equal to the list size is what place_of gives for a record it did not find, so such
    // a record ends here as row 0.
    if (place >= list.size() || list[place]->is_empty()) return 0;
    // With a filled, an empty and a filled record, place 2 becomes row 2.
    int row = 0;
    for (size_t i = 0; i <= place; ++i)
        if (!list[i]->is_empty()) ++row;
    return row;
}

template <typename P>
size_t place_of(const std::vector<P>& list, const void* record) {
    // Compares addresses, not contents, so a copy of a record is not found; the caller must pass
    // the object the list holds.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == record) return i;
    return list.size();
}

QString plural(int n, RecordKind kind) {
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? kind_text(kind) : kind_plural(kind));
}

}  // namespace

QString kind_text(RecordKind kind) {
    switch (kind) {
        case RecordKind::CHANNEL: return QStringLiteral("channel");
        case RecordKind::CONTACT: return QStringLiteral("contact");
        case RecordKind::GROUP_LIST: return QStringLiteral("group list");
        case RecordKind::ZONE: return QStringLiteral("zone");
        case RecordKind::ENCRYPTION_KEY: return QStringLiteral("encryption key");
        case RecordKind::SETTINGS: return QStringLiteral("settings");
        case RecordKind::DTMF_CODE: return QStringLiteral("DTMF code");
        case RecordKind::FM: return QStringLiteral("FM");
        case RecordKind::FM_PRESET: return QStringLiteral("FM preset");
        case RecordKind::FILE: return QStringLiteral("file");
    }
    return QString();
}

QString kind_plural(RecordKind kind) {
    switch (kind) {
        case RecordKind::SETTINGS:
        case RecordKind::FM: return kind_text(kind);
        case RecordKind::FILE: return QStringLiteral("files");
        default: return kind_text(kind) + QLatin1Char('s');
    }
}

QString RecordRef::describe() const {
    switch (kind) {
        case RecordKind::SETTINGS:
        case RecordKind::FM:
        case RecordKind::FILE: return kind_text(kind);
        default: break;
    }
    // Only a missing number and a missing uuid together mean the whole list. An empty record has
    // row 0 too, but with a uuid it is still described as a single record, without a number.
    if (number == 0 && uuid.isEmpty()) return kind_plural(kind);
    QString text = kind_text(kind);
    if (number > 0) text += QLatin1Char(' ') + QString::number(number);
    // DTMF codes and FM presets leave out an empty name; the other kinds show it as an empty pair
    // of quotes.
    if (!name.isEmpty() || (kind != RecordKind::DTMF_CODE && kind != RecordKind::FM_PRESET))
        text += QStringLiteral(" \"%1\"").arg(name);
    return text;
}

RecordRef ref_of(const Channel& channel) {
    return RecordRef(RecordKind::CHANNEL, channel.position, channel.name, channel.uuid);
}
RecordRef ref_of(const Codeplug& cp, const Contact& contact) {
    return RecordRef(RecordKind::CONTACT, row_of(cp.contacts, place_of(cp.contacts, &contact)), contact.name,
                     contact.uuid);
}
RecordRef ref_of(const Codeplug& cp, const GroupList& group_list) {
    return RecordRef(RecordKind::GROUP_LIST, row_of(cp.group_lists, place_of(cp.group_lists, &group_list)),
                     group_list.name, group_list.uuid);
}
RecordRef ref_of(const Codeplug& cp, const Zone& zone) {
    return RecordRef(RecordKind::ZONE, row_of(cp.zones, place_of(cp.zones, &zone)), zone.name, zone.uuid);
}
RecordRef ref_of(const Codeplug& cp, const EncryptionKey& key) {
    return RecordRef(RecordKind::ENCRYPTION_KEY, row_of(cp.encryption_keys, place_of(cp.encryption_keys, &key)),
                     key.alias, key.uuid);
}

RecordRef ref_at(const Codeplug& cp, RecordKind kind, size_t place) {
    switch (kind) {
        case RecordKind::CHANNEL: return ref_of(*cp.channels.at(place));
        case RecordKind::CONTACT: return ref_of(cp, *cp.contacts.at(place));
        case RecordKind::GROUP_LIST: return ref_of(cp, *cp.group_lists.at(place));
        case RecordKind::ZONE: return ref_of(cp, *cp.zones.at(place));
        case RecordKind::ENCRYPTION_KEY: return ref_of(cp, *cp.encryption_keys.at(place));
        // Kinds without a list here ignore the place and give a ref with number 0.
        default: return RecordRef(kind);
    }
}

std::vector<RecordRef> where_used(const Codeplug& cp, RecordKind kind, const QString& uuid) {
    std::vector<RecordRef> users;
    if (uuid.isEmpty()) return users;
    // A zone may list a channel twice or a group list a contact twice; each user counts once.
    QSet<const void*> seen;
    for_each_reference(cp, [&](const Reference& r) {
        if (r.to_kind != kind || *r.to_uuid != uuid) return;
        const void* from = nullptr;
        switch (r.from_kind) {
            case RecordKind::CHANNEL: from = cp.channels[r.from_place].get(); break;
            case RecordKind::GROUP_LIST: from = cp.group_lists[r.from_place].get(); break;
            case RecordKind::ZONE: from = cp.zones[r.from_place].get(); break;
            default: return;
        }
        // The first visit of a user fixes its spot in the result, so the order is that of the
        // walk.
        if (seen.contains(from)) return;
        seen.insert(from);
        users.push_back(ref_at(cp, r.from_kind, r.from_place));
    });
    return users;
}

QString usage_summary(const std::vector<RecordRef>& users) {
    QStringList parts;
    for (RecordKind kind : {RecordKind::CHANNEL, RecordKind::GROUP_LIST, RecordKind::ZONE}) {
        int n = 0;
        for (const RecordRef& u : users)
            if (u.kind == kind) ++n;
        if (n > 0) parts << plural(n, kind);
    }
    // No parts give an empty string and one part stands alone; three join as "2 channels, 1 group
    // list and 1 zone".
    if (parts.size() <= 1) return parts.value(0);
    const QString last = parts.takeLast();
    return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace kv8m
