/*
 * Converts between the fixed-size entries of the message regions and Message records, and explains
 * beforehand what a text will lose on the way. Reading goes from parse_region through
 * parse_message to the timestamp and text helpers, which replace or drop damaged values instead of
 * failing. Writing goes from serialize_region through serialize_message, which lays fields over an
 * erased entry. The text checks and text_bytes follow the same order, GBK first and then ISO
 * 8859-1, and must keep agreeing, or a text reported as storable would be written empty.
 */
#include "kv8m_codeplug/messages.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/errors.h"

#include <QDate>
#include <QTime>
#include <cstring>

namespace kv8m {

namespace {

constexpr int CONTACT_OFFSET = 2;
constexpr int TIMESTAMP_OFFSET = 6;
constexpr int TIMESTAMP_SIZE = 6;

std::uint8_t byte_at(const QByteArray& data, int offset) { return std::uint8_t(data[offset]); }

// The range must lie inside `data`, as nothing here checks it; parse_timestamp relies on the size
// test in parse_message.
bool all_bytes(const QByteArray& data, int offset, int size, std::uint8_t value) {
    for (int i = offset; i < offset + size; ++i)
        if (byte_at(data, i) != value) return false;
    return true;
}

// A field out of range falls back to its lowest value, so one bad byte does not lose the rest. The
// bytes 24, 13, 5, 25, 61, 7 give 2024-01-05 00:00:07: month 13 becomes 1, hour 25 and minute 61
// become 0.
std::optional<QDateTime> parse_timestamp(const QByteArray& entry) {
    if (all_bytes(entry, TIMESTAMP_OFFSET, TIMESTAMP_SIZE, 0xFF) ||
        all_bytes(entry, TIMESTAMP_OFFSET, TIMESTAMP_SIZE, 0x00))
        return std::nullopt;
    const int year = 2000 + byte_at(entry, 6);
    const int month = byte_at(entry, 7) >= 1 && byte_at(entry, 7) <= 12 ? byte_at(entry, 7) : 1;
    const int day = byte_at(entry, 8) >= 1 && byte_at(entry, 8) <= 31 ? byte_at(entry, 8) : 1;
    const int hour = byte_at(entry, 9) <= 23 ? byte_at(entry, 9) : 0;
    const int minute = byte_at(entry, 10) <= 59 ? byte_at(entry, 10) : 0;
    const int second = byte_at(entry, 11) <= 59 ? byte_at(entry, 11) : 0;
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;  // 30 February, 31 April
    return QDateTime(date, QTime(hour, minute, second), Qt::UTC);
}

// Filler bytes are dropped wherever they stand, so text after a gap is joined to the text before
// it. This cannot split a GBK character, because neither 0x00 nor 0xFF occurs inside one.
QString parse_text(const QByteArray& entry) {
    QByteArray kept;
    kept.reserve(MESSAGE_TEXT_MAX_LENGTH);
    for (int i = MESSAGE_TEXT_OFFSET; i < MESSAGE_ENTRY_SIZE; ++i) {
        const char c = entry[i];
        if (c != '\0' && c != EMPTY_BYTE_CHAR) kept.append(c);
    }
    QString text;
    // Latin-1 gives a character for any byte, so this fallback cannot fail.
    if (!gbk_decode_strict(kept, text)) text = QString::fromLatin1(kept);
    return text.trimmed();
}

// The text field's bytes: GBK, else Latin-1, else nothing; at most the field's
// width, cut before a double-byte character that would not fit whole.
QByteArray text_bytes(const QString& text) {
    QByteArray bytes;
    if (gbk_encode(text, bytes)) {
        if (bytes.size() <= MESSAGE_TEXT_MAX_LENGTH) return bytes;
        // The cut is found by walking from the start, because a second byte can have the same
        // value as a lead byte and cannot be told apart on its own. One ASCII letter and 100
        // double-byte characters make 201 bytes; the walk stops at 199, since two more would pass
        // 200.
        int end = 0;
        while (end < bytes.size()) {
            // GBK lead bytes 0x81 to 0xFE start a two-byte character.
            const std::uint8_t b = std::uint8_t(bytes[end]);
            const int width = (b >= 0x81 && b <= 0xFE) ? 2 : 1;
            if (end + width > MESSAGE_TEXT_MAX_LENGTH) break;
            end += width;
        }
        return bytes.left(end);
    }
    // One character beyond Latin-1 empties the whole result, where toLatin1 alone would put a
    // substitute in its place. message_text_problem reports the same texts, so callers can refuse
    // them first.
    for (QChar c : text)
        if (c.unicode() > 0xFF) return QByteArray();
    return text.toLatin1().left(MESSAGE_TEXT_MAX_LENGTH);
}

}  // namespace

// A value outside the enumerators comes back as decimal digits, which parse_enum does not accept.
QString enum_name(MessageType v) {
    switch (v) {
        case MessageType::PRESET: return QStringLiteral("PRESET");
        case MessageType::DRAFT: return QStringLiteral("DRAFT");
        case MessageType::INBOX: return QStringLiteral("INBOX");
        case MessageType::OUTBOX: return QStringLiteral("OUTBOX");
    }
    return QString::number(int(v));
}

QString enum_name(CallType v) {
    switch (v) {
        case CallType::PRIVATE: return QStringLiteral("PRIVATE");
        case CallType::GROUP: return QStringLiteral("GROUP");
        case CallType::ALL_CALL: return QStringLiteral("ALL_CALL");
    }
    return QString::number(int(v));
}

// Compares against enum_name, so the two directions cannot drift apart. The match is exact,
// including case, and `out` is left alone when nothing matches.
bool parse_enum(const QString& name, MessageType& out) {
    for (MessageType t : {MessageType::PRESET, MessageType::DRAFT, MessageType::INBOX, MessageType::OUTBOX})
        if (enum_name(t) == name) {
            out = t;
            return true;
        }
    return false;
}

bool parse_enum(const QString& name, CallType& out) {
    for (CallType t : {CallType::PRIVATE, CallType::GROUP, CallType::ALL_CALL})
        if (enum_name(t) == name) {
            out = t;
            return true;
        }
    return false;
}

QString message_region_name(MessageType type) {
    switch (type) {
        case MessageType::PRESET: return QStringLiteral("presets");
        case MessageType::DRAFT: return QStringLiteral("drafts");
        case MessageType::INBOX: return QStringLiteral("inbox");
        case MessageType::OUTBOX: return QStringLiteral("outbox");
    }
    return QString();
}

// Searches through message_region_name, so a region is named in one place only. An empty name
// matches nothing, as the four types tried here have names.
std::optional<MessageType> message_region_type(const QString& region_name) {
    for (MessageType t : {MessageType::PRESET, MessageType::DRAFT, MessageType::INBOX, MessageType::OUTBOX})
        if (message_region_name(t) == region_name) return t;
    return std::nullopt;
}

// ---- records --------------------------------------------------------------------------

QString message_text_problem(const QString& text) {
    QByteArray scratch;
    if (gbk_encode(text, scratch)) return QString();
    QStringList beyond_latin1;  // each once, a character outside the basic plane whole
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate takes the next unit with it, so the pair is reported as one character.
        // A lone one at the end of the text counts by itself and, being above 0xFF, is still
        // reported.
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        const QString ch = text.mid(i, n);
        i += n - 1;
        if ((n == 2 || ch[0].unicode() > 0xFF) && !beyond_latin1.contains(ch)) beyond_latin1 << ch;
    }
    // GBK has failed by now, but each character fits Latin-1, so the entry can still hold the
    // text.
    if (beyond_latin1.isEmpty()) return QString();
    const auto quoted = [](const QStringList& chars) {
        QStringList out;
        for (const QString& ch : chars) out << '"' + ch + '"';
        return out.join(QStringLiteral(", "));
    };
    const QStringList not_gbk = gbk_missing_characters(text);
    // These characters alone would not block the text, but they rule out GBK while the others rule
    // out ISO 8859-1. In a text with both ñ and 中, the first set lacks ñ and the second lacks 中,
    // so the message names both sides.
    QStringList only_latin1;  // what GBK lacks that ISO 8859-1 has
    for (const QString& ch : not_gbk)
        if (!beyond_latin1.contains(ch)) only_latin1 << ch;
    if (only_latin1.isEmpty())
        return QStringLiteral("neither the radio's character set nor ISO 8859-1 has %1").arg(quoted(beyond_latin1));
    return QStringLiteral("the radio's character set lacks %1, and ISO 8859-1, which such a text is written in, "
                          "lacks %2")
        .arg(quoted(only_latin1), quoted(beyond_latin1));
}

