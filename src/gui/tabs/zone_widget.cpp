#include "gui/tabs/zone_widget.h"

#include "gui/prompts.h"
#include "gui/record_usage.h"
#include "gui/tab_helpers.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/errors.h"

#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

namespace {

// Channels in the order of their numbers, as the Channels tab lists them: a sort
// numbers the channels again without moving them in the codeplug.
void in_number_order(std::vector<ChannelPtr>& channels) {
    const auto by_number = [](const ChannelPtr& a, const ChannelPtr& b) { return a->position < b->position; };
    if (!std::is_sorted(channels.begin(), channels.end(), by_number))
        std::stable_sort(channels.begin(), channels.end(), by_number);
}

constexpr Qt::ItemFlags READ_ONLY = Qt::ItemIsSelectable | Qt::ItemIsEnabled;

QTableWidgetItem* read_only_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(READ_ONLY);
    return item;
}

// A read-only channel table: whole rows, extended selection, no row numbers.
QTableWidget* make_channel_table(QWidget* parent, const QStringList& headers) {
    auto* table = new QTableWidget(parent);
    setup_list_table(table, headers, ZoneWidget::CH_COL_NAME, QAbstractItemView::ExtendedSelection);
    return table;
}

// "Filter:", the field and its "Clear" button.
QHBoxLayout* make_filter_row(QWidget* parent, QLineEdit*& field, QPushButton*& clear) {
    auto* row = new QHBoxLayout();
    field = new QLineEdit(parent);
    field->setPlaceholderText("Search by name or position...");
    clear = new QPushButton("Clear", parent);
    row->addWidget(new QLabel("Filter:", parent));
    row->addWidget(field, 1);
    row->addWidget(clear);
    QObject::connect(clear, &QPushButton::clicked, field, &QLineEdit::clear);
    return row;
}

// A channel passes when the filter (trimmed, lower case) is empty or occurs in its
// lower-cased name or in its position's digits.
bool passes_filter(const Channel& channel, const QString& filter) {
    if (filter.isEmpty()) return true;
    return channel.name.toLower().contains(filter) || QString::number(channel.position).contains(filter);
}

// The Pos, Name and TS cells of a channel row; Pos carries the channel's uuid.
void fill_channel_cells(QTableWidget* table, int row, const Channel& channel) {
    auto* pos = read_only_item(QString::number(channel.position));
    pos->setData(Qt::UserRole, channel.uuid);
    table->setItem(row, ZoneWidget::CH_COL_POS, pos);
    table->setItem(row, ZoneWidget::CH_COL_NAME, read_only_item(channel.name));
    table->setItem(row, ZoneWidget::CH_COL_TS,
                   read_only_item(channel.is_digital() ? QString::number(channel.dmr_time_slot + 1) : QString()));
}

QSet<QString> channel_uuid_set(const Codeplug& codeplug) {
    QSet<QString> uuids;
    uuids.reserve(qsizetype(codeplug.channels.size()));
    for (const ChannelPtr& channel : codeplug.channels) uuids.insert(channel->uuid);
    return uuids;
}

// Sets a cell's text, leaving a cell that already shows it untouched.
void set_text(QTableWidget* table, int row, int column, const QString& text) {
    QTableWidgetItem* item = table->item(row, column);
    if (!item) {
        table->setItem(row, column, read_only_item(text));
    } else if (item->text() != text) {
        item->setText(text);
    }
}

// The channels a table's rows show, by the uuids in their Pos cells.
QStringList listed_uuids(const QTableWidget* table) {
    QStringList uuids;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* pos = table->item(row, ZoneWidget::CH_COL_POS);
        uuids << (pos ? pos->data(Qt::UserRole).toString() : QString());
    }
    return uuids;
}

// A missing flag counts as set: fill the flag list up to the members so a flag can
// be set or moved for every member.
void complete_scan_flags(Zone& zone) {
    while (zone.scan_list.size() < zone.channels.size()) zone.scan_list.append(true);
}

}  // namespace

// ---- construction --------------------------------------------------------------------

ZoneWidget::ZoneWidget(QWidget* parent) : EditorTab(parent) {
    _build_ui();
    refresh_table();
    refresh_details();
}

