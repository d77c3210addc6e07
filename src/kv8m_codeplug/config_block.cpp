// Configuration block codec: the field table, the decoder and the encoder.
#include "kv8m_codeplug/config_block.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QHash>
#include <cstring>

namespace kv8m {
namespace {

// Converts between the radio's raw configuration block and a RadioSettings record, driven by one
// table that gives each setting a name, offset, width, storage kind and member pointer. The table
// is built once on first use and then shared unchanged by the decoder, the encoder and the lookup
// by name. Decoding starts from a default record and overwrites each field from its bytes;
// encoding lays the fields over a copy of an existing block, so bytes that no table row covers
// survive a read and write cycle. A new storage kind needs a width here and a case in both
// switches.
constexpr int kind_width(SettingKind kind) {
    switch (kind) {
        case SettingKind::U8:
        case SettingKind::U8_LOW: return 1;
        case SettingKind::U16: return 2;
        case SettingKind::U32:
        case SettingKind::VFO_OFFSET:
        case SettingKind::BCD: return 4;
        // 20 slots of 16 bytes make 320 (0x140) bytes, so the codes run from 0x20A up to 0x34A,
        // exactly where CFG_CH_DIRECTION starts.
        case SettingKind::DTMF_CODES: return DTMF_CODE_COUNT * DTMF_CODE_SLOT_SIZE;
        // Text widths differ from field to field, so KV8M_TEXT passes them itself; the names take
        // no bytes in this block.
        case SettingKind::TEXT:
        case SettingKind::DTMF_NAMES: return 0;
    }
    return 0;
}

// The member name is spelled once, so the listed name cannot drift from the member.
#define KV8M_FIELD(member, offset, kind) \
    SettingField { #member, offset, kind_width(SettingKind::kind), SettingKind::kind, &RadioSettings::member }
// The width is given by hand because it does not follow from the kind. It must match the space
// reserved at the offset, since both reading and writing use it as the field length.
#define KV8M_TEXT(member, offset, width) \
    SettingField { #member, offset, width, SettingKind::TEXT, &RadioSettings::member }

// One row is enough for a setting to be decoded, encoded and found by name. The kind has to suit
// the member's type: number kinds go with int or qint64 members, TEXT with a QString and
// DTMF_CODES with a QStringList.
std::vector<SettingField> build_fields() {
    std::vector<SettingField> f = {
        KV8M_TEXT(radio_name, CFG_RADIO_NAME, CFG_RADIO_NAME_SIZE),
        KV8M_FIELD(radio_id, CFG_RADIO_ID, BCD),
        KV8M_TEXT(startup_message, CFG_STARTUP_MESSAGE, CFG_STARTUP_MESSAGE_SIZE),
        KV8M_TEXT(startup_password, CFG_STARTUP_PASSWORD, CFG_STARTUP_PASSWORD_SIZE),
        KV8M_FIELD(voice_prompt, CFG_VOICE_PROMPT, U8),
        KV8M_FIELD(key_beep, CFG_KEY_BEEP, U8),
        KV8M_FIELD(key_lock, CFG_KEY_LOCK, U8),
        KV8M_FIELD(lock_timer, CFG_LOCK_TIMER, U8),
        KV8M_FIELD(tone_frequency, CFG_TONE_FREQUENCY, U16),
        KV8M_FIELD(squelch_level, CFG_SQUELCH_LEVEL, U8),
        KV8M_FIELD(tx_mic_gain, CFG_TX_MIC_GAIN, U8),
        KV8M_FIELD(rx_speaker_volume, CFG_RX_SPEAKER_VOLUME, U8),
        KV8M_FIELD(tx_start_beep, CFG_TX_START_BEEP, U8),
        KV8M_FIELD(roger_beep, CFG_ROGER_BEEP, U8),
        KV8M_FIELD(analog_vox, CFG_ANALOG_VOX, U8),
        KV8M_FIELD(vox_threshold, CFG_VOX_THRESHOLD, U8),
        KV8M_FIELD(vox_delay, CFG_VOX_DELAY, U8),
        KV8M_FIELD(short_tail, CFG_SHORT_TAIL, U8),
        KV8M_FIELD(tone_timer, CFG_TONE_TIMER, U8),
        KV8M_FIELD(single_tone_timer, CFG_SINGLE_TONE_TIMER, U16),
        KV8M_FIELD(tx_denoise, CFG_TX_DENOISE, U8),
        KV8M_FIELD(rx_denoise, CFG_RX_DENOISE, U8),
        KV8M_FIELD(call_mic_gain, CFG_CALL_MIC_GAIN, U8),
        KV8M_FIELD(call_speaker_volume, CFG_CALL_SPEAKER_VOLUME, U8),
        KV8M_FIELD(call_start_beep, CFG_CALL_START_BEEP, U8),
        KV8M_FIELD(call_end_beep, CFG_CALL_END_BEEP, U8),
        KV8M_FIELD(digital_squelch, CFG_DIGITAL_SQUELCH, U8),
        KV8M_FIELD(led_timer, CFG_LED_TIMER, U8),
        KV8M_FIELD(led_on_off, CFG_LED_ON_OFF, U8),
        KV8M_FIELD(backlight_brightness, CFG_BACKLIGHT_BRIGHTNESS, U8),
        KV8M_FIELD(menu_timer, CFG_MENU_TIMER, U8),
        KV8M_FIELD(display_mode_a, CFG_DISPLAY_MODE_A, U8),
        KV8M_FIELD(display_mode_b, CFG_DISPLAY_MODE_B, U8),
        KV8M_FIELD(rssi_refresh, CFG_RSSI_REFRESH, U16),
        KV8M_FIELD(secondary_ptt, CFG_SECONDARY_PTT, U8),
        KV8M_FIELD(lcd_contrast, CFG_LCD_CONTRAST, U8),
        KV8M_FIELD(display_lines, CFG_DISPLAY_LINES, U8),
        KV8M_FIELD(dual_display_mode, CFG_DUAL_DISPLAY_MODE, U8),
        KV8M_FIELD(remote_control, CFG_REMOTE_CONTROL, U8),
        KV8M_FIELD(group_call_hang_time, CFG_GROUP_CALL_HANG_TIME, U16),
        KV8M_FIELD(private_call_hang_time, CFG_PRIVATE_CALL_HANG_TIME, U16),
        KV8M_FIELD(dmr_send_dtmf, CFG_DMR_SEND_DTMF, U8),
        KV8M_FIELD(sms_format, CFG_SMS_FORMAT, U8),
        KV8M_FIELD(sms_font, CFG_SMS_FONT, U8),
        KV8M_FIELD(caller_keep, CFG_CALLER_KEEP, U8),
        KV8M_FIELD(call_log_wpos, CFG_CALL_LOG_WPOS, U16),
        KV8M_FIELD(power_save_mode, CFG_POWER_SAVE_MODE, U8),
        KV8M_FIELD(power_save_start, CFG_POWER_SAVE_START, U8),
        KV8M_FIELD(dual_watch, CFG_DUAL_WATCH, U8),
        KV8M_FIELD(work_mode_a, CFG_WORK_MODE_A, U8),
        KV8M_FIELD(channel_a, CFG_CHANNEL_A, U16),
        KV8M_FIELD(zone_a, CFG_ZONE_A, U8),
        KV8M_FIELD(work_mode_b, CFG_WORK_MODE_B, U8),
        KV8M_FIELD(channel_b, CFG_CHANNEL_B, U16),
        KV8M_FIELD(zone_b, CFG_ZONE_B, U8),
        KV8M_FIELD(talkaround, CFG_TALKAROUND, U8),
        KV8M_FIELD(main_band, CFG_MAIN_BAND, U8),
        KV8M_FIELD(main_ptt, CFG_MAIN_PTT, U8),
        KV8M_FIELD(vfo_step, CFG_VFO_STEP, U8),
        KV8M_FIELD(tx_priority_global, CFG_TX_PRIORITY_GLOBAL, U8),
        KV8M_FIELD(alarm_type, CFG_ALARM_TYPE, U8),
        KV8M_FIELD(tx_protection, CFG_TX_PROTECTION, U8),
        KV8M_FIELD(startup_beep_enable, CFG_STARTUP_BEEP_ENABLE, U8),
        KV8M_FIELD(startup_label_enable, CFG_STARTUP_LABEL_ENABLE, U8),
        KV8M_FIELD(startup_display_line, CFG_STARTUP_DISPLAY_LINE, U16),
        KV8M_FIELD(startup_display_column, CFG_STARTUP_DISPLAY_COLUMN, U16),
        KV8M_FIELD(password_enable, CFG_PASSWORD_ENABLE, U8),
        KV8M_FIELD(freq_lock_1_mode, CFG_FREQ_LOCK_1_MODE, U8),
        KV8M_FIELD(freq_lock_1_start, CFG_FREQ_LOCK_1_START, U16),
        KV8M_FIELD(freq_lock_1_end, CFG_FREQ_LOCK_1_END, U16),
        KV8M_FIELD(freq_lock_2_mode, CFG_FREQ_LOCK_2_MODE, U8),
        KV8M_FIELD(freq_lock_2_start, CFG_FREQ_LOCK_2_START, U16),
        KV8M_FIELD(freq_lock_2_end, CFG_FREQ_LOCK_2_END, U16),
        KV8M_FIELD(freq_lock_3_mode, CFG_FREQ_LOCK_3_MODE, U8),
        KV8M_FIELD(freq_lock_3_start, CFG_FREQ_LOCK_3_START, U16),
        KV8M_FIELD(freq_lock_3_end, CFG_FREQ_LOCK_3_END, U16),
        KV8M_FIELD(freq_lock_4_mode, CFG_FREQ_LOCK_4_MODE, U8),
        KV8M_FIELD(freq_lock_4_start, CFG_FREQ_LOCK_4_START, U16),
        KV8M_FIELD(freq_lock_4_end, CFG_FREQ_LOCK_4_END, U16),
        KV8M_FIELD(scan_direction, CFG_SCAN_DIRECTION, U8),
        KV8M_FIELD(scan_mode, CFG_SCAN_MODE, U8),
        KV8M_FIELD(scan_return, CFG_SCAN_RETURN, U8),
        KV8M_FIELD(scan_dwell, CFG_SCAN_DWELL, U8),
        KV8M_FIELD(ch_direction, CFG_CH_DIRECTION, U8),
        KV8M_FIELD(sms_prompt, CFG_SMS_PROMPT, U8),
        KV8M_FIELD(scan_lower, CFG_SCAN_LOWER, U32),
        KV8M_FIELD(scan_upper, CFG_SCAN_UPPER, U32),
        KV8M_FIELD(key_fs1_short, CFG_KEY_FS1_SHORT, U8),
        KV8M_FIELD(key_fs1_long, CFG_KEY_FS1_LONG, U8),
        KV8M_FIELD(key_fs2_short, CFG_KEY_FS2_SHORT, U8),
        KV8M_FIELD(key_fs2_long, CFG_KEY_FS2_LONG, U8),
        KV8M_FIELD(key_0, CFG_KEY_0 + 0, U8),
        KV8M_FIELD(key_1, CFG_KEY_0 + 1, U8),
        KV8M_FIELD(key_2, CFG_KEY_0 + 2, U8),
        KV8M_FIELD(key_3, CFG_KEY_0 + 3, U8),
        KV8M_FIELD(key_4, CFG_KEY_0 + 4, U8),
        KV8M_FIELD(key_5, CFG_KEY_0 + 5, U8),
        KV8M_FIELD(key_6, CFG_KEY_0 + 6, U8),
        KV8M_FIELD(key_7, CFG_KEY_0 + 7, U8),
        KV8M_FIELD(key_8, CFG_KEY_0 + 8, U8),
        KV8M_FIELD(key_9, CFG_KEY_0 + 9, U8),
        KV8M_FIELD(hotkey_0, CFG_HOTKEY_0 + 0, U8),
        KV8M_FIELD(hotkey_1, CFG_HOTKEY_0 + 1, U8),
        KV8M_FIELD(hotkey_2, CFG_HOTKEY_0 + 2, U8),
        KV8M_FIELD(hotkey_3, CFG_HOTKEY_0 + 3, U8),
        KV8M_FIELD(hotkey_4, CFG_HOTKEY_0 + 4, U8),
        KV8M_FIELD(hotkey_5, CFG_HOTKEY_0 + 5, U8),
        KV8M_FIELD(hotkey_6, CFG_HOTKEY_0 + 6, U8),
        KV8M_FIELD(hotkey_7, CFG_HOTKEY_0 + 7, U8),
        KV8M_FIELD(hotkey_8, CFG_HOTKEY_0 + 8, U8),
        KV8M_FIELD(hotkey_9, CFG_HOTKEY_0 + 9, U8),
        KV8M_FIELD(detection_range, CFG_DETECTION_RANGE, U8_LOW),
        KV8M_FIELD(relay_delay, CFG_RELAY_DELAY, U16),
        KV8M_FIELD(noaa_channel, CFG_NOAA_CHANNEL, U8),
        KV8M_FIELD(glitch_filter, CFG_GLITCH_FILTER, U8),
        KV8M_FIELD(spectrum_step, CFG_SPECTRUM_STEP, U16),
        KV8M_FIELD(dtmf_send_delay, CFG_DTMF_SEND_DELAY, U8_LOW),
        KV8M_FIELD(dtmf_send_duration, CFG_DTMF_SEND_DURATION, U8_LOW),
        KV8M_FIELD(dtmf_send_interval, CFG_DTMF_SEND_INTERVAL, U8_LOW),
        KV8M_FIELD(dtmf_send_mode, CFG_DTMF_SEND_MODE, U8_LOW),
        KV8M_FIELD(dtmf_send_select, CFG_DTMF_SEND_SELECT, U8_LOW),
        KV8M_FIELD(dtmf_display_enable, CFG_DTMF_DISPLAY_ENABLE, U8_LOW),
        KV8M_FIELD(dtmf_gain, CFG_DTMF_GAIN, U8_LOW),
        KV8M_FIELD(dtmf_decode_threshold, CFG_DTMF_DECODE_THRESHOLD, U8_LOW),
        KV8M_FIELD(dtmf_remote_control, CFG_DTMF_REMOTE_CONTROL, U8_LOW),
        KV8M_FIELD(dtmf_remote_cal_time, CFG_DTMF_REMOTE_CAL_TIME, U8_LOW),
        KV8M_FIELD(dtmf_codes, CFG_DTMF_CODES, DTMF_CODES),
        KV8M_FIELD(dtmf_names, -1, DTMF_NAMES),
        KV8M_FIELD(scan_speed_analog, CFG_SCAN_SPEED_ANALOG, U8_LOW),
        KV8M_FIELD(tx_backlight, CFG_TX_BACKLIGHT, U8_LOW),
        KV8M_FIELD(green_key_long, CFG_GREEN_KEY_LONG, U8_LOW),
        KV8M_FIELD(voltage_display, CFG_VOLTAGE_DISPLAY, U8_LOW),
        KV8M_FIELD(live_sub_tone, CFG_LIVE_SUB_TONE, U8_LOW),
        KV8M_FIELD(spectrum_threshold, CFG_SPECTRUM_THRESHOLD, U8_LOW),
        KV8M_FIELD(sub_tone_ptt, CFG_SUB_TONE_PTT, U8_LOW),
        KV8M_FIELD(tot_warning, CFG_TOT_WARNING, U8_LOW),
        KV8M_FIELD(scan_end, CFG_SCAN_END, U8_LOW),
        KV8M_FIELD(scan_continue, CFG_SCAN_CONTINUE, U8_LOW),
        KV8M_FIELD(custom_scan_return, CFG_CUSTOM_SCAN_RETURN, U8_LOW),
        KV8M_FIELD(vfo_a_offset, CFG_VFO_A_OFFSET, VFO_OFFSET),
        KV8M_FIELD(vfo_b_offset, CFG_VFO_B_OFFSET, VFO_OFFSET),
        KV8M_FIELD(callsign_lookup, CFG_CALLSIGN_LOOKUP, U8_LOW),
        KV8M_FIELD(dmr_scan_speed, CFG_DMR_SCAN_SPEED, U8_LOW),
        KV8M_FIELD(ptt_lock, CFG_PTT_LOCK, U8_LOW),
        KV8M_FIELD(zone_channel_display, CFG_ZONE_CHANNEL_DISPLAY, U8_LOW),
        KV8M_FIELD(dmr_gid_name, CFG_DMR_GID_NAME, U8_LOW),
        KV8M_FIELD(tx_alias, CFG_TX_ALIAS, U8_LOW),
        KV8M_FIELD(fn_key, CFG_FN_KEY, U8_LOW),
    };
    // The macros leave decode_max at -1, meaning no limit, so the one exception is patched in
    // afterwards. The match is on the member's spelling: if the member is renamed without changing
    // this string, the clamp silently disappears.
    for (SettingField& field : f)
        if (std::strcmp(field.name, "lcd_contrast") == 0) field.decode_max = LCD_CONTRAST_MAX;
    return f;
}

#undef KV8M_FIELD
#undef KV8M_TEXT

// Builds an unsigned number from the highest byte down: bytes 34 12 with width 2 give 0x12, then
// 0x1234. The width may be at most 4, as the result has 32 bits.
quint32 read_le(const char* p, int width) {
    quint32 v = 0;
    // The quint8 cast matters where char is signed: without it a byte such as 0xFF would be
    // sign-extended and set all the higher bits.
    for (int i = width - 1; i >= 0; --i) v = (v << 8) | quint8(p[i]);
    return v;
}

// Stores the low `width` bytes, lowest first, and drops the rest without an error: 70000 (0x11170)
// in two bytes becomes 0x1170, or 4464. A negative number cast to quint64 keeps its two's
// complement pattern, so -2 in four bytes is FE FF FF FF.
void write_le(char* p, quint64 value, int width) {
    for (int i = 0; i < width; ++i) p[i] = char((value >> (8 * i)) & 0xFF);
}

// Floor division: -15 Hz is -2 units, not -1.
qint64 hz_to_units(qint64 hz) {
    // C++ division rounds toward zero, so only negative values with a remainder need the extra
    // step down; -20 divides evenly and stays at -2. Hertz that are not a multiple of 10 do not
    // survive a round trip: 15 comes back as 10 and -15 as -20.
    qint64 q = hz / VFO_OFFSET_UNIT_HZ;
    if (hz % VFO_OFFSET_UNIT_HZ != 0 && hz < 0) --q;
    return q;
}

// Reads one 16-byte slot; the length byte, not the 0xFF fill, decides where the code ends. Both
// "no code" markers give an empty string.
QString decode_dtmf_code(const char* slot) {
    const int n = quint8(slot[DTMF_CODE_LENGTH_BYTE]);
    if (n == 0 || n == 0xFF) return QString();
    QString code;
    // The cap keeps a length byte above 14 from pulling the pad and length bytes into the code. A
    // dropped byte still uses up one of the n positions, so the result can be shorter than n.
    for (int i = 0; i < qMin(n, DTMF_CODE_MAX_CHARS); ++i) {
        const quint8 b = quint8(slot[i]);
        if (b == 0x00 || b >= 0x80) continue;  // 0x00, 0xFF and non-ASCII bytes are dropped
        code.append(QChar(b));
    }
    return code;
}

// Fills a whole slot so that nothing of an earlier, longer code remains. For "123" the slot holds
// 31 32 33, eleven fill bytes, the pad byte and a length of 3.
void encode_dtmf_code(char* slot, const QString& code) {
    std::memset(slot, 0xFF, DTMF_CODE_MAX_CHARS);
    int n = 0;
    // The text is cut to 14 characters before non-ASCII ones are skipped, so a skipped character
    // still counts toward the cut. Since n moves only for stored characters, they stay packed and
    // n is the true length.
    for (QChar c : code.left(DTMF_CODE_MAX_CHARS))
        if (c.unicode() < 0x80) slot[n++] = char(c.unicode());
    slot[DTMF_CODE_PAD_BYTE] = char(0xFF);
    // An empty code, or one with no ASCII characters, gets length 0, which decode_dtmf_code reads
    // as no code.
    slot[DTMF_CODE_LENGTH_BYTE] = char(n);
}

}  // namespace

// get_if yields null unless the variant holds that pointer type, so this picks the member's real
// type and widens int to qint64. Text and list fields fall through to 0, which looks like a real
// value; check is_number() first when the field is not known to be a number.
qint64 SettingField::get_number(const RadioSettings& s) const {
    if (auto p = std::get_if<int RadioSettings::*>(&member)) return s.**p;
    if (auto p = std::get_if<qint64 RadioSettings::*>(&member)) return s.**p;
    return 0;
}

// An int member receives the value narrowed to int, a qint64 member receives it whole, and text or
// list fields are left untouched without any error.
void SettingField::set_number(RadioSettings& s, qint64 value) const {
    if (auto p = std::get_if<int RadioSettings::*>(&member))
        s.** p = int(value);
    else if (auto p = std::get_if<qint64 RadioSettings::*>(&member))
        s.** p = value;
}

const std::vector<SettingField>& settings_fields() {
    // Built on the first call, with initialisation that is thread-safe in C++. The vector is const
    // and lives until the program ends, so pointers to its elements stay valid; find_setting_field
    // relies on that.
    static const std::vector<SettingField> fields = build_fields();
    return fields;
}

// Looks the name up in a hash made on first use. The match is exact, including case, and the
// returned pointer refers to the shared table, so the caller must not delete it.
const SettingField* find_setting_field(const QString& name) {
    static const QHash<QString, const SettingField*> by_name = [] {
        QHash<QString, const SettingField*> h;
        for (const SettingField& f : settings_fields()) h.insert(QString::fromLatin1(f.name), &f);
        return h;
    }();
    return by_name.value(name, nullptr);
}

// Fields that the loop does not fill, such as dtmf_names, keep the defaults of RadioSettings.
RadioSettings CodeplugParser::parse_settings(const QByteArray& cfg_data) {
    RadioSettings s;
    // Checked before any byte is read, because the table offsets are used without further bounds
    // checks. A longer block is accepted and its extra bytes are ignored.
    if (cfg_data.size() < SIZE_CFG)
        throw Error(QStringLiteral("Invalid configuration block size: %1").arg(cfg_data.size()));
    const char* d = cfg_data.constData();
    for (const SettingField& f : settings_fields()) {
        const char* p = d + f.offset;
        switch (f.kind) {
            case SettingKind::U8:
            case SettingKind::U8_LOW:
            case SettingKind::U16:
            case SettingKind::U32: {
                // The value is unsigned at this point, so a U32 of FF FF FF FF arrives as
                // 4294967295 and not as -1.
                qint64 v = read_le(p, f.width);
                // With a decode_max of 13, a stored 0xFF reads as 13. The encoder has no such
                // limit and writes what the record holds.
                if (f.decode_max >= 0) v = qMin<qint64>(v, f.decode_max);
                f.set_number(s, v);
                break;
            }
            // The qint32 cast restores the sign before widening: FE FF FF FF becomes -2 and then
            // -20 Hz, where the plain unsigned value would give about 43 GHz. Multiplying in 64
            // bits keeps large offsets from overflowing.
            case SettingKind::VFO_OFFSET: f.set_number(s, qint64(qint32(read_le(p, 4))) * VFO_OFFSET_UNIT_HZ); break;
            case SettingKind::BCD: f.set_number(s, decode_bcd(p)); break;
            case SettingKind::TEXT:
                // std::get throws std::bad_variant_access if a TEXT row points to a member that is
                // not a QString.
                s.*std::get<QString RadioSettings::*>(f.member) = decode_fixed_text(p, f.width);
                break;
            case SettingKind::DTMF_CODES: {
                QStringList& codes = s.*std::get<QStringList RadioSettings::*>(f.member);
                // Entries are assigned by index and not appended, so the default list in
                // RadioSettings must already hold DTMF_CODE_COUNT strings.
                for (int i = 0; i < DTMF_CODE_COUNT; ++i) codes[i] = decode_dtmf_code(p + i * DTMF_CODE_SLOT_SIZE);
                break;
            }
            case SettingKind::DTMF_NAMES: break;  // filled by the reader from the DTMF names block
        }
    }
    return s;
}

QByteArray CodeplugSerializer::serialize_settings(const RadioSettings& settings, const QByteArray& cfg_data) {
    // Work on a copy: a refused value leaves the caller's block as it was.
    QByteArray block = cfg_data;
    // A short or empty block is padded with EMPTY_BYTE and a longer one is cut, so the result has
    // exactly SIZE_CFG bytes. This is more lenient than parse_settings, which refuses a short
    // block.
    if (block.size() != SIZE_CFG) block.resize(SIZE_CFG, char(EMPTY_BYTE));
    char* d = block.data();
    d[CFG_SIGNATURE] = char(0xCD);
    d[CFG_SIGNATURE + 1] = char(0xAB);
    for (const SettingField& f : settings_fields()) {
        char* p = d + f.offset;
        switch (f.kind) {
            case SettingKind::U8: {
                const qint64 v = f.get_number(settings);
                // Only U8 fields are range-checked. A value of 300 throws here, while the same
                // value in a U8_LOW field is stored as its low byte, 44.
                if (v < 0 || v > 0xFF)
                    throw Error(QStringLiteral("Setting %1 = %2 does not fit in one byte (0-255)")
                                    .arg(QString::fromLatin1(f.name))
                                    .arg(v));
                p[0] = char(v);
                break;
            }
            case SettingKind::U8_LOW:
            case SettingKind::U16:
            case SettingKind::U32: write_le(p, quint64(f.get_number(settings)), f.width); break;
            // Reverses the decoder's scaling: -20 Hz becomes -2 units, and the low 32 bits of that
            // are stored.
            case SettingKind::VFO_OFFSET: write_le(p, quint64(hz_to_units(f.get_number(settings))), 4); break;
            case SettingKind::BCD: encode_bcd(quint64(f.get_number(settings)), p); break;
            case SettingKind::TEXT:
                write_fixed_text(p, settings.*std::get<QString RadioSettings::*>(f.member), f.width);
                break;
            case SettingKind::DTMF_CODES: {
                const QStringList& codes = settings.*std::get<QStringList RadioSettings::*>(f.member);
                // All 20 slots are rewritten each time: a shorter list clears the remaining slots,
                // and entries past the twentieth are ignored.
                for (int i = 0; i < DTMF_CODE_COUNT; ++i)
                    encode_dtmf_code(p + i * DTMF_CODE_SLOT_SIZE, i < codes.size() ? codes[i] : QString());
                break;
            }
            case SettingKind::DTMF_NAMES: break;  // written to the DTMF names block by serialize()
        }
    }
    // Fills the last four bytes of the block, 0xFFC to 0xFFF, whatever the incoming block held
    // there. The count of 4 leaves no room for a terminating zero.
    std::memcpy(d + CFG_LAYOUT_MARKER, BETA41_MAGIC, 4);
    return block;
}

}  // namespace kv8m
