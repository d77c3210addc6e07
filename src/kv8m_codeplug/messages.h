#pragma once
// The radio's short messages: the 256-byte entries of its four message regions
// (presets, drafts, inbox, outbox), the records read from them, and the
// stateless reader and writer between a region's bytes and a list of messages.
//
// Entry layout (offsets in the entry):
//   0      message type code of the region (anything else: empty slot)
//   1      call type (0 private, 1 group, 2 all call)
//   2..5   contact ID, BCD, least significant digit pair first; FF FF FF FF = none
//   6..11  timestamp: year - 2000, month, day, hour, minute, second; all FF / all 00 = none
//   12..55 reserved, written 0xFF
//   56..255 text, GBK, 0xFF after the text
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <optional>

namespace kv8m {

inline constexpr int MESSAGE_ENTRY_SIZE = 256;
inline constexpr int MESSAGE_TEXT_OFFSET = 56;
inline constexpr int MESSAGE_TEXT_MAX_LENGTH = 200;
inline constexpr int MAX_PRESET_MESSAGES = 16;
inline constexpr int MAX_DRAFT_MESSAGES = 256;
inline constexpr int MAX_INBOX_MESSAGES = 256;
inline constexpr int MAX_OUTBOX_MESSAGES = 256;

// The type code is the first byte of every used entry of the matching region.
enum class MessageType { PRESET = 0, DRAFT = 1, INBOX = 2, OUTBOX = 3 };
enum class CallType { PRIVATE = 0, GROUP = 1, ALL_CALL = 2 };

QString enum_name(MessageType v);  // "PRESET", ...
QString enum_name(CallType v);     // "PRIVATE", "GROUP", "ALL_CALL"
bool parse_enum(const QString& name, MessageType& out);
bool parse_enum(const QString& name, CallType& out);

// The message region that holds entries of a type ("presets", "drafts", "inbox",
// "outbox"), and the reverse (absent for a name that is not a message region).
QString message_region_name(MessageType type);
std::optional<MessageType> message_region_type(const QString& region_name);

struct Message {
    QString uuid = new_uuid();
    int index = 0;  // slot in its region, from 0
    MessageType message_type = MessageType::PRESET;
    CallType call_type = CallType::PRIVATE;
    qint64 contact_id = 0;  // 0: none
    // Wall-clock time as the radio keeps it, without a zone (held as UTC so
    // that no local-time rule shifts it).
    std::optional<QDateTime> timestamp;
    QString text;

    // Construction check: a text longer than MESSAGE_TEXT_MAX_LENGTH characters is cut.
    static Message make(Message fields);

    // Empty or only white space.
    bool is_empty() const;
};

struct MessageStore {
    QList<Message> presets;
    QList<Message> drafts;
    QList<Message> inbox;
    QList<Message> outbox;

    QList<Message>& list(MessageType type);
    const QList<Message>& list(MessageType type) const;

    QList<Message> get_active_presets() const;
    QList<Message> get_active_drafts() const;
    QList<Message> get_active_inbox() const;
    QList<Message> get_active_outbox() const;
};

// Why a message text cannot be stored in its entry, naming the characters; empty
// when it can. The entry holds GBK, or ISO 8859-1 for a text GBK cannot hold whole;
// a text that neither holds would reach the radio empty.
QString message_text_problem(const QString& text);
// "Preset message {index + 1} '{text}' cannot be stored: {message_text_problem}",
// or empty when the text can be stored.
QString message_problem_line(const Message& message);
// The characters GBK lacks in a text the entry still holds, as ISO 8859-1: the
// radio shows them as other characters. Empty for a text GBK holds whole, and for
// one message_text_problem refuses.
QStringList message_latin1_only_characters(const QString& text);
// "Warning: preset message {index + 1} '{text}' has characters GBK lacks ({characters}):
// it is written as ISO 8859-1 and the radio shows it differently", or empty.
QString message_charset_warning_line(const Message& message);
// The start of a text that its entry holds: the text cut to the field's 200 bytes,
// never half a character (a text written as ISO 8859-1 is cut by characters, one
// byte each); empty for a text message_text_problem refuses.
QString message_text_written(const QString& text);

class MessageParser {
public:
    // Absent for a short entry or one whose type byte is not `expected` (an empty slot).
    static std::optional<Message> parse_message(const QByteArray& data, MessageType expected, int index = 0);
    // The messages of the used slots among the first `count`, in slot order, each
    // with its slot number; a short region ends the scan at its last whole entry.
    static QList<Message> parse_region(const QByteArray& data, MessageType type, int count);
    // Four BCD bytes; all 0xFF gives 0, a nibble A to E makes the whole number 0.
    static qint64 _parse_bcd(const QByteArray& bytes);
};

class MessageSerializer {
public:
    // Throws kv8m::Error for a timestamp outside the years 2000 to 2255.
    static QByteArray serialize_message(const Message& message);
    static QByteArray serialize_empty_entry();
    // count entries; each message goes to the slot of its index (later ones win),
    // messages outside 0 .. count - 1 are left out, other slots stay erased.
    static QByteArray serialize_region(const QList<Message>& messages, int count);
    static int get_max_count(MessageType type);
    static QByteArray _to_bcd(qint64 value);
};

}  // namespace kv8m

Q_DECLARE_METATYPE(kv8m::MessageStore)
Q_DECLARE_METATYPE(std::optional<kv8m::MessageStore>)
