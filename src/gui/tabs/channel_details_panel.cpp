#include "gui/tabs/channel_details_panel.h"

#include "gui/tabs/channel_table.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/where_used.h"

#include "gui/dialogs/options_dialog.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/frequency.h"
#include "kv8m_codeplug/record_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>

namespace kv8m {

namespace {

// A number outside the enum, which a cast can produce, is shown as "ARC" too.
QString encryption_type_text(EncryptionType type) {
    switch (type) {
        case EncryptionType::ARC: return "ARC";
        case EncryptionType::AES_128: return "AES-128";
        case EncryptionType::AES_256: return "AES-256";
    }
    return "ARC";
}

QString mhz_text(double mhz) { return format_mhz(mhz_to_units(mhz)); }

// Records sorted by their stored index, equal indices in list order.
template <typename P>
std::vector<P> by_index(std::vector<P> records) {
    // The vector is this function's own copy, so the order of the caller's list stays as it is.
    // The records are dereferenced without a check and must not be null.
    std::stable_sort(records.begin(), records.end(), [](const P& a, const P& b) { return a->index < b->index; });
    return records;
}

// The box rounds to five decimals and clamps to its range. One step is 12.5 kHz, so stepping up
// from 145.5 gives 145.5125.
QDoubleSpinBox* make_freq_spin(QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(0.0, 1000.0);
    spin->setDecimals(5);
    spin->setSuffix(" MHz");
    spin->setSingleStep(0.0125);
    spin->setAccelerated(true);
    return spin;
}

// The texts of the enumerations the panel lists by name, each with its value. A
// text no entry has gives `other` (the lists hold no such text; a cleared one may).
struct EnumChoices {
    QList<std::pair<QString, qint64>> entries;
    qint64 other;
};
const EnumChoices* enum_choices(const ChannelField& f) {
    static const EnumChoices mode{{{"Analog", qint64(ChannelMode::ANALOG)}, {"Digital", qint64(ChannelMode::DIGITAL)}},
                                  qint64(ChannelMode::ANALOG)};
    static const EnumChoices power{{{"High", qint64(PowerLevel::HIGH)}, {"Low", qint64(PowerLevel::LOW)}},
                                   qint64(PowerLevel::LOW)};
    static const EnumChoices scan{{{"Add", qint64(ScanMode::ADD)}, {"Remove", qint64(ScanMode::REMOVE)}},
                                  qint64(ScanMode::REMOVE)};
    const auto is = [&f](ChannelDetailsPanel::Field field) { return &f == &channel_field_table()[size_t(field)]; };
    if (is(ChannelDetailsPanel::Field::MODE)) return &mode;
    if (is(ChannelDetailsPanel::Field::POWER)) return &power;
    if (is(ChannelDetailsPanel::Field::SCAN)) return &scan;
    return nullptr;
}

// A value no entry has shows as `other`.
QString enum_text(const EnumChoices& choices, qint64 value) {
    for (const auto& [text, v] : choices.entries)
        if (v == value) return text;
    return value == choices.other ? QString() : enum_text(choices, choices.other);
}

qint64 enum_value(const EnumChoices& choices, const QString& text) {
    for (const auto& [t, v] : choices.entries)
        if (t == text) return v;
    return choices.other;
}

// Where a field's label and control sit in its group: row, pair (left or right) and
// how many pairs wide. Fields not listed follow the listed ones of their group, two
// to a row. The controls are made in this order, which is the order Tab takes.
struct Place {
    ChannelDetailsPanel::Field field;
    int row, pair, span = 1;
};
const std::vector<Place>& places() {
    using F = ChannelDetailsPanel::Field;
    static const std::vector<Place> list = {
        {F::NAME, 0, 0},          {F::RX_FREQ, 1, 0},       {F::TX_FREQ, 1, 1},       {F::MODE, 0, 1},
        {F::POWER, 2, 0},         {F::SCAN, 2, 1},          {F::RX_TX, 3, 0},         {F::TIME_SLOT, 0, 0},
        {F::COLOR_CODE, 0, 1},    {F::DMR_MODE, 1, 1},      {F::DMR_MONITOR, 1, 0},   {F::CONTACT, 2, 0, 2},
        {F::GROUP_LIST, 3, 0, 2}, {F::ENCRYPTION, 4, 0, 2}, {F::DMR_BUSY_LOCK, 5, 0}, {F::TOT, 5, 1},
        {F::ALARM, 6, 0},         {F::DMR_ID, 6, 1},        {F::USE_RADIO_ID, 7, 1},  {F::RX_CTCSS, 0, 0},
        {F::TX_CTCSS, 0, 1},      {F::SCRAMBLE, 1, 0},      {F::MODULATION, 1, 1},    {F::BANDWIDTH, 2, 0},
        {F::ANA_BUSY_LOCK, 2, 1}, {F::TOT_ANALOG, 3, 0},    {F::CTDCS_SELECT, 3, 1},  {F::TAIL_TONE, 4, 0},
        {F::MUTE_CODE, 4, 1},
    };
    return list;
}

}  // namespace

// Forgetting the uuid makes a mode change do nothing until load() names a channel again. The
// reference lists are not refilled here, so the populate methods have to run after this and before
// load().
void ChannelDetailsPanel::set_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    _uuid.clear();
}

