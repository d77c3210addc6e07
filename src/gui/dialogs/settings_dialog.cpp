/*
 * Builds modal dialogs that edit a RadioSettings from tables of groups and rows, where a row names
 * a setting field and becomes a combo box or a spin box. SettingsFieldForm creates the controls
 * and keeps one entry per row; its load copies the settings into them and its store copies them
 * back. A derived dialog's constructor passes its table to SettingsFormDialog::build, which lays
 * out the form in a scroll area, loads it and then sizes the window to the screen. OK stores the
 * form before the dialog closes, while Cancel closes it without storing.
 */
#include "gui/dialogs/settings_dialog.h"

#include "gui/tab_helpers.h"
#include "gui/theme.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

// ---- shared helpers ---------------------------------------------------------------

void fill_option_combo(QComboBox* combo, const OptionTable& table) {
    // The value goes in as the item's data, which set_combo_value searches and store reads back;
    // the label is only shown.
    for (const auto& [label, value] : table) combo->addItem(label, value);
}

// Selects the first item whose data equals the value. Without a match the current item stays,
// which load relies on for erased fields.
void set_combo_value(QComboBox* combo, qint64 value) {
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).toLongLong() == value) {
            combo->setCurrentIndex(i);
            return;
        }
    }
}

// Turns one group of a table into a titled box with a form layout, in row order. The box belongs
// to the given parent; _groups only remembers it.
QGroupBox* SettingsFieldForm::add_group(const FieldGroup& group, QWidget* parent) {
    auto* box = new QGroupBox(QString::fromUtf8(group.title), parent);
    auto* layout = new QFormLayout(box);
    for (const FieldRow& row : group.rows) add_row(layout, row, box);
    _groups << box;
    return box;
}

void SettingsFieldForm::add_row(QFormLayout* form, const FieldRow& row, QWidget* parent) {
    // A row must name a known numeric field: load and store use this pointer without checking it
    // again.
    const SettingField* field = find_setting_field(QString::fromUtf8(row.field));
    Q_ASSERT(field && field->is_number());
    Entry entry{field, nullptr, nullptr};
    QWidget* control = nullptr;
    // The row's table decides the control. With one, the row's range and suffix are not read;
    // without one, as in "Display Line:" with nullptr, 0, 255, the row becomes a spin box from 0
    // to 255.
    if (row.table) {
        entry.combo = new QComboBox(parent);
        fill_option_combo(entry.combo, row.table());
        control = entry.combo;
    } else {
        entry.spin = new QSpinBox(parent);
        entry.spin->setRange(row.minimum, row.maximum);
        entry.spin->setSuffix(QString::fromUtf8(row.suffix));
        control = entry.spin;
    }
    // Named after its field, so that a test finds it as it finds a tab's other controls.
    control->setObjectName(QString::fromUtf8(row.field));
    form->addRow(QString::fromUtf8(row.label), control);
    _entries.push_back(entry);
}

namespace {

// A field still erased (every bit of its bytes set) holds no setting yet: it shows
// and stores the control's own value.
bool is_erased(const SettingField& field, qint64 value) {
    // The all-ones value depends on the width: (1 << 8) - 1 = 255 for one byte, 65535 for two,
    // 4294967295 for four, hence the 64-bit shift. A signed field reads the same bytes as -1.
    // Other widths never count as erased.
    if (field.width <= 0 || field.width > 4) return false;
    return value == -1 || value == (qint64(1) << (8 * field.width)) - 1;
}

}  // namespace