QString message_problem_line(const Message& m) {
    const QString problem = message_text_problem(m.text);
    if (problem.isEmpty()) return QString();
    // The three values go into one arg call, so a "%1" typed in the message text is not taken for
    // a placeholder.
    return QStringLiteral("Preset message %1 '%2' cannot be stored: %3")
        .arg(QString::number(m.index + 1), m.text, problem);
}

QStringList message_latin1_only_characters(const QString& text) {
    // A refused text is not written at all, so a warning about how it will look would be
    // misleading.
    if (!message_text_problem(text).isEmpty()) return {};
    return gbk_missing_characters(text);
}

QString message_charset_warning_line(const Message& m) {
    const QStringList missing = message_latin1_only_characters(m.text);
    if (missing.isEmpty()) return QString();
    return QStringLiteral("Warning: preset message %1 '%2' has characters GBK lacks (%3): it is written as ISO 8859-1 "
                          "and the radio shows it differently")
        .arg(QString::number(m.index + 1), m.text, missing.join(QStringLiteral(", ")));
}

QString message_text_written(const QString& text) {
    QByteArray scratch;
    // Encodes with the writer's own helper and decodes again, so the result shows the same cut as
    // the entry.
    if (gbk_encode(text, scratch)) return gbk_decode(text_bytes(text));
    if (!message_text_problem(text).isEmpty()) return QString();
    return text.left(MESSAGE_TEXT_MAX_LENGTH);
}