void ZoneWidget::_build_ui() {
    QSplitter* splitter = make_tab_splitter(this);

    // Zone list side.
    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    zone_table = new QTableWidget(left);
    zone_table->setObjectName("zone_table");
    setup_list_table(zone_table, {"#", "Name", "Channels"}, ZONE_COL_NAME);
    zone_table->setToolTip("Double-click a name to rename the zone");
    left_layout->addWidget(zone_table);

    // Two rows of two, so that the zone list can stay narrow.
    auto* zone_buttons = new QGridLayout();
    add_zone_button = new QPushButton("Add Zone", left);
    delete_zone_button = new QPushButton("Delete", left);
    move_zone_up_button = new QPushButton("Move Up ↑", left);
    move_zone_down_button = new QPushButton("Move Down ↓", left);
    add_zone_button->setObjectName("add_zone_button");
    delete_zone_button->setObjectName("delete_zone_button");
    move_zone_up_button->setObjectName("move_zone_up_button");
    move_zone_down_button->setObjectName("move_zone_down_button");
    zone_buttons->addWidget(add_zone_button, 0, 0);
    zone_buttons->addWidget(delete_zone_button, 0, 1);
    zone_buttons->addWidget(move_zone_up_button, 1, 0);
    zone_buttons->addWidget(move_zone_down_button, 1, 1);
    left_layout->addLayout(zone_buttons);

    // Edit side: the two member pickers side by side, each as tall as the tab.
    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    zone_label = new QLabel(right);
    zone_label->setObjectName("zone_label");
    zone_label->setTextFormat(Qt::RichText);
    zone_label->setAlignment(Qt::AlignCenter);
    right_layout->addWidget(zone_label);
    auto* pickers = new QHBoxLayout;
    right_layout->addLayout(pickers, 1);

    auto* available_group = new QGroupBox("Available Channels", right);
    auto* available_layout = new QVBoxLayout(available_group);
    available_layout->addLayout(make_filter_row(available_group, available_filter, available_clear_button));
    available_table = make_channel_table(available_group, {"Pos", "Name", "TS"});
    available_table->setObjectName("available_table");
    available_filter->setObjectName("available_filter");
    available_clear_button->setObjectName("available_clear_button");
    available_layout->addWidget(available_table);
    add_to_zone_button = new QPushButton("Add to Zone →", available_group);
    add_to_zone_button->setObjectName("add_to_zone_button");
    available_layout->addWidget(add_to_zone_button);
    pickers->addWidget(available_group, 1);

    auto* member_group = new QGroupBox("Channels in Zone", right);
    auto* member_layout = new QVBoxLayout(member_group);
    member_layout->addLayout(make_filter_row(member_group, member_filter, member_clear_button));
    member_table = make_channel_table(member_group, {"Pos", "Name", "TS", "Scan"});
    member_table->setObjectName("member_table");
    member_filter->setObjectName("member_filter");
    member_clear_button->setObjectName("member_clear_button");
    member_layout->addWidget(member_table);
    auto* member_buttons = new QHBoxLayout();
    remove_from_zone_button = new QPushButton("← Remove from Zone", member_group);
    move_channel_up_button = new QPushButton("Move Up ↑", member_group);
    move_channel_down_button = new QPushButton("Move Down ↓", member_group);
    remove_from_zone_button->setObjectName("remove_from_zone_button");
    move_channel_up_button->setObjectName("move_channel_up_button");
    move_channel_down_button->setObjectName("move_channel_down_button");
    member_buttons->addWidget(remove_from_zone_button);
    member_buttons->addWidget(move_channel_up_button);
    member_buttons->addWidget(move_channel_down_button);
    member_layout->addLayout(member_buttons);
    pickers->addWidget(member_group, 1);

    // The zone list needs little width: as much as names of the usual length take
    // beside the other columns, where the window has it. The pickers get the rest.
    // Neither side is made narrower than its buttons.
    add_splitter_sides(splitter, left, right, 0, 1);
    for (QWidget* side : {left, right}) side->setMinimumWidth(side->minimumSizeHint().width());
    QHeaderView* header = zone_table->horizontalHeader();
    const int name_room = zone_table->fontMetrics().averageCharWidth() * ZONE_NAME_CHARS_SHOWN +
                          zone_table->style()->pixelMetric(QStyle::PM_HeaderMargin) * 2;
    const int table_width = header->sectionSizeHint(ZONE_COL_NUMBER) + header->sectionSizeHint(ZONE_COL_CHANNELS) +
                            name_room + zone_table->frameWidth() * 2 +
                            zone_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    splitter->setSizes({std::max(left->minimumWidth(), table_width), QWIDGETSIZE_MAX});

    connect(zone_table, &QTableWidget::itemSelectionChanged, this, &ZoneWidget::on_selection_changed);
    connect(zone_table, &QTableWidget::cellDoubleClicked, this, &ZoneWidget::on_cell_double_clicked);
    connect(add_zone_button, &QPushButton::clicked, this, &ZoneWidget::add_zone);
    connect(delete_zone_button, &QPushButton::clicked, this, &ZoneWidget::delete_zone);
    connect(move_zone_up_button, &QPushButton::clicked, this, &ZoneWidget::move_zone_up);
    connect(move_zone_down_button, &QPushButton::clicked, this, &ZoneWidget::move_zone_down);
    connect(available_filter, &QLineEdit::textChanged, this, &ZoneWidget::refresh_details);
    connect(member_filter, &QLineEdit::textChanged, this, &ZoneWidget::refresh_details);
    connect(add_to_zone_button, &QPushButton::clicked, this, &ZoneWidget::add_channels_to_zone);
    connect(remove_from_zone_button, &QPushButton::clicked, this, &ZoneWidget::remove_channels_from_zone);
    connect(move_channel_up_button, &QPushButton::clicked, this, &ZoneWidget::move_channel_up);
    connect(move_channel_down_button, &QPushButton::clicked, this, &ZoneWidget::move_channel_down);
    connect(member_table, &QTableWidget::itemChanged, this, &ZoneWidget::_on_scan_changed);
}