// Shows the settings in the controls and notes in beyond_range what a spin box cannot show, so
// that a later store can put it back. Example for a one-byte field and a box from 0 to 63: a
// stored 80 shows 63 and is remembered as 80, while an erased 255 also shows 63 but is not
// remembered, so store writes 63.
void SettingsFieldForm::load(const RadioSettings& settings) {
    for (Entry& e : _entries) {
        const qint64 value = e.field->get_number(settings);
        const bool erased = is_erased(*e.field, value);
        // An erased field whose value is not in the list leaves the combo on its current item, the
        // first one in a freshly filled combo, and store then writes that item.
        if (e.combo) {
            // A value the list does not offer (another firmware's setting) is kept
            // unless the user picks another item.
            if (erased)
                set_combo_value(e.combo, value);
            else
                show_stored_value(e.combo, value);
            continue;
        }
        // Clamped as a 64-bit number before the cast, because a four-byte value such as 4294967295
        // does not fit an int. Comparing the result with the original then tells whether the box
        // can show it.
        const qint64 shown = std::clamp<qint64>(value, e.spin->minimum(), e.spin->maximum());
        e.spin->setValue(int(shown));
        // Assigned on each load, also when there is nothing to keep, so that a value remembered
        // from an earlier load cannot be stored later. The tooltip is cleared in the same way.
        e.beyond_range = (shown == value || erased) ? std::nullopt : std::optional<qint64>(value);
        e.spin->setToolTip(!e.beyond_range ? QString()
                                           : QStringLiteral("The codeplug holds %1, outside this box's range; it is "
                                                            "kept unless you change the value.")
                                                 .arg(value));
    }
}

// Writes all the form's fields, not just the edited ones, so an erased field takes the value its
// control shows. A spin box counts as unchanged while it still shows the clamped value: with 80
// remembered and 63 shown, 80 is written back, even if the user moved away from 63 and returned to
// it.
void SettingsFieldForm::store(RadioSettings& settings) const {
    for (const Entry& e : _entries) {
        if (e.combo) {
            // A list always holds items, so one is current.
            e.field->set_number(settings, e.combo->currentData().toLongLong());
        } else if (e.beyond_range &&
                   e.spin->value() == std::clamp<qint64>(*e.beyond_range, e.spin->minimum(), e.spin->maximum())) {
            e.field->set_number(settings, *e.beyond_range);
        } else {
            e.field->set_number(settings, e.spin->value());
        }
    }
}

// Finds the combo by its field's name; null when the form has no such field or shows it in a spin
// box.
QComboBox* SettingsFieldForm::combo(const QString& field) const {
    for (const Entry& e : _entries)
        if (e.combo && QLatin1String(e.field->name) == field) return e.combo;
    return nullptr;
}

// The counterpart for spin boxes: null when the field is absent or shown in a combo.
QSpinBox* SettingsFieldForm::spin(const QString& field) const {
    for (const Entry& e : _entries)
        if (e.spin && QLatin1String(e.field->name) == field) return e.spin;
    return nullptr;
}

// Lists the controls in the order their rows were added. An entry holds either a combo or a spin
// box, so exactly one is taken from it.
QList<QWidget*> SettingsFieldForm::controls() const {
    QList<QWidget*> out;
    for (const Entry& e : _entries) out.append(e.combo ? static_cast<QWidget*>(e.combo) : e.spin);
    return out;
}

