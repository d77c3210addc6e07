/*
 * Builds the radio settings tab and keeps its controls and one RadioSettings record in step. The
 * way in is load_codeplug, which fills the zone and channel lists, followed by load_settings,
 * which shows a record with signals blocked. The way out is on_settings_changed, which writes the
 * controls back and commits. Each of the two bands has a mode that decides which lists are visible
 * and what a channel number means: a zero-based channel position, or a place inside a zone. List
 * refills block signals, so showing data does not store it. The refresh methods redo just the
 * lists that a change touches.
 */
#include "gui/tabs/settings_widget.h"
#include "gui/prompts.h"

#include "gui/tab_helpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>

namespace kv8m {

namespace {

// Upper limit of the ID spin box, and also of the clamp in load_settings. The two must agree, or
// the spin box would cut the value a second time.
constexpr int RADIO_ID_MAX = 16777215;
// The two dialog buttons stand out: bold text and a little more height. Done with the
// font and the size, not a style sheet, so the buttons keep following the palette.
constexpr int BUTTON_EXTRA_HEIGHT = 8;

// The table is built once, on the first call. Order matters: the constructor puts the band boxes
// into the group that comes last here. A field with a null value list gets a number range instead,
// here 0 to 255. The double ampersand in a title is Qt's escape for one visible ampersand, because
// a single one would mark a shortcut key.
const std::vector<FieldGroup>& tab_groups() {
    static const std::vector<FieldGroup> table = {
        {"Audio && User Interface",
         {{"Key Beep:", "key_beep", &KEY_BEEP_VALUES},
          {"Key Lock:", "key_lock", &KEY_LOCK_VALUES},
          {"Lock Timer:", "lock_timer", &LOCK_TIMER_VALUES}}},
        {"Display Settings",
         {{"LED On/Off:", "led_on_off", &LED_ON_OFF_VALUES},
          {"LED Timer:", "led_timer", &LED_TIMER_VALUES},
          {"Backlight Brightness:", "backlight_brightness", &BACKLIGHT_BRIGHTNESS_VALUES},
          {"Menu Timer:", "menu_timer", &MENU_TIMER_VALUES},
          {"Display Mode (Band A):", "display_mode_a", &DISPLAY_MODE_VALUES},
          {"Display Mode (Band B):", "display_mode_b", &DISPLAY_MODE_VALUES}}},
        {"Power Management",
         {{"Power Save Mode:", "power_save_mode", nullptr, 0, 255},
          {"Power Save Start:", "power_save_start", &POWER_SAVE_START_VALUES}}},
        {"Operation Settings",
         {{"Dual Watch:", "dual_watch", &DUAL_WATCH_VALUES},
          {"Talkaround:", "talkaround", &TALKAROUND_VALUES},
          {"Alarm Type:", "alarm_type", &ALARM_TYPE_VALUES},
          {"TX Priority:", "tx_priority_global", &TX_PRIORITY_GLOBAL_VALUES},
          {"Main Band:", "main_band", &MAIN_BAND_VALUES},
          {"Main PTT:", "main_ptt", &MAIN_PTT_VALUES},
          {"VFO Step:", "vfo_step", &VFO_STEP_VALUES}}},
    };
    return table;
}

// A list without a selection counts as 0. For a mode list that equals MODE_VFO, for a channel list
// it is the first place.
int combo_data(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt(); }

}  // namespace

// Builds the controls first and connects them afterwards, so filling the option lists here
// triggers no slot. The form's groups must exist before its controls are connected, because
// form.controls() is what the connecting loop walks over.
SettingsWidget::SettingsWidget(QWidget* parent) : EditorTab(parent) {
    auto* layout = new QVBoxLayout(this);

    title_label = new QLabel(QStringLiteral("<h2>Radio Settings</h2>"), this);
    title_label->setObjectName("title_label");
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);

