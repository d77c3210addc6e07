#pragma once
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

namespace kv8m {

// uuid -> image-side number (contact index, group list index, key number, channel slot).
using IndexMap = QHash<QString, int>;

// Writes a Codeplug as a 275,712-byte image in the current layout.
class CodeplugSerializer {
public:
    // Renumbers the codeplug's records in place; throws kv8m::Error on refusal.
    static QByteArray serialize(Codeplug& codeplug);
    // Writes the image whole; a failure leaves an existing file untouched.
    static void to_file(Codeplug& codeplug, const QString& filename);

    // Record writers (current layout). Empty records give an all-0xFF record.
    static QByteArray serialize_channel(const Channel& channel, const IndexMap& contact_idx_map,
                                        const IndexMap& group_list_idx_map, const IndexMap& encrypt_idx_map);
    static QByteArray serialize_contact(const Contact& contact);
    static QByteArray serialize_zone(const Zone& zone, const IndexMap& channel_idx_map);
    static QByteArray serialize_encryption_key(const EncryptionKey& key);
    static QByteArray serialize_group_list(const GroupList& group_list, const IndexMap& contact_idx_map,
                                           int group_list_size = GROUP_LIST_SIZE,
                                           int max_contacts = MAX_GROUP_LIST_IDS);

    // Configuration block encoder (implemented beside the configuration block map).
    static QByteArray serialize_settings(const RadioSettings& settings, const QByteArray& cfg_data);
    static QByteArray serialize_dtmf_names(const QStringList& names);

    // Why a key value cannot be written so that it reads back, or "" when it can:
    // a byte 0xFF inside the value ends the value for the reader. The key editor
    // checks typed values with it; serialize refuses such a key.
    static QString key_value_problem(const QString& value);
    // Warning lines for texts the writer changes: names longer than their field
    // (written cut) and names with characters GBK lacks (written as ISO 8859-1,
    // which the radio shows garbled). Used by tools that write without an editor.
    static QStringList text_warnings(const Codeplug& codeplug);
    static QByteArray _to_bcd(qint64 value);
};

}  // namespace kv8m
