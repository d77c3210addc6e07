#pragma once
// The radio's 4 MiB serial flash: the regions the link names in its write
// frames, the message regions, and the places where the ZELK firmware keeps
// two copies of the configuration block and of each zone page.
#include <QString>
#include <array>
#include <cstdint>

namespace kv8m {

inline constexpr std::uint32_t SPI_FLASH_SIZE = 4 * 1024 * 1024;
inline constexpr std::uint32_t SPI_BLOCK_SIZE = 1024;
inline constexpr std::uint32_t SPI_BLOCK_COUNT = SPI_FLASH_SIZE / SPI_BLOCK_SIZE;

struct SpiRegion {
    const char* name;
    std::uint8_t region_id;
    std::uint32_t address;
    std::uint32_t size;
};

// In this order; `dtmf_names` lies inside the span of `schedules`.
inline constexpr std::array<SpiRegion, 12> SPI_REGIONS{{
    {"calibration", 0x40, 0x000000, 4096},
    {"main_settings", 0x90, 0x002000, 4096},
    {"channels", 0x91, 0x004000, 49152},
    {"zones", 0x92, 0x01C000, 131072},
    {"contacts", 0x93, 0x05C000, 65536},
    {"groups", 0x94, 0x07C000, 12288},
    {"dmr_keys", 0x95, 0x082000, 12288},
    {"call_log", 0x96, 0x088000, 49152},
    {"default_sms", 0x97, 0x094000, 4096},
    {"schedules", 0x98, 0x0C6000, 32768},
    {"fm_settings", 0x99, 0x0D6000, 4096},
    {"dtmf_names", 0x80, 0x0C7000, 256},
}};

struct MessageRegion {
    const char* name;
    std::uint32_t address;
    std::uint32_t size;
    int count;  // 256-byte entries
};

// Back to back from 0x094000 to 0x0C4FFF; "presets" is the `default_sms` region.
inline constexpr std::array<MessageRegion, 4> MESSAGE_REGIONS{{
    {"presets", 0x094000, 4096, 16},
    {"drafts", 0x095000, 65536, 256},
    {"inbox", 0x0A5000, 65536, 256},
    {"outbox", 0x0B5000, 65536, 256},
}};

inline const SpiRegion* find_spi_region(const QString& name) {
    for (const SpiRegion& r : SPI_REGIONS)
        if (name == QLatin1String(r.name)) return &r;
    return nullptr;
}

inline const SpiRegion* find_spi_region(std::uint8_t region_id) {
    for (const SpiRegion& r : SPI_REGIONS)
        if (r.region_id == region_id) return &r;
    return nullptr;
}

inline const MessageRegion* find_message_region(const QString& name) {
    for (const MessageRegion& r : MESSAGE_REGIONS)
        if (name == QLatin1String(r.name)) return &r;
    return nullptr;
}

// Configuration block banks: a bank is live when its last four bytes hold "QMRB".
inline constexpr std::uint32_t SETTINGS_BANK0_ADDR = 0x2000;
inline constexpr std::uint32_t SETTINGS_BANK1_ADDR = 0x3000;
inline constexpr std::uint32_t BANK0_MAGIC_OFFSET = 0x2FFC;
inline constexpr std::uint32_t BANK1_MAGIC_OFFSET = 0x3FFC;

// Zone pages: page k at 0x1C000 + k * 4096 has its twin B copy 0x20000 further on;
// the last eight bytes of a page are its marker.
inline constexpr std::uint32_t ZONE_PAGE_SIZE = 4096;
inline constexpr std::uint32_t ZONE_AB_BANK_OFFSET = 131072;
inline constexpr std::uint32_t ZONE_AB_MARKER_OFFSET = 4088;
inline constexpr std::array<std::uint8_t, 8> ZONE_AB_MARKER{0xFF, 0xFF, 0xFF, 0xFF, 'Q', 'M', 'R', 'B'};

}  // namespace kv8m
