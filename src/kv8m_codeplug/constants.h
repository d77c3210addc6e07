/*
 * Fixes where each area of the codeplug image starts, how large it is, and how many records of
 * what size it holds. The areas follow one another without gaps: each offset is the previous
 * offset plus the previous size, so resizing one area moves all those after it. Sizes, counts and
 * offsets are separate literals, so they must be changed together.
 */
#pragma once
#include <cstdint>

// Geometry of the codeplug image and the byte codes of its records.
namespace kv8m {

inline constexpr int OFFSET_CFG = 0x0;
inline constexpr int SIZE_CFG = 0x1000;

inline constexpr int OFFSET_CHANNELS = 0x1000;
inline constexpr int SIZE_CHANNELS = 0xC000;
inline constexpr int CHANNEL_SIZE = 48;
inline constexpr int MAX_CHANNELS = 1024;

inline constexpr int OFFSET_CONTACTS = 0xD000;
inline constexpr int SIZE_CONTACTS = 0x10000;
inline constexpr int CONTACT_SIZE = 32;
inline constexpr int MAX_CONTACTS = 2048;

inline constexpr int OFFSET_GROUPLISTS = 0x1D000;
inline constexpr int SIZE_GROUPLISTS = 0x3000;
inline constexpr int GROUP_LIST_SIZE = 80;
// 150 lists of 80 bytes take 12,000 of the area's 12,288 bytes; the legacy 32 of 272 take 8,704.
inline constexpr int MAX_GROUP_LISTS = 150;
inline constexpr int GROUP_LIST_SIZE_LEGACY = 272;
inline constexpr int MAX_GROUP_LISTS_LEGACY = 32;
inline constexpr int MAX_GROUP_LIST_IDS = 32;
inline constexpr int MAX_GROUP_LIST_IDS_LEGACY = 128;

inline constexpr int OFFSET_ENCRYPT = 0x20000;
inline constexpr int SIZE_ENCRYPT = 0x3000;
inline constexpr int ENCRYPT_KEY_SIZE = 48;
inline constexpr int MAX_ENCRYPT_KEYS = 256;

inline constexpr int OFFSET_ZONES = 0x23000;
inline constexpr int SIZE_ZONES = 0x20000;
inline constexpr int ZONE_SIZE = 512;
inline constexpr int MAX_ZONES = 256;
inline constexpr int MAX_ZONE_CHANNELS = 200;
inline constexpr int ZONE_SCAN_LIST_OFFSET = 0x1A4;
inline constexpr int ZONE_SCAN_LIST_SIZE = 25;

inline constexpr int OFFSET_FM = 0x43000;
inline constexpr int SIZE_FM = 0x400;

inline constexpr int OFFSET_DTMF_NAMES = 0x43400;
inline constexpr int SIZE_DTMF_NAMES = 0x100;
inline constexpr int DTMF_NAME_SIZE = 16;
inline constexpr int MAX_DTMF_NAMES = 16;

// OFFSET_DTMF_NAMES + SIZE_DTMF_NAMES = 0x43500. The legacy size is 256 bytes less, 0x43400, so
// such an image ends where the DTMF names would start.
inline constexpr int TOTAL_SIZE = 275712;
inline constexpr int TOTAL_SIZE_LEGACY = 275456;

inline constexpr uint8_t EMPTY_BYTE = 0xFF;
inline constexpr const char* BETA41_MAGIC = "QMRB";
inline constexpr int BETA41_MAGIC_OFFSET = 4092;  // last four bytes of the configuration block

// 446.00625 MHz is 44600625 units.
inline constexpr int FREQ_MULTIPLIER = 100000;  // 10 Hz units per MHz
inline constexpr int MAX_FREQ = 100000000;      // 1,000 MHz in 10 Hz units

inline constexpr uint8_t CHANNEL_MODE_DIGITAL = 0;
inline constexpr uint8_t CHANNEL_MODE_ANALOG = 1;
inline constexpr uint8_t POWER_LOW = 0;
inline constexpr uint8_t POWER_HIGH = 1;
inline constexpr uint8_t SCAN_ADD = 0;
inline constexpr uint8_t SCAN_REMOVE = 128;
inline constexpr uint8_t CONTACT_TYPE_PRIVATE = 0;
inline constexpr uint8_t CONTACT_TYPE_GROUP = 1;
inline constexpr uint8_t CONTACT_TYPE_ALL_CALL = 2;

}  // namespace kv8m
