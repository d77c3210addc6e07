// Message entries of the radio's message regions, byte by byte.
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/messages.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {

// An entry of the given type with every other byte erased, then `patch` bytes
// written at `offset`.
QByteArray entry(std::uint8_t type, int offset = 0, const QByteArray& patch = {}) {
    QByteArray e(MESSAGE_ENTRY_SIZE, char(0xFF));
    e[0] = char(type);
    e.replace(offset, patch.size(), patch);
    return e;
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

Message parsed(const QByteArray& e, MessageType type = MessageType::INBOX) {
    const auto m = MessageParser::parse_message(e, type, 7);
    EXPECT_TRUE(m.has_value());
    return m.value_or(Message());
}

QString chinese(int n) {
    const QString pattern = QStringLiteral("你好世界短信");
    QString out;
    for (int i = 0; i < n; ++i) out += pattern[i % pattern.size()];
    return out;
}

}  // namespace

TEST(MessageEntry, EmptySlotsAndShortEntries) {
    EXPECT_FALSE(MessageParser::parse_message(QByteArray(256, char(0xFF)), MessageType::PRESET));
    // An inbox entry inside the drafts region is not a draft.
    EXPECT_FALSE(MessageParser::parse_message(entry(2), MessageType::DRAFT));
    EXPECT_FALSE(MessageParser::parse_message(entry(0).left(255), MessageType::PRESET));

    const Message m = parsed(entry(2));
    EXPECT_EQ(m.index, 7);
    EXPECT_EQ(m.message_type, MessageType::INBOX);
    EXPECT_EQ(m.call_type, CallType::PRIVATE);
    EXPECT_EQ(m.contact_id, 0);
    EXPECT_FALSE(m.timestamp);
    EXPECT_EQ(m.text, "");
    EXPECT_TRUE(m.is_empty());
}

TEST(MessageEntry, CallTypeAndContactId) {
    EXPECT_EQ(parsed(entry(2, 1, hex("01"))).call_type, CallType::GROUP);
    EXPECT_EQ(parsed(entry(2, 1, hex("02"))).call_type, CallType::ALL_CALL);
    EXPECT_EQ(parsed(entry(2, 1, hex("07"))).call_type, CallType::PRIVATE);

    const struct {
        const char* bytes;
        qint64 id;
    } ids[] = {
        {"78563402", 2345678}, {"785634f2", 2345678},  {"1a000000", 0},
        {"ffffffff", 0},       {"99999999", 99999999}, {"01000000", 1},
    };
    for (const auto& c : ids) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(parsed(entry(2, 2, hex(c.bytes))).contact_id, c.id);
        EXPECT_EQ(MessageParser::_parse_bcd(hex(c.bytes)), c.id);
    }

    EXPECT_EQ(MessageSerializer::_to_bcd(2345678), hex("78563402"));
    EXPECT_EQ(MessageSerializer::_to_bcd(123456789), hex("89674523"));  // ninth digit dropped
    Message m;
    m.contact_id = 0;
    EXPECT_EQ(MessageSerializer::serialize_message(m).mid(2, 4), hex("ffffffff"));
    m.contact_id = 2345678;
    EXPECT_EQ(MessageSerializer::serialize_message(m).mid(2, 4), hex("78563402"));
}

TEST(MessageEntry, Timestamps) {
    const struct {
        const char* bytes;
        std::optional<QDateTime> when;
    } cases[] = {
        {"180c1f173b3b", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC)},
        {"180d0f0a0b0c", QDateTime(QDate(2024, 1, 15), QTime(10, 11, 12), Qt::UTC)},  // month 13
        {"1801000a0b0c", QDateTime(QDate(2024, 1, 1), QTime(10, 11, 12), Qt::UTC)},   // day 0
        {"180101183c3c", QDateTime(QDate(2024, 1, 1), QTime(0, 0, 0), Qt::UTC)},      // 24:60:60
        {"18021e000000", std::nullopt},                                               // 30 February
        {"18041f000000", std::nullopt},                                               // 31 April
        {"ffffffffffff", std::nullopt},
        {"000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Message m = parsed(entry(2, 6, hex(c.bytes)));
        EXPECT_EQ(m.timestamp, c.when);
    }

    Message m;
    m.timestamp = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    EXPECT_EQ(MessageSerializer::serialize_message(m).mid(6, 6), hex("180c1f173b3b"));
    m.timestamp.reset();
    EXPECT_EQ(MessageSerializer::serialize_message(m).mid(6, 6), hex("ffffffffffff"));
    m.timestamp = QDateTime(QDate(1999, 12, 31), QTime(0, 0), Qt::UTC);
    EXPECT_THROW(MessageSerializer::serialize_message(m), Error);
}

