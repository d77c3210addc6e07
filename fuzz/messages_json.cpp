// `kv8m messages write`: the presets of a JSON document. A document is refused
// with an error or gives presets the region writer takes; the written region
// reads back with the same messages in the same slots.
#include "fuzz_common.h"

#include "cli/json_messages.h"
#include "kv8m_codeplug/errors.h"

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    QJsonObject document;
    if (!fuzz::json_object(data, size, document)) return 0;
    QList<Message> presets;
    QByteArray region;
    try {
        presets = cli::presets_from_json(document);
        region = MessageSerializer::serialize_region(presets, MAX_PRESET_MESSAGES);
    } catch (const Error&) {
        return 0;
    }
    fuzz::check_fixed_point(
        region,
        [](const QByteArray& b) {
            return MessageSerializer::serialize_region(
                MessageParser::parse_region(b, MessageType::PRESET, MAX_PRESET_MESSAGES), MAX_PRESET_MESSAGES);
        },
        [](QByteArray b) {
            fuzz::blank_fields(b, 0, MESSAGE_ENTRY_SIZE, MAX_PRESET_MESSAGES, MESSAGE_TEXT_OFFSET,
                               MESSAGE_ENTRY_SIZE - MESSAGE_TEXT_OFFSET);
            return b;
        });
    return 0;
}