namespace {

// A scroll area whose contents resize with it, holding the heading and the groups of
// `form` in as many columns (at most three) as the width takes.
QScrollArea* build_scroll(SettingsFieldForm& form, const std::vector<FieldGroup>& groups, QLabel* heading,
                          QWidget* parent, FormColumns*& columns) {
    // Hands the column widget back through `columns`, because size_to_screen needs it to measure
    // the form. A null heading is left out.
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* contents = new QWidget(scroll);
    auto* layout = new QVBoxLayout(contents);
    if (heading) layout->addWidget(heading);
    columns = new FormColumns(3, contents);
    for (const FieldGroup& group : groups) columns->add_group(form.add_group(group, columns));
    layout->addWidget(columns);
    // Takes up spare height, so the groups stay at the top when the window is taller than the
    // form.
    layout->addStretch();
    // Set last: QScrollArea expects the widget to have its layout already. The scroll area owns
    // the widget from here on.
    scroll->setWidget(contents);
    return scroll;
}

// Opens the dialog as large as its screen allows: as many columns as the screen's
// width holds, and every row when its height holds them too.
void size_to_screen(QDialog* dialog, QScrollArea* scroll, FormColumns* columns) {
    // Uses the screen the parent's window is on, or the primary screen for a dialog without a
    // parent. With no screen at all the size is left as it is.
    QWidget* parent = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect room = screen->availableGeometry().marginsRemoved(WINDOW_FRAME_ALLOWANCE);
    // Brings the layout up to date before its margins and size hints are read.
    dialog->layout()->activate();
    // Everything around the columns: the dialog's margins and other rows, the scroll
    // area's frame and bar, the margins and heading of its contents.
    const QMargins outer = dialog->layout()->contentsMargins();
    const QMargins inner = scroll->widget()->layout()->contentsMargins();
    // Room for the vertical bar is reserved whether or not it will show, so that its appearance
    // does not take width from the columns.
    const int bar = dialog->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int frame = 2 * scroll->frameWidth();
    const int around_width = outer.left() + outer.right() + frame + bar + inner.left() + inner.right();
    // Only the width left beside the surroundings counts for columns. With 1400 pixels of room and
    // 60 around, the columns get 1340; if the chosen count needs 1200, the dialog becomes 1260
    // wide.
    const int count = columns->columns_for_width(room.width() - around_width);
    const QSize needed = columns->size_for_columns(count);
    const int width = needed.width() + around_width;
    int others = 0;  // what the dialog's layout holds besides the scroll area
    for (int i = 0; i < dialog->layout()->count(); ++i) {
        QLayoutItem* item = dialog->layout()->itemAt(i);
        if (item->widget() == scroll) continue;
        // The width had to be settled first, since a word-wrapped label's height depends on it.
        // One spacing per item counted here is exact: a label, the scroll area and the button row
        // have two gaps, and two items are counted.
        others += (item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height()) +
                  dialog->layout()->spacing();
    }
    int heading = 0;
    QLayout* contents = scroll->widget()->layout();
    for (int i = 0; i < contents->count(); ++i) {
        QWidget* widget = contents->itemAt(i)->widget();
        // Skips the trailing stretch, which has no widget, and the columns, whose height is in
        // `needed`. With no heading the sum stays 0.
        if (!widget || widget == columns) continue;
        heading += (widget->hasHeightForWidth() ? widget->heightForWidth(width) : widget->sizeHint().height()) +
                   contents->spacing();
    }
    const int height = outer.top() + outer.bottom() + others + frame + inner.top() + inner.bottom() + heading +
                       needed.height();
    place_on_screen(dialog, QSize(width, height));
}

// A stretch, then "OK" (accepts) and "Cancel" (rejects).
QHBoxLayout* build_buttons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    // The row is returned without a parent; the layout it is added to takes ownership.
    auto* row = new QHBoxLayout;
    row->addStretch();
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    ok->setDefault(true);
    // accept is virtual, so the click reaches SettingsFormDialog::accept, which stores the form
    // before closing.
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

// Leaves range and suffix at their defaults, as add_row does not read them for a row with a table.
FieldRow key_row(const char* label, const char* field) { return {label, field, &FUNCTION_KEY_VALUES}; }

}  // namespace

// ---- SettingsDialog ---------------------------------------------------------------

