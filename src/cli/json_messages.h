#pragma once
#include "kv8m_codeplug/messages.h"

#include <QJsonObject>

// Messages as JSON: {"presets": [...], "drafts": [...], "inbox": [...], "outbox": [...]},
// each message {"index", "call_type", "contact_id", "timestamp", "text"}; the
// timestamp is "yyyy-MM-ddTHH:mm:ss" (the radio's clock, no zone) or null.
namespace kv8m::cli {

QJsonObject message_to_json(const Message& message);
QJsonObject message_store_to_json(const MessageStore& store);

// The preset messages of a document as written by message_store_to_json (only
// its "presets" member is read). Every field but "index" may be left out.
// Throws kv8m::Error naming the offending member: an index outside 0 to 15 or
// used twice, an unknown call type, a contact ID outside 0 to 99,999,999, a
// timestamp that is not a date and time of the years 2000 to 2255, a key no message
// (or, at the top, no message list) has. A text longer than its entry adds a line to
// `warnings`.
QList<Message> presets_from_json(const QJsonObject& document, QStringList* warnings = nullptr);

}  // namespace kv8m::cli
