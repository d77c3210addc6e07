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
    const QByteArray again = MessageSerializer::serialize_region(MessageParser::parse_region(written, type, count), count);
    if (again != written) fuzz::broken("a written region changed when read and written again", fuzz::first_difference(written, again));
    return 0;
}