// ---- building ------------------------------------------------------------------------

void ChannelDetailsPanel::_fill_option_combo(QComboBox* combo, const OptionTable& table) {
    // The first part of an entry is only the label. The second is the item data, which is what
    // load() looks for and write() stores.
    for (const auto& entry : table) combo->addItem(entry.first, entry.second);
}

void ChannelDetailsPanel::_select_data(QComboBox* combo, const QVariant& data) {
    // A value that no entry has is shown as an entry of its own, so that an edit of
    // another field does not write the previous channel's value over it.
    show_stored_value(combo, data);
}

ChannelDetailsPanel::ChannelDetailsPanel(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);

    auto* title = new QLabel("<b>Channel Details</b>", content);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    hint = new QLabel("Select a channel in the table to edit its settings.", content);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    set_themed_style(hint, [] { return hint_style(); });
    layout->addWidget(hint);

    // Each group is a grid of two label-and-field pairs a row, so that a whole
    // channel fits the panel without scrolling; long references span the row. The
    // label columns of all groups share their widths (below), so fields line up.
    QList<QGridLayout*> grids;
    auto make_group = [&](const QString& text) {
        auto* group = new QGroupBox(text, content);
        auto* grid = new QGridLayout(group);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(3, 1);
        layout->addWidget(group);
        grids << grid;
        return std::make_pair(group, grid);
    };
    // A label and its field at (row, pair); `span` pairs wide.
    auto place = [](QGridLayout* grid, int row, int pair, const QString& label, QWidget* field, int span = 1) {
        if (!label.isEmpty()) {
            auto* text = new QLabel(label, field->parentWidget());
            text->setBuddy(field);
            grid->addWidget(text, row, pair * 2, Qt::AlignRight | Qt::AlignVCenter);
        }
        grid->addWidget(field, row, pair * 2 + 1, 1, span * 2 - 1);
    };
    auto combo_of = [](QWidget* parent, const OptionTable& table) {
        auto* combo = new QComboBox(parent);
        _fill_option_combo(combo, table);
        return combo;
    };
    auto texts_combo = [](QWidget* parent, const QStringList& texts) {
        auto* combo = new QComboBox(parent);
        combo->addItems(texts);
        return combo;
    };

    auto [basic, basic_grid] = make_group("Basic Settings");
    basic_group = basic;
    auto [dmr, dmr_grid] = make_group("Digital (DMR) Settings");
    dmr_group = dmr;
    auto [analog, analog_grid] = make_group("Analog (FM) Settings");
    analog_group = analog;
    const auto group_of = [&, basic_grid = basic_grid, dmr_grid = dmr_grid,
                           analog_grid = analog_grid](const ChannelField& f) -> std::pair<QGroupBox*, QGridLayout*> {
        switch (f.scope) {
            case FieldScope::DIGITAL: return {dmr_group, dmr_grid};
            case FieldScope::ANALOG: return {analog_group, analog_grid};
            case FieldScope::ALL: break;
        }
        return {basic_group, basic_grid};
    };

    // A control for each field of the table, of the kind its value needs.
    const std::vector<ChannelField>& table = channel_field_table();
    const auto make_control = [&](const ChannelField& f, QWidget* parent) -> QWidget* {
        switch (f.type) {
            case FieldType::TEXT: {
                auto* edit = new QLineEdit(parent);
                edit->setMaxLength(f.width);
                return edit;
            }
            case FieldType::FREQUENCY: return make_freq_spin(parent);
            case FieldType::BOOL: return new QCheckBox(QString::fromUtf8(f.label), parent);
            case FieldType::TONE: {
                QComboBox* combo = texts_combo(parent, CTCSS_DCS_VALUES());
                make_searchable(combo);
                return combo;
            }
            case FieldType::REFERENCE: return new QComboBox(parent);
            case FieldType::OPTION:
            case FieldType::NUMBER: break;
        }
        if (f.options) {
            QComboBox* combo = combo_of(parent, f.options());
            if (f.options == TOT_VALUES) make_searchable(combo);  // long lists take typed text
            return combo;
        }
        if (const EnumChoices* choices = enum_choices(f)) {
            QStringList texts;
            for (const auto& entry : choices->entries) texts << entry.first;
            return texts_combo(parent, texts);
        }
        auto* spin = new QSpinBox(parent);
        spin->setRange(int(std::max<qint64>(f.min, INT_MIN)), int(std::min<qint64>(f.max, INT_MAX)));
        return spin;
    };
    _controls.assign(table.size(), nullptr);
    std::vector<Place> order = places();
    for (size_t i = 0; i < table.size(); ++i)
        if (std::none_of(order.begin(), order.end(), [i](const Place& p) { return size_t(p.field) == i; }))
            order.push_back({Field(i), -1, 0});
    // Fields no place is listed for go below the listed ones (and the zones line), two a row.
    QHash<QGridLayout*, int> rows_used, free_slots;
    for (const Place& p : places()) {
        int& used = rows_used[group_of(table[size_t(p.field)]).second];
        used = std::max(used, p.row + 1);
    }
    rows_used[basic_grid] = std::max(rows_used.value(basic_grid), 5);
    for (const Place& p : order) {
        const ChannelField& f = table[size_t(p.field)];
        const auto [group, grid] = group_of(f);
        QWidget* control = nullptr;
        // Fields with controls of their own.
        switch (p.field) {
            case Field::TIME_SLOT: control = time_slot_combo = texts_combo(group, {"Slot 1", "Slot 2"}); break;
            case Field::MUTE_CODE:
                control = mute_code_edit = new QLineEdit(group);
                mute_code_edit->setMaxLength(8);
                mute_code_edit->setPlaceholderText("00000000");
                mute_code_edit->setValidator(
                    new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,8}"), mute_code_edit));
                break;
            default: control = make_control(f, group);
        }
        _controls[size_t(p.field)] = control;
        int row = p.row, pair = p.pair;
        if (row < 0) {
            int& k = free_slots[grid];
            row = rows_used.value(grid) + k / 2;
            pair = k % 2;
            ++k;
        }
        place(grid, row, pair, f.type == FieldType::BOOL ? QString() : QString::fromUtf8(f.label) + ':', control,
              p.span);
    }
    const auto control_at = [this](Field field) { return _controls[size_t(field)]; };
    name_edit = qobject_cast<QLineEdit*>(control_at(Field::NAME));
    name_edit->setMaxLength(ChannelTableWidget::NAME_MAX_LENGTH);
    watch_text_field(name_edit, ChannelTableWidget::NAME_MAX_LENGTH);
    rx_freq_spin = qobject_cast<QDoubleSpinBox*>(control_at(Field::RX_FREQ));
    tx_freq_spin = qobject_cast<QDoubleSpinBox*>(control_at(Field::TX_FREQ));
    mode_combo = qobject_cast<QComboBox*>(control_at(Field::MODE));
    power_combo = qobject_cast<QComboBox*>(control_at(Field::POWER));
    scan_combo = qobject_cast<QComboBox*>(control_at(Field::SCAN));
    contact_combo = qobject_cast<QComboBox*>(control_at(Field::CONTACT));
    group_list_combo = qobject_cast<QComboBox*>(control_at(Field::GROUP_LIST));
    encryption_combo = qobject_cast<QComboBox*>(control_at(Field::ENCRYPTION));
    tot_combo = qobject_cast<QComboBox*>(control_at(Field::TOT));
    alarm_combo = qobject_cast<QComboBox*>(control_at(Field::ALARM));
    dmr_id_spin = qobject_cast<QSpinBox*>(control_at(Field::DMR_ID));
    use_radio_id_check = qobject_cast<QCheckBox*>(control_at(Field::USE_RADIO_ID));
    modulation_combo = qobject_cast<QComboBox*>(control_at(Field::MODULATION));
    tot_analog_combo = qobject_cast<QComboBox*>(control_at(Field::TOT_ANALOG));
    // The channel record has no alarm bit; only files of the older layout carry one.
    alarm_combo->setEnabled(false);
    alarm_combo->setToolTip("The codeplug does not store this value: a change here would be lost on save.");
    zones_label = new QLabel(basic);
    zones_label->setWordWrap(true);
    zones_label->setToolTip("The zones that hold this channel (Show Where Used in the table's menu goes to them)");
    basic_grid->addWidget(zones_label, 4, 0, 1, 4);

    // Label columns as wide in every group as their widest label.
    for (int column : {0, 2}) {
        int widest = 0;
        for (QGridLayout* grid : grids)
            for (int row = 0; row < grid->rowCount(); ++row)
                if (QLayoutItem* item = grid->itemAtPosition(row, column); item && item->widget())
                    widest = std::max(widest, item->widget()->sizeHint().width());
        for (QGridLayout* grid : grids) grid->setColumnMinimumWidth(column, widest);
    }
    // Lists take the width the panel gives them, not their longest entry's: a long
    // entry shows whole in the tooltip.
    for (QComboBox* combo : content->findChildren<QComboBox*>()) {
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(6);
        if (combo != alarm_combo) show_full_texts(combo);  // the alarm's tooltip says why it is off
    }

    layout->addStretch();
    setWidget(content);
    guard_wheel(content);
    // The splitter may make the panel narrower than its fields need only by cutting
    // them off: it keeps the width the widest group needs (and a scroll bar's).
    content->layout()->activate();
    setMinimumWidth(content->minimumSizeHint().width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    // Reference lists hold only "None" until a codeplug is loaded.
    for (QComboBox* combo : {contact_combo, group_list_combo, encryption_combo}) combo->addItem("None", QString());

    // Every control writes the whole panel; the four with rules of their own first
    // apply them.
    auto report = [this](QObject* control) { return [this, control] { emit edited(control); }; };
    connect(rx_freq_spin, &QDoubleSpinBox::valueChanged, this, &ChannelDetailsPanel::_on_rx_freq_changed);
    connect(tx_freq_spin, &QDoubleSpinBox::valueChanged, this, &ChannelDetailsPanel::_on_tx_freq_changed);
    connect(mode_combo, &QComboBox::currentIndexChanged, this, &ChannelDetailsPanel::_on_mode_changed);
    connect(use_radio_id_check, &QCheckBox::toggled, this, &ChannelDetailsPanel::_on_use_radio_id_changed);
    for (QWidget* control : _controls) {
        if (control == rx_freq_spin || control == tx_freq_spin || control == mode_combo ||
            control == use_radio_id_check)
            continue;
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            connect(edit, &QLineEdit::textChanged, this, report(edit));
        else if (auto* spin = qobject_cast<QSpinBox*>(control))
            connect(spin, &QSpinBox::valueChanged, this, report(spin));
        else if (auto* combo = qobject_cast<QComboBox*>(control))
            connect(combo, &QComboBox::currentIndexChanged, this, report(combo));
        else if (auto* check = qobject_cast<QCheckBox*>(control))
            connect(check, &QCheckBox::toggled, this, report(check));
        else if (auto* freq = qobject_cast<QDoubleSpinBox*>(control))
            connect(freq, &QDoubleSpinBox::valueChanged, this, report(freq));
    }

    set_enabled(false);
}

