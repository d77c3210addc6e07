#pragma once
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// Option value tables of the coded fields: for each field the ordered choices shown to
// the user, each a label and the number stored in the image. Editors fill combo boxes
// from them in table order (label as text, number as item data); the channel table and
// the channel CSV exchange map labels and numbers through them.
//
// Every table is built once, on first use, and never changes afterwards.
namespace kv8m {

using OptionTable = QList<QPair<QString, int>>;  // (label, stored number), display order

// Timer tables: (label, timer index).
const OptionTable& TOT_VALUES();
const OptionTable& LOCK_TIMER_VALUES();
const OptionTable& LED_TIMER_VALUES();
const OptionTable& MENU_TIMER_VALUES();
const OptionTable& POWER_SAVE_START_VALUES();

// Channel editors.
const OptionTable& TX_PRIORITY_VALUES();
const OptionTable& RX_TX_VALUES();
const OptionTable& ALARM_VALUES();
const OptionTable& DMR_MONITOR_VALUES();
const OptionTable& DMR_MODE_VALUES();
const OptionTable& ANALOG_MODULATION_VALUES();
const OptionTable& BANDWIDTH_VALUES();
const OptionTable& SCRAMBLER_VALUES();
const OptionTable& CTDCS_SELECT_VALUES();
const OptionTable& TAIL_TONE_VALUES();
// Tone texts: "None", the 50 CTCSS tones, the 105 DCS codes normal ("D023N"), then inverted ("D023I").
const QStringList& CTCSS_DCS_VALUES();

// Settings tab.
const OptionTable& KEY_BEEP_VALUES();
const OptionTable& KEY_LOCK_VALUES();
const OptionTable& LED_ON_OFF_VALUES();
const OptionTable& BACKLIGHT_BRIGHTNESS_VALUES();
const OptionTable& DISPLAY_MODE_VALUES();
const OptionTable& DUAL_WATCH_VALUES();
const OptionTable& TALKAROUND_VALUES();
const OptionTable& ALARM_TYPE_VALUES();
const OptionTable& TX_PRIORITY_GLOBAL_VALUES();
const OptionTable& MAIN_BAND_VALUES();
const OptionTable& MAIN_PTT_VALUES();
const OptionTable& VFO_STEP_VALUES();
const OptionTable& WORK_MODE_VALUES();

// Radio settings dialog.
const OptionTable& STARTUP_BEEP_VALUES();
const OptionTable& STARTUP_LABEL_VALUES();
const OptionTable& FREQUENCY_LOCK_VALUES();
const OptionTable& SCAN_DIRECTION_VALUES();
const OptionTable& SCAN_MODE_VALUES();
const OptionTable& SCAN_RETURN_VALUES();
const OptionTable& SCAN_DWELL_VALUES();
const OptionTable& SQUELCH_LEVEL_VALUES();
const OptionTable& BEEP_VALUES();
const OptionTable& TX_END_TONE_VALUES();
const OptionTable& LCD_CONTRAST_VALUES();
const OptionTable& DISPLAY_LINES_VALUES();
const OptionTable& DUAL_DISPLAY_VALUES();  // "On" = 0, "Off" = 1
const OptionTable& REMOTE_CONTROL_VALUES();
const OptionTable& DETECT_RANGE_VALUES();
const OptionTable& REPEATER_DELAY_VALUES();
const OptionTable& FUNCTION_KEY_VALUES();

// DTMF editor.
const OptionTable& DTMF_SEND_DELAY_VALUES();
const OptionTable& DTMF_DURATION_VALUES();  // "30ms" = 0 ... "400ms" = 37
const OptionTable& DTMF_SEND_MODE_VALUES();
const OptionTable& DTMF_PRESET_VALUES();

// Custom firmware settings dialog.
const OptionTable& SCAN_SPEED_ANALOG_VALUES();
const OptionTable& DMR_SCAN_SPEED_VALUES();
const OptionTable& SCAN_END_VALUES();
const OptionTable& SCAN_CONTINUE_VALUES();
const OptionTable& SCAN_RETURN_CUSTOM_VALUES();
const OptionTable& TX_BACKLIGHT_VALUES();
const OptionTable& VOLTAGE_DISPLAY_VALUES();
const OptionTable& ZONE_CHANNEL_DISPLAY_VALUES();
const OptionTable& LIVE_SUB_TONE_VALUES();
const OptionTable& TOT_WARNING_VALUES();
const OptionTable& SECONDARY_PTT_VALUES();
const OptionTable& SUB_TONE_PTT_VALUES();
const OptionTable& PTT_LOCK_VALUES();
const OptionTable& FN_KEY_VALUES();
const OptionTable& CALLSIGN_LOOKUP_VALUES();
const OptionTable& SPECTRUM_THRESHOLD_VALUES();

// Look-ups; labels and numbers are unique within a table, so either way gives at most one entry.
std::optional<int> option_value(const OptionTable& table, const QString& label);
std::optional<QString> option_label(const OptionTable& table, int value);

// Every table by name, in a fixed order (grouped by the editor that uses it).
// Exactly one of `options` and `texts` is set.
struct NamedTable {
    QString name;
    const OptionTable* options = nullptr;
    const QStringList* texts = nullptr;
};
const QList<NamedTable>& all_tables();
// nullptr when no table has that name.
const NamedTable* find_table(const QString& name);

// What the editors offer for a RadioSettings field: the option table of its list,
// or, for a spin or check box, the range of numbers it takes. Fields no control
// edits are not listed.
struct SettingChoices {
    const char* field;                   // the RadioSettings member name
    const OptionTable* table = nullptr;  // the list's choices, or
    int min = 0, max = 0;                // the box's range when there is no table
    bool allows(qint64 value) const;
};
const std::vector<SettingChoices>& setting_choices();

}  // namespace kv8m
