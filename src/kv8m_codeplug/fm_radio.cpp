/*
 * Converts the FM broadcast block between raw bytes and FMSettings, in both directions. Parsing
 * reads five header bytes, then walks sixteen 48-byte presets, each a 16-byte name followed by
 * sixteen two-byte frequencies. Serializing starts from a block filled with 0xFF and writes the
 * same positions, so bytes left unwritten read back as empty. Neither direction reports an error
 * of its own: values out of range are clamped, cut or treated as empty. No state is kept between
 * calls.
 */
#include "kv8m_codeplug/fm_radio.h"

#include "kv8m_codeplug/codecs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv8m {
namespace {

// Byte map of the block header.
constexpr int FM_OFFSET_MODE = 0;
constexpr int FM_OFFSET_STANDBY = 1;
constexpr int FM_OFFSET_AREA = 2;
constexpr int FM_OFFSET_CHANNEL = 3;
constexpr int FM_OFFSET_SCAN_MODE = 4;
// Byte map of a preset.
constexpr int FM_PRESET_OFFSET_NAME = 0;
constexpr int FM_PRESET_OFFSET_FREQS = 16;

constexpr int FM_MAX_SELECTION = 15;
constexpr quint16 FM_FREQ_EMPTY = 0xFFFF;

// Reads an erased 0xFF byte as 0, the default of each header field. The cast matters: where char
// is signed, 0xFF would become -1 and miss the test.
int header_byte(const QByteArray& block, int offset) {
    const int v = static_cast<unsigned char>(block[offset]);
    return v == 0xFF ? 0 : v;
}

bool gbk_lead_byte(unsigned char b) { return b >= 0x81 && b <= 0xFE; }

}  // namespace

FMPreset FMPreset::make(FMPreset p) {
    p.name.truncate(FM_NAME_SIZE);
    p.frequencies.resize(FM_FREQ_COUNT, 0.0);
    return p;
}

QList<FMPreset> FMSettings::default_presets() {
    QList<FMPreset> presets;
    presets.reserve(FM_PRESET_COUNT);
    for (int i = 0; i < FM_PRESET_COUNT; ++i) {
        FMPreset p;
        p.index = i;
        presets.append(p);
    }
    return presets;
}

FMSettings FMSettings::make(FMSettings s) {
    // Presets already present keep their index and content; with three given, the added ones are
    // numbered 3 to 15.
    if (s.presets.size() > FM_PRESET_COUNT) s.presets.resize(FM_PRESET_COUNT);
    while (s.presets.size() < FM_PRESET_COUNT) {
        FMPreset p;
        p.index = int(s.presets.size());
        s.presets.append(p);
    }
    return s;
}

// ---------------------------------------------------------------------------------------

FMSettings FMParser::parse(const QByteArray& data) {
    QByteArray block = data.left(FM_DATA_SIZE);
    if (block.size() < FM_DATA_SIZE) block.append(FM_DATA_SIZE - block.size(), EMPTY_BYTE_CHAR);

    FMSettings s;
    s.mode = header_byte(block, FM_OFFSET_MODE);
    s.standby = header_byte(block, FM_OFFSET_STANDBY);
    s.selected_area = std::min(header_byte(block, FM_OFFSET_AREA), FM_MAX_SELECTION);
    s.selected_channel = std::min(header_byte(block, FM_OFFSET_CHANNEL), FM_MAX_SELECTION);
    s.scan_mode = header_byte(block, FM_OFFSET_SCAN_MODE);

    // A new FMSettings already holds 16 default presets, so without this the parsed ones would
    // land at places 16 to 31.
    s.presets.clear();
    for (int i = 0; i < FM_PRESET_COUNT; ++i)
        s.presets.append(_parse_preset(block.constData() + FM_HEADER_SIZE + FM_PRESET_SIZE * i, i));
    return s;
}

FMPreset FMParser::_parse_preset(const char* data, int index) {
    FMPreset p;
    p.index = index;
    p.name = _decode_name(data + FM_PRESET_OFFSET_NAME);
    for (int j = 0; j < FM_FREQ_COUNT; ++j)
        p.frequencies[j] = _decode_frequency(data + FM_PRESET_OFFSET_FREQS + FM_FREQ_SIZE * j);
    return p;
}

QString FMParser::_decode_name(const char* data) {
    // The name ends at the first 0xFF or after 16 bytes. GBK uses no 0xFF byte, so the search
    // cannot stop inside a two-byte character.
    const char* end = std::find(data, data + FM_NAME_SIZE, EMPTY_BYTE_CHAR);
    const QByteArray bytes(data, end - data);
    if (bytes.isEmpty()) return QString();

    // Valid GBK decodes to text that encodes back to the same bytes; the shared decoder
    // silently skips invalid sequences, so a mismatch means the bytes are not GBK and
    // the name is taken as ISO 8859-1, one character per byte.
    QString name = gbk_decode(bytes);
    QByteArray again;
    if (!gbk_encode(name, again) || again != bytes) name = QString::fromLatin1(bytes);

    // Strips zero characters from both ends; those between other characters stay.
    qsizetype first = 0;
    qsizetype last = name.size();
    while (first < last && name[first] == QChar(0)) ++first;
    while (last > first && name[last - 1] == QChar(0)) --last;
    return name.mid(first, last - first);
}