QList<QWidget*> ChannelDetailsPanel::_detail_controls() const {
    return QList<QWidget*>(_controls.begin(), _controls.end());
}

QString ChannelDetailsPanel::field_text(Field field) const {
    QWidget* control = _detail_controls().at(static_cast<int>(field));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    // cleanText() leaves out the " MHz" suffix, so only the number is returned.
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) return spin->cleanText();
    if (auto* spin = qobject_cast<QSpinBox*>(control)) return spin->cleanText();
    if (auto* check = qobject_cast<QCheckBox*>(control)) return check->isChecked() ? "true" : "false";
    return {};
}

// Signals are not blocked here, so a text that changes the control has the same effects as input
// by the user: the rules run and `edited` is emitted.
void ChannelDetailsPanel::set_field_text(Field field, const QString& text) {
    QWidget* control = _detail_controls().at(static_cast<int>(field));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        // An exact match, case included, selects the entry. Without one an editable list takes the
        // text as typed, and a fixed list keeps its selection.
        const int index = combo->findText(text);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else if (combo->isEditable())
            combo->setEditText(text);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
        // A text that is not a number becomes 0, here and in the whole-number box below.
        spin->setValue(text.toDouble());
    } else if (auto* int_spin = qobject_cast<QSpinBox*>(control)) {
        int_spin->setValue(text.toInt());
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        // Only the exact text "true" checks the box, the same word that field_text() returns.
        check->setChecked(text == "true");
    }
}

