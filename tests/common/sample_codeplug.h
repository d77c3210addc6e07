// A small codeplug with one record of each kind in which the check finds nothing:
// every record complete and used. Tests change it to show one thing at a time.
#pragma once
#include "kv8m_codeplug/fm_radio.h"
#include "kv8m_codeplug/models.h"

namespace kv8m::test {

struct SampleCodeplug {
    Codeplug cp;
    ContactPtr local, bob;  // group 9 and private 1234567, both in the group list
    GroupListPtr tg;        // "Local TG"
    EncryptionKeyPtr team;  // ARC, used by the DMR channel
    ChannelPtr dmr, pmr;    // 1 "DMR Local" (digital), 5 "PMR446 Ch1" (analog, RX tone 67.0)
    ZonePtr home;           // both channels

    SampleCodeplug() {
        local = contact("Local", ContactType::GROUP, 9);
        bob = contact("Bob", ContactType::PRIVATE, 1234567);
        GroupList g;
        g.name = "Local TG";
        g.contacts = {local->uuid, bob->uuid};
        tg = cp.add_group_list(g);
        EncryptionKey k;
        k.alias = "Team";
        k.value = "1234567890";
        team = cp.add_encryption_key(k);
        dmr = channel(1, "DMR Local", 43850000, 43090000);
        dmr->mode = ChannelMode::DIGITAL;
        dmr->contact_uuid = local->uuid;
        dmr->group_list_uuid = tg->uuid;
        dmr->encrypt_uuid = team->uuid;
        pmr = channel(5, "PMR446 Ch1", 44600625, 44600625);
        pmr->rx_ctcss = "67.0";
        Zone z;
        z.name = "Home";
        home = cp.add_zone(z);
        home->add_channel(dmr->uuid);
        home->add_channel(pmr->uuid);
        cp.settings = RadioSettings{};
        cp.settings->dtmf_codes[0] = "123";
        cp.settings->dtmf_names[0] = "Gate";
        FMSettings fm;
        fm.presets[0].name = "News";
        fm.presets[0].frequencies[0] = 88.1;
        cp.fm_data = FMSerializer::serialize(fm);
    }

    ContactPtr contact(const QString& name, ContactType type, qint64 id) {
        Contact c;
        c.name = name;
        c.contact_type = type;
        c.dmr_id = id;
        return cp.add_contact(c);
    }
    // An analog channel.
    ChannelPtr channel(int position, const QString& name, qint64 rx, qint64 tx) {
        Channel ch;
        ch.position = position;
        ch.name = name;
        ch.rx_freq = rx;
        ch.tx_freq = tx;
        return cp.add_channel(ch);
    }
};

}  // namespace kv8m::test