// ---- contract ------------------------------------------------------------------------

void ZoneWidget::load_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    _current_zone.reset();
    // Filters typed for the previous codeplug do not carry over.
    for (QLineEdit* filter : {available_filter, member_filter}) {
        const QSignalBlocker blocker(filter);
        filter->clear();
    }
    refresh_table();
    refresh_details();
}

void ZoneWidget::refresh_table() {
    const QString remembered = _current_zone ? _current_zone->uuid : QString();
    {
        const QSignalBlocker blocker(zone_table);
        zone_table->setRowCount(0);
        if (!_codeplug) return;
        const std::vector<ZonePtr> zones = _codeplug->get_active_zones();
        const QSet<QString> channel_uuids = channel_uuid_set(*_codeplug);
        zone_table->setRowCount(int(zones.size()));
        for (int row = 0; row < int(zones.size()); ++row) {
            const Zone& zone = *zones[size_t(row)];
            auto* number = read_only_item(QString::number(row + 1));
            number->setData(Qt::UserRole, zone.uuid);
            zone_table->setItem(row, ZONE_COL_NUMBER, number);
            QTableWidgetItem* name = read_only_item(zone.name);
            name->setToolTip(zone.name);
            zone_table->setItem(row, ZONE_COL_NAME, name);
            zone_table->setItem(row, ZONE_COL_CHANNELS,
                                read_only_item(QString::number(_resolving_members(zone, channel_uuids))));
        }
    }
    const int row = remembered.isEmpty() ? -1 : _zone_row(remembered);
    if (row >= 0) {
        zone_table->selectRow(row);
    } else {
        // The zone being edited is gone from the list: nothing is edited any more.
        _current_zone.reset();
    }
}

void ZoneWidget::refresh_details() {
    {
        const QSignalBlocker blocker(member_table);
        available_table->setRowCount(0);
        member_table->setRowCount(0);
    }
    if (!_current_zone || !_codeplug) {
        zone_label->setText("<b>Select a zone</b>");
        _set_edit_buttons_enabled(false);
        return;
    }
    const Zone& zone = *_current_zone;
    zone_label->setText(QStringLiteral("<b>Editing: %1</b>").arg(zone.name.toHtmlEscaped()));
    _set_edit_buttons_enabled(true);

    const QString available_text = available_filter->text().trimmed().toLower();
    std::vector<ChannelPtr> available;
    for (const ChannelPtr& channel : _codeplug->channels) {
        if (channel->is_empty() || zone.channels.contains(channel->uuid)) continue;
        if (passes_filter(*channel, available_text)) available.push_back(channel);
    }
    in_number_order(available);
    for (const ChannelPtr& channel : available) {
        const int row = available_table->rowCount();
        available_table->insertRow(row);
        fill_channel_cells(available_table, row, *channel);
    }

    const QString member_text = member_filter->text().trimmed().toLower();
    const QSignalBlocker blocker(member_table);
    for (int place = 0; place < int(zone.channels.size()); ++place) {
        const ChannelPtr channel = _codeplug->get_channel(zone.channels[place]);
        if (!channel || !passes_filter(*channel, member_text)) continue;
        const int row = member_table->rowCount();
        member_table->insertRow(row);
        fill_channel_cells(member_table, row, *channel);
        auto* scan = new QTableWidgetItem();
        scan->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        const bool flag = place < zone.scan_list.size() ? zone.scan_list[place] : true;
        scan->setCheckState(flag ? Qt::Checked : Qt::Unchecked);
        scan->setData(Qt::UserRole, place);
        member_table->setItem(row, CH_COL_SCAN, scan);
    }
}