double FMParser::_decode_frequency(const char* data) {
    const auto* b = reinterpret_cast<const unsigned char*>(data);
    // Little-endian, in tenths of a MHz: the bytes D9 03 give 0x03D9 = 985, which is 98.5 MHz.
    const quint16 raw = quint16(b[0] | (b[1] << 8));
    if (raw == FM_FREQ_EMPTY || raw == 0) return 0.0;
    const double mhz = raw / 10.0;
    if (mhz < FM_FREQ_MIN || mhz > FM_FREQ_MAX) return 0.0;
    return mhz;
}

// ---------------------------------------------------------------------------------------

QByteArray FMSerializer::serialize(const FMSettings& settings) {
    QByteArray block(FM_DATA_SIZE, EMPTY_BYTE_CHAR);
    block[FM_OFFSET_MODE] = char(settings.mode & 0xFF);
    block[FM_OFFSET_STANDBY] = char(settings.standby & 0xFF);
    block[FM_OFFSET_AREA] = char(std::clamp(settings.selected_area, 0, FM_MAX_SELECTION));
    block[FM_OFFSET_CHANNEL] = char(std::clamp(settings.selected_channel, 0, FM_MAX_SELECTION));
    block[FM_OFFSET_SCAN_MODE] = char(settings.scan_mode & 0xFF);

    // The place in the list decides where a preset is written; its index field is not consulted.
    // Presets past the sixteenth are dropped and missing ones stay 0xFF.
    const qsizetype count = std::min<qsizetype>(settings.presets.size(), FM_PRESET_COUNT);
    for (qsizetype i = 0; i < count; ++i)
        _serialize_preset(settings.presets[i], block.data() + FM_HEADER_SIZE + FM_PRESET_SIZE * i);
    return block;
}

void FMSerializer::_serialize_preset(const FMPreset& preset, char* dest) {
    std::memset(dest, 0xFF, FM_PRESET_SIZE);
    const QByteArray name = _encode_name(preset.name);
    // _encode_name returns at most 16 bytes, so this copy cannot run into the frequencies.
    std::memcpy(dest + FM_PRESET_OFFSET_NAME, name.constData(), size_t(name.size()));
    const qsizetype count = std::min<qsizetype>(preset.frequencies.size(), FM_FREQ_COUNT);
    for (qsizetype j = 0; j < count; ++j)
        _encode_frequency(preset.frequencies[j], dest + FM_PRESET_OFFSET_FREQS + FM_FREQ_SIZE * j);
}

QByteArray FMSerializer::_encode_name(const QString& name) {
    if (name.isEmpty()) return QByteArray();
    const QString text = name.left(FM_NAME_SIZE);
    QByteArray bytes;
    if (gbk_encode(text, bytes)) {
        // Never leave half of a two-byte character at the end: the reader would no
        // longer see valid GBK and would show the whole name as ISO 8859-1.
        qsizetype keep = 0;
        // Counts whole characters up to 16 bytes. One ASCII letter and eight two-byte characters
        // make 17 bytes: after the letter and seven characters keep is 15, the next step would
        // reach 17, so the name is cut at 15.
        while (keep < bytes.size()) {
            const qsizetype step = gbk_lead_byte(static_cast<unsigned char>(bytes[keep])) ? 2 : 1;
            if (keep + step > FM_NAME_SIZE) break;
            keep += step;
        }
        bytes.truncate(keep);
        return bytes;
    }
    for (QChar c : text)
        if (c.unicode() > 0xFF) return QByteArray();  // neither encoding holds it: no name
    return text.toLatin1();
}

void FMSerializer::_encode_frequency(double mhz, char* dest) {
    // Written this way round so that NaN counts as empty too.
    if (!(mhz > 0.0 && mhz >= FM_FREQ_MIN && mhz <= FM_FREQ_MAX)) {
        dest[0] = dest[1] = EMPTY_BYTE_CHAR;
        return;
    }
    // Rounded because the product can fall just below a whole number, where a plain cast would
    // lose a tenth. The range check above keeps the result within 760 to 1080.
    const auto raw = quint16(std::nearbyint(mhz * 10.0));  // halves to even
    dest[0] = char(raw & 0xFF);
    dest[1] = char(raw >> 8);
}

}  // namespace kv8m