Message Message::make(Message fields) {
    // This limit counts UTF-16 units, not stored bytes. A text of 200 Chinese characters passes
    // here, and text_bytes later cuts its 400 GBK bytes to the first 100 characters.
    if (fields.text.size() > MESSAGE_TEXT_MAX_LENGTH) {
        qsizetype n = MESSAGE_TEXT_MAX_LENGTH;
        if (fields.text[n - 1].isHighSurrogate()) --n;  // never half a character
        fields.text.truncate(n);
    }
    return fields;
}

bool Message::is_empty() const { return text.trimmed().isEmpty(); }

// Presets are also the fallback for a value outside the enumerators, so a valid reference comes
// back in any case.
QList<Message>& MessageStore::list(MessageType type) {
    switch (type) {
        case MessageType::DRAFT: return drafts;
        case MessageType::INBOX: return inbox;
        case MessageType::OUTBOX: return outbox;
        case MessageType::PRESET: break;
    }
    return presets;
}

// Dropping const is harmless here: the other overload only picks a member, and the result is const
// again.
const QList<Message>& MessageStore::list(MessageType type) const { return const_cast<MessageStore*>(this)->list(type); }

namespace {
// Returns copies in list order. Each keeps its own index, which is the slot and not the place in
// this list.
QList<Message> active(const QList<Message>& list) {
    QList<Message> out;
    for (const Message& m : list)
        if (!m.is_empty()) out.append(m);
    return out;
}
}  // namespace

QList<Message> MessageStore::get_active_presets() const { return active(presets); }
QList<Message> MessageStore::get_active_drafts() const { return active(drafts); }
QList<Message> MessageStore::get_active_inbox() const { return active(inbox); }
QList<Message> MessageStore::get_active_outbox() const { return active(outbox); }

// ---- reader ---------------------------------------------------------------------------

std::optional<Message> MessageParser::parse_message(const QByteArray& data, MessageType expected, int index) {
    // The fixed offsets used by the helpers below are valid only after this size test.
    if (data.size() < MESSAGE_ENTRY_SIZE) return std::nullopt;
    if (byte_at(data, 0) != std::uint8_t(expected)) return std::nullopt;
    Message m;
    m.index = index;
    m.message_type = expected;
    const std::uint8_t call = byte_at(data, 1);
    // An unknown call type does not reject the entry; it reads as PRIVATE.
    m.call_type = call <= 2 ? CallType(call) : CallType::PRIVATE;
    m.contact_id = _parse_bcd(data.mid(CONTACT_OFFSET, 4));
    m.timestamp = parse_timestamp(data);
    // The text comes from at most 200 bytes, so it meets the limit of Message::make without going
    // through it.
    m.text = parse_text(data);
    return m;
}