void ZoneWidget::_set_edit_buttons_enabled(bool enabled) {
    for (QPushButton* button :
         {add_to_zone_button, remove_from_zone_button, move_channel_up_button, move_channel_down_button})
        button->setEnabled(enabled);
}

// ---- zone list -----------------------------------------------------------------------

void ZoneWidget::on_selection_changed() {
    if (!_codeplug) return;
    const QList<int> rows = _selected_rows(zone_table);
    if (rows.isEmpty()) {
        _current_zone.reset();
    } else {
        const QTableWidgetItem* item = zone_table->item(rows.first(), ZONE_COL_NUMBER);
        _current_zone = item ? _codeplug->get_zone(item->data(Qt::UserRole).toString()) : nullptr;
    }
    refresh_details();
}

void ZoneWidget::on_cell_double_clicked(int row, int column) {
    if (column != ZONE_COL_NAME || !_codeplug) return;
    const QTableWidgetItem* item = zone_table->item(row, ZONE_COL_NUMBER);
    const ZonePtr zone = item ? _codeplug->get_zone(item->data(Qt::UserRole).toString()) : nullptr;
    if (!zone) return;
    const std::optional<QString> name = prompts().get_text(this, "Rename Zone", "Zone name:", zone->name,
                                                           QLineEdit::Normal, NAME_MAX_LENGTH, NAME_MAX_LENGTH);
    if (!name || !_name_accepted(*name) || *name == zone->name) return;
    zone->name = *name;
    refresh_table();
    refresh_details();
    commit_edit(QStringLiteral("Rename Zone \"%1\"").arg(zone->name));
}

void ZoneWidget::add_zone() {
    if (!_codeplug) return;
    const int listed = int(_codeplug->get_active_zones().size());
    if (listed >= MAX_ZONES) {
        prompts().warning(this, "Error", QStringLiteral("Maximum number of zones (%1) reached!").arg(MAX_ZONES));
        return;
    }
    const std::optional<QString> name =
        prompts().get_text(this, "New Zone", "Zone name:", QStringLiteral("Zone %1").arg(listed + 1),
                           QLineEdit::Normal, NAME_MAX_LENGTH, NAME_MAX_LENGTH);
    if (!name || !_name_accepted(*name)) return;
    Zone zone;
    zone.name = *name;
    const ZonePtr added = _codeplug->add_zone(std::move(zone));
    refresh_table();
    commit_edit("Add Zone");
    const int row = _zone_row(added->uuid);
    if (row >= 0) zone_table->selectRow(row);
}

