// The FM block decoder. Any block decodes, and the block written from what was
// decoded is a fixed point: decoding and writing it again gives the same bytes.
#include "fuzz_common.h"

#include "kv8m_codeplug/fm_radio.h"

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    const FMSettings settings = FMParser::parse(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (settings.presets.size() != FM_PRESET_COUNT) fuzz::broken("preset count", QString::number(settings.presets.size()));
    const QByteArray block = FMSerializer::serialize(settings);
    if (block.size() != FM_DATA_SIZE) fuzz::broken("block size", QString::number(block.size()));
    const QByteArray again = FMSerializer::serialize(FMParser::parse(block));
    if (again != block) fuzz::broken("a written block changed when read and written again", fuzz::first_difference(block, again));
    return 0;
}
