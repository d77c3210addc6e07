// `kv8m messages write`: the presets of a JSON document. A document is refused
// with an error or gives presets the region writer takes; the written region
// reads back with the same messages in the same slots.
#include "fuzz_common.h"

#include "cli/json_messages.h"
#include "kv8m_codeplug/errors.h"

#include <QJsonDocument>

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!doc.isObject()) return 0;
    QList<Message> presets;
    QByteArray region;
    try {
        presets = cli::presets_from_json(doc.object());
        region = MessageSerializer::serialize_region(presets, MAX_PRESET_MESSAGES);
    } catch (const Error&) {
        return 0;
    }
    const QList<Message> read = MessageParser::parse_region(region, MessageType::PRESET, MAX_PRESET_MESSAGES);
    const QByteArray again = MessageSerializer::serialize_region(read, MAX_PRESET_MESSAGES);
    if (again != region) fuzz::broken("a written region changed when read and written again", fuzz::first_difference(region, again));
    return 0;
}
