/*
 * Writes messages and whole message stores as JSON, and reads the preset list back. The writers
 * also define what the reader accepts: its lists of known keys are taken from the JSON of a
 * default message and a default store. Reading goes entry by entry through one validating
 * function, with the set of slots taken so far passed along to catch a repeat. Drafts, inbox and
 * outbox are accepted as keys but their contents are not looked at.
 */
#include "cli/json_messages.h"

#include "cli/json_keys.h"

#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/utils.h"

#include <QJsonArray>
#include <QSet>

namespace kv8m::cli {

namespace {

// Used for writing only. The reader spells out its own date and time patterns and a length of 19
// (10 for the date, the T, 8 for the time), so a change here needs one there.
const char* const TIME_FORMAT = "yyyy-MM-ddTHH:mm:ss";

QJsonArray list_to_json(const QList<Message>& list) {
    QJsonArray out;
    for (const Message& m : list) out.append(message_to_json(m));
    return out;
}

// Validates one entry and throws at its first wrong member. `used` holds the slots of the entries
// before it; the caller adds this one's slot afterwards.
Message preset_from_json(const QJsonValue& value, const QString& where, const QSet<int>& used, QStringList* warnings) {
    if (!value.isObject()) throw Error(QStringLiteral("%1: expected an object").arg(where));
    const QJsonObject o = value.toObject();
    check_known_keys(o, message_to_json(Message{}).keys(), where);
    Message m;
    m.message_type = MessageType::PRESET;

    const QJsonValue index = o.value("index");
    // A missing index is not a number, so it is refused too. For a fraction such as 2.5 toInt()
    // gives 0, which differs from 2.5 and fails the comparison.
    if (!index.isDouble() || index.toDouble() != double(index.toInt()) || index.toInt() < 0 ||
        index.toInt() >= MAX_PRESET_MESSAGES)
        throw Error(QStringLiteral("%1.index: expected a slot from 0 to %2").arg(where).arg(MAX_PRESET_MESSAGES - 1));
    m.index = index.toInt();
    if (used.contains(m.index)) throw Error(QStringLiteral("%1.index: slot %2 is used twice").arg(where).arg(m.index));

    if (o.contains("call_type") && !parse_enum(o.value("call_type").toString(), m.call_type))
        throw Error(QStringLiteral("%1.call_type: expected PRIVATE, GROUP or ALL_CALL").arg(where));

    if (o.contains("contact_id")) {
        const QJsonValue id = o.value("contact_id");
        const double d = id.toDouble(-1);
        // The range is tested before the cast, so the cast cannot overflow; the round trip then
        // refuses fractions, as 12.5 comes back as 12.
        if (!id.isDouble() || d < 0 || d > 99999999 || d != double(qint64(d)))
            throw Error(QStringLiteral("%1.contact_id: expected a DMR ID from 0 to 99999999").arg(where));
        m.contact_id = qint64(d);
    }

    // Null counts as absent because message_to_json writes null for a message without a time.
    const QJsonValue stamp = o.value("timestamp");
    if (!stamp.isUndefined() && !stamp.isNull()) {
        // Date and time apart: a wall-clock time is never shifted by a local-time rule.
        const QString text = stamp.toString();
        const QDate date = QDate::fromString(text.left(10), "yyyy-MM-dd");
        const QTime time = QTime::fromString(text.mid(11), "HH:mm:ss");
        // The length test comes before text[10], which a shorter text would not have. A date such
        // as 2024-02-30 parses as invalid and is refused here.
        if (!stamp.isString() || text.size() != 19 || text[10] != u'T' || !date.isValid() || !time.isValid() ||
            date.year() < 2000 || date.year() > 2255)
            throw Error(
                QStringLiteral("%1.timestamp: expected yyyy-MM-ddTHH:mm:ss of the years 2000 to 2255").arg(where));
        m.timestamp = QDateTime(date, time, Qt::UTC);
    }

    if (o.contains("text") && !o.value("text").isString())
        throw Error(QStringLiteral("%1.text: expected a text").arg(where));
    m.text = o.value("text").toString();
    const Message made = Message::make(m);
    // A text cut to the entry is reported as a name cut to its field is; a text that
    // cannot be stored at all is left to message_problem_line.
    const QString written = message_text_written(made.text);
    // Compares with the text as given, not the one in `made`. This only warns: the message is
    // still returned, and a caller passing no list gets no warning.
    if (warnings && written != m.text && message_text_problem(made.text).isEmpty())
        *warnings << QStringLiteral("Warning: preset message %1 '%2' is longer than its %3-byte field: it is written "
                                    "as '%4'")
                         .arg(QString::number(m.index + 1), text_excerpt(m.text),
                              QString::number(MESSAGE_TEXT_MAX_LENGTH), written);
    return made;
}

}  // namespace

QJsonObject message_to_json(const Message& m) {
    QJsonObject o;
    o.insert("index", m.index);
    o.insert("call_type", enum_name(m.call_type));
    o.insert("contact_id", m.contact_id);
    o.insert("timestamp", m.timestamp ? QJsonValue(m.timestamp->toString(TIME_FORMAT)) : QJsonValue());
    o.insert("text", m.text);
    return o;
}

QJsonObject message_store_to_json(const MessageStore& store) {
    QJsonObject o;
    o.insert("presets", list_to_json(store.presets));
    o.insert("drafts", list_to_json(store.drafts));
    o.insert("inbox", list_to_json(store.inbox));
    o.insert("outbox", list_to_json(store.outbox));
    return o;
}

QList<Message> presets_from_json(const QJsonObject& document, QStringList* warnings) {
    check_known_keys(document, message_store_to_json(MessageStore{}).keys(), QStringLiteral("the document"));
    const QJsonValue presets = document.value("presets");
    // A document without "presets" is refused here, while an empty list gives an empty result.
    if (!presets.isArray()) throw Error(QStringLiteral("presets: expected a list of messages"));
    QList<Message> out;
    QSet<int> used;
    const QJsonArray list = presets.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // The number in the path is the place in the list, not the slot: a bad slot in the third
        // entry is reported as presets[2].index.
        out.append(preset_from_json(list[i], QStringLiteral("presets[%1]").arg(i), used, warnings));
        used.insert(out.last().index);
    }
    return out;
}

}  // namespace kv8m::cli
