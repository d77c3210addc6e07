// The channel CSV import over a small codeplug with one contact, group list and
// key to refer to. The first input byte picks replace or append; the rest is the
// file's text. Whatever the import accepts, the writer must take.
#include "fuzz_common.h"

#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/serializer.h"

using namespace kv8m;

namespace {

Codeplug base_codeplug() {
    Codeplug cp;
    Contact contact;
    contact.name = "Local";
    contact.dmr_id = 9;
    cp.add_contact(Contact::make(contact));
    GroupList list;
    list.name = "Group";
    list.contacts << cp.contacts[0]->uuid;
    cp.add_group_list(GroupList::make(list));
    EncryptionKey key;
    key.alias = "Key";
    key.value = "0123456789";
    cp.add_encryption_key(EncryptionKey::make(key));
    Channel ch;
    ch.position = 1;
    ch.name = "Home";
    ch.rx_freq = ch.tx_freq = 14652000;
    cp.add_channel(Channel::make(ch));
    return cp;
}

template <typename List>
QString name_of(const List& list, const QString& uuid) {
    for (const auto& r : list)
        if (r->uuid == uuid) return r->name;
    return QStringLiteral("None");
}

template <typename List>
QString uuid_of(const List& list, const QString& name) {
    for (const auto& r : list)
        if (r->name == name) return r->uuid;
    return QString();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::Bytes in(data, size);
    const ChannelCsvMode mode = (in.u8() & 1) ? ChannelCsvMode::APPEND : ChannelCsvMode::REPLACE;
    const QString text = QString::fromUtf8(in.rest());

    Codeplug cp = base_codeplug();
    ChannelCsvReferences refs;
    refs.contact_name = [&](const QString& u) { return name_of(cp.contacts, u); };
    refs.group_list_name = [&](const QString& u) { return name_of(cp.group_lists, u); };
    refs.encryption_key_name = [&](const QString& u) {
        for (const auto& k : cp.encryption_keys)
            if (k->uuid == u) return k->alias;
        return QStringLiteral("None");
    };
    refs.contact_uuid = [&](const QString& n) { return uuid_of(cp.contacts, n); };
    refs.group_list_uuid = [&](const QString& n) { return uuid_of(cp.group_lists, n); };
    refs.encryption_key_uuid = [&](const QString& n) {
        for (const auto& k : cp.encryption_keys)
            if (k->alias == n) return k->uuid;
        return QString();
    };

    try {
        import_channel_csv(cp, text, mode, refs);
    } catch (const Error&) {
        return 0;  // not a readable CSV: refused as a whole
    }
    // What was imported exports again.
    channels_to_csv(cp.get_channels_sorted_by_position(), refs);
    try {
        CodeplugSerializer::serialize(cp);
    } catch (const Error& e) {
        fuzz::broken("the writer refused an imported codeplug", e.message());
    }
    return 0;
}