const std::vector<FieldGroup>& SettingsDialog::groups() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<FieldGroup> table = [] {
        // A row with a table gives a combo; one with nullptr gives its minimum, maximum and
        // optional suffix. The hotkey group starts empty and is filled by the loop below.
        std::vector<FieldGroup> g = {
            {"Startup/Boot Options",
             {{"Startup Beep:", "startup_beep_enable", &STARTUP_BEEP_VALUES},
              {"Startup Label:", "startup_label_enable", &STARTUP_LABEL_VALUES},
              {"Display Line:", "startup_display_line", nullptr, 0, 255},
              {"Display Column:", "startup_display_column", nullptr, 0, 255}}},
            {"Frequency Lock Ranges",
             {{"Range 1 Mode:", "freq_lock_1_mode", &FREQUENCY_LOCK_VALUES},
              {"Range 1 Start:", "freq_lock_1_start", nullptr, 0, 999, " MHz"},
              {"Range 1 End:", "freq_lock_1_end", nullptr, 0, 999, " MHz"},
              {"Range 2 Mode:", "freq_lock_2_mode", &FREQUENCY_LOCK_VALUES},
              {"Range 2 Start:", "freq_lock_2_start", nullptr, 0, 999, " MHz"},
              {"Range 2 End:", "freq_lock_2_end", nullptr, 0, 999, " MHz"},
              {"Range 3 Mode:", "freq_lock_3_mode", &FREQUENCY_LOCK_VALUES},
              {"Range 3 Start:", "freq_lock_3_start", nullptr, 0, 999, " MHz"},
              {"Range 3 End:", "freq_lock_3_end", nullptr, 0, 999, " MHz"},
              {"Range 4 Mode:", "freq_lock_4_mode", &FREQUENCY_LOCK_VALUES},
              {"Range 4 Start:", "freq_lock_4_start", nullptr, 0, 999, " MHz"},
              {"Range 4 End:", "freq_lock_4_end", nullptr, 0, 999, " MHz"}}},
            {"Scan Options",
             {{"Scan Direction:", "scan_direction", &SCAN_DIRECTION_VALUES},
              {"Scan Mode:", "scan_mode", &SCAN_MODE_VALUES},
              {"Scan Return:", "scan_return", &SCAN_RETURN_VALUES},
              {"Scan Dwell:", "scan_dwell", &SCAN_DWELL_VALUES}}},
            {"Analog Audio Settings",
             {{"Analog Squelch:", "squelch_level", &SQUELCH_LEVEL_VALUES},
              {"TX Mic Gain (0-31):", "tx_mic_gain", nullptr, 0, 31},
              {"RX Speaker Volume (0-63):", "rx_speaker_volume", nullptr, 0, 63},
              {"TX Start Beep:", "tx_start_beep", &BEEP_VALUES},
              {"TX End Tone:", "roger_beep", &TX_END_TONE_VALUES},
              {"Tone Frequency:", "tone_frequency", nullptr, 0, 65535, " Hz"}}},
            {"DMR Audio Settings",
             {{"Digital Squelch:", "digital_squelch", &SQUELCH_LEVEL_VALUES},
              {"Call Mic Gain (0-24):", "call_mic_gain", nullptr, 0, 24},
              {"Call Speaker Volume (0-24):", "call_speaker_volume", nullptr, 0, 24},
              {"Call Start Beep:", "call_start_beep", &BEEP_VALUES},
              {"Call End Beep:", "call_end_beep", &BEEP_VALUES}}},
            {"Display Settings",
             {{"LCD Contrast:", "lcd_contrast", &LCD_CONTRAST_VALUES},
              {"Frequency digits:", "display_lines", &DISPLAY_LINES_VALUES},
              {"Dual Display:", "dual_display_mode", &DUAL_DISPLAY_VALUES}}},
            {"DMR Operation Settings",
             {{"Remote Control:", "remote_control", &REMOTE_CONTROL_VALUES},
              {"Group Call Hang Time:", "group_call_hang_time", nullptr, 0, 60, " s"},
              {"Private Call Hang Time:", "private_call_hang_time", nullptr, 0, 60, " s"}}},
            {"Advanced Features",
             {{"Detection Range:", "detection_range", &DETECT_RANGE_VALUES},
              {"Repeater Delay:", "relay_delay", &REPEATER_DELAY_VALUES},
              {"Glitch Filter:", "glitch_filter", nullptr, 0, 255}}},
            {"Function Keys",
             {key_row("Green Key (Long Press):", "green_key_long"), key_row("FS1 (Short Press):", "key_fs1_short"),
              key_row("FS1 (Long Press):", "key_fs1_long"), key_row("FS2 (Short Press):", "key_fs2_short"),
              key_row("FS2 (Long Press):", "key_fs2_long")}},
            {"Hotkeys (FN + Key)", {}},
        };
        // Labels and field names must outlive the table: keep them in static storage.
        static const char* const KEY_LABELS[] = {
            "Key 0:", "Key 1:", "Key 2:", "Key 3:", "Key 4:", "Key 5:", "Key 6:", "Key 7:", "Key 8:", "Key 9:"};
        // Paired by index with the labels: both arrays must keep the same order, or a label would
        // edit another key's field.
        static const char* const KEY_FIELDS[] = {"key_0", "key_1", "key_2", "key_3", "key_4",
                                                 "key_5", "key_6", "key_7", "key_8", "key_9"};
        static const char* const HOTKEY_LABELS[] = {"FN + 0:", "FN + 1:", "FN + 2:", "FN + 3:", "FN + 4:",
                                                    "FN + 5:", "FN + 6:", "FN + 7:", "FN + 8:", "FN + 9:"};
        static const char* const HOTKEY_FIELDS[] = {"hotkey_0", "hotkey_1", "hotkey_2", "hotkey_3", "hotkey_4",
                                                    "hotkey_5", "hotkey_6", "hotkey_7", "hotkey_8", "hotkey_9"};
        // Found by position: the function keys must stay the last group but one and the hotkeys
        // the last, so a new group belongs before them. For i = 3 the loop adds "Key 3:" for key_3
        // to the former and "FN + 3:" for hotkey_3 to the latter.
        FieldGroup& keys = g[g.size() - 2];
        FieldGroup& hotkeys = g.back();
        for (int i = 0; i < 10; ++i) {
            keys.rows.push_back(key_row(KEY_LABELS[i], KEY_FIELDS[i]));
            hotkeys.rows.push_back(key_row(HOTKEY_LABELS[i], HOTKEY_FIELDS[i]));
        }
        return g;
    }();
    return table;
}

