#pragma once
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/where_used.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv8m {

// A record read from one slot, still carrying the image-side references as the
// numbers stored in the image. `CodeplugParser::parse` turns them into uuids.
struct ParsedChannel {
    Channel channel;
    int contact_number = 0;     // contact slot + 1; 0 none
    int group_list_number = 0;  // group list slot + 1; 0 none
    int encrypt_number = 0;     // key slot + 1; 0 none
};

struct ParsedGroupList {
    GroupList group_list;
    QList<int> contact_numbers;  // contact slot + 1, in list order
    QList<int> outside_slots;    // references past the contact area, which the reader skips
};

struct ParsedZone {
    Zone zone;
    QList<int> channel_slots;  // channel slot (position - 1), in zone order
    QList<bool> scan_flags;    // parallel to channel_slots
    QList<int> outside_slots;  // references past the channel area, which the reader skips
};

// A reference stored in the image that names a slot holding no record: the reader
// drops it, so the check of a file reports it.
struct DroppedReference {
    RecordKind from_kind;  // channel, group list or zone
    QString from_uuid;     // the referring record in the parsed codeplug
    const char* field;     // "contact", "group_list", "encryption_key", "contacts", "channels"
    int number;            // the stored number: contact or group list slot + 1, key number, channel position
                           // (above the area's last for a zone or group list entry past its area)
};

// A DMR ID whose stored BCD bytes the reader does not take as they stand, so the
// next write stores other bytes: a digit A-E makes the whole ID 0 (a contact of ID
// 0 is dropped), a digit F reads as 0.
struct UnreadableId {
    enum Problem { NOT_DECIMAL, DIGIT_F };
    Problem problem;
    RecordKind kind;    // channel, contact or settings
    QString uuid;       // the record in the parsed codeplug; empty for settings and dropped contacts
    int number;         // channel position or contact slot + 1; 0 for settings
    QString name;       // the record's name as read
    const char* field;  // "dmr_id" or "radio_id"
    QByteArray stored;  // the four bytes
    quint32 read_as;    // the ID the reader made of them
};

// A record the reader skips because it fails its construction checks (a channel
// frequency above 1,000 MHz, a contact ID above 16,777,215): the next write leaves
// its slot erased.
struct SkippedRecord {
    RecordKind kind;
    int number;      // channel position, or slot + 1
    QString name;    // as stored
    QString reason;  // the construction check's message
};

// Reads a codeplug image (either size, either record layout) into a Codeplug.
// Bad records never stop a read: they are skipped with a warning line.
class CodeplugParser {
public:
    // Fails with "Invalid file size: ..." unless the image has one of the two sizes.
    explicit CodeplugParser(QByteArray data);
    static CodeplugParser from_file(const QString& filename);

    Codeplug parse();

    // Single records; absent for an empty slot, a slot outside the area, or a
    // record that fails its construction checks (which also writes a warning line).
    std::optional<ParsedChannel> parse_channel(int index) const;
    std::optional<Contact> parse_contact(int index) const;
    // `maxlist` is the number of lists of the layout; reading one record does not use it.
    // `datasize` is the record size and `listsize` the number of contact references.
    std::optional<ParsedGroupList> parse_group_list(int index, int maxlist, int datasize, int listsize) const;
    std::optional<ParsedZone> parse_zone(int index) const;
    std::optional<EncryptionKey> parse_encryption_key(int index) const;

    // Configuration block decoder (implemented beside the configuration block map).
    static RadioSettings parse_settings(const QByteArray& cfg_data);
    static QStringList parse_dtmf_names(const QByteArray& data);
    static quint32 _parse_bcd(const QByteArray& bcd_bytes);

    QByteArray data;
    bool _beta41_layout = false;                       // true for the current layout, set by parse()
    std::vector<DroppedReference> dropped_references;  // set by parse()
    std::vector<UnreadableId> unreadable_ids;          // set by parse()
    // Set by parse(); the single-record reads add to it.
    mutable std::vector<SkippedRecord> skipped_records;
};

}  // namespace kv8m
