#pragma once
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/radio_settings.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>
#include <vector>

// The in-memory codeplug: records, their enumerations and the container.
//
// Records are plain data. Default construction gives the record defaults and a
// fresh uuid. `make(fields)` applies the construction checks (names cut,
// ranges checked) and throws kv8m::Error with the user-facing message; later
// assignment to a field is unchecked (the writer masks each field to its width).
namespace kv8m {

enum class ChannelMode { DIGITAL = 0, ANALOG = 1 };
enum class PowerLevel { LOW = 0, HIGH = 1 };
enum class ScanMode { ADD = 0, REMOVE = 128 };
enum class AnalogModulation { FM = 0, AM = 1, SSB = 2 };
enum class ContactType { PRIVATE = 0, GROUP = 1, ALL_CALL = 2 };
enum class EncryptionType { ARC = 0, AES_128 = 1, AES_256 = 2 };

// Member names as shown in dumps ("DIGITAL", "ALL_CALL", ...); parse returns false when unknown.
QString enum_name(ChannelMode v);
QString enum_name(PowerLevel v);
QString enum_name(ScanMode v);
QString enum_name(AnalogModulation v);
QString enum_name(ContactType v);
QString enum_name(EncryptionType v);
bool parse_enum(const QString& name, ChannelMode& out);
bool parse_enum(const QString& name, PowerLevel& out);
bool parse_enum(const QString& name, ScanMode& out);
bool parse_enum(const QString& name, AnalogModulation& out);
bool parse_enum(const QString& name, ContactType& out);
bool parse_enum(const QString& name, EncryptionType& out);

// Text form of a random version-4 UUID (36 lower-case characters with hyphens).
QString new_uuid();

struct Channel {
    QString uuid = new_uuid();
    int position = 0;
    QString name;
    qint64 rx_freq = 0;
    qint64 tx_freq = 0;
    ChannelMode mode = ChannelMode::ANALOG;
    PowerLevel power = PowerLevel::HIGH;
    ScanMode scan = ScanMode::ADD;
    int rx_tx = 0;
    int dmr_time_slot = 0;
    int dmr_color_code = 1;
    int dmr_mode = 0;
    int dmr_monitor = 0;
    QString group_list_uuid;
    QString contact_uuid;
    QString encrypt_uuid;
    int dmr_busy_lock = 0;
    int tot = 0;
    int alarm = 0;
    qint64 dmr_id = 0;
    bool use_radio_id = true;
    std::optional<QString> rx_ctcss;
    std::optional<QString> tx_ctcss;
    int scramble = 0;
    AnalogModulation analog_modulation = AnalogModulation::FM;
    int bandwidth = 0;
    int ana_busy_lock = 0;
    int tot_analog = 0;
    int ctdcs_select = 0;
    int tail_tone = 0;
    qint64 mute_code = 0;

    static Channel make(Channel fields);  // construction checks
    bool operator==(const Channel&) const = default;
    bool is_empty() const { return rx_freq == 0; }
    bool is_digital() const { return mode == ChannelMode::DIGITAL; }
    bool is_analog() const { return mode == ChannelMode::ANALOG; }
    // The one time-out the channel record stores: `tot` for a digital channel; for an
    // analog one `tot_analog`, or `tot` while that is 0. Editors show and export this.
    int timeout() const { return is_digital() ? tot : analog_timeout(); }
    // The time-out the record stores while the channel is analog.
    int analog_timeout() const { return tot_analog != 0 ? tot_analog : tot; }
    // Sets an analog channel's time-out so that timeout() gives `index`: 0 also
    // clears `tot`, which would otherwise stand in for it.
    void set_analog_timeout(int index) {
        tot_analog = index;
        if (index == 0) tot = 0;
    }
};

struct Contact {
    QString uuid = new_uuid();
    int index = 0;
    QString name;
    ContactType contact_type = ContactType::GROUP;
    qint64 dmr_id = 0;

    static Contact make(Contact fields);
    bool operator==(const Contact&) const = default;
    bool is_empty() const;
};

struct EncryptionKey {
    QString uuid = new_uuid();
    int index = 0;
    QString alias;
    EncryptionType enc_type = EncryptionType::ARC;
    QString value;

