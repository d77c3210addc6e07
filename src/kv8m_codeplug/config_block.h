#pragma once
#include "kv8m_codeplug/radio_settings.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <variant>
#include <vector>

// Byte map of the 4,096-byte configuration block and the table that ties every
// RadioSettings field to its place in it. The decoder (CodeplugParser::parse_settings)
// and the encoder (CodeplugSerializer::serialize_settings) both walk the table, and
// tools that list settings by name (JSON conversion) use it as well.
namespace kv8m {

// Block offsets (equal to image offsets: the block starts the image).
inline constexpr int CFG_SIGNATURE = 0x00C;  // 0xCD 0xAB, written, not read
inline constexpr int CFG_TX_PROTECTION = 0x011;
inline constexpr int CFG_STARTUP_BEEP_ENABLE = 0x013;
inline constexpr int CFG_STARTUP_LABEL_ENABLE = 0x014;
inline constexpr int CFG_STARTUP_DISPLAY_LINE = 0x017;
inline constexpr int CFG_STARTUP_DISPLAY_COLUMN = 0x019;
inline constexpr int CFG_PASSWORD_ENABLE = 0x01B;
inline constexpr int CFG_STARTUP_PASSWORD = 0x01C;
inline constexpr int CFG_STARTUP_MESSAGE = 0x02C;
inline constexpr int CFG_RADIO_NAME = 0x04C;
inline constexpr int CFG_VOICE_PROMPT = 0x05C;
inline constexpr int CFG_KEY_BEEP = 0x05D;
inline constexpr int CFG_KEY_LOCK = 0x05E;
inline constexpr int CFG_LOCK_TIMER = 0x05F;
inline constexpr int CFG_LED_ON_OFF = 0x060;
inline constexpr int CFG_BACKLIGHT_BRIGHTNESS = 0x061;
inline constexpr int CFG_LED_TIMER = 0x062;
inline constexpr int CFG_POWER_SAVE_MODE = 0x063;
inline constexpr int CFG_POWER_SAVE_START = 0x064;
inline constexpr int CFG_MENU_TIMER = 0x065;
inline constexpr int CFG_DUAL_WATCH = 0x066;
inline constexpr int CFG_TALKAROUND = 0x067;
inline constexpr int CFG_ALARM_TYPE = 0x068;
inline constexpr int CFG_HOTKEY_0 = 0x06E;  // hotkey_0 .. hotkey_9, one byte each
inline constexpr int CFG_TX_PRIORITY_GLOBAL = 0x07E;
inline constexpr int CFG_MAIN_PTT = 0x07F;
inline constexpr int CFG_VFO_STEP = 0x080;
inline constexpr int CFG_MAIN_BAND = 0x083;
inline constexpr int CFG_WORK_MODE_A = 0x084;
inline constexpr int CFG_DISPLAY_MODE_A = 0x085;
inline constexpr int CFG_ZONE_A = 0x086;
inline constexpr int CFG_CHANNEL_A = 0x087;
inline constexpr int CFG_WORK_MODE_B = 0x089;
inline constexpr int CFG_DISPLAY_MODE_B = 0x08A;
inline constexpr int CFG_ZONE_B = 0x08B;
inline constexpr int CFG_CHANNEL_B = 0x08C;
inline constexpr int CFG_FREQ_LOCK_1_MODE = 0x08E;
inline constexpr int CFG_FREQ_LOCK_1_START = 0x08F;
inline constexpr int CFG_FREQ_LOCK_1_END = 0x091;
inline constexpr int CFG_FREQ_LOCK_2_MODE = 0x093;
inline constexpr int CFG_FREQ_LOCK_2_START = 0x094;
inline constexpr int CFG_FREQ_LOCK_2_END = 0x096;
inline constexpr int CFG_FREQ_LOCK_3_MODE = 0x098;
inline constexpr int CFG_FREQ_LOCK_3_START = 0x099;
inline constexpr int CFG_FREQ_LOCK_3_END = 0x09B;
inline constexpr int CFG_FREQ_LOCK_4_MODE = 0x09D;
inline constexpr int CFG_FREQ_LOCK_4_START = 0x09E;
inline constexpr int CFG_FREQ_LOCK_4_END = 0x0A0;
inline constexpr int CFG_SCAN_DIRECTION = 0x0A2;
inline constexpr int CFG_SCAN_MODE = 0x0A3;
inline constexpr int CFG_SCAN_RETURN = 0x0A4;
inline constexpr int CFG_SCAN_DWELL = 0x0A5;
inline constexpr int CFG_RSSI_REFRESH = 0x0A8;
inline constexpr int CFG_KEY_FS1_SHORT = 0x0AA;
inline constexpr int CFG_KEY_FS1_LONG = 0x0AB;
inline constexpr int CFG_KEY_FS2_SHORT = 0x0AC;
inline constexpr int CFG_KEY_FS2_LONG = 0x0AD;
inline constexpr int CFG_KEY_0 = 0x0B0;  // key_0 .. key_9, one byte each
inline constexpr int CFG_SECONDARY_PTT = 0x0E8;
inline constexpr int CFG_LCD_CONTRAST = 0x0E9;
inline constexpr int CFG_DISPLAY_LINES = 0x0EA;
inline constexpr int CFG_DUAL_DISPLAY_MODE = 0x0EB;
inline constexpr int CFG_TONE_FREQUENCY = 0x100;
inline constexpr int CFG_SQUELCH_LEVEL = 0x102;
inline constexpr int CFG_TX_MIC_GAIN = 0x105;
inline constexpr int CFG_RX_SPEAKER_VOLUME = 0x106;
inline constexpr int CFG_TX_START_BEEP = 0x10B;
inline constexpr int CFG_ROGER_BEEP = 0x10C;
inline constexpr int CFG_ANALOG_VOX = 0x10D;
inline constexpr int CFG_VOX_THRESHOLD = 0x10E;
inline constexpr int CFG_VOX_DELAY = 0x10F;
inline constexpr int CFG_DETECTION_RANGE = 0x110;
inline constexpr int CFG_RELAY_DELAY = 0x111;
inline constexpr int CFG_NOAA_CHANNEL = 0x113;
inline constexpr int CFG_GLITCH_FILTER = 0x114;
inline constexpr int CFG_SPECTRUM_STEP = 0x115;
inline constexpr int CFG_SHORT_TAIL = 0x117;
inline constexpr int CFG_TONE_TIMER = 0x118;
inline constexpr int CFG_SINGLE_TONE_TIMER = 0x119;
inline constexpr int CFG_RADIO_ID = 0x180;
inline constexpr int CFG_REMOTE_CONTROL = 0x184;
inline constexpr int CFG_TX_DENOISE = 0x185;
inline constexpr int CFG_RX_DENOISE = 0x186;
inline constexpr int CFG_CALL_MIC_GAIN = 0x187;
inline constexpr int CFG_CALL_SPEAKER_VOLUME = 0x188;
inline constexpr int CFG_CALL_START_BEEP = 0x18D;
inline constexpr int CFG_CALL_END_BEEP = 0x18E;
inline constexpr int CFG_GROUP_CALL_HANG_TIME = 0x18F;
inline constexpr int CFG_PRIVATE_CALL_HANG_TIME = 0x191;
inline constexpr int CFG_DIGITAL_SQUELCH = 0x193;
inline constexpr int CFG_DMR_SEND_DTMF = 0x195;
inline constexpr int CFG_SMS_FORMAT = 0x196;
inline constexpr int CFG_SMS_FONT = 0x197;
inline constexpr int CFG_CALLER_KEEP = 0x198;
inline constexpr int CFG_CALL_LOG_WPOS = 0x199;
inline constexpr int CFG_DTMF_SEND_DELAY = 0x200;
inline constexpr int CFG_DTMF_SEND_DURATION = 0x201;
inline constexpr int CFG_DTMF_SEND_INTERVAL = 0x202;
inline constexpr int CFG_DTMF_SEND_MODE = 0x203;
inline constexpr int CFG_DTMF_SEND_SELECT = 0x204;
inline constexpr int CFG_DTMF_DISPLAY_ENABLE = 0x205;
inline constexpr int CFG_DTMF_GAIN = 0x206;
inline constexpr int CFG_DTMF_DECODE_THRESHOLD = 0x207;
inline constexpr int CFG_DTMF_REMOTE_CONTROL = 0x208;
inline constexpr int CFG_DTMF_REMOTE_CAL_TIME = 0x209;
inline constexpr int CFG_DTMF_CODES = 0x20A;  // 20 code slots of 16 bytes
inline constexpr int CFG_CH_DIRECTION = 0x34A;
inline constexpr int CFG_SMS_PROMPT = 0x34B;
inline constexpr int CFG_SCAN_LOWER = 0x34C;
inline constexpr int CFG_SCAN_UPPER = 0x350;
inline constexpr int CFG_SCAN_SPEED_ANALOG = 0x380;
inline constexpr int CFG_TX_BACKLIGHT = 0x381;
inline constexpr int CFG_GREEN_KEY_LONG = 0x382;
inline constexpr int CFG_VOLTAGE_DISPLAY = 0x383;
inline constexpr int CFG_LIVE_SUB_TONE = 0x384;
inline constexpr int CFG_SPECTRUM_THRESHOLD = 0x385;
inline constexpr int CFG_SUB_TONE_PTT = 0x386;
inline constexpr int CFG_TOT_WARNING = 0x387;
inline constexpr int CFG_SCAN_END = 0x388;
inline constexpr int CFG_SCAN_CONTINUE = 0x389;
inline constexpr int CFG_CUSTOM_SCAN_RETURN = 0x392;
inline constexpr int CFG_VFO_A_OFFSET = 0x393;
inline constexpr int CFG_VFO_B_OFFSET = 0x397;
inline constexpr int CFG_CALLSIGN_LOOKUP = 0x39B;
inline constexpr int CFG_DMR_SCAN_SPEED = 0x39C;
inline constexpr int CFG_PTT_LOCK = 0x39D;
inline constexpr int CFG_ZONE_CHANNEL_DISPLAY = 0x39E;
inline constexpr int CFG_DMR_GID_NAME = 0x39F;
inline constexpr int CFG_TX_ALIAS = 0x3A0;
inline constexpr int CFG_FN_KEY = 0x3A2;
inline constexpr int CFG_LAYOUT_MARKER = 0xFFC;  // "QMRB"

inline constexpr int CFG_STARTUP_PASSWORD_SIZE = 16;
inline constexpr int CFG_STARTUP_MESSAGE_SIZE = 32;
inline constexpr int CFG_RADIO_NAME_SIZE = 16;

// DTMF code slots: 14 ASCII characters (0xFF after the code), one 0xFF byte,
// then the number of characters (0 or 0xFF = no code).
inline constexpr int DTMF_CODE_COUNT = 20;
inline constexpr int DTMF_CODE_SLOT_SIZE = 16;
inline constexpr int DTMF_CODE_MAX_CHARS = 14;
inline constexpr int DTMF_CODE_PAD_BYTE = 14;
inline constexpr int DTMF_CODE_LENGTH_BYTE = 15;

inline constexpr int LCD_CONTRAST_MAX = 13;  // larger stored values read as this
inline constexpr int VFO_OFFSET_UNIT_HZ = 10;

// How a field is stored.
enum class SettingKind {
    U8,          // one byte; the encoder refuses values outside 0..255
    U8_LOW,      // one byte; the encoder stores value AND 0xFF
    U16,         // little-endian, low 16 bits stored
    U32,         // little-endian, low 32 bits stored
    VFO_OFFSET,  // s32 LE in 10 Hz units; the record holds hertz
    BCD,         // four-byte BCD number
    TEXT,        // fixed-width text field (GBK, 0xFF fill)
    DTMF_CODES,  // 20 code slots
    DTMF_NAMES,  // not in this block (the DTMF names block of the image)
};

using SettingMember =
    std::variant<int RadioSettings::*, qint64 RadioSettings::*, QString RadioSettings::*, QStringList RadioSettings::*>;

struct SettingField {
    const char* name;  // the RadioSettings member name
    int offset;        // block offset; -1 for dtmf_names
    int width;         // bytes taken in the block (0 for dtmf_names)
    SettingKind kind;
    SettingMember member;
    int decode_max = -1;  // decoded value clamped to this when >= 0 (lcd_contrast)

    bool is_number() const {
        return std::holds_alternative<int RadioSettings::*>(member) ||
               std::holds_alternative<qint64 RadioSettings::*>(member);
    }
    // Number fields only.
    qint64 get_number(const RadioSettings& s) const;
    void set_number(RadioSettings& s, qint64 value) const;
};

// Every RadioSettings field, in declaration order (148 entries).
const std::vector<SettingField>& settings_fields();
// The field of that name, or nullptr.
const SettingField* find_setting_field(const QString& name);

}  // namespace kv8m
