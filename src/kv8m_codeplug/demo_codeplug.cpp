/*
 * Builds a sample codeplug in memory from constant tables whose rows refer to one another by name.
 * make_demo_codeplug turns each row into a model object, adds it to the codeplug and keeps its
 * uuid under the row's name, so that later rows can be linked by looking that name up. This fixes
 * the order: contacts come before group lists, those two and the keys before channels, and
 * channels before zones. Radio settings and FM presets refer to no other row and come last.
 */
#include "kv8m_codeplug/demo_codeplug.h"

#include "kv8m_codeplug/fm_radio.h"
#include "kv8m_codeplug/frequency.h"

#include <QHash>

namespace kv8m {

namespace {

// One row of CHANNELS. Only the column group that fits `mode` is copied, so the color code of 1 in
// an analog row and the FM in a digital row are fillers.
struct DemoChannel {
    const char* name;
    double rx_mhz;
    double tx_mhz;
    ChannelMode mode;
    // analog
    const char* rx_tone;
    const char* tx_tone;
    int bandwidth;
    AnalogModulation modulation;
    int rx_tx;
    // digital
    int color_code;
    // Counted from 0: the row named "DMR Local TS2" has 1.
    int time_slot;
    // This and the next two columns name rows of CONTACTS, GROUP_LISTS and KEYS and must match
    // them letter for letter; null means no link.
    const char* contact;
    const char* group_list;
    const char* key;
    PowerLevel power;
};

constexpr ChannelMode A = ChannelMode::ANALOG;
constexpr ChannelMode D = ChannelMode::DIGITAL;
constexpr AnalogModulation FM = AnalogModulation::FM;
constexpr AnalogModulation AM = AnalogModulation::AM;
constexpr PowerLevel HI = PowerLevel::HIGH;
constexpr PowerLevel LO = PowerLevel::LOW;

// Row order gives the channel positions, from 1 for "2m Calling" to 15 for "Team AES". Names must
// be unique, because zones find their channels by name.
const DemoChannel CHANNELS[] = {
    {"2m Calling", 145.500, 145.500, A, nullptr, nullptr, 0, FM, 0, 1, 0, nullptr, nullptr, nullptr, HI},
    {"2m Repeater", 145.700, 145.100, A, "88.5", "88.5", 0, FM, 0, 1, 0, nullptr, nullptr, nullptr, HI},
    {"70cm Calling", 433.500, 433.500, A, nullptr, nullptr, 0, FM, 0, 1, 0, nullptr, nullptr, nullptr, HI},
    {"70cm Repeater", 438.650, 431.050, A, nullptr, "67.0", 0, FM, 0, 1, 0, nullptr, nullptr, nullptr, HI},
    {"PMR446 Ch1", 446.00625, 446.00625, A, nullptr, nullptr, 1, FM, 0, 1, 0, nullptr, nullptr, nullptr, LO},
    {"PMR446 Ch3 DCS", 446.03125, 446.03125, A, "D023N", "D023N", 1, FM, 0, 1, 0, nullptr, nullptr, nullptr, LO},
    {"Marine 16", 156.800, 156.800, A, nullptr, nullptr, 0, FM, 0, 1, 0, nullptr, nullptr, nullptr, HI},
    {"Airband ATIS", 126.125, 126.125, A, nullptr, nullptr, 0, AM, 1, 1, 0, nullptr, nullptr, nullptr, LO},
    {"DMR Worldwide", 439.1125, 431.5125, D, nullptr, nullptr, 0, FM, 0, 1, 0, "Worldwide", "Local Hotspot", nullptr,
     HI},
    {"DMR Europe", 439.1125, 431.5125, D, nullptr, nullptr, 0, FM, 0, 1, 0, "Europe", "Local Hotspot", nullptr, HI},
    {"DMR Local TS2", 439.1125, 431.5125, D, nullptr, nullptr, 0, FM, 0, 1, 1, "Local", "Local Hotspot", nullptr, HI},
    {"DMR Parrot", 439.1125, 431.5125, D, nullptr, nullptr, 0, FM, 0, 1, 1, "Parrot", nullptr, nullptr, HI},
    {"DMR Simplex", 433.450, 433.450, D, nullptr, nullptr, 0, FM, 0, 1, 0, "Simplex 99", "Simplex", nullptr, LO},
    {"Club Secure", 438.800, 430.800, D, nullptr, nullptr, 0, FM, 0, 3, 0, "Club Talk", "Club", "Club ARC", HI},
    {"Team AES", 434.900, 434.900, D, nullptr, nullptr, 0, FM, 0, 7, 1, "Team Lead", "Club", "Team AES", LO},
};

struct DemoContact {
    const char* name;
    ContactType type;
    qint64 dmr_id;
};

const DemoContact CONTACTS[] = {
    {"All Call", ContactType::ALL_CALL, 0},     {"Worldwide", ContactType::GROUP, 91},
    {"Europe", ContactType::GROUP, 92},         {"Local", ContactType::GROUP, 9},
    {"Parrot", ContactType::PRIVATE, 9990},     {"Simplex 99", ContactType::GROUP, 99},
    {"Club Talk", ContactType::GROUP, 23550},   {"Team Lead", ContactType::PRIVATE, 2351234},
    {"Anna M.", ContactType::PRIVATE, 2625001},
};

// The QStringList is filled at program start, not at compile time, so make_demo_codeplug must not
// be called from a static initializer in another source file.
struct DemoGroupList {
    const char* name;
    QStringList contacts;
};

const DemoGroupList GROUP_LISTS[] = {
    {"Local Hotspot", {"Worldwide", "Europe", "Local"}},
    {"Simplex", {"Simplex 99"}},
    {"Club", {"Club Talk", "Local"}},
};

struct DemoZone {
    const char* name;
    QStringList channels;
};

const DemoZone ZONES[] = {
    {"Analog", {"2m Calling", "2m Repeater", "70cm Calling", "70cm Repeater", "Marine 16", "Airband ATIS"}},
    {"PMR446", {"PMR446 Ch1", "PMR446 Ch3 DCS"}},
    {"DMR Hotspot", {"DMR Worldwide", "DMR Europe", "DMR Local TS2", "DMR Parrot", "DMR Simplex"}},
    {"Club", {"Club Secure", "Team AES", "70cm Repeater"}},
};

struct DemoKey {
    const char* alias;
    EncryptionType type;
    const char* value;
};

// Values are hex digits, two to a byte: 10 digits for the ARC key, 32 for the 128 bits of the AES
// key.
const DemoKey KEYS[] = {
    {"Club ARC", EncryptionType::ARC, "1A2B3C4D5E"},
    {"Team AES", EncryptionType::AES_128, "00112233445566778899AABBCCDDEE0F"},
};

}  // namespace

Codeplug make_demo_codeplug() {
    Codeplug cp;
    // Name to uuid, one map per kind. QHash::value returns an empty string for an unknown name, so
    // a misspelt reference in a table raises no error here.
    QHash<QString, QString> contact_uuid, group_uuid, key_uuid, channel_uuid;

    int index = 0;
    for (const DemoContact& c : CONTACTS) {
        Contact contact;
        contact.index = ++index;
        contact.name = c.name;
        contact.contact_type = c.type;
        contact.dmr_id = c.dmr_id;
        contact_uuid.insert(c.name, cp.add_contact(Contact::make(contact))->uuid);
    }

    index = 0;
    for (const DemoGroupList& g : GROUP_LISTS) {
        GroupList list;
        list.index = ++index;
        list.name = g.name;
        for (const QString& name : g.contacts) list.contacts.append(contact_uuid.value(name));
        group_uuid.insert(g.name, cp.add_group_list(GroupList::make(list))->uuid);
    }

    // Keys count from 0, unlike contacts and group lists: "Club ARC" gets 0 and "Team AES" 1.
    index = 0;
    for (const DemoKey& k : KEYS) {
        EncryptionKey key;
        key.index = index++;
        key.alias = k.alias;
        key.enc_type = k.type;
        key.value = k.value;
        key_uuid.insert(k.alias, cp.add_encryption_key(EncryptionKey::make(key))->uuid);
    }

    int position = 0;
    for (const DemoChannel& d : CHANNELS) {
        Channel ch;
        ch.position = ++position;
        ch.name = d.name;
        ch.rx_freq = mhz_to_units(d.rx_mhz);
        ch.tx_freq = mhz_to_units(d.tx_mhz);
        ch.mode = d.mode;
        ch.power = d.power;
        ch.rx_tx = d.rx_tx;
        if (d.mode == ChannelMode::ANALOG) {
            // Without a tone the field keeps the default it has in Channel; "70cm Repeater" sets
            // only the transmit tone.
            if (d.rx_tone) ch.rx_ctcss = QString(d.rx_tone);
            if (d.tx_tone) ch.tx_ctcss = QString(d.tx_tone);
            ch.bandwidth = d.bandwidth;
            ch.analog_modulation = d.modulation;
        } else {
            ch.dmr_color_code = d.color_code;
            ch.dmr_time_slot = d.time_slot;
            if (d.contact) ch.contact_uuid = contact_uuid.value(d.contact);
            if (d.group_list) ch.group_list_uuid = group_uuid.value(d.group_list);
            if (d.key) ch.encrypt_uuid = key_uuid.value(d.key);
        }
        channel_uuid.insert(d.name, cp.add_channel(Channel::make(ch))->uuid);
    }

    index = 0;
    for (const DemoZone& z : ZONES) {
        Zone zone;
        zone.index = index++;
        zone.name = z.name;
        // The zone goes through make while still empty; its channels are then added in table
        // order, before the codeplug receives it.
        zone = Zone::make(zone);
        for (const QString& name : z.channels) zone.add_channel(channel_uuid.value(name));
        cp.add_zone(zone);
    }

    RadioSettings settings;
    settings.radio_name = "KV-8M Demo";
    settings.radio_id = 2351234;
    cp.settings = settings;

    FMSettings fm;
    fm.mode = 1;
    fm.presets[0] = FMPreset::make({0, "Home", {88.1, 91.3, 94.9, 99.5, 102.7, 105.8}});
    fm.presets[1] = FMPreset::make({1, "Car", {89.7, 96.4, 100.0, 104.2}});
    // The codeplug takes the FM data in serialized form, so later changes to `fm` would not reach
    // it.
    cp.fm_data = FMSerializer::serialize(FMSettings::make(fm));
    return cp;
}

}  // namespace kv8m