// The result is invalid for controls that are not lists, and also for lists made from texts alone,
// such as the mode.
QVariant ChannelDetailsPanel::field_data(Field field) const {
    auto* combo = qobject_cast<QComboBox*>(_detail_controls().at(static_cast<int>(field)));
    return combo ? combo->currentData() : QVariant();
}

// Entries come in the order shown. A control that is not a list gives an empty result.
QStringList ChannelDetailsPanel::field_entries(Field field) const {
    QStringList entries;
    if (auto* combo = qobject_cast<QComboBox*>(_detail_controls().at(static_cast<int>(field))))
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

// A widget counts as disabled when its parent is, so this is false for every field while no
// channel is shown.
bool ChannelDetailsPanel::field_enabled(Field field) const {
    return _detail_controls().at(static_cast<int>(field))->isEnabled();
}

bool ChannelDetailsPanel::section_shown(Section section) const {
    switch (section) {
        // isVisibleTo() ignores whether the panel itself is on screen. The answer is therefore
        // right even while another tab is in front, where isVisible() would be false.
        case Section::DMR: return dmr_group->isVisibleTo(content);
        case Section::ANALOG: return analog_group->isVisibleTo(content);
        case Section::ZONES: return zones_label->isVisibleTo(content);
    }
    return false;
}

QString ChannelDetailsPanel::zones_text() const { return zones_label->text(); }

// Enabling only unlocks the form and hides the hint. The values and the group of the right mode
// come from load().
void ChannelDetailsPanel::set_enabled(bool enabled) {
    _enabled = enabled;
    content->setEnabled(enabled);
    hint->setVisible(!enabled);
    if (enabled) return;
    // No channel: the panel shows none, not the last one greyed out, and no mode's
    // group until a channel says which.
    clear_form(content);
    zones_label->clear();
    zones_label->hide();
    dmr_group->hide();
    analog_group->hide();
    // Without a uuid a mode change finds no channel and ends early, so a cleared form cannot be
    // reported as an edit of the last channel's mode.
    _uuid.clear();
}

// This is the state last set, not that of the widget, which would also read as disabled under a
// disabled parent.
bool ChannelDetailsPanel::is_enabled() const { return _enabled; }

// Exactly one of the two groups is set visible, so fields of the other mode cannot be edited.
// Their controls keep their values, and write() still reads most of them.
void ChannelDetailsPanel::_show_mode_group(bool digital) {
    dmr_group->setVisible(digital);
    analog_group->setVisible(!digital);
}

// ---- reference lists -----------------------------------------------------------------

namespace {

// A reference list: "None", then the records by their stored index, each shown
// as `text` gives it and keyed by its uuid. Each text is made in one pass (one
// multi-argument `arg`), so a name holding "%2" is shown as it is.
template <typename P, typename Text>
void set_reference_entries(QComboBox* combo, const CodeplugPtr& codeplug, std::vector<P> (Codeplug::*records)() const,
                           Text text) {
    // Replacing the entries can move the selection. The blocker keeps that from being reported as
    // an edit by the user.
    const QSignalBlocker blocker(combo);
    // "None" is keyed by an empty uuid, which is also what a channel without a reference stores.
    // Without a codeplug it is the only entry.
    QList<std::pair<QString, QString>> entries{{"None", QString()}};
    if (codeplug)
        for (const P& record : by_index(((*codeplug).*records)())) entries.append({text(*record), record->uuid});
    set_combo_entries(combo, entries);
}

QString contact_entry(const Contact& c) {
    return QStringLiteral("%1: %2 (%3) [%4]")
        .arg(QString::number(c.index), c.name, enum_name(c.contact_type), QString::number(c.dmr_id));
}

QString group_list_entry(const GroupList& g) {
    return QStringLiteral("%1: %2 [%3]")
        .arg(QString::number(g.index), g.name, count_text(g.contacts.size(), QStringLiteral("contact")));
}

QString key_entry(const EncryptionKey& k) {
    return QStringLiteral("%1: %2 (%3)").arg(QString::number(k.index + 1), k.alias, encryption_type_text(k.enc_type));
}

// Gives the entries of the records of `kind` that `change` edited in place their new
// texts. False, and nothing done, when the list is to be filled again: records came,
// went or moved, an index changed (the order), or a record became listed or
// unlisted (listed: not empty).
template <typename P, typename Text>
bool retext_reference_entries(QComboBox* combo, const Codeplug& codeplug, const CodeplugChange& change, RecordKind kind,
                              P (Codeplug::*get)(const QString&) const, Text text) {
    if (change.list_changed(kind) || change.field_changed(kind, {"index"})) return false;
    QList<std::pair<int, QString>> texts;
    for (const RecordChange& r : change.records) {
        if (r.kind != kind) continue;
        const P record = (codeplug.*get)(r.uuid);
        const int item = combo->findData(r.uuid);
        if ((record && !record->is_empty()) != (item >= 0)) return false;
        if (item >= 0) texts.append({item, text(*record)});
    }
    const QSignalBlocker blocker(combo);
    for (const auto& [item, entry] : texts) {
        if (combo->itemText(item) == entry) continue;
        combo->setItemText(item, entry);
        combo->setItemData(item, entry, Qt::ToolTipRole);
    }
    show_full_texts(combo);
    return true;
}

}  // namespace

void ChannelDetailsPanel::populate_contact_dropdown() {
    set_reference_entries(contact_combo, _codeplug, &Codeplug::get_active_contacts, contact_entry);
}

void ChannelDetailsPanel::populate_group_list_dropdown() {
    set_reference_entries(group_list_combo, _codeplug, &Codeplug::get_active_group_lists, group_list_entry);
}

void ChannelDetailsPanel::populate_encryption_dropdown() {
    set_reference_entries(encryption_combo, _codeplug, &Codeplug::get_active_encryption_keys, key_entry);
}

bool ChannelDetailsPanel::refresh_references(const CodeplugChange& change) {
    // Records edited in place only change their entries' texts; the shown choice stays.
    bool filled = false;
    const auto follow = [&](QComboBox* combo, RecordKind kind, auto get, auto text,
                            void (ChannelDetailsPanel::*fill)()) {
        if (!change.any(kind)) return;
        if (_codeplug && retext_reference_entries(combo, *_codeplug, change, kind, get, text)) return;
        (this->*fill)();
        filled = true;
    };
    follow(contact_combo, RecordKind::CONTACT, &Codeplug::get_contact, contact_entry,
           &ChannelDetailsPanel::populate_contact_dropdown);
    follow(group_list_combo, RecordKind::GROUP_LIST, &Codeplug::get_group_list, group_list_entry,
           &ChannelDetailsPanel::populate_group_list_dropdown);
    follow(encryption_combo, RecordKind::ENCRYPTION_KEY, &Codeplug::get_encryption_key, key_entry,
           &ChannelDetailsPanel::populate_encryption_dropdown);
    return filled;
}

bool ChannelDetailsPanel::zones_line_changed(const CodeplugChange& change) {
    return change.list_changed(RecordKind::ZONE) || change.field_changed(RecordKind::ZONE, {"name", "channels"});
}

// ---- tones ---------------------------------------------------------------------------

void ChannelDetailsPanel::_show_tone(QComboBox* combo, const std::optional<QString>& tone) {
    // A tone the list does not offer (a DCS code outside it, read from a file) gets an
    // entry of its own, so that it is kept.
    show_stored_text(combo, tone.value_or(combo->itemText(0)));
    // An editable list can still hold typed text although its selection has not moved. Setting the
    // text again makes the box agree with the entry.
    combo->setEditText(combo->itemText(combo->currentIndex()));
}

std::optional<QString> ChannelDetailsPanel::_tone_from_combo(const QComboBox* combo) {
    // The text in the box, typed or chosen, when it names a tone of the list (in
    // any case); half-typed text falls back to the chosen entry, so the record
    // never holds a tone the radio's format cannot store.
    QString text = combo->currentText().trimmed();
    // MatchFixedString compares the whole text and ignores case, so half a tone finds nothing.
    const int typed = combo->findText(text, Qt::MatchFixedString);
    // The entry's own spelling is used rather than the typed one. With "None" in the list, typing
    // "none" picks it and ends as no tone below.
    text = typed >= 0 ? combo->itemText(typed) : combo->itemText(combo->currentIndex());
    if (text.isEmpty() || text == "None") return std::nullopt;
    return text;
}

// ---- loading -------------------------------------------------------------------------

void ChannelDetailsPanel::load(const Channel& channel) {
    channel_log(QStringLiteral("load_channel_details: name='%1' rx=%2 tx=%3")
                    .arg(channel.name, QString::number(channel.rx_freq), QString::number(channel.tx_freq)));
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QWidget* control : _detail_controls()) blockers.push_back(std::make_unique<QSignalBlocker>(control));

    const std::vector<ChannelField>& table = channel_field_table();
    for (size_t i = 0; i < table.size(); ++i) {
        const ChannelField& f = table[i];
        QWidget* control = _controls[i];
        if (control == time_slot_combo) {
            if (channel.dmr_time_slot == 0 || channel.dmr_time_slot == 1)
                time_slot_combo->setCurrentIndex(channel.dmr_time_slot);
        } else if (control == mute_code_edit) {
            mute_code_edit->setText(
                QStringLiteral("%1").arg(channel.mute_code & 0xFFFFFFFF, 8, 16, QChar('0')).toUpper());
        } else if (control == tot_analog_combo) {
            _select_data(tot_analog_combo, channel.analog_timeout());
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            edit->setText(f.get_text(channel));
        } else if (auto* freq = qobject_cast<QDoubleSpinBox*>(control)) {
            freq->setValue(ChannelTableWidget::_freq_to_mhz(f.get(channel)));
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            spin->setValue(int(f.get(channel)));
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            check->setChecked(f.get(channel) != 0);
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (f.type == FieldType::TONE) {
                _show_tone(combo, channel.*f.tone);
            } else if (f.type == FieldType::REFERENCE) {
                // A reference to a record that is gone shows as "None".
                const QString uuid = f.get_text(channel);
                const int index = uuid.isEmpty() ? 0 : combo->findData(uuid);
                combo->setCurrentIndex(index >= 0 ? index : 0);
            } else if (const EnumChoices* choices = f.options ? nullptr : enum_choices(f)) {
                combo->setCurrentText(enum_text(*choices, f.get(channel)));
            } else {
                _select_data(combo, int(f.get(channel)));
            }
        }
    }
    remark_text_field(name_edit);
    dmr_id_spin->setEnabled(!channel.use_radio_id);

    // Editable lists show the chosen entry's text, not what was last typed.
    for (QComboBox* combo : {tot_combo, tot_analog_combo}) combo->setEditText(combo->itemText(combo->currentIndex()));
    // A list that was cleared shows its entry's whole text as tooltip again.
    for (QComboBox* combo : content->findChildren<QComboBox*>())
        if (combo != alarm_combo) combo->setToolTip(combo->currentText());

    QStringList zones;
    if (_codeplug)
        for (const RecordRef& zone : where_used(*_codeplug, RecordKind::CHANNEL, channel.uuid)) zones << zone.name;
    zones_label->setText(zones.isEmpty() ? QStringLiteral("In no zone")
                                         : QStringLiteral("In zones: %1").arg(zones.join(QStringLiteral(", "))));
    zones_label->show();

    _show_mode_group(channel.is_digital());
    _tx_manually_edited = false;
    _uuid = channel.uuid;
}

