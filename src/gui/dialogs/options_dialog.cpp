/*
 * Edits the stored application preferences and gives other code static access to the repeater
 * shift and write safety settings. The constructor builds the widgets and then loads the stored
 * values into them; accept() writes them back, so Cancel leaves them alone. The theme takes
 * another path: it is stored and applied as soon as its box changes. The static getters read the
 * preferences on each call and need no open dialog.
 */
#include "gui/dialogs/options_dialog.h"

#include "gui/preferences.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "gui/update_checker.h"
#include "gui/userlist_download.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace kv8m {

namespace {

// Rounds to whole MHz: 136.0 and 174.0 give "136-174 MHz".
QString band_text(double lo, double hi) { return QStringLiteral("%1-%2 MHz").arg(lo, 0, 'f', 0).arg(hi, 0, 'f', 0); }

// Both shift boxes share the range of -50 to 50 MHz and three decimals, that is 1 kHz resolution;
// only the arrow step differs. The box has no parent until the form layout takes it.
QDoubleSpinBox* shift_spin(double step) {
    auto* spin = new QDoubleSpinBox;
    spin->setRange(-50.0, 50.0);
    spin->setDecimals(3);
    spin->setSuffix(" MHz");
    spin->setSingleStep(step);
    return spin;
}

}  // namespace

const QMap<QString, QString>& OptionsDialog::theme_labels() {
    static const QMap<QString, QString> labels = {
        {THEME_SYSTEM, "System"}, {THEME_LIGHT, "Light"}, {THEME_DARK, "Dark"}};
    return labels;
}

// The inverse of theme_labels(); a new theme needs an entry in both maps and in the combo box,
// with the same label throughout.
const QMap<QString, QString>& OptionsDialog::theme_modes() {
    static const QMap<QString, QString> modes = {
        {"System", THEME_SYSTEM}, {"Light", THEME_LIGHT}, {"Dark", THEME_DARK}};
    return modes;
}

// The widgets must exist before _load() fills them.
OptionsDialog::OptionsDialog(QWidget* parent) : QDialog(parent) {
    _build();
    _load();
}