TEST(MessageEntry, TextField) {
    // A short word followed by erased bytes, or by zero bytes, reads as the word.
    EXPECT_EQ(parsed(entry(0, 56, "Hello"), MessageType::PRESET).text, "Hello");
    EXPECT_EQ(parsed(entry(0, 56, QByteArray("Hello") + QByteArray(195, '\0')), MessageType::PRESET).text, "Hello");
    EXPECT_EQ(parsed(entry(2, 56, "  On my way \n")).text, "On my way");
    // Not GBK (a lead byte without its trail byte): read as Latin-1.
    EXPECT_EQ(parsed(entry(2, 56, hex("41e9"))).text, QStringLiteral("Aé"));
    // The reserved bytes are not read.
    EXPECT_EQ(parsed(entry(2, 12, QByteArray(44, 'x'))).text, "");

    // Chinese text written by the writer reads back unchanged.
    Message m;
    m.message_type = MessageType::PRESET;
    m.text = chinese(30);
    const QByteArray written = MessageSerializer::serialize_message(m);
    QByteArray gbk;
    ASSERT_TRUE(gbk_encode(m.text, gbk));
    EXPECT_EQ(written.mid(56, 60), gbk);
    EXPECT_EQ(written.mid(116), QByteArray(140, char(0xFF)));
    EXPECT_EQ(written.mid(12, 44), QByteArray(44, char(0xFF)));
    EXPECT_EQ(parsed(written, MessageType::PRESET).text, m.text);
}

TEST(MessageEntry, LongTexts) {
    // 120 characters of two bytes each: the field keeps the first 200 bytes.
    Message m;
    m.text = chinese(120);
    const QByteArray field = MessageSerializer::serialize_message(m).mid(56);
    ASSERT_EQ(field.size(), 200);
    EXPECT_EQ(parsed(MessageSerializer::serialize_message(m), MessageType::PRESET).text, chinese(100));

    // A double-byte character that would be cut in half is left out whole, so
    // the field stays valid GBK and reads back as GBK.
    m.text = QString(199, u'a') + chinese(3);
    const QByteArray cut = MessageSerializer::serialize_message(m);
    EXPECT_EQ(cut.mid(56, 199), QByteArray(199, 'a'));
    EXPECT_EQ(std::uint8_t(cut[255]), 0xFF);
    EXPECT_EQ(parsed(cut, MessageType::PRESET).text, QString(199, u'a'));

    // A character outside GBK: the whole text goes as Latin-1, or not at all.
    m.text = QStringLiteral("Caf\u00e9 \U0001F600");  // the emoji is in neither
    EXPECT_EQ(MessageSerializer::serialize_message(m).mid(56), QByteArray(200, char(0xFF)));
    m.text = QStringLiteral("\u00fe\u00ff\u00e9 x");  // þ and ÿ are not in GBK
    EXPECT_EQ(MessageSerializer::serialize_message(m).mid(56, 5), hex("feffe92078"));

    // The record cuts a longer text to 200 characters when it is made.
    Message fields;
    fields.text = QString(250, u'x');
    EXPECT_EQ(Message::make(fields).text.size(), 200);
    fields.text = QString(199, u'x') + QStringLiteral("\U0001F600");  // a pair at the cut
    EXPECT_EQ(Message::make(fields).text, QString(199, u'x'));
}

TEST(MessageRegion, SlotsKeepTheirNumbers) {
    QByteArray region(16 * 256, char(0xFF));
    region.replace(5 * 256, 256, entry(0, 56, "five"));
    region.replace(9 * 256, 256, entry(1, 56, "a draft"));  // wrong type: empty
    const QList<Message> read = MessageParser::parse_region(region, MessageType::PRESET, 16);
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].index, 5);
    EXPECT_EQ(read[0].text, "five");

    // A short region ends at its last whole entry; the count limits the scan.
    EXPECT_EQ(MessageParser::parse_region(region.left(5 * 256 + 255), MessageType::PRESET, 16).size(), 0);
    EXPECT_EQ(MessageParser::parse_region(region, MessageType::PRESET, 5).size(), 0);
}

