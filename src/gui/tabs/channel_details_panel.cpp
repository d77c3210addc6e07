#include "gui/tabs/channel_details_panel.h"

#include "gui/tabs/channel_table.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/where_used.h"

#include "gui/dialogs/options_dialog.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/frequency.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

namespace kv8m {

namespace {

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
    std::stable_sort(records.begin(), records.end(), [](const P& a, const P& b) { return a->index < b->index; });
    return records;
}

QDoubleSpinBox* make_freq_spin(QWidget* parent) {
    auto* spin = new QDoubleSpinBox(parent);
    spin->setRange(0.0, 1000.0);
    spin->setDecimals(5);
    spin->setSuffix(" MHz");
    spin->setSingleStep(0.0125);
    spin->setAccelerated(true);
    return spin;
}

}  // namespace

void ChannelDetailsPanel::set_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    _uuid.clear();
}

// ---- building ------------------------------------------------------------------------

void ChannelDetailsPanel::_fill_option_combo(QComboBox* combo, const OptionTable& table) {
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

    // Basic settings.
    auto [basic, basic_grid] = make_group("Basic Settings");
    basic_group = basic;
    name_edit = new QLineEdit(basic);
    name_edit->setMaxLength(ChannelTableWidget::NAME_MAX_LENGTH);
    watch_text_field(name_edit, ChannelTableWidget::NAME_MAX_LENGTH);
    rx_freq_spin = make_freq_spin(basic);
    tx_freq_spin = make_freq_spin(basic);
    mode_combo = texts_combo(basic, {"Analog", "Digital"});
    power_combo = texts_combo(basic, {"High", "Low"});
    scan_combo = texts_combo(basic, {"Add", "Remove"});
    rx_tx_combo = combo_of(basic, RX_TX_VALUES());
    place(basic_grid, 0, 0, "Name:", name_edit);
    place(basic_grid, 0, 1, "Mode:", mode_combo);
    place(basic_grid, 1, 0, "RX Frequency:", rx_freq_spin);
    place(basic_grid, 1, 1, "TX Frequency:", tx_freq_spin);
    place(basic_grid, 2, 0, "Power:", power_combo);
    place(basic_grid, 2, 1, "Scan:", scan_combo);
    place(basic_grid, 3, 0, "RX/TX Permission:", rx_tx_combo);
    zones_label = new QLabel(basic);
    zones_label->setWordWrap(true);
    zones_label->setToolTip("The zones that hold this channel (Show Where Used in the table's menu goes to them)");
    basic_grid->addWidget(zones_label, 4, 0, 1, 4);

    // DMR settings.
    auto [dmr, dmr_grid] = make_group("Digital (DMR) Settings");
    dmr_group = dmr;
    time_slot_combo = texts_combo(dmr, {"Slot 1", "Slot 2"});
    color_code_spin = new QSpinBox(dmr);
    color_code_spin->setRange(0, 15);
    dmr_mode_combo = combo_of(dmr, DMR_MODE_VALUES());
    dmr_monitor_combo = combo_of(dmr, DMR_MONITOR_VALUES());
    contact_combo = new QComboBox(dmr);
    group_list_combo = new QComboBox(dmr);
    encryption_combo = new QComboBox(dmr);
    dmr_busy_lock_combo = combo_of(dmr, TX_PRIORITY_VALUES());
    tot_combo = combo_of(dmr, TOT_VALUES());
    make_searchable(tot_combo);
    alarm_combo = combo_of(dmr, ALARM_VALUES());
    // The channel record has no alarm bit; only files of the older layout carry one.
    alarm_combo->setEnabled(false);
    alarm_combo->setToolTip("The codeplug does not store this value: a change here would be lost on save.");
    dmr_id_spin = new QSpinBox(dmr);
    dmr_id_spin->setRange(0, 16777215);
    use_radio_id_check = new QCheckBox("Use Radio DMR ID", dmr);
    place(dmr_grid, 0, 0, "Time Slot:", time_slot_combo);
    place(dmr_grid, 0, 1, "Color Code:", color_code_spin);
    place(dmr_grid, 1, 0, "Monitor (Promiscuous):", dmr_monitor_combo);
    place(dmr_grid, 1, 1, "DCDM:", dmr_mode_combo);
    place(dmr_grid, 2, 0, "Contact:", contact_combo, 2);
    place(dmr_grid, 3, 0, "Group List:", group_list_combo, 2);
    place(dmr_grid, 4, 0, "Encryption:", encryption_combo, 2);
    place(dmr_grid, 5, 0, "TX Priority:", dmr_busy_lock_combo);
    place(dmr_grid, 5, 1, "Timeout (TOT):", tot_combo);
    place(dmr_grid, 6, 0, "Alarm:", alarm_combo);
    place(dmr_grid, 6, 1, "DMR ID:", dmr_id_spin);
    place(dmr_grid, 7, 1, QString(), use_radio_id_check);

    // Analog settings.
    auto [analog, analog_grid] = make_group("Analog (FM) Settings");
    analog_group = analog;
    rx_ctcss_combo = texts_combo(analog, CTCSS_DCS_VALUES());
    make_searchable(rx_ctcss_combo);
    tx_ctcss_combo = texts_combo(analog, CTCSS_DCS_VALUES());
    make_searchable(tx_ctcss_combo);
    scramble_combo = combo_of(analog, SCRAMBLER_VALUES());
    modulation_combo = combo_of(analog, ANALOG_MODULATION_VALUES());
    bandwidth_combo = combo_of(analog, BANDWIDTH_VALUES());
    ana_busy_lock_combo = combo_of(analog, TX_PRIORITY_VALUES());
    tot_analog_combo = combo_of(analog, TOT_VALUES());
    make_searchable(tot_analog_combo);
    ctdcs_select_combo = combo_of(analog, CTDCS_SELECT_VALUES());
    tail_tone_combo = combo_of(analog, TAIL_TONE_VALUES());
    mute_code_edit = new QLineEdit(analog);
    mute_code_edit->setMaxLength(8);
    mute_code_edit->setPlaceholderText("00000000");
    mute_code_edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,8}"), mute_code_edit));
    place(analog_grid, 0, 0, "RX CTCSS/DCS:", rx_ctcss_combo);
    place(analog_grid, 0, 1, "TX CTCSS/DCS:", tx_ctcss_combo);
    place(analog_grid, 1, 0, "Scrambler:", scramble_combo);
    place(analog_grid, 1, 1, "Modulation:", modulation_combo);
    place(analog_grid, 2, 0, "Bandwidth:", bandwidth_combo);
    place(analog_grid, 2, 1, "TX Priority:", ana_busy_lock_combo);
    place(analog_grid, 3, 0, "TOT:", tot_analog_combo);
    place(analog_grid, 3, 1, "CT/DCS Select:", ctdcs_select_combo);
    place(analog_grid, 4, 0, "Tail Tone:", tail_tone_combo);
    place(analog_grid, 4, 1, "Mute Code:", mute_code_edit);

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
    setMinimumWidth(content->minimumSizeHint().width() +
                                   style()->pixelMetric(QStyle::PM_ScrollBarExtent));

    // Reference lists hold only "None" until a codeplug is loaded.
    for (QComboBox* combo : {contact_combo, group_list_combo, encryption_combo}) combo->addItem("None", QString());

    // Every control writes the whole panel; the four with rules of their own first
    // apply them.
    auto report = [this](QObject* control) { return [this, control] { emit edited(control); }; };
    connect(name_edit, &QLineEdit::textChanged, this, report(name_edit));
    connect(rx_freq_spin, &QDoubleSpinBox::valueChanged, this, &ChannelDetailsPanel::_on_rx_freq_changed);
    connect(tx_freq_spin, &QDoubleSpinBox::valueChanged, this, &ChannelDetailsPanel::_on_tx_freq_changed);
    connect(mode_combo, &QComboBox::currentIndexChanged, this, &ChannelDetailsPanel::_on_mode_changed);
    connect(use_radio_id_check, &QCheckBox::toggled, this, &ChannelDetailsPanel::_on_use_radio_id_changed);
    connect(color_code_spin, &QSpinBox::valueChanged, this, report(color_code_spin));
    connect(dmr_id_spin, &QSpinBox::valueChanged, this, report(dmr_id_spin));
    connect(mute_code_edit, &QLineEdit::textChanged, this, report(mute_code_edit));
    for (QComboBox* combo :
         {power_combo, scan_combo, rx_tx_combo, time_slot_combo, dmr_mode_combo, dmr_monitor_combo, contact_combo,
          group_list_combo, encryption_combo, dmr_busy_lock_combo, tot_combo, alarm_combo, rx_ctcss_combo,
          tx_ctcss_combo, scramble_combo, modulation_combo, bandwidth_combo, ana_busy_lock_combo, tot_analog_combo,
          ctdcs_select_combo, tail_tone_combo})
        connect(combo, &QComboBox::currentIndexChanged, this, report(combo));

    set_enabled(false);
}

