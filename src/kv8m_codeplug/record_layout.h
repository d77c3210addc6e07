#pragma once
#include <cstdint>

// Byte maps of the records of the codeplug image. Offsets are from the start of
// the record; multi-byte integers are little-endian. The reader and the writer
// both use these maps, so a field moves in one place only.
//
// Bit fields are given as a shift and a mask applied after the shift:
//     value = (byte >> SHIFT) & MASK
namespace kv8m {

// Channel record, current layout (48 bytes). Every field is read whatever the mode.
namespace channel_map {
inline constexpr int SIZE = 48;

inline constexpr int FLAGS = 0x00;
inline constexpr int MONITOR_SHIFT = 0, MONITOR_MASK = 0x1;
inline constexpr int TIME_SLOT_SHIFT = 1, TIME_SLOT_MASK = 0x1;
inline constexpr int DMR_MODE_SHIFT = 2, DMR_MODE_MASK = 0x1;
inline constexpr int OWN_ID_SHIFT = 3, OWN_ID_MASK = 0x1;  // set: use_radio_id false
inline constexpr int RX_TX_SHIFT = 4, RX_TX_MASK = 0x3;
inline constexpr int ANALOG_SHIFT = 6, ANALOG_MASK = 0x1;  // set: analog, clear: digital

inline constexpr int SCRAMBLE_COLOR = 0x01;
inline constexpr int SCRAMBLE_SHIFT = 0, SCRAMBLE_MASK = 0xF;
inline constexpr int COLOR_CODE_SHIFT = 4, COLOR_CODE_MASK = 0xF;

inline constexpr int TOT_POWER = 0x02;
inline constexpr int TOT_SHIFT = 0, TOT_MASK = 0x3F;
inline constexpr int HIGH_POWER_SHIFT = 6, HIGH_POWER_MASK = 0x1;

inline constexpr int PRIORITY_SCAN = 0x03;
inline constexpr int TAIL_TONE_SHIFT = 0, TAIL_TONE_MASK = 0x7;
inline constexpr int ANA_BUSY_LOCK_SHIFT = 3, ANA_BUSY_LOCK_MASK = 0x3;
inline constexpr int DMR_BUSY_LOCK_SHIFT = 5, DMR_BUSY_LOCK_MASK = 0x3;
inline constexpr int SCAN_REMOVE_SHIFT = 7, SCAN_REMOVE_MASK = 0x1;

inline constexpr int ANALOG_OPTIONS = 0x04;
inline constexpr int CTDCS_SELECT_SHIFT = 1, CTDCS_SELECT_MASK = 0x7;
inline constexpr int MODULATION_SHIFT = 4, MODULATION_MASK = 0x3;  // 3 reads as FM
inline constexpr int BANDWIDTH_SHIFT = 6, BANDWIDTH_MASK = 0x1;

inline constexpr int RX_FREQ = 0x05;     // u32, 10 Hz units; 0 and 0xFFFFFFFF read as 0
inline constexpr int TX_FREQ = 0x09;     // u32
inline constexpr int RX_CTCSS = 0x0D;    // tone word
inline constexpr int TX_CTCSS = 0x0F;    // tone word
inline constexpr int CONTACT = 0x11;     // u16 contact slot; 0xFFFF none
inline constexpr int GROUP_LIST = 0x13;  // u8 group list slot + 1; 0 none
inline constexpr int ENCRYPT = 0x14;     // u16 key slot + 1; 0 none
inline constexpr int DMR_ID = 0x16;      // BCD, 4 bytes
inline constexpr int MUTE_CODE = 0x1A;   // u32
inline constexpr int RESERVED = 0x1E;    // 2 bytes, written FF FF
inline constexpr int NAME = 0x20;
inline constexpr int NAME_SIZE = 16;
}  // namespace channel_map

// Channel record, legacy layout (48 bytes). Byte values are taken whole unless a
// mask is given.
namespace legacy_channel_map {
inline constexpr int SIZE = 48;

// Shared by both modes.
inline constexpr int MODE = 0x02;  // 0 digital, 1 analog, 2 or more: empty slot
inline constexpr int RX_FREQ = 0x06;
inline constexpr int TX_FREQ = 0x0A;
inline constexpr int POWER = 0x10;  // 1 high, anything else low
inline constexpr int SCAN = 0x13;   // 0 add, anything else remove
inline constexpr int NAME = 0x20;
inline constexpr int NAME_SIZE = 16;

// Digital channels. A byte holding more than its field can take is read masked
// to the field (the same mask the current layout's writer applies).
inline constexpr int ID_SELECT = 0x00;  // 0: radio ID
inline constexpr int TIME_SLOT = 0x03, TIME_SLOT_MASK = channel_map::TIME_SLOT_MASK;
inline constexpr int COLOR_CODE = 0x04, COLOR_CODE_MASK = channel_map::COLOR_CODE_MASK;
inline constexpr int DMR_MODE = 0x05, DMR_MODE_MASK = channel_map::DMR_MODE_MASK;
inline constexpr int MONITOR = 0x0E, MONITOR_MASK = channel_map::MONITOR_MASK;
inline constexpr int DMR_BUSY_LOCK = 0x11, DMR_BUSY_LOCK_MASK = channel_map::DMR_BUSY_LOCK_MASK;
inline constexpr int TOT = 0x14, TOT_MASK = channel_map::TOT_MASK;
inline constexpr int ALARM = 0x15, ALARM_MASK = 0x1;  // disabled or enabled
inline constexpr int GROUP_LIST = 0x16;               // u16 slot + 1; 0 none
inline constexpr int CONTACT = 0x18;                  // u16 slot; 0xFFFF none
inline constexpr int ENCRYPT = 0x1A;                  // u16 slot + 1; 0 none
inline constexpr int DMR_ID = 0x1C;                   // BCD

// Analog channels.
inline constexpr int ANALOG_OPTIONS = 0x04;  // same bits as the current layout's byte 4
inline constexpr int RX_CTCSS = 0x05;
inline constexpr int TX_CTCSS = 0x0F;
inline constexpr int ANA_BUSY_LOCK = 0x11, ANA_BUSY_LOCK_MASK = channel_map::ANA_BUSY_LOCK_MASK;
inline constexpr int TOT_ANALOG = 0x12;
inline constexpr int TOT_ANALOG_MASK = 0x1F;
inline constexpr int TAIL_SCRAMBLE = 0x13;  // shares the scan byte
inline constexpr int TAIL_TONE_SHIFT = 4, TAIL_TONE_MASK = 0xF;
inline constexpr int TAIL_TONE_FIELD_MASK = channel_map::TAIL_TONE_MASK;  // the field holds 3 bits
inline constexpr int SCRAMBLE_SHIFT = 0, SCRAMBLE_MASK = 0xF;
inline constexpr int MUTE_CODE = 0x14;  // u32
}  // namespace legacy_channel_map

// Contact record (32 bytes); index = slot + 1.
namespace contact_map {
inline constexpr int SIZE = 32;
inline constexpr int RESERVED_0 = 0x00;  // written 0x00
inline constexpr int TYPE = 0x01;        // 0 private, 1 group, 2 all call; above 2: empty slot
inline constexpr int DMR_ID = 0x02;      // BCD
inline constexpr int RESERVED_6 = 0x06;  // 10 bytes, written 0xFF
inline constexpr int RESERVED_6_SIZE = 10;
inline constexpr int NAME = 0x10;
inline constexpr int NAME_SIZE = 16;
}  // namespace contact_map

// Group list record (80 bytes with 32 references; legacy 272 bytes with 128); index = slot + 1.
namespace group_list_map {
inline constexpr int RESERVED_0 = 0x00;  // written 0x00
inline constexpr int IN_USE = 0x01;      // 1 in use; anything else: empty slot
inline constexpr uint8_t IN_USE_MARK = 1;
inline constexpr int NAME = 0x02;
inline constexpr int NAME_SIZE = 14;
inline constexpr int CONTACTS = 0x10;  // u16 contact slots; 0xFFFF no entry
inline constexpr uint16_t NO_ENTRY = 0xFFFF;
}  // namespace group_list_map

// Zone record (512 bytes); index = slot.
namespace zone_map {
inline constexpr int SIZE = 512;
inline constexpr int COUNT = 0x00;     // u16; byte 0 equal to 0xFF: empty slot
inline constexpr int CUR_CH_A = 0x02;  // place in the channel list; 0xFF none
inline constexpr int CUR_CH_B = 0x03;
inline constexpr uint8_t NO_CUR_CH = 0xFF;
inline constexpr int NAME = 0x04;
inline constexpr int NAME_SIZE = 16;
inline constexpr int CHANNELS = 0x14;  // 200 x u16 channel slots; 0xFFFF no entry
inline constexpr int CHANNEL_SLOTS = 200;
inline constexpr uint16_t NO_ENTRY = 0xFFFF;
inline constexpr int SCAN_BITMAP = 0x1A4;  // 25 bytes, bit k%8 of byte k/8
inline constexpr int SCAN_BITMAP_SIZE = 25;
inline constexpr int RESERVED = 0x1BD;  // 67 bytes, written 0xFF
inline constexpr int RESERVED_SIZE = 67;
}  // namespace zone_map

// Encryption key record (48 bytes); index = slot.
namespace key_map {
inline constexpr int SIZE = 48;
inline constexpr int NUMBER = 0x00;  // written slot + 1; 0x00 or 0xFF: empty slot
inline constexpr int TYPE = 0x01;    // 0 ARC, 1 AES-128, 2 AES-256; above 2: empty slot
inline constexpr int ALIAS = 0x02;
inline constexpr int ALIAS_SIZE = 14;
inline constexpr int VALUE = 0x10;  // hex digits two to a byte, high nibble first; 0xFF ends
inline constexpr int VALUE_SIZE = 32;
}  // namespace key_map

// DTMF names block (256 bytes): 16 ASCII names of 16 bytes.
namespace dtmf_names_map {
inline constexpr int NAME_SIZE = 16;
inline constexpr int COUNT = 16;
}  // namespace dtmf_names_map

}  // namespace kv8m
