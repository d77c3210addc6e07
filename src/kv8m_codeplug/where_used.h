#pragma once
#include "kv8m_codeplug/models.h"

#include <QString>
#include <vector>

// Naming records the way the editor lists them, and finding which records refer to
// a given one. Read-only: nothing here changes the codeplug.
namespace kv8m {

enum class RecordKind { CHANNEL, CONTACT, GROUP_LIST, ZONE, ENCRYPTION_KEY, SETTINGS, DTMF_CODE, FM, FM_PRESET, FILE };

// "channel", "contact", "group list", "zone", "encryption key", "settings",
// "DTMF code", "FM", "FM preset", "file".
QString kind_text(RecordKind kind);
// Plural of kind_text: "channels", "group lists", ...
QString kind_plural(RecordKind kind);

// One record as the user sees it. `number` is the channel's position, or for the
// other lists the row the editor shows it in (1 for the first record that is not
// empty); 0 stands for the list or block as a whole.
struct RecordRef {
    RecordRef() = default;
    explicit RecordRef(RecordKind kind_, int number_ = 0, QString name_ = {}, QString uuid_ = {})
        : kind(kind_), number(number_), name(std::move(name_)), uuid(std::move(uuid_)) {}

    RecordKind kind = RecordKind::FILE;
    int number = 0;
    QString name;
    QString uuid;

    // 'channel 12 "DMR Local"', 'contact 3 "Bob"', 'settings', 'contacts' (a list as a whole).
    QString describe() const;
    bool operator==(const RecordRef& o) const { return kind == o.kind && number == o.number && uuid == o.uuid; }
};

RecordRef ref_of(const Channel& channel);
// Records of the other lists carry their row number, which depends on the list.
RecordRef ref_of(const Codeplug& cp, const Contact& contact);
RecordRef ref_of(const Codeplug& cp, const GroupList& group_list);
RecordRef ref_of(const Codeplug& cp, const Zone& zone);
RecordRef ref_of(const Codeplug& cp, const EncryptionKey& key);

// Every reference from one record to another that the writer stores: a channel's
// contact, group list and key, a group list's contacts, a zone's channels. Only
// records that are not empty refer to anything (empty records are never written).
struct Reference {
    RecordKind from_kind;
    size_t from_place;  // place of the referring record in its list
    const char* field;  // "contact", "group_list", "encryption_key", "contacts", "channels"
    RecordKind to_kind;
    const QString* to_uuid;
};

// Calls visit(const Reference&) for each reference, in list order: channels, group
// lists, zones. The uuid pointer is valid while the codeplug is unchanged.
template <typename Visit>
void for_each_reference(const Codeplug& cp, Visit&& visit) {
    for (size_t i = 0; i < cp.channels.size(); ++i) {
        const Channel& c = *cp.channels[i];
        if (c.is_empty()) continue;
        if (!c.contact_uuid.isEmpty())
            visit(Reference{RecordKind::CHANNEL, i, "contact", RecordKind::CONTACT, &c.contact_uuid});
        if (!c.group_list_uuid.isEmpty())
            visit(Reference{RecordKind::CHANNEL, i, "group_list", RecordKind::GROUP_LIST, &c.group_list_uuid});
        if (!c.encrypt_uuid.isEmpty())
            visit(Reference{RecordKind::CHANNEL, i, "encryption_key", RecordKind::ENCRYPTION_KEY, &c.encrypt_uuid});
    }
    for (size_t i = 0; i < cp.group_lists.size(); ++i) {
        const GroupList& g = *cp.group_lists[i];
        if (g.is_empty()) continue;
        for (const QString& uuid : g.contacts)
            visit(Reference{RecordKind::GROUP_LIST, i, "contacts", RecordKind::CONTACT, &uuid});
    }
    for (size_t i = 0; i < cp.zones.size(); ++i) {
        const Zone& z = *cp.zones[i];
        if (z.is_empty()) continue;
        for (const QString& uuid : z.channels)
            visit(Reference{RecordKind::ZONE, i, "channels", RecordKind::CHANNEL, &uuid});
    }
}

// The record at `place` of the list of `kind` (channels, contacts, group lists,
// zones or keys) as a RecordRef.
RecordRef ref_at(const Codeplug& cp, RecordKind kind, size_t place);

// The records that refer to the record of `kind` with `uuid`, each once, in list
// order: zones holding a channel; channels and group lists using a contact;
// channels using a group list or a key.
std::vector<RecordRef> where_used(const Codeplug& cp, RecordKind kind, const QString& uuid);

// "2 channels and 1 group list"; empty when nothing uses the record.
QString usage_summary(const std::vector<RecordRef>& users);

}  // namespace kv8m