QList<QWidget*> ChannelDetailsPanel::_detail_controls() const {
    return {name_edit,          rx_freq_spin,       tx_freq_spin,      mode_combo,          power_combo,
            scan_combo,         rx_tx_combo,        time_slot_combo,   color_code_spin,     dmr_mode_combo,
            dmr_monitor_combo,  contact_combo,      group_list_combo,  encryption_combo,    dmr_busy_lock_combo,
            tot_combo,          alarm_combo,        dmr_id_spin,       use_radio_id_check,  rx_ctcss_combo,
            tx_ctcss_combo,     scramble_combo,     modulation_combo,  bandwidth_combo,     ana_busy_lock_combo,
            tot_analog_combo,   ctdcs_select_combo, tail_tone_combo,   mute_code_edit};
}

QString ChannelDetailsPanel::field_text(Field field) const {
    QWidget* control = _detail_controls().at(static_cast<int>(field));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(control)) return combo->currentText();
    if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) return spin->cleanText();
    if (auto* spin = qobject_cast<QSpinBox*>(control)) return spin->cleanText();
    if (auto* check = qobject_cast<QCheckBox*>(control)) return check->isChecked() ? "true" : "false";
    return {};
}

void ChannelDetailsPanel::set_field_text(Field field, const QString& text) {
    QWidget* control = _detail_controls().at(static_cast<int>(field));
    if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        edit->setText(text);
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        const int index = combo->findText(text);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else if (combo->isEditable())
            combo->setEditText(text);
    } else if (auto* spin = qobject_cast<QDoubleSpinBox*>(control)) {
        spin->setValue(text.toDouble());
    } else if (auto* int_spin = qobject_cast<QSpinBox*>(control)) {
        int_spin->setValue(text.toInt());
    } else if (auto* check = qobject_cast<QCheckBox*>(control)) {
        check->setChecked(text == "true");
    }
}

