/*
 * Builds the DTMF tab and moves values between its controls and the bound settings record.
 * load_settings fills the controls and hands the same record to the table's model, with _updating
 * set so that the option controls' signals store nothing. From then on a changed option, name or
 * code ends in _store_and_emit, which writes the controls into the record and then commits;
 * clearing the codes edits the record through the model and commits directly. Until a record is
 * bound, changes stay in the controls and the model's own record.
 */
#include "gui/tabs/dtmf_widget.h"

#include "gui/prompts.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "kv8m_codeplug/dropdowns.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

const QString DTMFWidget::VALID_DTMF_CHARS = QStringLiteral("0123456789ABCD*#");

// Twenty default names, one for each code row: i = 3 gives "DTMF-03", the loop ends with
// "DTMF-16", and the four fixed names fill rows 16 to 19, counted from 0. save_settings compares
// only the first 16 with the table's names.
const QStringList DTMFWidget::PRESET_NAMES = [] {
    QStringList names;
    for (int i = 1; i <= PRESET_COUNT; ++i) names.append(QStringLiteral("DTMF-%1").arg(i, 2, 10, QChar('0')));
    names << "Remote Stun"
          << "Remote Kill"
          << "Remote Wake"
          << "Remote Monitor";
    return names;
}();

namespace {

// Each item carries its table value as item data. Loading and saving go through that value, not
// the position or the label, so the labels of the send list can be renamed freely.
QComboBox* option_combo(const OptionTable& table) {
    auto* combo = new QComboBox;
    for (const auto& [label, value] : table) combo->addItem(label, value);
    return combo;
}

// Selects the first item whose data equals the value; keeps the shown item when none does.
void select_value(QComboBox* combo, int value) {
    const int index = combo->findData(value);
    if (index >= 0) combo->setCurrentIndex(index);
}

int combo_value(const QComboBox* combo) { return combo->currentData().toInt(); }

}  // namespace

DTMFWidget::DTMFWidget(QWidget* parent) : EditorTab(parent) { _build_ui(); }