// ---- writing -------------------------------------------------------------------------

void ChannelDetailsPanel::write(Channel& channel) const {
    const std::vector<ChannelField>& table = channel_field_table();
    for (size_t i = 0; i < table.size(); ++i) {
        const ChannelField& f = table[i];
        QWidget* control = _controls[i];
        if (control == name_edit) {
            channel.name = fit_encoded_text(name_edit->text(), ChannelTableWidget::NAME_MAX_LENGTH);
        } else if (control == time_slot_combo) {
            channel.dmr_time_slot = std::max(time_slot_combo->currentIndex(), 0);
        } else if (control == tot_combo) {
            // The record holds one time-out: a digital channel's comes from the DMR list, an
            // analog channel's from the analog one (below); the hidden list leaves it be.
            if (channel.is_digital()) channel.tot = tot_combo->itemData(tot_combo->currentIndex()).toInt();
        } else if (control == tot_analog_combo) {
            const int shown_timeout = tot_analog_combo->itemData(tot_analog_combo->currentIndex()).toInt();
            if (channel.is_analog() && shown_timeout != channel.analog_timeout())
                channel.set_analog_timeout(shown_timeout);
        } else if (control == modulation_combo) {
            channel.analog_modulation = AnalogModulation::FM;
            if (modulation_combo->currentIndex() >= 0) {
                const int number = modulation_combo->currentData().toInt();
                if (number >= 0 && number <= int(AnalogModulation::SSB))
                    channel.analog_modulation = AnalogModulation(number);
            }
        } else if (control == mute_code_edit) {
            bool ok = false;
            const qint64 mute = mute_code_edit->text().toLongLong(&ok, 16);
            channel.mute_code = ok ? mute : 0;
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            f.set_text(channel, fit_encoded_text(edit->text(), f.width));
        } else if (auto* freq = qobject_cast<QDoubleSpinBox*>(control)) {
            f.set(channel, ChannelTableWidget::_mhz_to_freq(freq->value()));
        } else if (auto* spin = qobject_cast<QSpinBox*>(control)) {
            f.set(channel, spin->value());
        } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
            f.set(channel, check->isChecked());
        } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
            if (f.type == FieldType::TONE)
                channel.*f.tone = _tone_from_combo(combo);
            else if (f.type == FieldType::REFERENCE)
                f.set_text(channel, combo->currentData().toString());
            else if (const EnumChoices* choices = f.options ? nullptr : enum_choices(f))
                f.set(channel, enum_value(*choices, combo->currentText()));
            else
                f.set(channel, combo->currentData().toInt());
        }
    }
}

