// A full codeplug for the benchmarks: 1,024 channels, 2,048 contacts, 256 group
// lists, 256 zones of 64 members and 254 keys.
#pragma once
#include "kv8m_codeplug/models.h"

#include <QString>
#include <vector>

namespace kv8m {

// Builds the same records on each call, apart from their uuids, which are collected as records are
// added. Later records refer to earlier ones by uuid, so the order matters: contacts before group
// lists, and both of these and the keys before channels, which come before zones.
inline Codeplug full_codeplug() {
    Codeplug cp;
    std::vector<QString> contacts;
    for (int i = 1; i <= MAX_CONTACTS; ++i) {
        Contact c;
        // Every fourth name needs GBK, the others are plain ASCII.
        c.name = i % 4 ? QStringLiteral("Contact %1").arg(i) : QStringLiteral("联系人 %1").arg(i);
        c.contact_type = i % 3 ? ContactType::PRIVATE : ContactType::GROUP;
        c.dmr_id = 2620000 + i;
        contacts.push_back(cp.add_contact(c)->uuid);
    }
    std::vector<QString> group_lists;
    for (int i = 0; i < MAX_GROUP_LISTS; ++i) {
        GroupList g;
        g.name = QStringLiteral("Group %1").arg(i + 1);
        // List i takes eight contacts in a row from index i * 8, so 256 lists use each of the
        // 2,048 contacts once.
        for (int j = 0; j < 8; ++j) g.contacts << contacts[size_t((i * 8 + j) % MAX_CONTACTS)];
        group_lists.push_back(cp.add_group_list(g)->uuid);
    }
    std::vector<QString> keys;
    for (int i = 0; i < 254; ++i) {
        EncryptionKey k;
        k.alias = QStringLiteral("Key %1").arg(i + 1);
        k.enc_type = EncryptionType::AES_256;
        // Seven digits repeated ten times make 70, cut to the 64 hex digits of a 256-bit key.
        k.value = QString::number(1000000 + i).repeated(10).left(64);
        keys.push_back(cp.add_encryption_key(k)->uuid);
    }
    std::vector<QString> channels;
    for (int i = 1; i <= MAX_CHANNELS; ++i) {
        Channel ch;
        ch.position = i;
        ch.name = i % 4 ? QStringLiteral("Channel %1").arg(i) : QStringLiteral("频道 %1").arg(i);
        ch.rx_freq = 43000000 + i * 1250;
        ch.tx_freq = ch.rx_freq + 500000;
        ch.mode = i % 2 ? ChannelMode::ANALOG : ChannelMode::DIGITAL;
        if (ch.mode == ChannelMode::ANALOG) {
            ch.tx_ctcss = "88.5";
        } else {
            // Unwrapped, so MAX_CONTACTS must exceed MAX_CHANNELS; channel 2 gets index 2,
            // "Contact 3".
            ch.contact_uuid = contacts[size_t(i)];
            ch.group_list_uuid = group_lists[size_t(i % MAX_GROUP_LISTS)];
            ch.encrypt_uuid = keys[size_t(i % 254)];
        }
        channels.push_back(cp.add_channel(std::move(ch))->uuid);
    }
    for (int i = 0; i < MAX_ZONES; ++i) {
        Zone z;
        z.name = QStringLiteral("Zone %1").arg(i + 1);
        // Sixteen zones cover all 1,024 channels, then the members repeat: Zone 17 holds the same
        // ones as Zone 1.
        for (int j = 0; j < 64; ++j) z.add_channel(channels[size_t((i * 64 + j) % MAX_CHANNELS)]);
        cp.add_zone(z);
    }
    cp.settings = RadioSettings{};
    return cp;
}

}  // namespace kv8m
