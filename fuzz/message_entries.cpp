// The message entry reader over a region's bytes. The first input byte picks the
// region type; the rest is the region. The region written from what was read is a
// fixed point of reading and writing.
#include "fuzz_common.h"

#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/messages.h"

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    fuzz::Bytes in(data, size);
    const auto type = MessageType(in.u8() % 4);
    const QByteArray region = in.rest();
    const int count = MessageSerializer::get_max_count(type);
    MessageParser::parse_message(region, type, 0);
    const QList<Message> read = MessageParser::parse_region(region, type, count);
    QByteArray written;
    try {
        written = MessageSerializer::serialize_region(read, count);
    } catch (const Error& e) {
        fuzz::broken("the writer refused what the reader gave", e.message());
    }
    fuzz::check_fixed_point(
        written,
        [&](const QByteArray& b) {
            return MessageSerializer::serialize_region(MessageParser::parse_region(b, type, count), count);
        },
        [&](QByteArray b) {
            fuzz::blank_fields(b, 0, MESSAGE_ENTRY_SIZE, count, MESSAGE_TEXT_OFFSET,
                               MESSAGE_ENTRY_SIZE - MESSAGE_TEXT_OFFSET);
            return b;
        });
    return 0;
}