void ChannelDetailsPanel::_on_mode_changed() {
    channel_log("on_mode_changed: STARTING");
    const ChannelPtr channel = _codeplug ? _codeplug->get_channel(_uuid) : nullptr;
    if (!channel) {
        channel_log("on_mode_changed: the panel shows no channel; FINISHED");
        return;
    }
    const bool digital = mode_combo->currentText() == "Digital";
    channel_log(QStringLiteral("on_mode_changed: switching to %1").arg(digital ? "Digital" : "Analog"));
    _show_mode_group(digital);
    // The basics stay those of the channel the panel shows.
    {
        const QSignalBlocker b1(name_edit), b2(rx_freq_spin), b3(tx_freq_spin), b4(power_combo), b5(scan_combo);
        name_edit->setText(channel->name);
        remark_text_field(name_edit);
        rx_freq_spin->setValue(ChannelTableWidget::_freq_to_mhz(channel->rx_freq));
        tx_freq_spin->setValue(ChannelTableWidget::_freq_to_mhz(channel->tx_freq));
        power_combo->setCurrentText(channel->power == PowerLevel::HIGH ? "High" : "Low");
        scan_combo->setCurrentText(channel->scan == ScanMode::ADD ? "Add" : "Remove");
    }
    channel_log(QStringLiteral("on_mode_changed: controls name='%1' rx=%2 tx=%3")
                    .arg(name_edit->text(), mhz_text(rx_freq_spin->value()), mhz_text(tx_freq_spin->value())));
    emit edited(mode_combo);
    channel_log("on_mode_changed: FINISHED");
}