QVariant ChannelDetailsPanel::field_data(Field field) const {
    auto* combo = qobject_cast<QComboBox*>(_detail_controls().at(static_cast<int>(field)));
    return combo ? combo->currentData() : QVariant();
}

QStringList ChannelDetailsPanel::field_entries(Field field) const {
    QStringList entries;
    if (auto* combo = qobject_cast<QComboBox*>(_detail_controls().at(static_cast<int>(field))))
        for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
    return entries;
}

bool ChannelDetailsPanel::field_enabled(Field field) const {
    return _detail_controls().at(static_cast<int>(field))->isEnabled();
}

bool ChannelDetailsPanel::section_shown(Section section) const {
    switch (section) {
        case Section::DMR: return dmr_group->isVisibleTo(content);
        case Section::ANALOG: return analog_group->isVisibleTo(content);
        case Section::ZONES: return zones_label->isVisibleTo(content);
    }
    return false;
}

QString ChannelDetailsPanel::zones_text() const { return zones_label->text(); }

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
    _uuid.clear();
}

bool ChannelDetailsPanel::is_enabled() const { return _enabled; }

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
    const QSignalBlocker blocker(combo);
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
bool retext_reference_entries(QComboBox* combo, const Codeplug& codeplug, const CodeplugChange& change,
                              RecordKind kind, P (Codeplug::*get)(const QString&) const, Text text) {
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
    const auto follow = [&](QComboBox* combo, RecordKind kind, auto get, auto text, void (ChannelDetailsPanel::*fill)()) {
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
    combo->setEditText(combo->itemText(combo->currentIndex()));
}

std::optional<QString> ChannelDetailsPanel::_tone_from_combo(const QComboBox* combo) {
    // The text in the box, typed or chosen, when it names a tone of the list (in
    // any case); half-typed text falls back to the chosen entry, so the record
    // never holds a tone the radio's format cannot store.
    QString text = combo->currentText().trimmed();
    const int typed = combo->findText(text, Qt::MatchFixedString);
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

    name_edit->setText(channel.name);
    remark_text_field(name_edit);
    rx_freq_spin->setValue(ChannelTableWidget::_freq_to_mhz(channel.rx_freq));
    tx_freq_spin->setValue(ChannelTableWidget::_freq_to_mhz(channel.tx_freq));
    mode_combo->setCurrentText(channel.is_digital() ? "Digital" : "Analog");
    power_combo->setCurrentText(channel.power == PowerLevel::HIGH ? "High" : "Low");
    scan_combo->setCurrentText(channel.scan == ScanMode::ADD ? "Add" : "Remove");
    _select_data(rx_tx_combo, channel.rx_tx);

    if (channel.dmr_time_slot == 0 || channel.dmr_time_slot == 1) time_slot_combo->setCurrentIndex(channel.dmr_time_slot);
    color_code_spin->setValue(channel.dmr_color_code);
    _select_data(dmr_mode_combo, channel.dmr_mode);
    _select_data(dmr_monitor_combo, channel.dmr_monitor);
    for (auto [combo, uuid] : {std::pair{contact_combo, channel.contact_uuid},
                               std::pair{group_list_combo, channel.group_list_uuid},
                               std::pair{encryption_combo, channel.encrypt_uuid}}) {
        // A reference to a record that is gone shows as "None".
        const int index = uuid.isEmpty() ? 0 : combo->findData(uuid);
        combo->setCurrentIndex(index >= 0 ? index : 0);
    }
    _select_data(dmr_busy_lock_combo, channel.dmr_busy_lock);
    _select_data(tot_combo, channel.tot);
    _select_data(alarm_combo, channel.alarm);
    dmr_id_spin->setValue(int(channel.dmr_id));
    use_radio_id_check->setChecked(channel.use_radio_id);
    dmr_id_spin->setEnabled(!channel.use_radio_id);

    _show_tone(rx_ctcss_combo, channel.rx_ctcss);
    _show_tone(tx_ctcss_combo, channel.tx_ctcss);
    _select_data(scramble_combo, channel.scramble);
    _select_data(modulation_combo, int(channel.analog_modulation));
    _select_data(bandwidth_combo, channel.bandwidth);
    _select_data(ana_busy_lock_combo, channel.ana_busy_lock);
    _select_data(tot_analog_combo, channel.analog_timeout());
    _select_data(ctdcs_select_combo, channel.ctdcs_select);
    _select_data(tail_tone_combo, channel.tail_tone);
    mute_code_edit->setText(QStringLiteral("%1").arg(channel.mute_code & 0xFFFFFFFF, 8, 16, QChar('0')).toUpper());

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
    channel.name = fit_encoded_text(name_edit->text(), ChannelTableWidget::NAME_MAX_LENGTH);
    channel.rx_freq = ChannelTableWidget::_mhz_to_freq(rx_freq_spin->value());
    channel.tx_freq = ChannelTableWidget::_mhz_to_freq(tx_freq_spin->value());
    channel.mode = mode_combo->currentText() == "Digital" ? ChannelMode::DIGITAL : ChannelMode::ANALOG;
    channel.power = power_combo->currentText() == "High" ? PowerLevel::HIGH : PowerLevel::LOW;
    channel.scan = scan_combo->currentText() == "Add" ? ScanMode::ADD : ScanMode::REMOVE;
    channel.rx_tx = rx_tx_combo->currentData().toInt();

    channel.dmr_time_slot = std::max(time_slot_combo->currentIndex(), 0);
    channel.dmr_color_code = color_code_spin->value();
    channel.dmr_mode = dmr_mode_combo->currentData().toInt();
    channel.dmr_monitor = dmr_monitor_combo->currentData().toInt();
    channel.contact_uuid = contact_combo->currentData().toString();
    channel.group_list_uuid = group_list_combo->currentData().toString();
    channel.encrypt_uuid = encryption_combo->currentData().toString();
    channel.dmr_busy_lock = dmr_busy_lock_combo->currentData().toInt();
    // The record holds one time-out: a digital channel's comes from the DMR list, an
    // analog channel's from the analog one (see below); the hidden list leaves it be.
    if (channel.is_digital()) channel.tot = tot_combo->itemData(tot_combo->currentIndex()).toInt();
    channel.alarm = alarm_combo->currentData().toInt();
    channel.dmr_id = dmr_id_spin->value();
    channel.use_radio_id = use_radio_id_check->isChecked();

    channel.rx_ctcss = _tone_from_combo(rx_ctcss_combo);
    channel.tx_ctcss = _tone_from_combo(tx_ctcss_combo);
    channel.scramble = scramble_combo->currentData().toInt();
    channel.analog_modulation = AnalogModulation::FM;
    if (modulation_combo->currentIndex() >= 0) {
        const int number = modulation_combo->currentData().toInt();
        if (number >= 0 && number <= int(AnalogModulation::SSB)) channel.analog_modulation = AnalogModulation(number);
    }
    channel.bandwidth = bandwidth_combo->currentData().toInt();
    channel.ana_busy_lock = ana_busy_lock_combo->currentData().toInt();
    const int shown_timeout = tot_analog_combo->itemData(tot_analog_combo->currentIndex()).toInt();
    if (channel.is_analog() && shown_timeout != channel.analog_timeout()) channel.set_analog_timeout(shown_timeout);
    channel.ctdcs_select = ctdcs_select_combo->currentData().toInt();
    channel.tail_tone = tail_tone_combo->currentData().toInt();
    bool ok = false;
    const qint64 mute = mute_code_edit->text().toLongLong(&ok, 16);
    channel.mute_code = ok ? mute : 0;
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
    if (!_tx_manually_edited) {
        const double rx = rx_freq_spin->value();
        const double tx = OptionsDialog::calculate_tx_freq(rx);
        if (std::abs(tx - rx) > 0.0001) {
            const QSignalBlocker blocker(tx_freq_spin);
            tx_freq_spin->setValue(tx);
        }
    }
    emit edited(rx_freq_spin);
}

void ChannelDetailsPanel::_on_tx_freq_changed() {
    _tx_manually_edited = true;
    emit edited(tx_freq_spin);
}

void ChannelDetailsPanel::_on_use_radio_id_changed() {
    dmr_id_spin->setEnabled(!use_radio_id_check->isChecked());
    emit edited(use_radio_id_check);
}

}  // namespace kv8m
