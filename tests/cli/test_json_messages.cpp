// Messages as JSON for `kv8m messages`: the presets a document hands to a write.
#include "cli/json_messages.h"
#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::cli;

namespace {

// Text that is not valid JSON, or not an object, becomes an empty object here without an error, so
// a typo in a test document would be read as a document with no members.
QJsonObject doc(const char* json) { return QJsonDocument::fromJson(json).object(); }

// Returns the error text instead of throwing, and a fixed marker when the document is accepted, so
// a missing refusal shows up as a readable mismatch. Exceptions other than Error pass through and
// fail the test.
QString refusal(const char* json) {
    try {
        presets_from_json(doc(json));
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("(accepted)");
}

}  // namespace

TEST(MessagesJson, ReadDocumentGivesBackItsPresets) {
    MessageStore store;
    Message m;
    m.index = 4;
    m.call_type = CallType::ALL_CALL;
    m.contact_id = 2345678;
    m.timestamp = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    m.text = QStringLiteral("你好");
    store.presets = {m};
    // The same message is also in the inbox, yet only one comes back below: presets_from_json
    // takes the presets alone.
    store.inbox = {m};
    const QJsonObject json = message_store_to_json(store);
    EXPECT_EQ(json.value("inbox").toArray().size(), 1);
    // The written time has no zone suffix. The later comparison with m.timestamp, which is UTC,
    // checks that reading it back gives the same instant.
    EXPECT_EQ(json.value("presets").toArray()[0].toObject().value("timestamp").toString(), "2024-12-31T23:59:59");

    const QList<Message> back = presets_from_json(json);
    ASSERT_EQ(back.size(), 1);
    EXPECT_EQ(back[0].index, 4);
    // The test never sets message_type on m; what is checked is the type the returned message has.
    EXPECT_EQ(back[0].message_type, MessageType::PRESET);
    EXPECT_EQ(back[0].call_type, CallType::ALL_CALL);
    EXPECT_EQ(back[0].contact_id, 2345678);
    EXPECT_EQ(back[0].timestamp, m.timestamp);
    EXPECT_EQ(back[0].text, m.text);

    // Only the index is required; a long text is cut like any new record.
    QJsonObject long_text;
    long_text.insert("index", 0);
    long_text.insert("text", QString(250, u'x'));
    QJsonObject bare;
    bare.insert("index", 15);
    QJsonObject document;
    // Slot 15 stands before slot 0 on purpose: the results are checked in document order, with the
    // long text of slot 0 at position 1.
    document.insert("presets", QJsonArray{bare, long_text});
    const QList<Message> minimal = presets_from_json(document);
    ASSERT_EQ(minimal.size(), 2);
    EXPECT_EQ(minimal[0].call_type, CallType::PRIVATE);
    EXPECT_FALSE(minimal[0].timestamp);
    EXPECT_EQ(minimal[1].text.size(), 200);

    // The cut is reported as a name cut to its field is; a text that fits is not.
    QStringList warnings;
    presets_from_json(document, &warnings);
    // Comparing the complete list also proves that the bare message gives no warning. Each x takes
    // one byte, so 250 characters are cut to 200.
    EXPECT_EQ(warnings, QStringList({QStringLiteral("Warning: preset message 1 '%1' is longer than its 200-byte field: "
                                                    "it is written as '%2'")
                                         .arg(QString(250, u'x'), QString(200, u'x'))}));
}

TEST(MessagesJson, RefusalsNameTheMember) {
    // Each message starts with the path of the offending member, counted from 0, so the second use
    // of slot 2 is reported at presets[1]. Several values lie just past a limit: 16 after slot 15,
    // 100000000 after 99999999, and the last second of 1999 before the year 2000. 1.5 is refused
    // rather than rounded, and 30 February although its format is right. In the first document
    // "drafts" is unknown too, but the missing presets list is what gets reported.
    const struct {
        const char* json;
        const char* message;
    } cases[] = {
        {R"({"drafts": []})", "presets: expected a list of messages"},
        {R"({"presets": [7]})", "presets[0]: expected an object"},
        {R"({"presets": [{"text": "x"}]})", "presets[0].index: expected a slot from 0 to 15"},
        {R"({"presets": [{"index": 16}]})", "presets[0].index: expected a slot from 0 to 15"},
        {R"({"presets": [{"index": 1.5}]})", "presets[0].index: expected a slot from 0 to 15"},
        {R"({"presets": [{"index": 2}, {"index": 2}]})", "presets[1].index: slot 2 is used twice"},
        {R"({"presets": [{"index": 0, "call_type": "GROUPS"}]})",
         "presets[0].call_type: expected PRIVATE, GROUP or ALL_CALL"},
        {R"({"presets": [{"index": 0, "contact_id": 100000000}]})",
         "presets[0].contact_id: expected a DMR ID from 0 to 99999999"},
        {R"({"presets": [{"index": 0, "timestamp": "2024-02-30T00:00:00"}]})",
         "presets[0].timestamp: expected yyyy-MM-ddTHH:mm:ss of the years 2000 to 2255"},
        {R"({"presets": [{"index": 0, "timestamp": "1999-12-31T23:59:59"}]})",
         "presets[0].timestamp: expected yyyy-MM-ddTHH:mm:ss of the years 2000 to 2255"},
        {R"({"presets": [{"index": 0, "text": 5}]})", "presets[0].text: expected a text"},
        {R"({"presets": [{"index": 0, "txt": "QRV"}]})", "presets[0]: unknown key \"txt\" (did you mean \"text\"?)"},
        {R"({"presets": [], "preset": []})", "the document: unknown key \"preset\" (did you mean \"presets\"?)"},
    };
    for (const auto& c : cases) {
        // Adds the JSON text to a failure message, as all cases share the same EXPECT line.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(refusal(c.json).toStdString(), c.message);
    }
}
