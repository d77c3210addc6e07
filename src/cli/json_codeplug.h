#pragma once
#include "kv8m_codeplug/models.h"

#include <QJsonArray>
#include <QJsonObject>

// Codeplug records <-> JSON objects: every field under its own name, enumerations
// as member names ("DIGITAL", "ALL_CALL", "AES_128"), an absent tone as null and
// references as the referenced record's uuid (empty text for none).
namespace kv8m::cli {

QJsonObject channel_to_json(const Channel& channel);
QJsonObject contact_to_json(const Contact& contact);
QJsonObject group_list_to_json(const GroupList& group_list);
QJsonObject zone_to_json(const Zone& zone);
QJsonObject encryption_key_to_json(const EncryptionKey& key);

// {"channels": [...], "contacts": [...], "group_lists": [...], "zones": [...],
//  "encryption_keys": [...]}, each list in codeplug order.
QJsonObject records_to_json(const Codeplug& codeplug);

// The inverse. A missing field takes the record's default (a missing or empty uuid
// a new one); a field of the wrong type or an unknown enumeration member fails with
// kv8m::Error naming the record and field, and so does a number or tone the record
// cannot store as it is (the message gives the allowed range), a zone of more than
// 200 channels and a group list of more than 32 contacts. Records are created
// through Record::make, so the construction checks apply.
Channel channel_from_json(const QJsonObject& object);
Contact contact_from_json(const QJsonObject& object);
GroupList group_list_from_json(const QJsonObject& object);
Zone zone_from_json(const QJsonObject& object);
EncryptionKey encryption_key_from_json(const QJsonObject& object);

// Appends the records of the five lists (those present) to `codeplug`, in order.
// The item number in a failure message counts from 0. Fails on two records of a
// list with one uuid, and on a reference of a written record to a uuid the lists
// do not hold or to an empty record (either would vanish from the image). Names are
// kept as given, for the writer to cut to their fields (CodeplugSerializer::
// text_warnings says where it does); a key value longer than its type holds is cut
// with a line in `warnings`.
void records_from_json(const QJsonObject& object, Codeplug& codeplug, QStringList* warnings = nullptr);

}  // namespace kv8m::cli