// The form dialogs' common part.
SettingsFormDialog::SettingsFormDialog(RadioSettings* settings, QWidget* parent)
    : QDialog(parent), _settings(settings ? settings : &_own) {
    // With null settings the dialog edits its own _own, so loading and saving need no null check.
    // Otherwise only the pointer is kept, and the caller's settings must outlive the dialog.
    setModal(true);
}

// Called once from a derived constructor, which supplies the table. `above` stays fixed over the
// scroll area, while `heading` scrolls with the groups; either may be null.
void SettingsFormDialog::build(QWidget* above, const std::vector<FieldGroup>& groups, QLabel* heading) {
    auto* layout = new QVBoxLayout(this);
    if (above) layout->addWidget(above);
    QScrollArea* scroll = build_scroll(form, groups, heading, this, columns);
    layout->addWidget(scroll);
    layout->addLayout(build_buttons(this, ok_button, cancel_button));
    // Runs after the form is built, when the controls are already children of the dialog.
    guard_wheel(this);

    // Loaded before sizing, so the form is measured with the stored values in its controls.
    load_settings();
    size_to_screen(this, scroll, columns);
}

void SettingsFormDialog::load_settings() { form.load(*_settings); }

// Writes the form into the settings without closing the dialog and returns that same object,
// either the caller's or _own.
RadioSettings& SettingsFormDialog::save_settings() {
    form.store(*_settings);
    return *_settings;
}

// Stores first, so the settings are already up to date when the base class closes the dialog and
// reports the result.
void SettingsFormDialog::accept() {
    save_settings();
    QDialog::accept();
}

