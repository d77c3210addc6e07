/*
 * Holds the choices for the radio's settings as tables of label and stored number, and the rule
 * for which numbers each setting field accepts. Small builders make the tables, and a macro wraps
 * each one in an accessor that creates it on first use and then returns the same object.
 * option_value and option_label translate within one table, all_tables and find_table reach a
 * table by name, and setting_choices ties field names to a table or a plain range. The last three
 * hand out or keep pointers to the tables, which works because the accessors' objects stay in
 * place.
 */
#include "kv8m_codeplug/dropdowns.h"

#include "kv8m_codeplug/timer_conversion.h"

namespace kv8m {
namespace {

// Labels numbered by their place, from 0.
OptionTable numbered(const QStringList& labels) {
    // The place in the list is the stored number, so a label inserted in the middle renumbers
    // those after it; a new one belongs at the end unless the radio's numbering says otherwise.
    OptionTable t;
    t.reserve(labels.size());
    for (qsizetype i = 0; i < labels.size(); ++i) t.append({labels[i], int(i)});
    return t;
}

// Rows for the numbers 0 .. count-1, each labelled by `label(number)`.
template <typename F>
OptionTable counted(int count, F label) {
    // `count` is the number of rows, not the highest number: 31 gives 0 to 30. A count of 0 gives
    // an empty table.
    OptionTable t;
    t.reserve(count);
    for (int i = 0; i < count; ++i) t.append({label(i), i});
    return t;
}

// For settings whose label is the number itself: plain_numbers(5) offers "0" to "4".
OptionTable plain_numbers(int count) {
    return counted(count, [](int i) { return QString::number(i); });
}

// Off is 0 and On is 1. A setting stored the other way round needs its own list, as
// DUAL_DISPLAY_VALUES has.
OptionTable off_on() { return numbered({"Off", "On"}); }

// The stored number is the map's key, a timer index, and not a time. QMap iterates in ascending
// key order, so the rows come out sorted by index.
OptionTable timer_table(int max_index) {
    OptionTable t;
    const QMap<int, QString> labels = generate_timer_values(max_index);
    for (auto it = labels.cbegin(); it != labels.cend(); ++it) t.append({it.value(), it.key()});
    return t;
}

QStringList build_tones() {
    // Kept as text with exactly one decimal, so that "100.0" compares equal as a string;
    // formatting a number could give "100".
    static const char* const ctcss[] = {
        "67.0",  "69.3",  "71.9",  "74.4",  "77.0",  "79.7",  "82.5",  "85.4",  "88.5",  "91.5",
        "94.8",  "97.4",  "100.0", "103.5", "107.2", "110.9", "114.8", "118.8", "123.0", "127.3",
        "131.8", "136.5", "141.3", "146.2", "151.4", "156.7", "159.8", "162.2", "165.5", "167.9",
        "171.3", "173.8", "177.3", "179.9", "183.5", "186.2", "189.9", "192.8", "196.6", "199.5",
        "203.5", "206.5", "210.7", "218.1", "225.7", "229.1", "233.6", "241.8", "250.3", "254.1",
    };
    // DCS codes are octal and written with three digits. As text they keep the leading zero that
    // "D023N" needs.
    static const char* const dcs[] = {
        "023", "025", "026", "031", "032", "036", "043", "047", "051", "053", "054", "065", "071", "072", "073",
        "074", "114", "115", "116", "122", "125", "131", "132", "134", "143", "145", "152", "155", "156", "162",
        "165", "172", "174", "205", "212", "223", "225", "226", "243", "244", "245", "246", "251", "252", "255",
        "261", "263", "265", "266", "271", "274", "306", "311", "315", "325", "331", "332", "343", "346", "351",
        "356", "364", "365", "371", "411", "412", "413", "423", "431", "432", "445", "446", "452", "454", "455",
        "462", "464", "465", "466", "503", "506", "516", "523", "526", "532", "546", "565", "606", "612", "624",
        "627", "631", "632", "645", "654", "662", "664", "703", "712", "723", "731", "732", "734", "743", "754",
    };
    QStringList out;
    // One entry for "None", one for each CTCSS tone and two for each DCS code: 1 + 50 + 210 = 261.
    out.reserve(1 + std::size(ctcss) + 2 * std::size(dcs));
    out.append(QStringLiteral("None"));
    for (const char* tone : ctcss) out.append(QString::fromLatin1(tone));
    for (const char* code : dcs) out.append(QStringLiteral("D%1N").arg(QLatin1String(code)));
    for (const char* code : dcs) out.append(QStringLiteral("D%1I").arg(QLatin1String(code)));
    return out;
}

}  // namespace

// Defines the accessor NAME(). The function-local static is built once, on the first call, even
// when threads race for it, and its address never changes afterwards. NamedTable and
// SettingChoices entries rely on that address.
#define KV8M_OPTION_TABLE(NAME, ...)                  \
    const OptionTable& NAME() {                       \
        static const OptionTable table = __VA_ARGS__; \
        return table;                                 \
    }

// Timers.
KV8M_OPTION_TABLE(TOT_VALUES, timer_table(TOT_MAX_INDEX))
KV8M_OPTION_TABLE(LOCK_TIMER_VALUES, timer_table(LOCK_MAX_INDEX))
KV8M_OPTION_TABLE(LED_TIMER_VALUES, timer_table(LED_MENU_MAX_INDEX))
KV8M_OPTION_TABLE(MENU_TIMER_VALUES, timer_table(LED_MENU_MAX_INDEX))
KV8M_OPTION_TABLE(POWER_SAVE_START_VALUES, timer_table(POWER_SAVE_MAX_INDEX))

// Channel editors.
KV8M_OPTION_TABLE(TX_PRIORITY_VALUES, numbered({"No Restriction", "Carrier Match Prohibit", "Sub-tone Match Prohibit"}))
KV8M_OPTION_TABLE(RX_TX_VALUES, numbered({"RX+TX", "RX Only", "TX Only"}))
KV8M_OPTION_TABLE(ALARM_VALUES, numbered({"Disabled", "Enabled"}))
KV8M_OPTION_TABLE(DMR_MONITOR_VALUES, off_on())
KV8M_OPTION_TABLE(DMR_MODE_VALUES, off_on())
KV8M_OPTION_TABLE(ANALOG_MODULATION_VALUES, numbered({"FM", "AM", "SSB"}))
KV8M_OPTION_TABLE(BANDWIDTH_VALUES, numbered({"Wide (25 kHz)", "Narrow (12.5 kHz)"}))
KV8M_OPTION_TABLE(SCRAMBLER_VALUES,
                  counted(9, [](int i) { return i == 0 ? QStringLiteral("Off") : QString::number(i); }))
KV8M_OPTION_TABLE(CTDCS_SELECT_VALUES, numbered({"Normal Sub-tone", "Encrypted Sub-tone 1", "Encrypted Sub-tone 2",
                                                 "Encrypted Sub-tone 3", "Decode Sub-tone"}))
KV8M_OPTION_TABLE(TAIL_TONE_VALUES,
                  numbered({QStringLiteral("Off"), QStringLiteral("55Hz No Shift"),
                            QStringLiteral("120\u00B0 Phase Shift"), QStringLiteral("180\u00B0 Phase Shift"),
                            QStringLiteral("240\u00B0 Phase Shift")}))

const QStringList& CTCSS_DCS_VALUES() {
    // A plain list of labels without stored numbers, so it cannot go through option_value or
    // option_label.
    static const QStringList tones = build_tones();
    return tones;
}

// Settings tab.
KV8M_OPTION_TABLE(KEY_BEEP_VALUES, off_on())
KV8M_OPTION_TABLE(KEY_LOCK_VALUES, numbered({"Manual", "Auto"}))
KV8M_OPTION_TABLE(LED_ON_OFF_VALUES, off_on())
KV8M_OPTION_TABLE(BACKLIGHT_BRIGHTNESS_VALUES, plain_numbers(5))
KV8M_OPTION_TABLE(DISPLAY_MODE_VALUES, numbered({"Channel Number", "Frequency", "Channel Name"}))
KV8M_OPTION_TABLE(DUAL_WATCH_VALUES, off_on())
KV8M_OPTION_TABLE(TALKAROUND_VALUES, numbered({"Off", "Direct/Offline", "Reverse"}))
KV8M_OPTION_TABLE(ALARM_TYPE_VALUES, numbered({"Local", "Remote", "Local+Remote"}))
KV8M_OPTION_TABLE(TX_PRIORITY_GLOBAL_VALUES, numbered({"Edit", "Busy"}))
KV8M_OPTION_TABLE(MAIN_BAND_VALUES, numbered({"A", "B"}))
KV8M_OPTION_TABLE(MAIN_PTT_VALUES, numbered({"Band A", "Main Band"}))
KV8M_OPTION_TABLE(VFO_STEP_VALUES,
                  numbered({"0.25 kHz", "1.25 kHz", "2.5 kHz", "5 kHz", "6.25 kHz", "10 kHz", "12.5 kHz", "20 kHz",
                            "25 kHz", "50 kHz", "100 kHz", "500 kHz", "1 MHz", "5 MHz"}))
KV8M_OPTION_TABLE(WORK_MODE_VALUES, numbered({"VFO", "Channel", "Zone"}))

// Radio settings dialog.
KV8M_OPTION_TABLE(STARTUP_BEEP_VALUES, off_on())
KV8M_OPTION_TABLE(STARTUP_LABEL_VALUES, off_on())
KV8M_OPTION_TABLE(FREQUENCY_LOCK_VALUES, numbered({"Unlock", "RX Only", "Lock"}))
KV8M_OPTION_TABLE(SCAN_DIRECTION_VALUES, numbered({"Up", "Down"}))
KV8M_OPTION_TABLE(SCAN_MODE_VALUES, numbered({"CO", "TO", "SE"}))
KV8M_OPTION_TABLE(SCAN_RETURN_VALUES, numbered({"Original CH", "Current CH"}))
KV8M_OPTION_TABLE(SCAN_DWELL_VALUES, counted(31, [](int i) { return QStringLiteral("%1s").arg(i); }))
KV8M_OPTION_TABLE(SQUELCH_LEVEL_VALUES, plain_numbers(10))
KV8M_OPTION_TABLE(BEEP_VALUES, off_on())
KV8M_OPTION_TABLE(TX_END_TONE_VALUES, numbered({"Off", "Roger Beep 1", "Roger Beep 2", "Send Radio Name"}))
KV8M_OPTION_TABLE(LCD_CONTRAST_VALUES, plain_numbers(14))
KV8M_OPTION_TABLE(DISPLAY_LINES_VALUES, numbered({"6 digits", "8 digits"}))
KV8M_OPTION_TABLE(DUAL_DISPLAY_VALUES, numbered({"On", "Off"}))  // the radio stores On as 0 here
KV8M_OPTION_TABLE(REMOTE_CONTROL_VALUES, off_on())
// The radio has no 620-840 MHz range.
KV8M_OPTION_TABLE(DETECT_RANGE_VALUES, numbered({"18-64 MHz", "64-136 MHz", "136-174 MHz", "174-240 MHz", "240-320 MHz",
                                                 "320-400 MHz", "400-480 MHz", "480-560 MHz", "560-620 MHz",
                                                 "840-920 MHz", "920-1000 MHz", "< 240 MHz", "> 240 MHz"}))
KV8M_OPTION_TABLE(REPEATER_DELAY_VALUES, counted(21, [](int i) { return QStringLiteral("%1 ms").arg(i * 100); }))
// A grid of the key functions, kept as laid out by hand.
// clang-format off
KV8M_OPTION_TABLE(FUNCTION_KEY_VALUES,
                  numbered({"None",           "Monitor(Analog)",  "H/L Power",        "Dual Standby",     "TX Priority",
                            "Scanning",       "Backlight Switch", "Roger Beep",       "FM Radio",         "Talkaround",
                            "Alarm",          "Freq Detect",      "CTCSS/DCS Scan",   "Send Single Tone", "Status Query",
                            "Remote Monitor", "Bandwidth Toggle", "Remote Stun",      "Remote Kill",      "Remote Wake Up",
                            "Online Check",   "Talker Alias",     "RX AM/FM/SSB SW",  "Analog Spectrum",  "SQ",
                            "Frequency Step", "DA Switch (VFO)",  "NOAA Mode",        "Save Channel",     "New SMS",
                            "Jump to SMS Menu", "Brightness",     "Analog VOX",       "Zone Select",      "Promiscuous Mode",
                            "DMR DCDM Switch", "DMR TS Switch",   "DMR CC Switch",    "DMR Key Select",   "Jump to RX List",
                            "Address Book",   "Contacts List",    "Next Zone",        "DTMF List",        "Freq Monitor",
                            "Last Call Info"}))
// clang-format on

// DTMF editor.
KV8M_OPTION_TABLE(DTMF_SEND_DELAY_VALUES, counted(21, [](int i) { return QStringLiteral("%1ms").arg(i * 100); }))
KV8M_OPTION_TABLE(DTMF_DURATION_VALUES, counted(38, [](int i) { return QStringLiteral("%1ms").arg(30 + i * 10); }))
KV8M_OPTION_TABLE(DTMF_SEND_MODE_VALUES, numbered({"Off", "TX Begin", "TX End", "Begin And End"}))
KV8M_OPTION_TABLE(DTMF_PRESET_VALUES,
                  counted(16, [](int i) { return QStringLiteral("DTMF-%1").arg(i + 1, 2, 10, QChar('0')); }))

// Custom firmware settings dialog.
KV8M_OPTION_TABLE(SCAN_SPEED_ANALOG_VALUES, numbered({"60 ms", "100 ms", "150 ms", "200 ms"}))
KV8M_OPTION_TABLE(DMR_SCAN_SPEED_VALUES, numbered({"400 ms", "600 ms", "800 ms", "1000 ms"}))
KV8M_OPTION_TABLE(SCAN_END_VALUES, numbered({"Continue", "Stop"}))
KV8M_OPTION_TABLE(SCAN_CONTINUE_VALUES, plain_numbers(32))
KV8M_OPTION_TABLE(SCAN_RETURN_CUSTOM_VALUES, numbered({"Original CH", "Current CH", "Last Call CH"}))
KV8M_OPTION_TABLE(TX_BACKLIGHT_VALUES, numbered({"Always on", "Off after 5s"}))
KV8M_OPTION_TABLE(VOLTAGE_DISPLAY_VALUES, off_on())
KV8M_OPTION_TABLE(ZONE_CHANNEL_DISPLAY_VALUES, off_on())
KV8M_OPTION_TABLE(LIVE_SUB_TONE_VALUES, off_on())
KV8M_OPTION_TABLE(TOT_WARNING_VALUES, off_on())
KV8M_OPTION_TABLE(SECONDARY_PTT_VALUES, numbered({"Off", "VFO B", "Opposite VFO"}))
KV8M_OPTION_TABLE(SUB_TONE_PTT_VALUES, off_on())
KV8M_OPTION_TABLE(PTT_LOCK_VALUES, numbered({"Off", "On while Locked", "On always"}))
KV8M_OPTION_TABLE(FN_KEY_VALUES, numbered({"Off", "Side 1", "Side 2"}))
KV8M_OPTION_TABLE(CALLSIGN_LOOKUP_VALUES, off_on())
KV8M_OPTION_TABLE(SPECTRUM_THRESHOLD_VALUES, plain_numbers(10))

#undef KV8M_OPTION_TABLE

std::optional<int> option_value(const OptionTable& table, const QString& label) {
    // Compares the whole label, case included, and the first match wins: in SCAN_END_VALUES "Stop"
    // gives 1, while "stop" gives nullopt.
    for (const auto& [text, value] : table)
        if (text == label) return value;
    return std::nullopt;
}

// The reverse of option_value. A number without a row, such as 7 in a table of four, gives
// nullopt, so the caller has to decide how to show it.
std::optional<QString> option_label(const OptionTable& table, int value) {
    for (const auto& [text, number] : table)
        if (number == value) return text;
    return std::nullopt;
}

// The registry behind find_table, filled by hand: a new table can be found by name only after it
// gets a line here. The first call also builds every table listed.
const QList<NamedTable>& all_tables() {
    static const QList<NamedTable> tables = [] {
        QList<NamedTable> t;
        // Each entry sets one of two pointers: this helper sets the option table and leaves the
        // label list null. Readers must check which one is there.
        auto add = [&t](const char* name, const OptionTable& options) {
            t.append({QString::fromLatin1(name), &options, nullptr});
        };
// The name is the accessor's own identifier as text, so renaming an accessor also changes the name
// that find_table accepts.
#define KV8M_ADD(NAME) add(#NAME, NAME())
        KV8M_ADD(TOT_VALUES);
        KV8M_ADD(LOCK_TIMER_VALUES);
        // The LED and menu timers are built from the same highest index, so their rows are equal.
        KV8M_ADD(LED_TIMER_VALUES);
        KV8M_ADD(MENU_TIMER_VALUES);
        KV8M_ADD(POWER_SAVE_START_VALUES);
        KV8M_ADD(TX_PRIORITY_VALUES);
        KV8M_ADD(RX_TX_VALUES);
        KV8M_ADD(ALARM_VALUES);
        KV8M_ADD(DMR_MONITOR_VALUES);
        KV8M_ADD(DMR_MODE_VALUES);
        KV8M_ADD(ANALOG_MODULATION_VALUES);
        KV8M_ADD(BANDWIDTH_VALUES);
        // Nine rows: 0 is shown as "Off" and 1 to 8 as themselves.
        KV8M_ADD(SCRAMBLER_VALUES);
        KV8M_ADD(CTDCS_SELECT_VALUES);
        // Four of the five labels contain more than a number and unit, and three hold a degree
        // sign, so a lookup by label must include that character.
        KV8M_ADD(TAIL_TONE_VALUES);
        // The one entry that is a list of labels, so the pointers are the other way round: no
        // option table, but a label list.
        t.append({QStringLiteral("CTCSS_DCS_VALUES"), nullptr, &CTCSS_DCS_VALUES()});
        KV8M_ADD(KEY_BEEP_VALUES);
        KV8M_ADD(KEY_LOCK_VALUES);
        KV8M_ADD(LED_ON_OFF_VALUES);
        KV8M_ADD(BACKLIGHT_BRIGHTNESS_VALUES);
        KV8M_ADD(DISPLAY_MODE_VALUES);
        KV8M_ADD(DUAL_WATCH_VALUES);
        KV8M_ADD(TALKAROUND_VALUES);
        KV8M_ADD(ALARM_TYPE_VALUES);
        KV8M_ADD(TX_PRIORITY_GLOBAL_VALUES);
        KV8M_ADD(MAIN_BAND_VALUES);
        KV8M_ADD(MAIN_PTT_VALUES);
        // The steps are uneven, so the number is only a place in the list and cannot be used to
        // compute the step: 6 is 12.5 kHz and 8 is 25 kHz.
        KV8M_ADD(VFO_STEP_VALUES);
        KV8M_ADD(WORK_MODE_VALUES);
        KV8M_ADD(STARTUP_BEEP_VALUES);
        KV8M_ADD(STARTUP_LABEL_VALUES);
        KV8M_ADD(FREQUENCY_LOCK_VALUES);
        KV8M_ADD(SCAN_DIRECTION_VALUES);
        KV8M_ADD(SCAN_MODE_VALUES);
        // The first two rows of SCAN_RETURN_CUSTOM_VALUES, with the same numbers. Keep the two in
        // step, because they describe the same field.
        KV8M_ADD(SCAN_RETURN_VALUES);
        // Here the number equals the seconds in the label, from 0 to 30.
        KV8M_ADD(SCAN_DWELL_VALUES);
        KV8M_ADD(SQUELCH_LEVEL_VALUES);
        KV8M_ADD(BEEP_VALUES);
        KV8M_ADD(TX_END_TONE_VALUES);
        KV8M_ADD(LCD_CONTRAST_VALUES);
        KV8M_ADD(DISPLAY_LINES_VALUES);
        KV8M_ADD(DUAL_DISPLAY_VALUES);
        KV8M_ADD(REMOTE_CONTROL_VALUES);
        // The numbers run on across the gap in the ranges: 8 is 560-620 MHz and 9 is 840-920 MHz.
        // The last two rows, 11 and 12, are open-ended and overlap the earlier ones.
        KV8M_ADD(DETECT_RANGE_VALUES);
        // Stored in steps of 100 ms: 5 is "500 ms", and the last row, 20, is "2000 ms".
        KV8M_ADD(REPEATER_DELAY_VALUES);
        // 46 functions numbered 0 to 45, reading the grid row by row with five to a row: "Zone
        // Select" is fourth in the seventh row, so 6 * 5 + 3 = 33.
        KV8M_ADD(FUNCTION_KEY_VALUES);
        // The same steps as REPEATER_DELAY_VALUES, but labelled without a space: "500ms" is not
        // found in the other table, nor "500 ms" in this one.
        KV8M_ADD(DTMF_SEND_DELAY_VALUES);
        // Starts at 30 ms and rises by 10 ms a row: 0 is "30ms", 7 is "100ms" and the last, 37, is
        // "400ms".
        KV8M_ADD(DTMF_DURATION_VALUES);
        KV8M_ADD(DTMF_SEND_MODE_VALUES);
        // Labels count from 1 and numbers from 0: 0 is "DTMF-01" and 15 is "DTMF-16".
        KV8M_ADD(DTMF_PRESET_VALUES);
        KV8M_ADD(SCAN_SPEED_ANALOG_VALUES);
        KV8M_ADD(DMR_SCAN_SPEED_VALUES);
        KV8M_ADD(SCAN_END_VALUES);
        KV8M_ADD(SCAN_CONTINUE_VALUES);
        KV8M_ADD(SCAN_RETURN_CUSTOM_VALUES);
        KV8M_ADD(TX_BACKLIGHT_VALUES);
        KV8M_ADD(VOLTAGE_DISPLAY_VALUES);
        KV8M_ADD(ZONE_CHANNEL_DISPLAY_VALUES);
        KV8M_ADD(LIVE_SUB_TONE_VALUES);
        KV8M_ADD(TOT_WARNING_VALUES);
        KV8M_ADD(SECONDARY_PTT_VALUES);
        KV8M_ADD(SUB_TONE_PTT_VALUES);
        KV8M_ADD(PTT_LOCK_VALUES);
        KV8M_ADD(FN_KEY_VALUES);
        KV8M_ADD(CALLSIGN_LOOKUP_VALUES);
        KV8M_ADD(SPECTRUM_THRESHOLD_VALUES);
#undef KV8M_ADD
        return t;
    }();
    return tables;
}

// The pointer refers to an entry of the static list and stays valid for the rest of the program.
// The name must match exactly, case included; an unknown one gives null.
const NamedTable* find_table(const QString& name) {
    for (const NamedTable& t : all_tables())
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace kv8m

namespace kv8m {

// With a table, only the numbers in its rows pass; without one, both ends of the range are
// included. The parameter is 64 bits wide, so a value too large for an int is refused instead of
// wrapping into the range: for radio_id 16777215 passes and 16777216 does not.
bool SettingChoices::allows(qint64 value) const {
    if (!table) return value >= min && value <= max;
    for (const auto& entry : *table)
        if (entry.second == value) return true;
    return false;
}

// Maps each setting field to what it accepts. Several fields may share one table, as
// display_mode_a and display_mode_b do, so a change to a shared table alters all of them. Fields
// without labels, such as gains and frequencies, carry a range instead.
const std::vector<SettingChoices>& setting_choices() {
    static const std::vector<SettingChoices> choices = [] {
        // Keeps the table's address, so `table` must be an accessor's result; a temporary would
        // leave a dangling pointer in the static list.
        auto t = [](const char* field, const OptionTable& table) { return SettingChoices{field, &table}; };
        // The null table is what makes allows() use the bounds. They may be negative, as for
        // vfo_a_offset and vfo_b_offset.
        auto r = [](const char* field, int min, int max) { return SettingChoices{field, nullptr, min, max}; };
        // Two settings a line, kept as laid out by hand.
        // clang-format off
        std::vector<SettingChoices> c = {
            // Settings tab.
            t("key_beep", KEY_BEEP_VALUES()), t("key_lock", KEY_LOCK_VALUES()),
            t("lock_timer", LOCK_TIMER_VALUES()), t("led_on_off", LED_ON_OFF_VALUES()),
            t("led_timer", LED_TIMER_VALUES()), t("backlight_brightness", BACKLIGHT_BRIGHTNESS_VALUES()),
            t("menu_timer", MENU_TIMER_VALUES()), t("display_mode_a", DISPLAY_MODE_VALUES()),
            t("display_mode_b", DISPLAY_MODE_VALUES()), r("power_save_mode", 0, 255),
            t("power_save_start", POWER_SAVE_START_VALUES()), t("dual_watch", DUAL_WATCH_VALUES()),
            t("talkaround", TALKAROUND_VALUES()), t("alarm_type", ALARM_TYPE_VALUES()),
            t("tx_priority_global", TX_PRIORITY_GLOBAL_VALUES()), t("main_band", MAIN_BAND_VALUES()),
            t("main_ptt", MAIN_PTT_VALUES()), t("vfo_step", VFO_STEP_VALUES()),
            t("work_mode_a", WORK_MODE_VALUES()), t("work_mode_b", WORK_MODE_VALUES()),
            r("password_enable", 0, 1), r("radio_id", 0, 16777215),
            // Radio settings dialog.
            t("startup_beep_enable", STARTUP_BEEP_VALUES()), t("startup_label_enable", STARTUP_LABEL_VALUES()),
            r("startup_display_line", 0, 255), r("startup_display_column", 0, 255),
            t("freq_lock_1_mode", FREQUENCY_LOCK_VALUES()), r("freq_lock_1_start", 0, 999), r("freq_lock_1_end", 0, 999),
            t("freq_lock_2_mode", FREQUENCY_LOCK_VALUES()), r("freq_lock_2_start", 0, 999), r("freq_lock_2_end", 0, 999),
            t("freq_lock_3_mode", FREQUENCY_LOCK_VALUES()), r("freq_lock_3_start", 0, 999), r("freq_lock_3_end", 0, 999),
            t("freq_lock_4_mode", FREQUENCY_LOCK_VALUES()), r("freq_lock_4_start", 0, 999), r("freq_lock_4_end", 0, 999),
            t("scan_direction", SCAN_DIRECTION_VALUES()), t("scan_mode", SCAN_MODE_VALUES()),
            // The custom firmware's list is the longer of the two that edit scan_return.
            t("scan_return", SCAN_RETURN_CUSTOM_VALUES()), t("scan_dwell", SCAN_DWELL_VALUES()),
            t("key_fs1_short", FUNCTION_KEY_VALUES()), t("key_fs1_long", FUNCTION_KEY_VALUES()),
            t("key_fs2_short", FUNCTION_KEY_VALUES()), t("key_fs2_long", FUNCTION_KEY_VALUES()),
            t("green_key_long", FUNCTION_KEY_VALUES()),
            t("lcd_contrast", LCD_CONTRAST_VALUES()), t("display_lines", DISPLAY_LINES_VALUES()),
            t("dual_display_mode", DUAL_DISPLAY_VALUES()), r("tone_frequency", 0, 65535),
            t("squelch_level", SQUELCH_LEVEL_VALUES()), r("tx_mic_gain", 0, 31), r("rx_speaker_volume", 0, 63),
            t("tx_start_beep", BEEP_VALUES()), t("roger_beep", TX_END_TONE_VALUES()),
            t("detection_range", DETECT_RANGE_VALUES()), t("relay_delay", REPEATER_DELAY_VALUES()),
            r("glitch_filter", 0, 255), t("remote_control", REMOTE_CONTROL_VALUES()),
            r("call_mic_gain", 0, 24), r("call_speaker_volume", 0, 24),
            t("call_start_beep", BEEP_VALUES()), t("call_end_beep", BEEP_VALUES()),
            r("group_call_hang_time", 0, 60), r("private_call_hang_time", 0, 60),
            t("digital_squelch", SQUELCH_LEVEL_VALUES()),
            // DTMF tab.
            t("dtmf_send_delay", DTMF_SEND_DELAY_VALUES()), t("dtmf_send_duration", DTMF_DURATION_VALUES()),
            t("dtmf_send_interval", DTMF_DURATION_VALUES()), t("dtmf_send_mode", DTMF_SEND_MODE_VALUES()),
            t("dtmf_send_select", DTMF_PRESET_VALUES()), r("dtmf_display_enable", 0, 1), r("dtmf_gain", 0, 127),
            r("dtmf_decode_threshold", 0, 63), r("dtmf_remote_control", 0, 1), r("dtmf_remote_cal_time", 0, 1),
            // Custom firmware settings dialog.
            t("scan_speed_analog", SCAN_SPEED_ANALOG_VALUES()), t("dmr_scan_speed", DMR_SCAN_SPEED_VALUES()),
            t("scan_end", SCAN_END_VALUES()), t("scan_continue", SCAN_CONTINUE_VALUES()),
            t("tx_backlight", TX_BACKLIGHT_VALUES()), t("voltage_display", VOLTAGE_DISPLAY_VALUES()),
            t("zone_channel_display", ZONE_CHANNEL_DISPLAY_VALUES()), t("live_sub_tone", LIVE_SUB_TONE_VALUES()),
            t("tot_warning", TOT_WARNING_VALUES()), t("secondary_ptt", SECONDARY_PTT_VALUES()),
            t("sub_tone_ptt", SUB_TONE_PTT_VALUES()), t("ptt_lock", PTT_LOCK_VALUES()), t("fn_key", FN_KEY_VALUES()),
            t("callsign_lookup", CALLSIGN_LOOKUP_VALUES()), t("spectrum_threshold", SPECTRUM_THRESHOLD_VALUES()),
            r("vfo_a_offset", -100000000, 100000000), r("vfo_b_offset", -100000000, 100000000),
        };
        // clang-format on
        const char* keys[] = {"key_0",    "key_1",    "key_2",    "key_3",    "key_4",    "key_5",    "key_6",
                              "key_7",    "key_8",    "key_9",    "hotkey_0", "hotkey_1", "hotkey_2", "hotkey_3",
                              "hotkey_4", "hotkey_5", "hotkey_6", "hotkey_7", "hotkey_8", "hotkey_9"};
        // The 20 keypad entries accept the same functions as the key_fs1, key_fs2 and
        // green_key_long fields above, so they are added in a loop after the laid-out list.
        for (const char* key : keys) c.push_back(t(key, FUNCTION_KEY_VALUES()));
        return c;
    }();
    return choices;
}

}  // namespace kv8m
