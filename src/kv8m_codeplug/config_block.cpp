// Configuration block codec. Placeholder until the byte map lands.
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

namespace kv8m {

RadioSettings CodeplugParser::parse_settings(const QByteArray&) { return RadioSettings{}; }

QByteArray CodeplugSerializer::serialize_settings(const RadioSettings&, const QByteArray& cfg_data) {
    return cfg_data;
}

}  // namespace kv8m