// Controls are made without a parent here; adding them to a layout that sits on a widget gives
// them one, and with it their owner. The option signals are connected only after the lists and
// ranges are filled, so filling them runs no slot.
void DTMFWidget::_build_ui() {
    // The options beside the codes, so that all twenty code rows fit the tab's height.
    auto* layout = new QHBoxLayout(this);

    auto* settings_group = new QGroupBox("DTMF Settings");
    auto* form = new QFormLayout(settings_group);
    // The lists are as wide as their entries, not as the tab.
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    send_delay_combo = option_combo(DTMF_SEND_DELAY_VALUES());
    send_delay_combo->setObjectName("send_delay_combo");
    send_duration_combo = option_combo(DTMF_DURATION_VALUES());
    send_duration_combo->setObjectName("send_duration_combo");
    send_interval_combo = option_combo(DTMF_DURATION_VALUES());
    send_interval_combo->setObjectName("send_interval_combo");
    send_mode_combo = option_combo(DTMF_SEND_MODE_VALUES());
    send_mode_combo->setObjectName("send_mode_combo");
    send_select_combo = option_combo(DTMF_PRESET_VALUES());
    send_select_combo->setObjectName("send_select_combo");
    gain_spin = new QSpinBox;
    gain_spin->setObjectName("gain_spin");
    gain_spin->setRange(0, 127);
    decode_threshold_spin = new QSpinBox;
    decode_threshold_spin->setObjectName("decode_threshold_spin");
    decode_threshold_spin->setRange(0, 63);
    remote_control_check = new QCheckBox("Enable Remote Control");
    remote_control_check->setObjectName("remote_control_check");
    remote_cal_time_check = new QCheckBox("Enable Remote Cal Time");
    remote_cal_time_check->setObjectName("remote_cal_time_check");
    display_enable_check = new QCheckBox("Enable DTMF Display/Decode");
    display_enable_check->setObjectName("display_enable_check");
    form->addRow("Send Delay:", send_delay_combo);
    form->addRow("Send Duration:", send_duration_combo);
    form->addRow("Send Interval:", send_interval_combo);
    form->addRow("Send Mode:", send_mode_combo);
    form->addRow("DTMF List:", send_select_combo);
    form->addRow("DTMF Gain:", gain_spin);
    form->addRow("Decode Threshold:", decode_threshold_spin);
    form->addRow(QString(), remote_control_check);
    form->addRow(QString(), remote_cal_time_check);
    form->addRow(QString(), display_enable_check);
    // The lists and spin boxes of the column share one width: the widest entry's.
    const QList<QWidget*> fields{send_delay_combo,  send_duration_combo, send_interval_combo,  send_mode_combo,
                                 send_select_combo, gain_spin,           decode_threshold_spin};
    // Measured after the lists are filled, because a combo's size hint depends on its entries.
    // With the fields held at their size hint, the equal minimum width is what lines them up.
    int widest = 0;
    for (QWidget* field : fields) widest = std::max(widest, field->sizeHint().width());
    for (QWidget* field : fields) field->setMinimumWidth(widest);
    auto* settings_column = new QVBoxLayout;
    settings_column->addWidget(settings_group);
    settings_column->addStretch();
    layout->addLayout(settings_column);

    for (QComboBox* combo :
         {send_delay_combo, send_duration_combo, send_interval_combo, send_mode_combo, send_select_combo})
        connect(combo, &QComboBox::currentIndexChanged, this, &DTMFWidget::_on_option_changed);
    for (QSpinBox* spin : {gain_spin, decode_threshold_spin})
        connect(spin, &QSpinBox::valueChanged, this, &DTMFWidget::_on_option_changed);
    for (QCheckBox* check : {remote_control_check, remote_cal_time_check, display_enable_check})
        connect(check, &QCheckBox::toggled, this, &DTMFWidget::_on_option_changed);

    auto* codes_group = new QGroupBox("DTMF Preset Codes (20 programmable codes)");
    auto* codes_layout = new QVBoxLayout(codes_group);
    auto* top_row = new QHBoxLayout;
    hint_label = new QLabel("Valid characters: 0-9, A-D, *, # (max 14 characters per code)");
    hint_label->setObjectName("hint_label");
    set_themed_style(hint_label, [] { return hint_style(10); });
    hint_label->setWordWrap(true);  // on a narrow window it takes two lines rather than width
    top_row->addWidget(hint_label, 1);
    top_row->addStretch();
    clear_button = new QPushButton("Clear All Codes");
    clear_button->setObjectName("clear_button");
    connect(clear_button, &QPushButton::clicked, this, &DTMFWidget::clear_all_codes);
    top_row->addWidget(clear_button);
    codes_layout->addLayout(top_row);

    code_table = new QTableView;
    code_table->setObjectName("code_table");
    // setModel does not take ownership, so the table is made the model's parent and deletes it.
    _code_model = new DtmfCodeModel(code_table);
    code_table->setModel(_code_model);
    setup_table_rows(code_table);
    code_table->horizontalHeader()->setSectionResizeMode(COL_NUMBER, QHeaderView::ResizeToContents);
    code_table->horizontalHeader()->setSectionResizeMode(COL_NAME, QHeaderView::ResizeToContents);
    code_table->horizontalHeader()->setSectionResizeMode(COL_CODE, QHeaderView::Stretch);
    code_table->setAlternatingRowColors(true);
    connect(_code_model, &DtmfCodeModel::code_edited, this, &DTMFWidget::on_code_edited);
    connect(_code_model, &DtmfCodeModel::name_edited, this, &DTMFWidget::on_name_edited);
    connect(_code_model, &DtmfCodeModel::edit_refused, this, &DTMFWidget::on_code_refused);
    codes_layout->addWidget(code_table, 1);

    layout->addWidget(codes_group, 1);  // the code table takes the room left
}

// The test is case-sensitive and ignores length: "A1#" passes, "a1#" does not, and a code of 15
// digits passes.
bool DTMFWidget::is_valid_code(const QString& code) {
    for (QChar c : code)
        if (!VALID_DTMF_CHARS.contains(c)) return false;
    return true;
}

// ---- showing and storing -------------------------------------------------------------

void DTMFWidget::load_settings(RadioSettings& settings) {
    // Kept as a pointer, so the record must live until another load replaces it.
    _settings = &settings;
    // Filling the controls below emits their change signals. Without the flag the first one would
    // run _store_and_emit, writing the still unfilled controls over the record being loaded and
    // committing an undo step.
    FlagGuard guard(_updating);

    select_value(send_delay_combo, settings.dtmf_send_delay);
    select_value(send_duration_combo, settings.dtmf_send_duration);
    select_value(send_interval_combo, settings.dtmf_send_interval);
    select_value(send_mode_combo, settings.dtmf_send_mode);
    select_value(send_select_combo, settings.dtmf_send_select);
    remote_control_check->setChecked(settings.dtmf_remote_control == 1);
    remote_cal_time_check->setChecked(settings.dtmf_remote_cal_time == 1);
    display_enable_check->setChecked(settings.dtmf_display_enable == 1);
    // Out-of-range values show clamped to the box's range.
    gain_spin->setValue(settings.dtmf_gain);
    decode_threshold_spin->setValue(settings.dtmf_decode_threshold);

    // The record goes to the model before the send list is relabelled, because the labels come
    // from the model's names.
    _code_model->set_settings(&settings);
    _update_send_select_names();
}