void ZoneWidget::delete_zone() {
    if (!_codeplug || !_current_zone) return;
    const auto answer = prompts().question(this, "Delete Zone",
                                           QStringLiteral("Delete zone '%1'?").arg(_current_zone->name),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    auto& zones = _codeplug->zones;
    const QString uuid = _current_zone->uuid;
    zones.erase(std::remove_if(zones.begin(), zones.end(), [&](const ZonePtr& z) { return z->uuid == uuid; }),
                zones.end());
    _current_zone.reset();
    refresh_table();
    refresh_details();
    commit_edit("Delete Zone");
}

void ZoneWidget::move_zone_up() { _move_zone(-1); }
void ZoneWidget::move_zone_down() { _move_zone(+1); }

void ZoneWidget::_move_zone(int offset) {
    if (!_codeplug || !_current_zone) return;
    const std::vector<ZonePtr> listed = _codeplug->get_active_zones();
    const int row = _zone_row(_current_zone->uuid);
    const int target = row + offset;
    if (row < 0 || target < 0 || target >= int(listed.size())) return;
    // Exchange the two listed zones' places in the full list; unlisted zones stay put.
    auto& zones = _codeplug->zones;
    const auto a = std::find(zones.begin(), zones.end(), listed[size_t(row)]);
    const auto b = std::find(zones.begin(), zones.end(), listed[size_t(target)]);
    if (a == zones.end() || b == zones.end()) return;
    std::iter_swap(a, b);
    refresh_table();
    zone_table->selectRow(target);
    commit_edit(offset < 0 ? "Move Zone Up" : "Move Zone Down");
}

// ---- members -------------------------------------------------------------------------

void ZoneWidget::_on_scan_changed(QTableWidgetItem* item) {
    if (!_current_zone || !item || item->column() != CH_COL_SCAN) return;
    const int place = item->data(Qt::UserRole).toInt();
    if (place < 0 || place >= int(_current_zone->channels.size())) return;
    complete_scan_flags(*_current_zone);
    _current_zone->set_channel_scan(place, item->checkState() == Qt::Checked);
    commit_edit("Edit Zone Scan List");
}

void ZoneWidget::add_channels_to_zone() {
    if (!_current_zone) return;
    const QList<int> rows = _selected_rows(available_table);
    if (rows.isEmpty()) return;
    const int k = int(rows.size());
    const int n = int(_current_zone->channels.size());
    if (n + k > MAX_ZONE_CHANNELS) {
        prompts().warning(this, "Too Many Channels",
                          QStringLiteral("Cannot add %1.\nZone has %2, maximum is %3.")
                              .arg(count_text(k, QStringLiteral("channel")), count_text(n, QStringLiteral("channel")))
                              .arg(MAX_ZONE_CHANNELS));
        return;
    }
    for (int row : rows) {
        const QTableWidgetItem* item = available_table->item(row, CH_COL_POS);
        if (!item) continue;
        complete_scan_flags(*_current_zone);
        _current_zone->add_channel(item->data(Qt::UserRole).toString());
    }
    refresh_details();
    refresh_table();
    commit_edit(rows.size() == 1 ? "Add Channel to Zone" : "Add Channels to Zone");
    _select_row_or_last(available_table, rows.last());
}

void ZoneWidget::remove_channels_from_zone() {
    if (!_current_zone) return;
    const QList<int> rows = _selected_rows(member_table);
    if (rows.isEmpty()) return;
    QStringList uuids;
    for (int row : rows)
        if (const QTableWidgetItem* item = member_table->item(row, CH_COL_POS))
            uuids.append(item->data(Qt::UserRole).toString());
    for (const QString& uuid : uuids) _current_zone->remove_channel(uuid);
    refresh_details();
    refresh_table();
    commit_edit(uuids.size() == 1 ? "Remove Channel from Zone" : "Remove Channels from Zone");
    _select_row_or_last(member_table, rows.last());
}

void ZoneWidget::move_channel_up() { _move_member(-1); }
void ZoneWidget::move_channel_down() { _move_member(+1); }

void ZoneWidget::_move_member(int offset) {
    if (!_current_zone) return;
    const int row = member_table->currentRow();
    const QTableWidgetItem* item = row >= 0 ? member_table->item(row, CH_COL_POS) : nullptr;
    if (!item) return;
    const QString uuid = item->data(Qt::UserRole).toString();
    Zone& zone = *_current_zone;
    const int place = int(zone.channels.indexOf(uuid));
    const int other = place + offset;
    if (place < 0 || other < 0 || other >= int(zone.channels.size())) return;
    // The neighbour in the full member list, even when the filter hides it or its
    // channel is gone; its scan flag moves with it.
    complete_scan_flags(zone);
    zone.channels.swapItemsAt(place, other);
    zone.scan_list.swapItemsAt(place, other);
    refresh_details();
    const int moved_row = _channel_row(member_table, uuid);
    if (moved_row >= 0) member_table->selectRow(moved_row);
    commit_edit(offset < 0 ? "Move Zone Channel Up" : "Move Zone Channel Down");
}

// ---- helpers -------------------------------------------------------------------------

bool ZoneWidget::_name_accepted(const QString& name) {
    // A zone without a name is an empty slot: the next save would drop it with all
    // its channels.
    if (!is_blank_text(name, NAME_MAX_LENGTH)) return true;
    prompts().warning(this, "Invalid Name", "Name cannot be empty");
    return false;
}

int ZoneWidget::_zone_row(const QString& uuid) const {
    for (int row = 0; row < zone_table->rowCount(); ++row) {
        const QTableWidgetItem* item = zone_table->item(row, ZONE_COL_NUMBER);
        if (item && item->data(Qt::UserRole).toString() == uuid) return row;
    }
    return -1;
}

int ZoneWidget::_channel_row(const QTableWidget* table, const QString& uuid) {
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* item = table->item(row, CH_COL_POS);
        if (item && item->data(Qt::UserRole).toString() == uuid) return row;
    }
    return -1;
}

