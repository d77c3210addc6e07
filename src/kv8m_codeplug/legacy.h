#pragma once
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/parser.h"

#include <QByteArray>
#include <optional>

// Reader of the older record layout (images without the layout marker).
namespace kv8m {

inline constexpr int LEGACY_GROUP_LIST_SIZE = GROUP_LIST_SIZE_LEGACY;        // 272
inline constexpr int LEGACY_MAX_GROUP_LISTS = MAX_GROUP_LISTS_LEGACY;        // 32
inline constexpr int LEGACY_MAX_GROUP_LIST_IDS = MAX_GROUP_LIST_IDS_LEGACY;  // 128

// The channel of `index` (slot 0 to 1,023) from a legacy-layout image, or absent.
// A record failing the construction checks is absent and writes a warning line.
std::optional<ParsedChannel> parse_channel_legacy(const QByteArray& data, int index, QString* failure = nullptr);

// Modulation from the analog options byte (same bits in both layouts); 3 reads as FM.
AnalogModulation analog_modulation_from_options(uint8_t options);

}  // namespace kv8m
