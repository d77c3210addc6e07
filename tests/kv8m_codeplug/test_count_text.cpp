// Counts in user-visible texts: one takes the singular.
#include "kv8m_codeplug/codeplug_check.h"
#include "kv8m_codeplug/codeplug_diff.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/models.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {

// Checks a codeplug that holds just one key with this value and returns the first message
// containing "digit". With no such message the result is a null string, which matches neither
// expected text, so a lost finding fails its row.
QString key_finding(const QString& value) {
    Codeplug cp;
    EncryptionKey k;
    k.alias = "Team";
    k.value = value;
    cp.add_encryption_key(k);
    for (const Finding& f : check(cp))
        if (f.message.contains("digit")) return f.message;
    return QString();
}

// Two callers that build their own sentences, the image check and the diff entry, are covered next
// to the plain helpers.
TEST(CountText, OneTakesTheSingular) {
    DiffEntry one_byte;
    one_byte.bytes = true;
    one_byte.first_byte = one_byte.last_byte = 0x1C8;
    one_byte.area = "configuration block";
    // The copy changes nothing but the last address. Both ends count, so 0x1C8-0x1C8 is 1 byte and
    // 0x1C8-0x1C9 is 2.
    DiffEntry two_bytes = one_byte;
    two_bytes.last_byte = 0x1C9;
    const struct {
        QString text, expected;
    } cases[] = {
        {count_text(0, "channel"), "0 channels"},
        {count_text(1, "channel"), "1 channel"},
        {count_text(2, "group list"), "2 group lists"},
        {count_text(1, "Channel"), "1 Channel"},
        {count_text(3, "entry", "entries"), "3 entries"},
        {count_text_thousands(1, "contact"), "1 contact"},
        {count_text_thousands(1234, "contact"), "1,234 contacts"},
        {assess_image(QByteArray(1, '\0')).reason, "the file has 1 byte"},
        {assess_image(QByteArray(2, '\0')).reason, "the file has 2 bytes"},
        {one_byte.text(), "~ bytes 0x001C8-0x001C8 (configuration block, 1 byte)"},
        {two_bytes.text(), "~ bytes 0x001C8-0x001C9 (configuration block, 2 bytes)"},
        {key_finding("1"), "the value has 1 digit; an ARC key has 10"},
        {key_finding("12"), "the value has 2 digits; an ARC key has 10"},
    };
    // EXPECT rather than ASSERT, so one wrong text does not hide the rows after it.
    for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

}  // namespace