SettingsDialog::SettingsDialog(RadioSettings* settings, QWidget* parent) : SettingsFormDialog(settings, parent) {
    setWindowTitle(QStringLiteral("Radio Settings"));
    setMinimumSize(600, 500);

    // Needs no parent here: adding it to the layout of the scroll area's contents gives it one.
    auto* heading =
        new QLabel(QStringLiteral("<b>Advanced Settings</b><br/>Basic settings (Identity, Audio, Display, Operation) "
                                  "are available in the main Settings tab."));
    // Wrapping makes the height depend on the width, which size_to_screen asks for when it adds up
    // the heading.
    heading->setWordWrap(true);
    heading->setTextFormat(Qt::RichText);
    build(nullptr, groups(), heading);
}

// ---- CustomFirmwareDialog ---------------------------------------------------------

const std::vector<FieldGroup>& CustomFirmwareDialog::groups() {
    // A doubled "&&" in a title shows as one ampersand; a single one would mark a shortcut letter.
    // scan_return is also a row of SettingsDialog, with a different list, so both dialogs edit the
    // same field and the one stored last wins. The VFO offsets reach 100000000 Hz, or 100 MHz,
    // either way.
    static const std::vector<FieldGroup> table = {
        {"Scan Settings",
         {{"Analog Scan Speed:", "scan_speed_analog", &SCAN_SPEED_ANALOG_VALUES},
          {"DMR Scan Speed:", "dmr_scan_speed", &DMR_SCAN_SPEED_VALUES},
          {"Scan End:", "scan_end", &SCAN_END_VALUES},
          {"Scan Continue:", "scan_continue", &SCAN_CONTINUE_VALUES},
          {"Scan Return:", "scan_return", &SCAN_RETURN_CUSTOM_VALUES}}},
        {"Display Settings",
         {{"TX Backlight:", "tx_backlight", &TX_BACKLIGHT_VALUES},
          {"Voltage Display:", "voltage_display", &VOLTAGE_DISPLAY_VALUES},
          {"Show Zone CH:", "zone_channel_display", &ZONE_CHANNEL_DISPLAY_VALUES}}},
        {"Audio && Tone Settings",
         {{"Live Sub-tone:", "live_sub_tone", &LIVE_SUB_TONE_VALUES},
          {"TOT Warning Beep:", "tot_warning", &TOT_WARNING_VALUES}}},
        {"PTT && DTMF Settings",
         {{"Secondary PTT:", "secondary_ptt", &SECONDARY_PTT_VALUES},
          {"Sub-tone PTT:", "sub_tone_ptt", &SUB_TONE_PTT_VALUES},
          {"PTT Lock:", "ptt_lock", &PTT_LOCK_VALUES},
          {"FN Key:", "fn_key", &FN_KEY_VALUES}}},
        {"DMR Settings", {{"Callsign Lookup:", "callsign_lookup", &CALLSIGN_LOOKUP_VALUES}}},
        {"Advanced Settings",
         {{"Spectrum Threshold:", "spectrum_threshold", &SPECTRUM_THRESHOLD_VALUES},
          {"VFO A Offset:", "vfo_a_offset", nullptr, -100000000, 100000000, " Hz"},
          {"VFO B Offset:", "vfo_b_offset", nullptr, -100000000, 100000000, " Hz"}}},
    };
    return table;
}

CustomFirmwareDialog::CustomFirmwareDialog(RadioSettings* settings, QWidget* parent)
    : SettingsFormDialog(settings, parent) {
    setWindowTitle(QStringLiteral("ZELK Custom Firmware Settings"));
    setMinimumSize(500, 600);

    info_label = new QLabel(
        QStringLiteral("<b>ZELK Settings</b><br/><br/><i>These settings are only available with ZELK custom "
                       "firmware. If you are using stock firmware, these values will be ignored by the radio.</i>"),
        this);
    info_label->setWordWrap(true);
    info_label->setTextFormat(Qt::RichText);
    // Styled before build, because the sizing there asks this label for its height.
    set_themed_style(info_label, warning_style);
    build(info_label, groups(), nullptr);
}

}  // namespace kv8m
