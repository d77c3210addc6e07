// `kv8m build`: a JSON document to a codeplug image. A document is either refused
// with an error or written; what is written reads back without a warning and
// keeps every record the document held.
#include "fuzz_common.h"

#include "cli/json_document.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    QJsonObject document;
    if (!fuzz::json_object(data, size, document)) return 0;
    QByteArray image;
    Codeplug built;
    try {
        built = cli::codeplug_from_json(document);
        image = CodeplugSerializer::serialize(built);
    } catch (const Error&) {
        return 0;  // refused with a message
    }
    const Codeplug read = CodeplugParser(image).parse();
    const auto counts = [](const Codeplug& cp) {
        return QStringLiteral("%1 channels, %2 contacts, %3 group lists, %4 zones, %5 keys")
            .arg(cp.get_active_channels().size())
            .arg(cp.get_active_contacts().size())
            .arg(cp.get_active_group_lists().size())
            .arg(cp.get_active_zones().size())
            .arg(cp.get_active_encryption_keys().size());
    };
    if (counts(read) != counts(built)) fuzz::broken("records were lost", counts(built) + " -> " + counts(read));
    return 0;
}