void OptionsDialog::_build() {
    setWindowTitle("Options");
    setModal(true);
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);

    auto* appearance = new QGroupBox("Appearance");
    auto* appearance_form = new QFormLayout(appearance);
    _theme_combo = new QComboBox;
    // These texts are the keys of theme_modes(). A label missing there would be taken as the
    // system theme.
    _theme_combo->addItems({"System", "Light", "Dark"});
    appearance_form->addRow("Theme:", _theme_combo);
    layout->addWidget(appearance);

    auto* updates = new QGroupBox("Updates");
    auto* updates_layout = new QVBoxLayout(updates);
    _update_check = new QCheckBox("Automatically check for updates on startup");
    updates_layout->addWidget(_update_check);
    layout->addWidget(updates);

    auto* shift = new QGroupBox("Repeater Frequency Shift");
    auto* shift_layout = new QVBoxLayout(shift);
    _shift_check = new QCheckBox("Enable automatic TX frequency shift for new channels");
    shift_layout->addWidget(_shift_check);

    auto* description =
        new QLabel(QStringLiteral("When enabled, new channels will automatically have their TX frequency\n"
                                  "calculated based on the RX frequency and the configured shift values.\n"
                                  "VHF range: %1, UHF range: %2")
                       .arg(band_text(VHF_MIN, VHF_MAX), band_text(UHF_MIN, UHF_MAX)));
    set_themed_style(description, [] { return hint_style(11); });
    shift_layout->addWidget(description);

    auto* shift_form = new QFormLayout;
    _vhf_spin = shift_spin(0.1);
    _uhf_spin = shift_spin(0.5);
    shift_form->addRow(QStringLiteral("VHF Shift (%1):").arg(band_text(VHF_MIN, VHF_MAX)), _vhf_spin);
    shift_form->addRow(QStringLiteral("UHF Shift (%1):").arg(band_text(UHF_MIN, UHF_MAX)), _uhf_spin);
    shift_layout->addLayout(shift_form);

    auto* tip = new QLabel("Tip: Use positive values for repeater output above input,\n"
                           "negative values for repeater output below input.");
    set_themed_style(tip, [] { return hint_style(10, true); });
    shift_layout->addWidget(tip);
    layout->addWidget(shift);

    auto* writes = new QGroupBox("Writing to the Radio");
    auto* writes_layout = new QVBoxLayout(writes);
    _backup_check = new QCheckBox("Back up the radio before writing");
    writes_layout->addWidget(_backup_check);
    _verify_check = new QCheckBox("Verify after writing");
    writes_layout->addWidget(_verify_check);
    auto* keep_form = new QFormLayout;
    _keep_spin = new QSpinBox;
    // The special text replaces the lowest value of the range, so 0 is shown as "All".
    _keep_spin->setRange(0, 9999);
    _keep_spin->setSpecialValueText("All");
    keep_form->addRow("Backups to keep:", _keep_spin);
    writes_layout->addLayout(keep_form);
    QString folder_text =
        QStringLiteral("Backups are saved in %1, with those of kv8m radio write.").arg(default_backup_dir());
    // A former folder is mentioned only if it still holds backups, so the text gets one more line
    // for each such folder and is otherwise unchanged.
    for (const QString& former : former_backup_dirs())
        if (!list_radio_backups(former).isEmpty())
            folder_text +=
                QStringLiteral("\nEarlier backups in %1 are still offered by Compare and Restore from Backup.")
                    .arg(former);
    auto* folder = new QLabel(folder_text);
    folder->setWordWrap(true);
    folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    set_themed_style(folder, [] { return hint_style(11); });
    writes_layout->addWidget(folder);
    layout->addWidget(writes);

    auto* userlist = new QGroupBox("Downloads");
    auto* userlist_layout = new QVBoxLayout(userlist);
    auto* userlist_form = new QFormLayout;
    _userlist_url_edit = new QLineEdit;
    _userlist_url_edit->setObjectName("userlist_url_edit");
    // The default address shows as a placeholder while the field is empty, and accept() stores
    // that same default for an empty field.
    _userlist_url_edit->setPlaceholderText(QString::fromLatin1(DEFAULT_USER_LIST_URL));
    userlist_form->addRow("DMR user list from:", _userlist_url_edit);
    _talkgroups_url_edit = new QLineEdit;
    _talkgroups_url_edit->setObjectName("talkgroups_url_edit");
    _talkgroups_url_edit->setPlaceholderText(QString::fromLatin1(DEFAULT_TALK_GROUPS_URL));
    userlist_form->addRow("Talk groups from:", _talkgroups_url_edit);
    userlist_layout->addLayout(userlist_form);
    _userlist_startup_check = new QCheckBox("Load the cached user list at start-up");
    _userlist_startup_check->setObjectName("userlist_startup_check");
    userlist_layout->addWidget(_userlist_startup_check);
    layout->addWidget(userlist);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* ok = new QPushButton("OK");
    auto* cancel = new QPushButton("Cancel");
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The forms of the boxes start their fields at one x.
    align_form_labels({appearance_form, shift_form, keep_form});

    // Connected before loading: showing the stored theme stores and applies it too.
    connect(_theme_combo, &QComboBox::currentTextChanged, this, &OptionsDialog::_on_theme_changed);
}

// Fills the widgets from the same getters that the rest of the program can use, so missing
// preferences show their defaults here too.
void OptionsDialog::_load() {
    _update_check->setChecked(is_update_check_enabled());
    const AutoShiftSettings shift = get_auto_shift_settings();
    _shift_check->setChecked(shift.enabled);
    // The box limits a value to its range and rounds it to three decimals: a stored 60.0 shows as
    // 50.0, and OK would then store 50.0.
    _vhf_spin->setValue(shift.vhf_shift);
    _uhf_spin->setValue(shift.uhf_shift);
    const WriteSafety safety = get_write_safety();
    _backup_check->setChecked(safety.backup);
    _verify_check->setChecked(safety.verify);
    _keep_spin->setValue(safety.keep_backups);
    _userlist_url_edit->setText(user_list_url());
    _talkgroups_url_edit->setText(talk_groups_url());
    _userlist_startup_check->setChecked(load_user_list_at_start());
    // An unknown stored mode is shown as "System". The box already stands on "System" after
    // _build(), so the change signal, and with it the saving and applying, comes only for another
    // theme.
    _theme_combo->setCurrentText(theme_labels().value(get_saved_theme(), "System"));
}