QList<Message> MessageParser::parse_region(const QByteArray& data, MessageType type, int count) {
    QList<Message> out;
    for (int i = 0; i < count; ++i) {
        if (data.size() < qsizetype(i + 1) * MESSAGE_ENTRY_SIZE) break;
        // Unused slots are skipped without renumbering: entries in slots 0 and 3 give two messages
        // with the indexes 0 and 3.
        if (auto m = parse_message(data.mid(qsizetype(i) * MESSAGE_ENTRY_SIZE, MESSAGE_ENTRY_SIZE), type, i))
            out.append(std::move(*m));
    }
    return out;
}

qint64 MessageParser::_parse_bcd(const QByteArray& bytes) { return qint64(decode_bcd(bytes)); }

// ---- writer ---------------------------------------------------------------------------

QByteArray MessageSerializer::serialize_message(const Message& message) {
    // Starting from an erased entry gives the right filler to whatever is not written below: the
    // reserved bytes, a missing contact or timestamp, and the rest of the text field.
    QByteArray entry = serialize_empty_entry();
    entry[0] = char(int(message.message_type));
    entry[1] = char(int(message.call_type));
    // The replacement has to be exactly four bytes long, or the fields after it would shift.
    if (message.contact_id > 0) entry.replace(CONTACT_OFFSET, 4, _to_bcd(message.contact_id));
    if (message.timestamp) {
        const QDate d = message.timestamp->date();
        const QTime t = message.timestamp->time();
        // The year is stored in one byte as an offset from 2000, so 2255 gives 255. An invalid
        // date has the year 0 in Qt and is refused here too. The month, 1 to 12, keeps a written
        // stamp from looking like either blank pattern.
        if (d.year() < 2000 || d.year() > 2255)
            throw Error(QStringLiteral("Message timestamp year %1 is outside 2000 to 2255").arg(d.year()));
        const char stamp[TIMESTAMP_SIZE] = {char(d.year() - 2000), char(d.month()),  char(d.day()),
                                            char(t.hour()),        char(t.minute()), char(t.second())};
        std::memcpy(entry.data() + TIMESTAMP_OFFSET, stamp, TIMESTAMP_SIZE);
    }
    if (!message.text.isEmpty()) {
        const QByteArray bytes = text_bytes(message.text);
        // text_bytes returns at most 200 bytes, which is the room from offset 56 to the end of the
        // entry, so the entry keeps its length.
        entry.replace(MESSAGE_TEXT_OFFSET, bytes.size(), bytes);
    }
    return entry;
}

QByteArray MessageSerializer::serialize_empty_entry() { return QByteArray(MESSAGE_ENTRY_SIZE, EMPTY_BYTE_CHAR); }

QByteArray MessageSerializer::serialize_region(const QList<Message>& messages, int count) {
    QByteArray region(qsizetype(count) * MESSAGE_ENTRY_SIZE, EMPTY_BYTE_CHAR);
    for (const Message& m : messages) {
        // A message left out here is not serialized either, so its timestamp cannot throw. One
        // that is kept and throws ends the whole region.
        if (m.index < 0 || m.index >= count) continue;
        // The type byte comes from the message, not from the region. A message whose message_type
        // differs from its region's would be skipped by parse_region as an empty slot.
        region.replace(qsizetype(m.index) * MESSAGE_ENTRY_SIZE, MESSAGE_ENTRY_SIZE, serialize_message(m));
    }
    return region;
}

int MessageSerializer::get_max_count(MessageType type) {
    switch (type) {
        case MessageType::DRAFT: return MAX_DRAFT_MESSAGES;
        case MessageType::INBOX: return MAX_INBOX_MESSAGES;
        case MessageType::OUTBOX: return MAX_OUTBOX_MESSAGES;
        case MessageType::PRESET: break;
    }
    return MAX_PRESET_MESSAGES;
}

// A negative number would turn into a huge one in the unsigned conversion, so it is taken as 0.
QByteArray MessageSerializer::_to_bcd(qint64 value) { return encode_bcd(quint64(value < 0 ? 0 : value)); }

}  // namespace kv8m