TEST(MessageRegion, WriterPlacesBySlotAndDropsOutsiders) {
    Message a;
    a.index = 3;
    a.text = "three";
    Message b;
    b.index = 20;
    b.text = "twenty";
    Message c;
    c.index = 3;
    c.text = "later three";
    const QByteArray region = MessageSerializer::serialize_region({a, b, c}, 16);
    ASSERT_EQ(region.size(), 4096);
    EXPECT_EQ(region.mid(768, 256), MessageSerializer::serialize_message(c));
    QByteArray rest = region;
    rest.replace(768, 256, MessageSerializer::serialize_empty_entry());
    EXPECT_EQ(rest, QByteArray(4096, char(0xFF)));

    EXPECT_EQ(MessageSerializer::serialize_empty_entry(), QByteArray(256, char(0xFF)));
    EXPECT_EQ(MessageSerializer::get_max_count(MessageType::PRESET), 16);
    EXPECT_EQ(MessageSerializer::get_max_count(MessageType::DRAFT), 256);
    EXPECT_EQ(MessageSerializer::get_max_count(MessageType::INBOX), 256);
    EXPECT_EQ(MessageSerializer::get_max_count(MessageType::OUTBOX), 256);
}

TEST(MessageRegion, FullPresetRegionRoundTrips) {
    QList<Message> written;
    for (int i = 0; i < 16; ++i) {
        Message m;
        m.index = 15 - i;  // list order is not slot order
        m.call_type = CallType(i % 3);
        m.contact_id = i * 1111111;
        if (i % 2) m.timestamp = QDateTime(QDate(2000 + i * 10, 1 + i % 12, 1 + i), QTime(i, 2 * i, 3 * i), Qt::UTC);
        m.text = i % 4 ? QStringLiteral(" Message %1 ").arg(i) : chinese(i + 1);
        written.append(m);
    }
    const QList<Message> read =
        MessageParser::parse_region(MessageSerializer::serialize_region(written, 16), MessageType::PRESET, 16);
    ASSERT_EQ(read.size(), 16);
    for (const Message& r : read) {
        SCOPED_TRACE(r.index);
        const Message& w = written[15 - r.index];
        EXPECT_EQ(r.call_type, w.call_type);
        EXPECT_EQ(r.contact_id, w.contact_id);
        EXPECT_EQ(r.timestamp, w.timestamp);
        EXPECT_EQ(r.text, w.text.trimmed());
        EXPECT_NE(r.uuid, w.uuid);
    }
}

TEST(MessageStore, ActiveListsSkipBlankMessages) {
    MessageStore store;
    Message blank;
    blank.text = " \t";
    Message used;
    used.text = "x";
    store.presets = {blank, used};
    store.inbox = {used, used};
    EXPECT_EQ(store.get_active_presets().size(), 1);
    EXPECT_EQ(store.get_active_drafts().size(), 0);
    EXPECT_EQ(store.get_active_inbox().size(), 2);
    EXPECT_EQ(store.get_active_outbox().size(), 0);
    EXPECT_EQ(&store.list(MessageType::INBOX), &store.inbox);
    EXPECT_EQ(message_region_type("outbox"), MessageType::OUTBOX);
    EXPECT_EQ(message_region_type("default_sms"), std::nullopt);
    EXPECT_EQ(message_region_name(MessageType::DRAFT), "drafts");
}

// A text that neither GBK nor ISO 8859-1 holds whole would reach the radio empty: the
// problem names the characters; what can be stored reads back as the entry gives it.
TEST(MessageEntry, TextsTheEntryCannotHold) {
    const struct {
        QString text;
        QString problem;
    } cases[] = {
        {QStringLiteral("Bin unterwegs – später"),
         QStringLiteral("the radio's character set lacks \"ä\", and ISO 8859-1, which such a text is written in, "
                        "lacks \"–\"")},
        {QStringLiteral("Bin da 😀"), QStringLiteral("neither the radio's character set nor ISO 8859-1 has \"😀\"")},
        {QStringLiteral("안녕 안녕"),
         QStringLiteral("neither the radio's character set nor ISO 8859-1 has \"안\", \"녕\"")},
        {QStringLiteral("Köln Straße"), QString()},  // ISO 8859-1 holds it
        {QStringLiteral("你好 – QRV"), QString()},   // GBK holds it
        {QStringLiteral("QRV"), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(message_text_problem(c.text), c.problem);
        Message m;
        m.index = 2;
        m.text = c.text;
        const QString line = message_problem_line(m);
        EXPECT_EQ(line, c.problem.isEmpty()
                            ? QString()
                            : QStringLiteral("Preset message 3 '%1' cannot be stored: %2").arg(c.text, c.problem));
        if (c.problem.isEmpty()) {
            EXPECT_EQ(message_text_written(c.text), c.text);
        }
    }
    // Cut to 200 bytes: one each in ASCII and ISO 8859-1, two for é in GBK.
    EXPECT_EQ(message_text_written(QString(250, u'x')), QString(200, u'x'));
    EXPECT_EQ(message_text_written(QString(250, u'ö')), QString(200, u'ö'));
    EXPECT_EQ(message_text_written(QString(250, u'é')), QString(100, u'é'));
    EXPECT_EQ(message_text_written(QStringLiteral("Bin da 😀")), QString());
}