// Runs on each change of the box, without waiting for OK; accept() does not deal with the theme.
void OptionsDialog::_on_theme_changed(const QString& label) {
    const QString mode = theme_modes().value(label, THEME_SYSTEM);
    save_theme(mode);
    apply_theme(qobject_cast<QApplication*>(QCoreApplication::instance()), mode);
}

// Stores everything but the theme, then closes the dialog. The values are set before
// QDialog::accept(), so whoever reacts to the dialog's acceptance finds the new ones.
void OptionsDialog::accept() {
    set_update_check_enabled(_update_check->isChecked());
    Preferences prefs;
    prefs.setValue(KEY_AUTO_SHIFT_ENABLED, _shift_check->isChecked());
    prefs.setValue(KEY_VHF_SHIFT, _vhf_spin->value());
    prefs.setValue(KEY_UHF_SHIFT, _uhf_spin->value());
    prefs.setValue(KEY_BACKUP_BEFORE_WRITE, _backup_check->isChecked());
    prefs.setValue(KEY_VERIFY_AFTER_WRITE, _verify_check->isChecked());
    prefs.setValue(KEY_BACKUPS_TO_KEEP, _keep_spin->value());
    const QString url = _userlist_url_edit->text().trimmed();
    // Surrounding blanks are cut first, so a field holding only spaces counts as empty and gets
    // the default address.
    prefs.setValue(KEY_USERLIST_URL, url.isEmpty() ? QString::fromLatin1(DEFAULT_USER_LIST_URL) : url);
    prefs.setValue(KEY_USERLIST_LOAD_AT_START, _userlist_startup_check->isChecked());
    const QString tg_url = _talkgroups_url_edit->text().trimmed();
    prefs.setValue(KEY_TALKGROUPS_URL, tg_url.isEmpty() ? QString::fromLatin1(DEFAULT_TALK_GROUPS_URL) : tg_url);
    QDialog::accept();
}

// Builds the settings from the preferences, with backup and verify on when nothing is stored. The
// folder is not a preference; it comes from default_backup_dir().
WriteSafety OptionsDialog::get_write_safety() {
    Preferences prefs;
    WriteSafety s;
    s.backup = prefs.value(KEY_BACKUP_BEFORE_WRITE, true).toBool();
    s.verify = prefs.value(KEY_VERIFY_AFTER_WRITE, true).toBool();
    // A negative stored number becomes 0: -5 gives 0, which the options show as "All". Text that
    // is no number also ends up as 0, since toInt() returns 0 for it.
    s.keep_backups = std::max(0, prefs.value(KEY_BACKUPS_TO_KEEP, DEFAULT_BACKUPS_TO_KEEP).toInt());
    s.backup_dir = default_backup_dir();
    return s;
}

// With nothing stored the shift is off, yet both shift values still get their defaults, so the
// dialog has something to show.
AutoShiftSettings OptionsDialog::get_auto_shift_settings() {
    Preferences prefs;
    AutoShiftSettings s;
    s.enabled = prefs.value(KEY_AUTO_SHIFT_ENABLED, false).toBool();
    s.vhf_shift = prefs.value(KEY_VHF_SHIFT, DEFAULT_VHF_SHIFT).toDouble();
    s.uhf_shift = prefs.value(KEY_UHF_SHIFT, DEFAULT_UHF_SHIFT).toDouble();
    return s;
}

// Adds the shift of the band that holds the receive frequency, both band edges included. With the
// shift enabled and 0.6 stored for VHF, 145.0 gives 145.6; with 5.0 for UHF, 430.0 gives 435.0. A
// frequency outside both bands, such as 200.0, comes back unchanged, as does any frequency while
// the shift is off.
double OptionsDialog::calculate_tx_freq(double rx_freq_mhz) {
    const AutoShiftSettings s = get_auto_shift_settings();
    if (!s.enabled) return rx_freq_mhz;
    if (rx_freq_mhz >= VHF_MIN && rx_freq_mhz <= VHF_MAX) return rx_freq_mhz + s.vhf_shift;
    if (rx_freq_mhz >= UHF_MIN && rx_freq_mhz <= UHF_MAX) return rx_freq_mhz + s.uhf_shift;
    return rx_freq_mhz;
}

}  // namespace kv8m
