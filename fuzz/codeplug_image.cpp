// The codeplug reader over images of both sizes and both layouts. What the reader
// accepts must come back out of `dump` and go through `build` again, and the image
// written then is a fixed point of reading and writing.
//
// Input: a whole image of either size as it is, or a compact form that mutates
// well: one flag byte (bit 0 the older size, bit 1 start from the demo image
// instead of an erased one, bit 2 write the layout marker, bit 3 clear it), then
// patches of (area, 16-bit offset in the area, length, bytes).
#include "fuzz_common.h"

#include "cli/json_document.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QJsonDocument>
#include <algorithm>
#include <cstring>

using namespace kv8m;

namespace {

struct Area {
    int offset;
    int size;
};
constexpr Area AREAS[] = {
    {OFFSET_CFG, SIZE_CFG},
    {OFFSET_CHANNELS, SIZE_CHANNELS},
    {OFFSET_CONTACTS, SIZE_CONTACTS},
    {OFFSET_GROUPLISTS, SIZE_GROUPLISTS},
    {OFFSET_ENCRYPT, SIZE_ENCRYPT},
    {OFFSET_ZONES, SIZE_ZONES},
    {OFFSET_FM, SIZE_FM},
    {OFFSET_DTMF_NAMES, SIZE_DTMF_NAMES},
};

const QByteArray& demo_image() {
    static const QByteArray image = [] {
        Codeplug cp = make_demo_codeplug();
        return CodeplugSerializer::serialize(cp);
    }();
    return image;
}

QByteArray image_from(const std::uint8_t* data, size_t size) {
    if (size == size_t(TOTAL_SIZE) || size == size_t(TOTAL_SIZE_LEGACY))
        return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    fuzz::Bytes in(data, size);
    const std::uint8_t flags = in.u8();
    const int total = (flags & 1) ? TOTAL_SIZE_LEGACY : TOTAL_SIZE;
    QByteArray image = (flags & 2) ? demo_image().left(total) : QByteArray(total, char(EMPTY_BYTE));
    if (flags & 4) std::memcpy(image.data() + BETA41_MAGIC_OFFSET, BETA41_MAGIC, 4);
    if (flags & 8) std::memset(image.data() + BETA41_MAGIC_OFFSET, 0, 4);
    while (!in.empty()) {
        const Area& area = AREAS[in.u8() % std::size(AREAS)];
        const int at = area.offset + in.u16() % area.size;
        const QByteArray bytes = in.take(in.u8());
        const qsizetype n = std::min<qsizetype>(bytes.size(), image.size() - at);
        if (n > 0) std::memcpy(image.data() + at, bytes.constData(), size_t(n));
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    CodeplugParser parser(image_from(data, size));
    Codeplug read = parser.parse();

    // dump, then build from the dump's text
    const QByteArray dump = QJsonDocument(cli::codeplug_to_json(read)).toJson(QJsonDocument::Compact);
    Codeplug rebuilt;
    QByteArray written;
    try {
        rebuilt = cli::codeplug_from_json(QJsonDocument::fromJson(dump).object());
    } catch (const Error& e) {
        fuzz::broken("build refused a dump", e.message());
    }
    try {
        written = CodeplugSerializer::serialize(rebuilt);
    } catch (const Error& e) {
        fuzz::broken("the writer refused what the reader gave", e.message());
    }

    CodeplugParser again(written);
    Codeplug reread = again.parse();
    const QByteArray twice = CodeplugSerializer::serialize(reread);
    if (twice != written)
        fuzz::broken("a written image changed when read and written again", fuzz::first_difference(written, twice));
    return 0;
}
