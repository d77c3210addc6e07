/*
 * Shows and edits the codeplug's FM radio block, keeping it decoded in one settings object that
 * the controls and the preset table share. Loading decodes the bytes into that object and then
 * fills the controls, with _loading set so that their change signals are not taken for user edits.
 * A user's change goes into the object first and then through _commit, which encodes the whole
 * object back into the document before the edit is registered. Flushing encodes it too, but
 * registers no edit.
 */
#include "gui/tabs/fm_widget.h"

#include "gui/prompts.h"
#include "gui/tab_helpers.h"
#include "kv8m_codeplug/codecs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>

namespace kv8m {

namespace {

constexpr int NAME_COLUMN_WIDTH = 120;
constexpr int FREQ_COLUMN_WIDTH = 60;
constexpr int ROW_SPACING = 20;

// Selects the entry with that value; keeps the shown entry when none has it.
void select_value(QComboBox* combo, int value) {
    const int index = combo->findData(value);
    if (index >= 0) combo->setCurrentIndex(index);
}

}  // namespace

FMWidget::FMWidget(QWidget* parent) : EditorTab(parent) { _build_ui(); }

void FMWidget::_build_ui() {
    auto* layout = new QVBoxLayout(this);

    mode_combo = new QComboBox;
    mode_combo->setObjectName("mode_combo");
    // The number attached to each entry is what the settings store and what on_settings_changed
    // reads back, so the wording can change freely but the numbers cannot.
    mode_combo->addItem("Frequency Mode", 0);
    mode_combo->addItem("Channel Mode", 1);
    standby_check = new QCheckBox("FM Radio on Standby");
    standby_check->setObjectName("standby_check");
    scan_mode_combo = new QComboBox;
    scan_mode_combo->setObjectName("scan_mode_combo");
    scan_mode_combo->addItem("Carrier Stop", 0);
    scan_mode_combo->addItem("Scan All", 1);
    area_combo = new QComboBox;
    area_combo->setObjectName("area_combo");
    channel_combo = new QComboBox;
    channel_combo->setObjectName("channel_combo");
    // The entries show one more than they store: area "3" carries 2, and channel "FM1" carries 0.
    for (int i = 0; i < FM_PRESET_COUNT; ++i) area_combo->addItem(QString::number(i + 1), i);
    for (int i = 0; i < FM_FREQ_COUNT; ++i) channel_combo->addItem(QStringLiteral("FM%1").arg(i + 1), i);

    // Two short rows rather than one long one, so that the tab does not hold the
    // window wider than a small screen; the pairs line up in columns.
    auto* rows = new QGridLayout;
    rows->setContentsMargins(0, 0, 0, 0);
    // Columns 2 and 5 hold no widgets and only keep the pairs apart; the empty column 7 takes the
    // spare width, so the controls stay at the left.
    rows->setColumnMinimumWidth(2, ROW_SPACING);
    rows->setColumnMinimumWidth(5, ROW_SPACING);
    rows->setColumnStretch(7, 1);
    rows->addWidget(new QLabel("Mode:"), 0, 0);
    rows->addWidget(mode_combo, 0, 1);
    rows->addWidget(new QLabel("Scan Mode:"), 0, 3);
    rows->addWidget(scan_mode_combo, 0, 4);
    rows->addWidget(standby_check, 0, 6);
    rows->addWidget(new QLabel("Area:"), 1, 0);
    rows->addWidget(area_combo, 1, 1, Qt::AlignLeft);
    rows->addWidget(new QLabel("Channel:"), 1, 3);
    rows->addWidget(channel_combo, 1, 4, Qt::AlignLeft);
    layout->addLayout(rows);

    // Connected after the entries are added, because adding the first one already moves the index
    // from -1 to 0 and emits this signal.
    for (QComboBox* combo : {mode_combo, scan_mode_combo, area_combo, channel_combo})
        connect(combo, &QComboBox::currentIndexChanged, this, &FMWidget::on_settings_changed);
    connect(standby_check, &QCheckBox::toggled, this, &FMWidget::on_settings_changed);

    preset_table = new QTableView;
    preset_table->setObjectName("preset_table");
    // setModel does not take ownership, so the table is made the model's parent and deletes it.
    _preset_model = new FmPresetModel(preset_table);
    preset_table->setModel(_preset_model);
    preset_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    preset_table->setSelectionMode(QAbstractItemView::SingleSelection);
    setup_table_rows(preset_table);
    // A double-click on a frequency opens the input box instead of the cell editor;
    // on a name it starts the cell editor (on_cell_double_clicked).
    preset_table->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    QHeaderView* header = preset_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    preset_table->setColumnWidth(COL_NAME, NAME_COLUMN_WIDTH);
    for (int c = COL_FIRST_FREQ; c < COLUMN_COUNT; ++c) preset_table->setColumnWidth(c, FREQ_COLUMN_WIDTH);
    preset_table->resizeColumnToContents(COL_NUMBER);
    // The delegate gets the same size limit that the model's setData applies when it stores a
    // name. The table is its parent because a view does not own its delegates.
    preset_table->setItemDelegateForColumn(COL_NAME, new EncodedTextDelegate(FM_NAME_SIZE, false, preset_table));
    connect(_preset_model, &FmPresetModel::preset_edited, this, &FMWidget::on_preset_edited);
    connect(_preset_model, &FmPresetModel::edit_refused, this, &FMWidget::on_frequency_refused);
    connect(preset_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { on_cell_double_clicked(index.row(), index.column()); });
    layout->addWidget(preset_table);

    auto* buttons = new QHBoxLayout;
    clear_preset_button = new QPushButton("Clear Preset");
    clear_preset_button->setObjectName("clear_preset_button");
    clear_all_button = new QPushButton("Clear All");
    clear_all_button->setObjectName("clear_all_button");
    connect(clear_preset_button, &QPushButton::clicked, this, &FMWidget::clear_preset);
    connect(clear_all_button, &QPushButton::clicked, this, &FMWidget::clear_all);
    buttons->addWidget(clear_preset_button);
    buttons->addWidget(clear_all_button);
    buttons->addStretch();
    layout->addLayout(buttons);
    guard_wheel(this);
}

// ---- frequencies -------------------------------------------------------------------------

QString FMWidget::format_frequency(double mhz) { return fm_frequency_text(mhz); }

std::optional<double> FMWidget::read_frequency(const QString& text) { return read_fm_frequency(text); }

// Gives 0.0 both for an empty text and for a refused one such as "200"; a caller that must tell
// them apart needs read_frequency.
double FMWidget::parse_frequency(const QString& text) { return read_frequency(text).value_or(0.0); }

// ---- contract ----------------------------------------------------------------------------

void FMWidget::load_fm_data(const QByteArray& fm_data) {
    // Held over the whole fill: setting a combo box from code emits the same signal as a user's
    // choice, and would otherwise commit an edit with the controls only partly filled.
    FlagGuard guard(_loading);
    _fm_settings = FMParser::parse(fm_data);
    refresh_settings();
    refresh_table();
}

QByteArray FMWidget::get_fm_data() const {
    // With no settings loaded the result is still a block of full size, each byte 0xFF.
    if (!_fm_settings) return QByteArray(FM_DATA_SIZE, char(0xFF));
    return FMSerializer::serialize(*_fm_settings);
}

// ---- showing -----------------------------------------------------------------------------

void FMWidget::refresh_settings() {
    if (!_fm_settings) return;
    FlagGuard guard(_loading);
    select_value(mode_combo, _fm_settings->mode);
    select_value(scan_mode_combo, _fm_settings->scan_mode);
    select_value(area_combo, _fm_settings->selected_area);
    select_value(channel_combo, _fm_settings->selected_channel);
    // Any stored value other than 1 shows as unchecked.
    standby_check->setChecked(_fm_settings->standby == 1);
}

void FMWidget::refresh_table() {
    // The model keeps this pointer and reads through it, so it must be called again whenever the
    // settings are replaced. If the address and the number of presets are the same as before, only
    // rows with different texts are repainted.
    _preset_model->set_settings(_fm_settings ? &*_fm_settings : nullptr);
    preset_table->resizeColumnToContents(COL_NUMBER);
}

int FMWidget::row_count() const { return _preset_model->rowCount(); }

void FMWidget::set_current_row(int row) { set_current_table_row(preset_table, row); }

// ---- user changes ------------------------------------------------------------------------

void FMWidget::on_settings_changed() {
    // Past this check the five values are stored together, whichever control changed, since one
    // slot serves them all.
    if (_loading || !_fm_settings) return;
    _fm_settings->mode = mode_combo->currentData().toInt();
    _fm_settings->standby = standby_check->isChecked() ? 1 : 0;
    _fm_settings->scan_mode = scan_mode_combo->currentData().toInt();
    _fm_settings->selected_area = area_combo->currentData().toInt();
    _fm_settings->selected_channel = channel_combo->currentData().toInt();
    _commit("Edit FM Radio");
}

void FMWidget::on_preset_edited(int row) {
    Q_UNUSED(row);
    // The model has already stored the new value by now, so only the commit remains. The row is
    // not needed because the whole block is encoded each time.
    if (_loading || !_fm_settings) return;
    _commit("Edit FM Preset");
}

// Answers a frequency typed into a cell and refused by the model. The input box does not go
// through setData, so on_cell_double_clicked gives its own warning.
void FMWidget::on_frequency_refused() {
    prompts().warning(this, "Invalid Frequency", "Frequency must be between 76.0 and 108.0 MHz.");
}

void FMWidget::on_cell_double_clicked(int row, int column) {
    if (!_fm_settings || row < 0 || row >= _fm_settings->presets.size()) return;
    if (column == COL_NAME) {
        // The name is edited in place, as a double-click does in any table.
        preset_table->edit(_preset_model->index(row, column));
        return;
    }
    // A double-click on the number column ends here.
    if (column < COL_FIRST_FREQ || column >= COLUMN_COUNT) return;
    const int slot = column - COL_FIRST_FREQ;
    // A slot the preset does not have reads as 0.0, and the box then starts empty.
    const double current = _fm_settings->presets[row].frequencies.value(slot);
    const std::optional<QString> text =
        prompts().get_text(this, "Edit Frequency", "Enter frequency (76.0-108.0 MHz)\nor leave empty to clear:",
                           current > 0.0 ? QString::number(current, 'f', 1) : QString());
    // No answer leaves the preset as it is, unlike an empty answer, which reads as 0.0 and clears
    // the slot.
    if (!text) return;
    const std::optional<double> read = read_frequency(*text);
    if (!read) {
        prompts().warning(this, "Invalid Frequency", "Frequency must be between 76.0 and 108.0 MHz.");
        return;
    }
    const double mhz = *read;
    // The box may have been answered while the tab was reloaded: look again.
    if (row >= _fm_settings->presets.size()) return;
    _fm_settings->presets[row].frequencies[slot] = mhz;
    // This change bypassed the model's setData, so the model has to be told to compare its texts
    // and repaint the row.
    _preset_model->refresh();
    _commit("Edit FM Preset");
}

void FMWidget::clear_preset() {
    // Without a current cell the row is -1, which the check below turns into the warning.
    const int row = preset_table->currentIndex().row();
    if (!_fm_settings || row < 0 || row >= _fm_settings->presets.size()) {
        prompts().warning(this, "Warning", "No preset selected");
        return;
    }
    const QString name = _fm_settings->presets[row].name;
    const auto answer = prompts().question(this, "Clear Preset",
                                           QStringLiteral("Clear preset %1 '%2'?").arg(row + 1).arg(name),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    FMPreset& preset = _fm_settings->presets[row];
    preset.name.clear();
    // The list is replaced rather than zeroed in place, so the preset ends up with exactly
    // FM_FREQ_COUNT slots whatever it held before; each then shows "-".
    preset.frequencies = QList<double>(FM_FREQ_COUNT, 0.0);
    refresh_table();
    _commit("Clear FM Preset");
}

void FMWidget::clear_all() {
    if (!_fm_settings) return;
    const auto answer = prompts().question(this, "Clear All Presets", "Are you sure you want to clear all FM presets?",
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // Presets are emptied, not removed: their number stays the same, so the table keeps its rows
    // and repaints only those that held something. The single commit after the loop makes the
    // whole clearing one edit.
    for (FMPreset& preset : _fm_settings->presets) {
        preset.name.clear();
        preset.frequencies = QList<double>(FM_FREQ_COUNT, 0.0);
    }
    refresh_table();
    _commit("Clear All FM Presets");
}

// ---- document ----------------------------------------------------------------------

void FMWidget::load_document() { load_fm_data(document()->codeplug()->fm_data); }

// Changes to other parts leave the tab alone. An FM change decodes the whole block again, and
// since loading runs with _loading set, showing it does not commit a new edit.
void FMWidget::refresh(CodeplugParts parts) {
    if (parts & CodeplugPart::FM) load_document();
}

// Does nothing until settings have been loaded, so the 0xFF filler that get_fm_data gives without
// them never replaces the codeplug's block here.
void FMWidget::flush() {
    // Every save and write sends the block encoded from what the tab holds, so an
    // unedited block (an erased one, say) goes out in the form the radio expects.
    if (_fm_settings && document() && document()->codeplug()) document()->codeplug()->fm_data = get_fm_data();
}

// Expects the settings object to hold the change already, since the bytes are encoded from it and
// not from the controls.
void FMWidget::_commit(const QString& text) {
    // The document holds the FM block itself, so that an undo can give it back.
    if (document() && document()->codeplug()) document()->codeplug()->fm_data = get_fm_data();
    // Must follow the assignment above: registered earlier, the edit would find the previous FM
    // bytes in the codeplug.
    commit_edit(text);
}

}  // namespace kv8m
