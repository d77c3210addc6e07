// The FM block decoder. Any block decodes, and the block written from what was
// decoded reads and writes back the same.
#include "fuzz_common.h"

#include "kv8m_codeplug/fm_radio.h"

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    const FMSettings settings = FMParser::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (settings.presets.size() != FM_PRESET_COUNT)
        fuzz::broken("preset count", QString::number(settings.presets.size()));
    const QByteArray block = FMSerializer::serialize(settings);
    if (block.size() != FM_DATA_SIZE) fuzz::broken("block size", QString::number(block.size()));
    fuzz::check_fixed_point(
        block, [](const QByteArray& b) { return FMSerializer::serialize(FMParser::parse(b)); },
        [](QByteArray b) {
            fuzz::blank_fields(b, FM_HEADER_SIZE, FM_PRESET_SIZE, FM_PRESET_COUNT, 0, FM_NAME_SIZE);
            return b;
        });
    return 0;
}
