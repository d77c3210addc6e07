#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace kv8m {

// The decoded configuration block: radio-wide settings. A plain record with no
// checks; the encoder masks or range-checks each field to the width it is stored
// with (see config_block.h for the byte map and the table of fields).
//
// Fields stored in one or two bytes are `int`; the BCD radio ID, the 32-bit scan
// limits and the VFO offsets (hertz, may be negative) are `qint64`.
// `dtmf_names` is not part of the block: it lives in the DTMF names block of the
// image and travels here because names and codes are edited together.
struct RadioSettings {
    QString radio_name;
    qint64 radio_id = 0;
    QString startup_message;
    QString startup_password;
    int voice_prompt = 0;
    int key_beep = 0;
    int key_lock = 0;
    int lock_timer = 0;
    int tone_frequency = 0;
    int squelch_level = 5;
    int tx_mic_gain = 5;
    int rx_speaker_volume = 5;
    int tx_start_beep = 0;
    int roger_beep = 0;
    int analog_vox = 0;
    int vox_threshold = 0;
    int vox_delay = 0;
    int short_tail = 0;
    int tone_timer = 0;
    int single_tone_timer = 0;
    int tx_denoise = 0;
    int rx_denoise = 0;
    int call_mic_gain = 5;
    int call_speaker_volume = 5;
    int call_start_beep = 0;
    int call_end_beep = 0;
    int digital_squelch = 5;
    int led_timer = 0;
    int led_on_off = 1;
    int backlight_brightness = 2;
    int menu_timer = 0;
    int display_mode_a = 0;
    int display_mode_b = 0;
    int rssi_refresh = 0;
    int secondary_ptt = 0;
    int lcd_contrast = 7;
    int display_lines = 0;
    int dual_display_mode = 0;
    int remote_control = 0;
    int group_call_hang_time = 3;
    int private_call_hang_time = 3;
    int dmr_send_dtmf = 0;
    int sms_format = 0;
    int sms_font = 0;
    int caller_keep = 0;
    int call_log_wpos = 0;
    int power_save_mode = 0;
    int power_save_start = 0;
    int dual_watch = 0;
    int work_mode_a = 0;
    int channel_a = 0;
    int zone_a = 0;
    int work_mode_b = 0;
    int channel_b = 0;
    int zone_b = 0;
    int talkaround = 0;
    int main_band = 0;
    int main_ptt = 0;
    int vfo_step = 6;
    int tx_priority_global = 0;
    int alarm_type = 0;
    int tx_protection = 0;
    int startup_beep_enable = 0;
    int startup_label_enable = 0;
    int startup_display_line = 0;
    int startup_display_column = 0;
    int password_enable = 0;
    int freq_lock_1_mode = 0;
    int freq_lock_1_start = 0;
    int freq_lock_1_end = 0;
    int freq_lock_2_mode = 0;
    int freq_lock_2_start = 0;
    int freq_lock_2_end = 0;
    int freq_lock_3_mode = 0;
    int freq_lock_3_start = 0;
    int freq_lock_3_end = 0;
    int freq_lock_4_mode = 0;
    int freq_lock_4_start = 0;
    int freq_lock_4_end = 0;
    int scan_direction = 0;
    int scan_mode = 0;
    int scan_return = 0;
    int scan_dwell = 0;
    int ch_direction = 0;
    int sms_prompt = 0;
    qint64 scan_lower = 0;
    qint64 scan_upper = 0;
    int key_fs1_short = 0;
    int key_fs1_long = 0;
    int key_fs2_short = 0;
    int key_fs2_long = 0;
    int key_0 = 0;
    int key_1 = 0;
    int key_2 = 0;
    int key_3 = 0;
    int key_4 = 0;
    int key_5 = 0;
    int key_6 = 0;
    int key_7 = 0;
    int key_8 = 0;
    int key_9 = 0;
    int hotkey_0 = 0;
    int hotkey_1 = 0;
    int hotkey_2 = 0;
    int hotkey_3 = 0;
    int hotkey_4 = 0;
    int hotkey_5 = 0;
    int hotkey_6 = 0;
    int hotkey_7 = 0;
    int hotkey_8 = 0;
    int hotkey_9 = 0;
    int detection_range = 0;
    int relay_delay = 0;
    int noaa_channel = 0;
    int glitch_filter = 0;
    int spectrum_step = 0;
    int dtmf_send_delay = 0;
    int dtmf_send_duration = 0;
    int dtmf_send_interval = 0;
    int dtmf_send_mode = 0;
    int dtmf_send_select = 0;
    int dtmf_display_enable = 0;
    int dtmf_gain = 0;
    int dtmf_decode_threshold = 0;
    int dtmf_remote_control = 0;
    int dtmf_remote_cal_time = 0;
    QStringList dtmf_codes = QStringList(20, QString());  // 16 presets, then stun, kill, wake, monitor
    QStringList dtmf_names = QStringList(16, QString());  // names of the 16 preset codes
    int scan_speed_analog = 0;
    int tx_backlight = 0;
    int green_key_long = 0;
    int voltage_display = 0;
    int live_sub_tone = 0;
    int spectrum_threshold = 0;
    int sub_tone_ptt = 0;
    int tot_warning = 0;
    int scan_end = 0;
    int scan_continue = 0;
    int custom_scan_return = 0;
    qint64 vfo_a_offset = 0;  // hertz
    qint64 vfo_b_offset = 0;  // hertz
    int callsign_lookup = 0;
    int dmr_scan_speed = 0;
    int ptt_lock = 0;
    int zone_channel_display = 0;
    int dmr_gid_name = 0;
    int tx_alias = 0;
    int fn_key = 0;

    bool operator==(const RadioSettings&) const = default;
};

}  // namespace kv8m