    static EncryptionKey make(EncryptionKey fields);
    bool operator==(const EncryptionKey&) const = default;
    int get_expected_length() const;
    bool is_empty() const { return alias.isEmpty() || value.isEmpty(); }
};

struct GroupList {
    QString uuid = new_uuid();
    int index = 0;
    QString name;
    QStringList contacts;

    static GroupList make(GroupList fields);
    bool operator==(const GroupList&) const = default;
    bool is_empty() const { return name.isEmpty(); }
    void add_contact(const QString& contact_uuid, int max_contacts = MAX_GROUP_LIST_IDS);
    void remove_contact(const QString& contact_uuid);
};

struct Zone {
    QString uuid = new_uuid();
    int index = 0;
    QString name;
    QStringList channels;
    QList<bool> scan_list;
    std::array<int, 2> cur_ch{0, 0};

    static Zone make(Zone fields);
    bool operator==(const Zone&) const = default;
    bool is_empty() const { return name.isEmpty(); }
    void add_channel(const QString& channel_uuid);  // throws when the zone is full
    void remove_channel(const QString& channel_uuid);
    void set_channel_scan(int index, bool scan);
};

using ChannelPtr = std::shared_ptr<Channel>;
using ContactPtr = std::shared_ptr<Contact>;
using GroupListPtr = std::shared_ptr<GroupList>;
using ZonePtr = std::shared_ptr<Zone>;
using EncryptionKeyPtr = std::shared_ptr<EncryptionKey>;

// The container. Records are held by shared pointer so that editor tabs can keep
// references to the very objects the codeplug owns while lists change.
struct Codeplug {
    std::vector<ChannelPtr> channels;
    std::vector<ContactPtr> contacts;
    std::vector<GroupListPtr> group_lists;
    std::vector<ZonePtr> zones;
    std::vector<EncryptionKeyPtr> encryption_keys;
    std::optional<RadioSettings> settings;
    QByteArray cfg_data = QByteArray(SIZE_CFG, char(EMPTY_BYTE));
    QByteArray fm_data = QByteArray(SIZE_FM, char(EMPTY_BYTE));
    QByteArray dtmf_names_data = QByteArray(SIZE_DTMF_NAMES, char(EMPTY_BYTE));

    ChannelPtr get_channel(const QString& uuid) const;
    ContactPtr get_contact(const QString& uuid) const;
    GroupListPtr get_group_list(const QString& uuid) const;
    ZonePtr get_zone(const QString& uuid) const;
    EncryptionKeyPtr get_encryption_key(const QString& uuid) const;

    ChannelPtr get_channel_by_position(int position) const;
    ContactPtr get_contact_by_index(int index) const;
    EncryptionKeyPtr get_encryption_key_by_index(int index) const;

    // Add or replace by uuid: a record with the same uuid is removed first, the
    // given record goes to the end of the list.
    void add_channel(ChannelPtr channel);
    void add_contact(ContactPtr contact);
    void add_group_list(GroupListPtr group_list);
    void add_zone(ZonePtr zone);
    void add_encryption_key(EncryptionKeyPtr key);
    // Conveniences taking a record by value.
    ChannelPtr add_channel(Channel channel) {
        auto p = std::make_shared<Channel>(std::move(channel));
        add_channel(p);
        return p;
    }
    ContactPtr add_contact(Contact contact) {
        auto p = std::make_shared<Contact>(std::move(contact));
        add_contact(p);
        return p;
    }
    GroupListPtr add_group_list(GroupList gl) {
        auto p = std::make_shared<GroupList>(std::move(gl));
        add_group_list(p);
        return p;
    }
    ZonePtr add_zone(Zone zone) {
        auto p = std::make_shared<Zone>(std::move(zone));
        add_zone(p);
        return p;
    }
    EncryptionKeyPtr add_encryption_key(EncryptionKey key) {
        auto p = std::make_shared<EncryptionKey>(std::move(key));
        add_encryption_key(p);
        return p;
    }

    std::vector<ChannelPtr> get_active_channels() const;
    std::vector<ContactPtr> get_active_contacts() const;
    std::vector<GroupListPtr> get_active_group_lists() const;
    std::vector<ZonePtr> get_active_zones() const;
    std::vector<EncryptionKeyPtr> get_active_encryption_keys() const;

    QSet<int> get_used_positions() const;
    QStringList validate_channel_positions() const;
    std::vector<ChannelPtr> get_channels_sorted_by_position() const;
};

}  // namespace kv8m