void ChannelDetailsPanel::_on_rx_freq_changed() {
    // TX follows RX only until the user changes TX. After that a new RX value leaves it alone
    // until the next load().
    if (!_tx_manually_edited) {
        const double rx = rx_freq_spin->value();
        const double tx = OptionsDialog::calculate_tx_freq(rx);
        // The difference is in MHz, so anything up to 100 Hz counts as no offset and TX keeps its
        // value. If 145.6 gives 145.0, the gap is 0.6 and TX is set. If it gives 145.6, TX is left
        // as it is.
        if (std::abs(tx - rx) > 0.0001) {
            // Without the blocker this call would run the TX slot, which marks TX as set by hand,
            // and TX would stop following after the first change of RX.
            const QSignalBlocker blocker(tx_freq_spin);
            tx_freq_spin->setValue(tx);
        }
    }
    // One report covers both frequencies, as write() reads the TX box too.
    emit edited(rx_freq_spin);
}

void ChannelDetailsPanel::_on_tx_freq_changed() {
    // The flag is set before the signal goes out, so a receiver that changes RX in response does
    // not overwrite the TX value just entered.
    _tx_manually_edited = true;
    emit edited(tx_freq_spin);
}

void ChannelDetailsPanel::_on_use_radio_id_changed() {
    // Locking the field keeps its number. write() still stores it beside the flag, so it is there
    // again when the box is unchecked.
    dmr_id_spin->setEnabled(!use_radio_id_check->isChecked());
    emit edited(use_radio_id_check);
}

}  // namespace kv8m