QList<int> ZoneWidget::_selected_rows(const QTableWidget* table) {
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ZoneWidget::_select_row_or_last(QTableWidget* table, int row) {
    if (table->rowCount() == 0) return;
    table->selectRow(std::min(row, table->rowCount() - 1));
}

int ZoneWidget::row_count() const { return zone_table->rowCount(); }

void ZoneWidget::set_current_row(int row) { set_current_table_row(zone_table, row); }

QString ZoneWidget::cell_text(int row, int column) const { return table_cell_text(zone_table, row, column); }

bool ZoneWidget::select_record(const QString& uuid) { return select_row_of(zone_table, ZONE_COL_NUMBER, uuid); }

// ---- document ----------------------------------------------------------------------

void ZoneWidget::load_document() { load_codeplug(document()->codeplug()); }

void ZoneWidget::refresh(CodeplugParts parts) {
    if (!(parts & (CodeplugPart::ZONES | CodeplugPart::CHANNELS))) return;
    // A zone that an undo took away is no longer shown.
    if (_current_zone && _codeplug && !_codeplug->get_zone(_current_zone->uuid)) _current_zone.reset();
    if (parts & CodeplugPart::ZONES) {
        refresh_table();
        refresh_details();
    } else {
        _refresh_channels_in_place();
    }
}

int ZoneWidget::_resolving_members(const Zone& zone, const QSet<QString>& channel_uuids) {
    return int(std::count_if(zone.channels.begin(), zone.channels.end(),
                             [&](const QString& uuid) { return channel_uuids.contains(uuid); }));
}

void ZoneWidget::_refresh_channels_in_place() {
    if (!_codeplug) return;
    const QSet<QString> channel_uuids = channel_uuid_set(*_codeplug);
    const std::vector<ZonePtr> zones = _codeplug->get_active_zones();
    if (int(zones.size()) != zone_table->rowCount()) {
        refresh_table();
    } else {
        const QSignalBlocker blocker(zone_table);
        for (int row = 0; row < int(zones.size()); ++row)
            set_text(zone_table, row, ZONE_COL_CHANNELS,
                     QString::number(_resolving_members(*zones[size_t(row)], channel_uuids)));
    }
    if (!_current_zone) return;

    // The rows both tables would list now; the same channels in the same order are
    // updated cell by cell, anything else is rebuilt.
    const Zone& zone = *_current_zone;
    const QString available_text = available_filter->text().trimmed().toLower();
    const QSet<QString> members(zone.channels.begin(), zone.channels.end());
    std::vector<ChannelPtr> available;
    for (const ChannelPtr& channel : _codeplug->channels)
        if (!channel->is_empty() && !members.contains(channel->uuid) && passes_filter(*channel, available_text))
            available.push_back(channel);
    in_number_order(available);
    const QString member_text = member_filter->text().trimmed().toLower();
    std::vector<ChannelPtr> listed_members;
    for (const QString& uuid : zone.channels) {
        if (!channel_uuids.contains(uuid)) continue;
        const ChannelPtr channel = _codeplug->get_channel(uuid);
        if (channel && passes_filter(*channel, member_text)) listed_members.push_back(channel);
    }
    auto uuids_of = [](const std::vector<ChannelPtr>& channels) {
        QStringList uuids;
        for (const ChannelPtr& channel : channels) uuids << channel->uuid;
        return uuids;
    };
    if (uuids_of(available) != listed_uuids(available_table) ||
        uuids_of(listed_members) != listed_uuids(member_table)) {
        refresh_details();
        return;
    }
    const QSignalBlocker blocker(member_table);
    for (QTableWidget* table : {available_table, member_table}) {
        const std::vector<ChannelPtr>& rows = table == available_table ? available : listed_members;
        for (int row = 0; row < int(rows.size()); ++row) {
            const Channel& channel = *rows[size_t(row)];
            set_text(table, row, CH_COL_POS, QString::number(channel.position));
            set_text(table, row, CH_COL_NAME, channel.name);
            set_text(table, row, CH_COL_TS, channel.is_digital() ? QString::number(channel.dmr_time_slot + 1) : QString());
        }
    }
}

}  // namespace kv8m