    auto* buttons = new QHBoxLayout;
    advanced_button = new QPushButton(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                                      QStringLiteral(" Edit Advanced Settings..."), this);
    advanced_button->setObjectName("advanced_button");
    advanced_button->setToolTip(QStringLiteral(
        "Open full settings dialog for Function Keys, Frequency Lock Ranges, Radio Clock, and Scan settings"));
    custom_firmware_button =
        new QPushButton(style()->standardIcon(QStyle::SP_ComputerIcon), QStringLiteral(" ZELK Settings..."), this);
    custom_firmware_button->setObjectName("custom_firmware_button");
    custom_firmware_button->setToolTip(QStringLiteral("Open ZELK settings (only applies if using custom firmware)"));
    // The size hint is read after the bold font is set, so the extra height is added to what the
    // bold text needs.
    for (QPushButton* b : {advanced_button, custom_firmware_button}) {
        QFont font = b->font();
        font.setBold(true);
        b->setFont(font);
        b->setMinimumHeight(b->sizeHint().height() + BUTTON_EXTRA_HEIGHT);
    }
    buttons->addStretch();
    buttons->addWidget(advanced_button);
    buttons->addWidget(custom_firmware_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(advanced_button, &QPushButton::clicked, this, &SettingsWidget::open_advanced_settings);
    connect(custom_firmware_button, &QPushButton::clicked, this, &SettingsWidget::open_custom_firmware_settings);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The groups flow into two columns where the tab is wide enough.
    auto* contents = new FormColumns(2, scroll);

    // Identity.
    auto* identity = new QGroupBox(QStringLiteral("Identity"), contents);
    auto* identity_form = new QFormLayout(identity);
    radio_name_edit = new QLineEdit(identity);
    radio_name_edit->setObjectName("radio_name_edit");
    radio_name_edit->setMaxLength(CFG_RADIO_NAME_SIZE);
    watch_text_field(radio_name_edit, CFG_RADIO_NAME_SIZE);
    identity_form->addRow(QStringLiteral("Radio Name:"), radio_name_edit);
    radio_id_spin = new QSpinBox(identity);
    radio_id_spin->setObjectName("radio_id_spin");
    // The range starts at 1. A record with ID 0 is therefore shown as 1, and the next stored edit
    // of any control writes that 1 into the record.
    radio_id_spin->setRange(1, RADIO_ID_MAX);
    identity_form->addRow(QStringLiteral("Radio ID (DMR):"), radio_id_spin);
    startup_message_edit = new QLineEdit(identity);
    startup_message_edit->setObjectName("startup_message_edit");
    startup_message_edit->setMaxLength(CFG_STARTUP_MESSAGE_SIZE);
    watch_text_field(startup_message_edit, CFG_STARTUP_MESSAGE_SIZE);
    identity_form->addRow(QStringLiteral("Startup Message:"), startup_message_edit);
    password_check = new QCheckBox(QStringLiteral("Enable Startup Password"), identity);
    password_check->setObjectName("password_check");
    identity_form->addRow(QString(), password_check);
    auto* password_row = new QHBoxLayout;
    password_edit = new QLineEdit(identity);
    password_edit->setObjectName("password_edit");
    password_edit->setMaxLength(CFG_STARTUP_PASSWORD_SIZE);
    // Limited by its encoded size like every text of the codeplug, but never marked:
    // the mark's tooltip would show what the password holds.
    password_edit->setValidator(new EncodedTextValidator(CFG_STARTUP_PASSWORD_SIZE, password_edit));
    password_edit->setEchoMode(QLineEdit::Password);
    password_edit->setPlaceholderText(QStringLiteral("Enter password (max 16 characters)"));
    // The field and its Show button start disabled. From then on they follow the password check
    // box, through load_settings and _on_password_toggled, and not set_enabled.
    password_edit->setEnabled(false);
    show_password_button = new QPushButton(QStringLiteral("Show"), identity);
    show_password_button->setObjectName("show_password_button");
    show_password_button->setCheckable(true);
    show_password_button->setFixedWidth(60);
    show_password_button->setEnabled(false);
    password_row->addWidget(password_edit);
    password_row->addWidget(show_password_button);
    identity_form->addRow(QStringLiteral("Password:"), password_row);
    contents->add_group(identity);

    // The table-built groups; the band boxes sit below "Operation Settings".
    QGroupBox* operation = nullptr;
    // After the loop the pointer holds the box of the last group in the table, which is where the
    // band boxes go.
    for (const FieldGroup& group : tab_groups()) operation = form.add_group(group, contents);
    auto* band_row = new QHBoxLayout;
    for (int band = 0; band < 2; ++band) {
        _build_band(band, operation);
        band_row->addWidget(bands[band].group);
    }
    // The cast is unchecked: it relies on the form giving each group box a QFormLayout. Added
    // without a label, the row spans both columns of that layout.
    static_cast<QFormLayout*>(operation->layout())->addRow(band_row);
    for (QGroupBox* box : form.groups()) contents->add_group(box);
    scroll->setWidget(contents);
    layout->addWidget(scroll);

    // Every change of a control is stored at once.
    connect(radio_name_edit, &QLineEdit::textChanged, this, &SettingsWidget::on_settings_changed);
    connect(startup_message_edit, &QLineEdit::textChanged, this, &SettingsWidget::on_settings_changed);
    connect(password_edit, &QLineEdit::textChanged, this, &SettingsWidget::on_settings_changed);
    connect(radio_id_spin, &QSpinBox::valueChanged, this, &SettingsWidget::on_settings_changed);
    // This goes to its own slot, which adjusts the password field first and then calls
    // on_settings_changed itself.
    connect(password_check, &QCheckBox::toggled, this, &SettingsWidget::_on_password_toggled);
    connect(show_password_button, &QPushButton::toggled, this, &SettingsWidget::_on_show_password_toggled);
    // The form hands out plain widgets, so the signal is picked by the actual type. A control that
    // is neither a combo box nor a spin box would get no connection here and its edits would not
    // be stored.
    for (QWidget* w : form.controls()) {
        if (auto* combo = qobject_cast<QComboBox*>(w))
            connect(combo, &QComboBox::currentIndexChanged, this, &SettingsWidget::on_settings_changed);
        else if (auto* spin = qobject_cast<QSpinBox*>(w))
            connect(spin, &QSpinBox::valueChanged, this, &SettingsWidget::on_settings_changed);
    }
    for (int band = 0; band < 2; ++band) {
        const Band& b = bands[band];
        // The channel list is refilled first and then stored, so that the record
        // holds what the band shows.
        connect(b.mode_combo, &QComboBox::currentIndexChanged, this, [this, band] {
            _on_work_mode_changed(band);
            on_settings_changed();
        });
        connect(b.zone_combo, &QComboBox::currentIndexChanged, this, [this, band] {
            _on_zone_changed(band);
            on_settings_changed();
        });
        connect(b.channel_combo, &QComboBox::currentIndexChanged, this, &SettingsWidget::on_settings_changed);
    }

    // There is no record yet. load_settings enables the controls once it has one to show.
    set_enabled(false);
    guard_wheel(contents);
}

// Creates one band's box with empty zone and channel lists, which load_codeplug fills later. The
// labels are kept in the Band as well, because _on_work_mode_changed hides them together with
// their lists. Signals are connected by the constructor, after both bands exist.
void SettingsWidget::_build_band(int band, QWidget* parent) {
    Band& b = bands[band];
    b.group = new QGroupBox(band == 0 ? QStringLiteral("Band A") : QStringLiteral("Band B"), parent);
    auto* layout = new QFormLayout(b.group);
    b.mode_combo = new QComboBox(b.group);
    // The item data of this list is what _mode returns and what is compared with the MODE_
    // constants.
    fill_option_combo(b.mode_combo, WORK_MODE_VALUES());
    layout->addRow(QStringLiteral("Mode:"), b.mode_combo);
    b.zone_label = new QLabel(QStringLiteral("Zone:"), b.group);
    b.zone_combo = new QComboBox(b.group);
    make_searchable(b.zone_combo);
    layout->addRow(b.zone_label, b.zone_combo);
    b.channel_label = new QLabel(QStringLiteral("Channel:"), b.group);
    b.channel_combo = new QComboBox(b.group);
    make_searchable(b.channel_combo);
    layout->addRow(b.channel_label, b.channel_combo);
    // Named per band: "band_a_mode_combo" ... "band_b_channel_combo".
    const QString prefix = band == 0 ? QStringLiteral("band_a_") : QStringLiteral("band_b_");
    b.group->setObjectName(prefix + "group");
    b.mode_combo->setObjectName(prefix + "mode_combo");
    b.zone_label->setObjectName(prefix + "zone_label");
    b.zone_combo->setObjectName(prefix + "zone_combo");
    b.channel_label->setObjectName(prefix + "channel_label");
    b.channel_combo->setObjectName(prefix + "channel_combo");
}

// The controls that load_settings must silence while it fills them. A new control that stores on
// change belongs in this list: otherwise its signal would run on_settings_changed in the middle of
// a load and write the not yet updated controls over the record.
QList<QWidget*> SettingsWidget::_all_controls() const {
    QList<QWidget*> out = {radio_name_edit, radio_id_spin, startup_message_edit,
                           password_check,  password_edit, show_password_button};
    out += form.controls();
    for (const Band& b : bands) out += {b.mode_combo, b.zone_combo, b.channel_combo};
    return out;
}

// Differs from _all_controls on purpose in two ways. The password field and its Show button are
// left out because they depend on the check box, and the two dialog buttons are added because they
// need a record too.
void SettingsWidget::set_enabled(bool enabled) {
    QList<QWidget*> covered = {radio_name_edit, radio_id_spin,   startup_message_edit,
                               password_check,  advanced_button, custom_firmware_button};
    covered += form.controls();
    for (const Band& b : bands) covered += {b.mode_combo, b.zone_combo, b.channel_combo};
    for (QWidget* w : covered) w->setEnabled(enabled);
}

// ---- lists of zones and channels ----------------------------------------------------

QList<QPair<QString, int>> SettingsWidget::_all_channel_items() const {
    // The item data is the zero-based position, the same number that channel_a and channel_b hold.
    // A channel at position 12 named "Home" becomes "12 - Home" with data 11. Empty channels are
    // skipped, so the data can differ from the row in the list.
    QList<QPair<QString, int>> items;
    if (!_codeplug) return items;
    for (const ChannelPtr& ch : _codeplug->get_channels_sorted_by_position()) {
        if (ch->is_empty()) continue;
        items.append({QStringLiteral("%1 - %2").arg(ch->position).arg(ch->name), ch->position - 1});
    }
    return items;
}

// The text shows the channel's position in the codeplug, but the data is its place in the zone,
// which is what the zone's cur_ch holds. If the first of two members cannot be found and the
// second is at position 7, the list has one item, "7 - ...", with data 1.
QList<QPair<QString, int>> SettingsWidget::_zone_channel_items(const Zone& zone) const {
    QList<QPair<QString, int>> items;
    if (!_codeplug) return items;
    for (int i = 0; i < zone.channels.size(); ++i) {
        const ChannelPtr ch = _codeplug->get_channel(zone.channels[i]);
        if (!ch) continue;  // still counted: the data is the place in the zone
        items.append({QStringLiteral("%1 - %2").arg(ch->position).arg(ch->name), i});
    }
    return items;
}

// Replaces the items and selects the one with the same data as before, else the first, else
// nothing. Signals are blocked, so a refill alone stores nothing. The old data must be read before
// clear(). The match is by number only, so callers that switch mode or zone follow up with
// _select_stored_channel.
void SettingsWidget::_refill_channel_combo(QComboBox* combo, const QList<QPair<QString, int>>& items) {
    const QVariant remembered = combo->currentIndex() < 0 ? QVariant() : combo->currentData();
    const QSignalBlocker block(combo);
    combo->clear();
    for (const auto& [text, data] : items) combo->addItem(text, data);
    const int found = remembered.isValid() ? combo->findData(remembered) : -1;
    combo->setCurrentIndex(found >= 0 ? found : (combo->count() ? 0 : -1));
}

// Keeps the selection by uuid, so a zone that moved within the codeplug stays selected. The number
// in the text is the zero-based place in the codeplug's whole list, counting the empty zones that
// are left out: with an empty zone first, the next one reads "1 - ...".
void SettingsWidget::_refill_zone_combo(QComboBox* combo) {
    const QString remembered = combo->currentIndex() < 0 ? QString() : combo->currentData().toString();
    const QSignalBlocker block(combo);
    combo->clear();
    if (_codeplug) {
        for (size_t i = 0; i < _codeplug->zones.size(); ++i) {
            const Zone& zone = *_codeplug->zones[i];
            if (zone.is_empty()) continue;
            combo->addItem(QStringLiteral("%1 - %2").arg(i).arg(zone.name), zone.uuid);
        }
    }
    const int found = remembered.isEmpty() ? -1 : combo->findData(remembered);
    combo->setCurrentIndex(found >= 0 ? found : (combo->count() ? 0 : -1));
}

// Switches the tab to another codeplug and fills the lists, without showing a record.
// load_settings has to follow, as it does in load_document, for the bands to show their stored
// mode, zone and channel.
void SettingsWidget::load_codeplug(const CodeplugPtr& codeplug) {
    // A record that belonged to the codeplug being replaced goes with it.
    if (_codeplug && _codeplug != codeplug && _codeplug->settings && _settings == &*_codeplug->settings)
        _settings = nullptr;
    // Must be set before the lists are built, because the item helpers read the member and not the
    // parameter.
    _codeplug = codeplug;
    const auto channels = _all_channel_items();
    for (Band& b : bands) {
        const QSignalBlocker zone_block(b.zone_combo);
        const QSignalBlocker channel_block(b.channel_combo);
        // Clearing first makes the refills forget the old selection. Otherwise a channel number
        // from the previous codeplug could be matched to an unrelated channel of the new one.
        b.zone_combo->clear();
        b.channel_combo->clear();
        _refill_zone_combo(b.zone_combo);
        _refill_channel_combo(b.channel_combo, channels);
    }
}

// Zones go first, since a band in zone mode takes its channel list from the zone selected at that
// moment.
void SettingsWidget::refresh_zone_combos() {
    for (Band& b : bands) _refill_zone_combo(b.zone_combo);
    refresh_channel_combos();
}

// Refills the channel list of each band by its mode; a band in VFO mode shows none and is skipped.
// In channel mode the selection sticks to the number, so if another channel has moved to position
// 5, a band with data 4 now shows that one.
void SettingsWidget::refresh_channel_combos() {
    for (int band = 0; band < 2; ++band) {
        const int mode = _mode(band);
        if (mode == MODE_ZONE) {
            _on_zone_changed(band);
        } else if (mode == MODE_CHANNEL) {
            _refill_channel_combo(bands[band].channel_combo, _all_channel_items());
        }
    }
    // A list that lost its item shows another one now: the record follows.
    if (_settings && _store_bands()) commit_edit("Edit Settings");
}

int SettingsWidget::_mode(int band) const { return combo_data(bands[band].mode_combo); }

// Looks the zone up by uuid on each call, so a zone that is gone from the codeplug is not kept
// alive through the list.
ZonePtr SettingsWidget::_selected_zone(int band) const {
    const QComboBox* combo = bands[band].zone_combo;
    if (!_codeplug || combo->currentIndex() < 0) return nullptr;
    return _codeplug->get_zone(combo->currentData().toString());
}

// VFO mode hides both rows, channel mode shows the channel row, and zone mode shows both. The
// channel list is shared by the two latter modes but holds different numbers in each, so it is
// rebuilt here and then set to what the record holds. Storing is left to the caller.
void SettingsWidget::_on_work_mode_changed(int band) {
    Band& b = bands[band];
    const int mode = _mode(band);
    b.zone_label->setVisible(mode == MODE_ZONE);
    b.zone_combo->setVisible(mode == MODE_ZONE);
    b.channel_label->setVisible(mode == MODE_CHANNEL || mode == MODE_ZONE);
    b.channel_combo->setVisible(mode == MODE_CHANNEL || mode == MODE_ZONE);
    if (mode == MODE_ZONE) {
        _on_zone_changed(band);
    } else if (mode == MODE_CHANNEL) {
        _refill_channel_combo(b.channel_combo, _all_channel_items());
        _select_stored_channel(band);
    }
}

// Outside zone mode the channel list does not depend on the zone, so nothing happens. Without a
// selected zone the list is emptied, as its items would belong to some other zone.
void SettingsWidget::_on_zone_changed(int band) {
    if (_mode(band) != MODE_ZONE) return;
    QComboBox* channel = bands[band].channel_combo;
    if (const ZonePtr zone = _selected_zone(band)) {
        _refill_channel_combo(channel, _zone_channel_items(*zone));
        _select_stored_channel(band);
    } else {
        const QSignalBlocker block(channel);
        channel->clear();
    }
}

void SettingsWidget::_select_stored_channel(int band) {
    // The list was refilled for another mode or zone: what it remembered means
    // something else there. Show what the record holds for this mode and zone.
    int stored = -1;
    // In zone mode the number comes from the zone, which has one current channel per band:
    // cur_ch[0] for A, cur_ch[1] for B. In channel mode it comes from the record.
    if (_mode(band) == MODE_ZONE) {
        if (const ZonePtr zone = _selected_zone(band)) stored = zone->cur_ch[size_t(band)];
    } else if (_settings) {
        stored = band == 0 ? _settings->channel_a : _settings->channel_b;
    }
    QComboBox* combo = bands[band].channel_combo;
    const int item = stored < 0 ? -1 : combo->findData(stored);
    // A number that is not in the list leaves the choice that the refill made.
    if (item < 0) return;
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(item);
}

// ---- showing and storing ------------------------------------------------------------

void SettingsWidget::load_settings(RadioSettings* settings) {
    // Shows the record without storing anything. The plain controls, modes and zones are filled
    // under blocked signals. Then the tab is enabled and the channel lists are rebuilt to suit the
    // modes, which can only happen once mode and zone are selected. The pointer is kept and later
    // edits write through it, so the record must outlive its use here.
    _settings = settings;
    if (!_settings) {
        set_enabled(false);
        return;
    }
    const RadioSettings& s = *_settings;
    std::array<bool, 2> zone_found{false, false};
    {
        // The blockers last until the end of this scope. Without them the first changed field
        // would call on_settings_changed, which reads every control and would overwrite the rest
        // of the record with what the tab showed before.
        std::vector<std::unique_ptr<QSignalBlocker>> blockers;
        for (QWidget* w : _all_controls()) blockers.push_back(std::make_unique<QSignalBlocker>(w));

        radio_name_edit->setText(s.radio_name);
        remark_text_field(radio_name_edit);
        // Clamped while still 64 bits wide, before the conversion to int: 0 becomes 1 and 20000000
        // becomes 16777215.
        radio_id_spin->setValue(int(std::clamp<qint64>(s.radio_id, 1, RADIO_ID_MAX)));
        startup_message_edit->setText(s.startup_message);
        remark_text_field(startup_message_edit);
        const bool password = s.password_enable != 0;
        password_check->setChecked(password);
        // With the flag off, a password left in the record is not shown, and the next store writes
        // an empty one.
        password_edit->setText(password ? s.startup_password : QString());
        password_edit->setEnabled(password);
        show_password_button->setEnabled(password);
        show_password_button->setChecked(false);
        // The button's signal is blocked at this point, so its slot is called directly to hide the
        // text and reset the caption.
        _on_show_password_toggled(false);

        form.load(s);

        for (int band = 0; band < 2; ++band) {
            const Band& b = bands[band];
            set_combo_value(b.mode_combo, band == 0 ? s.work_mode_a : s.work_mode_b);
            const int zone_index = band == 0 ? s.zone_a : s.zone_b;
            // The tab stores a band's zone by its place in the list, while a codeplug
            // as read numbers its zones by slot: the zone shown stays while it still
            // stands at the stored place (an undo of a zone move or delete), else the
            // zone of that number is shown.
            const ZonePtr shown = _selected_zone(band);
            // With a stored place of 3, the shown zone is kept if it is zones[3]; if not, the loop
            // below looks for the zone whose index is 3. A non-null shown zone implies a codeplug,
            // because _selected_zone returns null without one.
            if (shown && zone_index >= 0 && size_t(zone_index) < _codeplug->zones.size() &&
                _codeplug->zones[size_t(zone_index)] == shown) {
                zone_found[band] = true;
            } else if (_codeplug) {
                for (const ZonePtr& zone : _codeplug->zones) {
                    if (zone->index != zone_index) continue;
                    const int item = b.zone_combo->findData(zone->uuid);
                    // A zone that is missing from the list, such as an empty one, cannot be
                    // selected, so the search goes on. If no zone fits, the list keeps its
                    // selection and zone_found stays false.
                    if (item < 0) continue;
                    b.zone_combo->setCurrentIndex(item);
                    zone_found[band] = true;
                    break;
                }
            }
            set_combo_value(b.channel_combo, band == 0 ? s.channel_a : s.channel_b);
        }
    }
    set_enabled(true);
    // Called by hand because the mode lists were silent above. The refills inside block signals
    // themselves, so this stores nothing either.
    for (int band = 0; band < 2; ++band) _on_work_mode_changed(band);

    // A band in zone mode shows its zone's current channel.
    for (int band = 0; band < 2; ++band) {
        if (!zone_found[band] || _mode(band) != MODE_ZONE) continue;
        const ZonePtr zone = _selected_zone(band);
        if (!zone) continue;
        QComboBox* channel = bands[band].channel_combo;
        const QSignalBlocker block(channel);
        // The refill may have kept the number selected from channel_a or channel_b, which means
        // nothing inside a zone. For example, with 3 selected and a cur_ch of 9 that is not
        // listed, the list would stay on place 3; this sets it to the first channel instead.
        const int item = channel->findData(zone->cur_ch[size_t(band)]);
        channel->setCurrentIndex(item >= 0 ? item : (channel->count() ? 0 : -1));
    }
}

// Writes every control, not just the one that changed. That works only while the tab shows the
// current record, so whatever alters the record from outside must go through load_settings before
// the next edit.
void SettingsWidget::on_settings_changed() {
    if (!_settings) return;
    RadioSettings& s = *_settings;
    s.radio_name = radio_name_edit->text();
    s.radio_id = radio_id_spin->value();
    s.startup_message = startup_message_edit->text();
    const bool password = password_check->isChecked();
    s.password_enable = password ? 1 : 0;
    s.startup_password = password ? password_edit->text() : QString();
    form.store(s);
    _store_bands();
    // The second argument carries the address of the sending widget, so repeated edits of one
    // control share a key and edits of different controls do not.
    commit_edit("Edit Settings", QStringLiteral("settings %1").arg(quintptr(sender())));
}

// Writes mode, zone and channel of both bands and returns whether any of the values differed. The
// lambda compares before it assigns, and the flag stays set once one value has changed.
bool SettingsWidget::_store_bands() {
    if (!_settings) return false;
    RadioSettings& s = *_settings;
    bool changed = false;
    auto put = [&changed](int& field, int value) {
        changed = changed || field != value;
        field = value;
    };
    for (int band = 0; band < 2; ++band) {
        const Band& b = bands[band];
        const int mode = _mode(band);
        int zone_place = 0;
        const ZonePtr zone = _selected_zone(band);
        if (zone) {
            const auto& zones = _codeplug->zones;
            // The stored number is the zone's place in the codeplug's list, not its index member.
            // Without a selected zone it is 0.
            zone_place = int(std::find(zones.begin(), zones.end(), zone) - zones.begin());
        }
        const int channel = combo_data(b.channel_combo);
        put(band == 0 ? s.work_mode_a : s.work_mode_b, mode);
        put(band == 0 ? s.zone_a : s.zone_b, zone_place);
        // In zone mode the channel goes into the zone itself, under this band's entry, and
        // channel_a or channel_b stays untouched. Switching back to channel mode therefore finds
        // the earlier channel again.
        if (mode == MODE_ZONE && zone) {
            put(zone->cur_ch[size_t(band)], channel);
        } else {
            put(band == 0 ? s.channel_a : s.channel_b, channel);
        }
    }
    return changed;
}

// ---- password and dialogs -----------------------------------------------------------

void SettingsWidget::_on_password_toggled(bool checked) {
    password_edit->setEnabled(checked);
    show_password_button->setEnabled(checked);
    if (_settings) _settings->password_enable = checked ? 1 : 0;
    if (!checked) {
        // The field is cleared silently, since its textChanged signal would store and commit once
        // more in addition to the call below.
        const QSignalBlocker block(password_edit);
        password_edit->clear();
    }
    on_settings_changed();
}

void SettingsWidget::_on_show_password_toggled(bool shown) {
    password_edit->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    show_password_button->setText(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
}

// The dialog works on the record itself. After it is accepted the tab is reloaded, because the
// next edit writes every control back and would otherwise undo what the dialog changed in fields
// that the tab shows too.
void SettingsWidget::open_advanced_settings() {
    if (!_settings) return;
    SettingsDialog dialog(_settings, this);
    if (prompts().run(dialog) != QDialog::Accepted) return;
    load_settings(_settings);
    commit_edit("Radio Settings");
}

void SettingsWidget::open_custom_firmware_settings() {
    if (!_settings) return;
    CustomFirmwareDialog dialog(_settings, this);
    if (prompts().run(dialog) != QDialog::Accepted) return;
    commit_edit("Custom Firmware Settings");
}

// ---- document ----------------------------------------------------------------------

void SettingsWidget::load_document() {
    const CodeplugPtr& codeplug = document()->codeplug();
    // The lists come first: load_settings looks up the record's zones and channels in them.
    load_codeplug(codeplug);
    if (codeplug->settings) load_settings(*codeplug->settings);
}

void SettingsWidget::refresh(CodeplugParts parts) { refresh_records(CodeplugChange::of_parts(parts)); }

void SettingsWidget::refresh_records(const CodeplugChange& change) {
    // The zone lists show the zones that have a name, by place and name.
    const bool zones = change.list_changed(RecordKind::ZONE) || change.field_changed(RecordKind::ZONE, {"name"});
    if (change.settings_changed()) {
        // The zone lists first: the record's zones are looked up in them (an undo of
        // a zone delete gives back both the zone and the band's place in the list).
        if (zones)
            for (Band& b : bands) _refill_zone_combo(b.zone_combo);
        // This also rebuilds the channel lists for the stored modes, so no separate refresh of
        // them is needed.
        if (_codeplug && _codeplug->settings) load_settings(*_codeplug->settings);
        return;
    }
    if (zones) {
        // Covers the channel lists as well, which is why the checks below can be skipped.
        refresh_zone_combos();
        return;
    }
    // The channel lists show the listed channels by position and name, or a zone's
    // members and its current channels.
    if (change.list_changed(RecordKind::CHANNEL) ||
        change.field_changed(RecordKind::CHANNEL, {"position", "name", "rx_freq"}) ||
        change.field_changed(RecordKind::ZONE, {"channels", "cur_ch"}))
        refresh_channel_combos();
}

}  // namespace kv8m