void DTMFWidget::save_settings(RadioSettings& target) const {
    if (!_settings) return;
    target.dtmf_send_delay = combo_value(send_delay_combo);
    target.dtmf_send_duration = combo_value(send_duration_combo);
    target.dtmf_send_interval = combo_value(send_interval_combo);
    target.dtmf_send_mode = combo_value(send_mode_combo);
    target.dtmf_send_select = combo_value(send_select_combo);
    target.dtmf_display_enable = display_enable_check->isChecked() ? 1 : 0;
    target.dtmf_remote_control = remote_control_check->isChecked() ? 1 : 0;
    target.dtmf_remote_cal_time = remote_cal_time_check->isChecked() ? 1 : 0;
    target.dtmf_gain = gain_spin->value();
    target.dtmf_decode_threshold = decode_threshold_spin->value();

    // Built as a whole before it is assigned: the model reads its texts from the bound record, and
    // when target is that record, a list replaced midway would be read back while it was being
    // written.
    QStringList codes;
    for (int row = 0; row < CODE_COUNT; ++row) codes.append(_code_model->code(row));
    target.dtmf_codes = codes;

    // A default name is stored as no name, so that the radio shows its own.
    QStringList names;
    // For row 0 the text "DTMF-01" is stored as an empty name, while "Home" is stored as it is.
    for (int row = 0; row < PRESET_COUNT; ++row) {
        const QString text = _code_model->name(row);
        names.append(text == PRESET_NAMES[row] ? QString() : text.left(MAX_NAME_LENGTH));
    }
    target.dtmf_names = names;
}

// Stores before it commits, because the commit records the codeplug as it stands. No merge key is
// passed, so a spin box stepped from 5 to 7 leaves two undo steps.
void DTMFWidget::_store_and_emit() {
    if (!_settings) return;
    save_settings(*_settings);
    commit_edit("Edit DTMF");
}

// Item i is taken to stand for preset row i. Only labels change: the item data and the selected
// index stay, so currentIndexChanged is not emitted and nothing is stored from here. The second
// bound covers a list shorter than 16 entries.
void DTMFWidget::_update_send_select_names() {
    for (int i = 0; i < PRESET_COUNT && i < send_select_combo->count(); ++i) {
        send_select_combo->setItemText(i, _code_model->name(i));
    }
}

// ---- user changes ---------------------------------------------------------------------

void DTMFWidget::_on_option_changed() {
    if (_updating) return;
    _store_and_emit();
}

void DTMFWidget::on_name_edited(int row) {
    Q_UNUSED(row);
    _update_send_select_names();
    _store_and_emit();
}

void DTMFWidget::on_code_edited(int row) {
    Q_UNUSED(row);
    _store_and_emit();
}

void DTMFWidget::on_code_refused() {
    // The record still holds the code the cell had before, and the cell shows it.
    prompts().warning(this, "Invalid DTMF Code", "DTMF codes can only contain: 0-9, A-D, *, #");
}

void DTMFWidget::clear_all_codes() {
    const auto answer = prompts().question(this, "Clear All Codes",
                                           "Are you sure you want to clear all DTMF preset codes?",
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // The model empties the codes in the record it is bound to, so no save_settings is needed
    // before the commit. Without a bound record it empties its own, and there is nothing to
    // commit.
    _code_model->clear_codes();
    if (!_settings) return;
    commit_edit("Clear DTMF Codes");
}

// ---- document ----------------------------------------------------------------------

void DTMFWidget::load_document() {
    Codeplug& codeplug = *document()->codeplug();
    if (codeplug.settings) load_settings(*codeplug.settings);
}

// A full load also binds the settings record the codeplug holds now, in case an undo put another
// object there.
void DTMFWidget::refresh(CodeplugParts parts) {
    if (parts & CodeplugPart::SETTINGS) load_document();
}

}  // namespace kv8m
