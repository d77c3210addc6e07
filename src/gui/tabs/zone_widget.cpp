/*
 * Lets the user edit a codeplug's zones: a zone table on one side and, for the chosen zone, a
 * table of channels that can join it beside a table of its members. The zone table's selection
 * sets _current_zone, and refresh_details derives the label, the buttons and both channel tables
 * from it. The editing handlers change the zone records directly, bring the tables up to date and
 * then pass commit_edit a short text naming the step. Changes made elsewhere arrive through
 * refresh, which rebuilds the view when zones changed and tries to repaint in place when only
 * channels did.
 */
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
#include <QSet>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

namespace {

// Channels in the order of their numbers, as the Channels tab lists them: a sort
// numbers the channels again without moving them in the codeplug.
void in_number_order(std::vector<ChannelPtr>& channels) {
    // Equal positions compare as equal, so the stable sort leaves such channels in codeplug order.
    // The check before it spares the sort when the numbers already ascend.
    const auto by_number = [](const ChannelPtr& a, const ChannelPtr& b) { return a->position < b->position; };
    if (!std::is_sorted(channels.begin(), channels.end(), by_number))
        std::stable_sort(channels.begin(), channels.end(), by_number);
}

// A read-only channel table over its model: whole rows, extended selection, no row numbers.
QTableView* make_channel_table(QWidget* parent, ZoneChannelsModel* model) {
    // The models are created without a parent. Making the table the parent ties the model's
    // lifetime to it, so nothing else has to delete the model.
    auto* table = new QTableView(parent);
    model->setParent(table);
    setup_list_view(table, model, ZoneWidget::CH_COL_NAME, QAbstractItemView::ExtendedSelection);
    return table;
}

// "Filter:", the field and its "Clear" button.
QHBoxLayout* make_filter_row(QWidget* parent, QLineEdit*& field, QPushButton*& clear) {
    // The row has no parent yet; the caller's addLayout takes it over. The field and button go out
    // through the reference parameters, so the caller's members are valid only after this call.
    auto* row = new QHBoxLayout();
    field = new QLineEdit(parent);
    field->setPlaceholderText("Search by name or position...");
    clear = new QPushButton("Clear", parent);
    row->addWidget(new QLabel("Filter:", parent));
    row->addWidget(field, 1);
    row->addWidget(clear);
    // Clearing a field that holds text emits textChanged, and that signal is what refreshes the
    // tables; the button needs no refresh of its own.
    QObject::connect(clear, &QPushButton::clicked, field, &QLineEdit::clear);
    return row;
}

// A channel passes when the filter (trimmed, lower case) is empty or occurs in its
// lower-cased name or in its position's digits.
bool passes_filter(const Channel& channel, const QString& filter) {
    // The caller must hand in the filter already trimmed and lower-cased, since only the name is
    // converted here. The filter "12" passes positions 12, 112 and 120 as well as a channel named
    // "Relay 12".
    if (filter.isEmpty()) return true;
    return channel.name.toLower().contains(filter) || QString::number(channel.position).contains(filter);
}

// A missing flag counts as set: fill the flag list up to the members so a flag can
// be set or moved for every member.
void complete_scan_flags(Zone& zone) {
    while (zone.scan_list.size() < zone.channels.size()) zone.scan_list.append(true);
}

}  // namespace

// ---- construction --------------------------------------------------------------------

ZoneWidget::ZoneWidget(QWidget* parent) : EditorTab(parent) {
    // The widgets and models must exist first, because both refreshes use them without checking.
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
    zone_table = new QTableView(left);
    zone_table->setObjectName("zone_table");
    _zone_model = new ZoneTableModel(zone_table);
    setup_list_view(zone_table, _zone_model, ZONE_COL_NAME);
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
    // The label reads its text as HTML, so any zone name put into it has to be escaped first.
    zone_label->setTextFormat(Qt::RichText);
    zone_label->setAlignment(Qt::AlignCenter);
    right_layout->addWidget(zone_label);
    auto* pickers = new QHBoxLayout;
    right_layout->addLayout(pickers, 1);

    auto* available_group = new QGroupBox("Available Channels", right);
    auto* available_layout = new QVBoxLayout(available_group);
    available_layout->addLayout(make_filter_row(available_group, available_filter, available_clear_button));
    // No Scan column here: channels that are not members have place -1 and so no flag in the zone.
    _available_model = new ZoneChannelsModel(false);
    available_table = make_channel_table(available_group, _available_model);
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
    _member_model = new ZoneChannelsModel(true);
    member_table = make_channel_table(member_group, _member_model);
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
    // The minimum size hint comes from the side's layout, so this has to follow the adding of all
    // buttons.
    for (QWidget* side : {left, right}) side->setMinimumWidth(side->minimumSizeHint().width());
    QHeaderView* header = zone_table->horizontalHeader();
    // Room for the name column is estimated from the font, not from the names present. With
    // characters 7 pixels wide, 16 of them shown and a header margin of 4, it would be 7 * 16 + 4
    // * 2 = 120 pixels.
    const int name_room = zone_table->fontMetrics().averageCharWidth() * ZONE_NAME_CHARS_SHOWN +
                          zone_table->style()->pixelMetric(QStyle::PM_HeaderMargin) * 2;
    // Besides the columns, the sum counts the frame on both sides and a vertical scroll bar, so
    // that a long zone list does not take its scroll bar's width from the names.
    const int table_width = header->sectionSizeHint(ZONE_COL_NUMBER) + header->sectionSizeHint(ZONE_COL_CHANNELS) +
                            name_room + zone_table->frameWidth() * 2 +
                            zone_table->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    splitter->setSizes({std::max(left->minimumWidth(), table_width), QWIDGETSIZE_MAX});

    // The view gets its selection model together with its model, so this connection has to come
    // after setup_list_view. Setting another model on the table later would bring a new selection
    // model without this connection.
    connect(zone_table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ZoneWidget::on_selection_changed);
    connect(zone_table, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { on_cell_double_clicked(index.row(), index.column()); });
    connect(add_zone_button, &QPushButton::clicked, this, &ZoneWidget::add_zone);
    connect(delete_zone_button, &QPushButton::clicked, this, &ZoneWidget::delete_zone);
    connect(move_zone_up_button, &QPushButton::clicked, this, &ZoneWidget::move_zone_up);
    connect(move_zone_down_button, &QPushButton::clicked, this, &ZoneWidget::move_zone_down);
    // Either filter refreshes both channel tables at every change of its text, which also drops
    // the selection in both.
    connect(available_filter, &QLineEdit::textChanged, this, &ZoneWidget::refresh_details);
    connect(member_filter, &QLineEdit::textChanged, this, &ZoneWidget::refresh_details);
    connect(add_to_zone_button, &QPushButton::clicked, this, &ZoneWidget::add_channels_to_zone);
    connect(remove_from_zone_button, &QPushButton::clicked, this, &ZoneWidget::remove_channels_from_zone);
    connect(move_channel_up_button, &QPushButton::clicked, this, &ZoneWidget::move_channel_up);
    connect(move_channel_down_button, &QPushButton::clicked, this, &ZoneWidget::move_channel_down);
    connect(_member_model, &ZoneChannelsModel::scan_edited, this, &ZoneWidget::_on_scan_changed);
}

// ---- contract ------------------------------------------------------------------------

void ZoneWidget::load_codeplug(const CodeplugPtr& codeplug) {
    // The zone is let go before anything is refreshed, so that refresh_table finds no uuid to
    // select again.
    _codeplug = codeplug;
    _current_zone.reset();
    // Filters typed for the previous codeplug do not carry over.
    for (QLineEdit* filter : {available_filter, member_filter}) {
        // Without the blocker, clearing would run refresh_details through textChanged while the
        // zone model still shows the previous codeplug.
        const QSignalBlocker blocker(filter);
        filter->clear();
    }
    // Shown from scratch, even for the same codeplug: no zone stays chosen.
    _zone_model->set_codeplug(_codeplug);
    // With no zone remembered this clears the selection silently, so the channel tables have to be
    // emptied by the explicit refresh_details after it.
    refresh_table();
    refresh_details();
}

// Brings the zone rows up to date and keeps the edited zone selected if it is still listed. It
// does not refresh the channel tables itself; that happens only if selecting the row again changes
// the selection.
void ZoneWidget::refresh_table() {
    // Taken before the model changes: rows may move or be rebuilt, so the zone is found again by
    // its uuid and not by its old row number.
    const QString remembered = _current_zone ? _current_zone->uuid : QString();
    // Compares the pointers: another codeplug is shown from scratch, while the same one is only
    // followed, which can keep the rows and their selection.
    if (_zone_model->codeplug() != _codeplug)
        _zone_model->set_codeplug(_codeplug);
    else
        _zone_model->refresh();
    if (!_codeplug) return;
    const int row = remembered.isEmpty() ? -1 : _zone_model->row_of(remembered);
    if (row >= 0) {
        // Selecting it again (after the rows changed) brings the channel tables up to date.
        if (!zone_table->selectionModel()->isRowSelected(row, QModelIndex())) zone_table->selectRow(row);
    } else {
        // The zone being edited is gone from the list: nothing is edited any more.
        _current_zone.reset();
        // Blocked so that on_selection_changed does not run from here. A caller that may have lost
        // its zone has to call refresh_details afterwards, as delete_zone does.
        const QSignalBlocker blocker(zone_table->selectionModel());
        zone_table->selectionModel()->clear();
    }
}

// Lists the non-empty channels that are not yet members and pass the filter, in number order.
// Without a zone or codeplug the result is empty.
std::vector<ZoneChannelsModel::Row> ZoneWidget::_available_rows() const {
    std::vector<ZoneChannelsModel::Row> rows;
    if (!_current_zone || !_codeplug) return rows;
    const QString filter = available_filter->text().trimmed().toLower();
    // A set, so that each channel is looked up by hash instead of searching the member list once
    // per channel.
    const QSet<QString> members(_current_zone->channels.begin(), _current_zone->channels.end());
    std::vector<ChannelPtr> available;
    for (const ChannelPtr& channel : _codeplug->channels)
        if (!channel->is_empty() && !members.contains(channel->uuid) && passes_filter(*channel, filter))
            available.push_back(channel);
    in_number_order(available);
    rows.reserve(available.size());
    // The pointers are moved out of the local list, which is not read again. Place -1 marks a
    // channel that is no member.
    for (ChannelPtr& channel : available) rows.push_back({std::move(channel), -1});
    return rows;
}

// Lists the members in the zone's own order, not in number order, because that order is what the
// move buttons change.
std::vector<ZoneChannelsModel::Row> ZoneWidget::_member_rows() const {
    std::vector<ZoneChannelsModel::Row> rows;
    if (!_current_zone || !_codeplug) return rows;
    const QString filter = member_filter->text().trimmed().toLower();
    const Zone& zone = *_current_zone;
    for (int place = 0; place < int(zone.channels.size()); ++place) {
        // A member whose channel is not found gets no row but still uses up its place. With
        // members A, B, C and B missing or filtered out, the rows carry places 0 and 2, so C's
        // scan flag is still read at index 2.
        ChannelPtr channel = _codeplug->get_channel(zone.channels[place]);
        if (channel && passes_filter(*channel, filter)) rows.push_back({std::move(channel), place});
    }
    return rows;
}

void ZoneWidget::refresh_details() {
    // Shown again from scratch: no channel row stays selected or current.
    for (QTableView* table : {available_table, member_table}) table->selectionModel()->clear();
    if (!_current_zone || !_codeplug) {
        _available_model->set_rows(nullptr, {});
        _member_model->set_rows(nullptr, {});
        zone_label->setText("<b>Select a zone</b>");
        _set_edit_buttons_enabled(false);
        return;
    }
    // Escaped because the label takes HTML: a name such as "A<B" is shown as typed.
    zone_label->setText(QStringLiteral("<b>Editing: %1</b>").arg(_current_zone->name.toHtmlEscaped()));
    _set_edit_buttons_enabled(true);
    _available_model->set_rows(_current_zone, _available_rows());
    _member_model->set_rows(_current_zone, _member_rows());
}

void ZoneWidget::_set_edit_buttons_enabled(bool enabled) {
    // Only the buttons that act on members are switched. The zone list's buttons stay as they are,
    // and their handlers return when there is nothing to act on.
    for (QPushButton* button :
         {add_to_zone_button, remove_from_zone_button, move_channel_up_button, move_channel_down_button})
        button->setEnabled(enabled);
}

// ---- zone list -----------------------------------------------------------------------

void ZoneWidget::on_selection_changed() {
    if (!_codeplug) return;
    // The rows come sorted, so the topmost selected one becomes the edited zone. An empty
    // selection leaves no zone, and refresh_details then shows the prompt to select one.
    const QList<int> rows = _selected_rows(zone_table);
    _current_zone = rows.isEmpty() ? nullptr : _zone_model->zone_at(rows.first());
    refresh_details();
}

void ZoneWidget::on_cell_double_clicked(int row, int column) {
    if (column != ZONE_COL_NAME || !_codeplug) return;
    // Takes the zone from the clicked row instead of relying on _current_zone.
    const ZonePtr zone = _zone_model->zone_at(row);
    if (!zone) return;
    const std::optional<QString> name = prompts().get_text(this, "Rename Zone", "Zone name:", zone->name,
                                                           QLineEdit::Normal, NAME_MAX_LENGTH, NAME_MAX_LENGTH);
    // The tests run in this order so that a missing answer ends quietly, a blank name gets its
    // warning, and an unchanged name ends without committing an edit.
    if (!name || !_name_accepted(*name) || *name == zone->name) return;
    zone->name = *name;
    refresh_table();
    refresh_details();
    // The record already has its new name, so renaming "North" to "South" is committed as Rename
    // Zone "South".
    commit_edit(QStringLiteral("Rename Zone \"%1\"").arg(zone->name));
}

void ZoneWidget::add_zone() {
    if (!_codeplug) return;
    // Only active zones count towards the limit and the suggested name: with three listed the
    // suggestion is "Zone 4", however many unlisted records the codeplug holds.
    const int listed = int(_codeplug->get_active_zones().size());
    if (listed >= MAX_ZONES) {
        prompts().warning(this, "Error", QStringLiteral("Maximum number of zones (%1) reached!").arg(MAX_ZONES));
        return;
    }
    const std::optional<QString> name = prompts().get_text(this, "New Zone",
                                                           "Zone name:", QStringLiteral("Zone %1").arg(listed + 1),
                                                           QLineEdit::Normal, NAME_MAX_LENGTH, NAME_MAX_LENGTH);
    if (!name || !_name_accepted(*name)) return;
    Zone zone;
    zone.name = *name;
    const ZonePtr added = _codeplug->add_zone(std::move(zone));
    refresh_table();
    commit_edit("Add Zone");
    // The new zone is looked up by uuid, not assumed to be the last row. Selecting its row makes
    // it the edited zone through on_selection_changed.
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
    // Reset before the refresh, so that refresh_table does not look for the deleted zone and the
    // details fall back to the prompt.
    _current_zone.reset();
    refresh_table();
    refresh_details();
    commit_edit("Delete Zone");
}

void ZoneWidget::move_zone_up() { _move_zone(-1); }
void ZoneWidget::move_zone_down() { _move_zone(+1); }

void ZoneWidget::_move_zone(int offset) {
    if (!_codeplug || !_current_zone) return;
    // Row numbers index this list of active zones, not the codeplug's full list, so both
    // neighbours are picked here and then located in the full list.
    const std::vector<ZonePtr> listed = _codeplug->get_active_zones();
    const int row = _zone_row(_current_zone->uuid);
    const int target = row + offset;
    // At either end of the list nothing moves and nothing is committed.
    if (row < 0 || target < 0 || target >= int(listed.size())) return;
    // Exchange the two listed zones' places in the full list; unlisted zones stay put.
    auto& zones = _codeplug->zones;
    const auto a = std::find(zones.begin(), zones.end(), listed[size_t(row)]);
    const auto b = std::find(zones.begin(), zones.end(), listed[size_t(target)]);
    if (a == zones.end() || b == zones.end()) return;
    // With a full list of A, an unlisted zone and B, moving B up gives row 1 and target 0, and
    // swaps places 0 and 2: B, the unlisted zone, A.
    std::iter_swap(a, b);
    refresh_table();
    zone_table->selectRow(target);
    commit_edit(offset < 0 ? "Move Zone Up" : "Move Zone Down");
}

// ---- members -------------------------------------------------------------------------

void ZoneWidget::_on_scan_changed() {
    // The model has set the member's flag.
    commit_edit("Edit Zone Scan List");
}

// Adds all selected channels or none: the limit is tested for the whole selection before the zone
// is touched. If the maximum were 16, a zone of 14 would refuse 3 more, since 14 + 3 = 17.
void ZoneWidget::add_channels_to_zone() {
    if (!_current_zone) return;
    const QList<int> rows = _selected_rows(available_table);
    if (rows.isEmpty()) return;
    const int k = int(rows.size());
    // Counts every entry of the member list, including those that have no row because of the
    // filter or a missing channel.
    const int n = int(_current_zone->channels.size());
    if (n + k > MAX_ZONE_CHANNELS) {
        prompts().warning(this, "Too Many Channels",
                          QStringLiteral("Cannot add %1.\nZone has %2, maximum is %3.")
                              .arg(count_text(k, QStringLiteral("channel")), count_text(n, QStringLiteral("channel")))
                              .arg(MAX_ZONE_CHANNELS));
        return;
    }
    // The available table is not refreshed until the loop ends, so the row numbers stay valid.
    // They ascend, so the channels are added in table order.
    for (int row : rows) {
        const ChannelPtr channel = _available_model->channel_at(row);
        if (!channel) continue;
        // Runs before each add, while the list holds only the earlier members, so that their
        // missing flags are filled in before the new member arrives.
        complete_scan_flags(*_current_zone);
        _current_zone->add_channel(channel->uuid);
    }
    refresh_details();
    refresh_table();
    commit_edit(rows.size() == 1 ? "Add Channel to Zone" : "Add Channels to Zone");
    // The added channels have left this table, so the same row number now shows a later channel.
    // After adding rows 2 and 4 of ten, row 4 holds what was row 6, ready for the next add.
    _select_row_or_last(available_table, rows.last());
}

void ZoneWidget::remove_channels_from_zone() {
    if (!_current_zone) return;
    const QList<int> rows = _selected_rows(member_table);
    if (rows.isEmpty()) return;
    QStringList uuids;
    // The uuids are gathered before anything is removed, so the removal depends neither on row
    // numbers nor on places that shift meanwhile.
    for (int row : rows)
        if (const ChannelPtr channel = _member_model->channel_at(row)) uuids.append(channel->uuid);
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
    // The current row decides, not the selection: the table allows several selected rows, but one
    // channel is moved at a time.
    const ChannelPtr channel = _member_model->channel_at(member_table->currentIndex().row());
    if (!channel) return;
    const QString uuid = channel->uuid;
    Zone& zone = *_current_zone;
    // The place in the full member list, which differs from the table row when the filter hides
    // members or a channel is missing.
    const int place = int(zone.channels.indexOf(uuid));
    const int other = place + offset;
    if (place < 0 || other < 0 || other >= int(zone.channels.size())) return;
    // The neighbour in the full member list, even when the filter hides it or its
    // channel is gone; its scan flag moves with it.
    complete_scan_flags(zone);
    // With members A, B, C and B hidden, moving C up gives A, C, B. The visible rows still read A,
    // C, and only the next move up changes their order.
    zone.channels.swapItemsAt(place, other);
    // Both indexes must exist in the flag list too, which filling it up to the member count has
    // ensured.
    zone.scan_list.swapItemsAt(place, other);
    refresh_details();
    // refresh_details dropped the selection and the current row. Selecting the channel again lets
    // repeated presses move the same one; if the filter hides it there is no row to select.
    const int moved_row = _member_model->row_of(uuid);
    if (moved_row >= 0) member_table->selectRow(moved_row);
    commit_edit(offset < 0 ? "Move Zone Channel Up" : "Move Zone Channel Down");
}

// ---- helpers -------------------------------------------------------------------------

bool ZoneWidget::_name_accepted(const QString& name) {
    // A zone without a name is an empty slot: the next save would drop it with all
    // its channels.
    if (!is_blank_text(name, NAME_MAX_LENGTH)) return true;
    // The warning is given here, so callers simply stop when the name is refused.
    prompts().warning(this, "Invalid Name", "Name cannot be empty");
    return false;
}

int ZoneWidget::_zone_row(const QString& uuid) const { return _zone_model->row_of(uuid); }

QList<int> ZoneWidget::_selected_rows(const QTableView* table) {
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows.append(index.row());
    // The selection model need not list the rows in table order. Callers rely on first() being the
    // topmost row and last() the lowest.
    std::sort(rows.begin(), rows.end());
    return rows;
}

void ZoneWidget::_select_row_or_last(QTableView* table, int row) {
    const int rows = table->model()->rowCount();
    if (rows == 0) return;
    // Falls back to the new last row when the old number is past the end: after removing rows 8
    // and 9 of ten, min(9, 7) selects row 7. The empty table has returned already, as it would
    // give -1.
    table->selectRow(std::min(row, rows - 1));
}

int ZoneWidget::row_count() const { return _zone_model->rowCount(); }

void ZoneWidget::set_current_row(int row) { set_current_table_row(zone_table, row); }

// Reads the display text from the model. A row or column out of range gives an invalid index and
// so an empty string.
QString ZoneWidget::cell_text(int row, int column) const { return _zone_model->index(row, column).data().toString(); }

bool ZoneWidget::select_record(const QString& uuid) {
    // A uuid that is not listed returns false and leaves the present selection alone.
    const int row = _zone_model->row_of(uuid);
    if (row < 0) return false;
    const QModelIndex index = _zone_model->index(row, ZONE_COL_NUMBER);
    // Sets the current index and the selection of the whole row together, so on_selection_changed
    // follows if the selection changes and keyboard movement starts from this row.
    zone_table->selectionModel()->setCurrentIndex(index,
                                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    zone_table->scrollTo(index);
    return true;
}

// ---- document ----------------------------------------------------------------------

void ZoneWidget::load_document() { load_codeplug(document()->codeplug()); }

void ZoneWidget::refresh(CodeplugParts parts) {
    // Zones show channel data as well, so both parts matter here; a change to other parts alone is
    // ignored.
    if (!(parts & (CodeplugPart::ZONES | CodeplugPart::CHANNELS))) return;
    // A zone that an undo took away is no longer shown.
    if (_current_zone && _codeplug && !_codeplug->get_zone(_current_zone->uuid)) _current_zone.reset();
    // If both parts changed, this branch suffices, because refresh_details rebuilds the channel
    // tables too. A change of channels alone takes the lighter way, which can keep the selection.
    if (parts & CodeplugPart::ZONES) {
        refresh_table();
        refresh_details();
    } else {
        _refresh_channels_in_place();
    }
}

void ZoneWidget::_refresh_channels_in_place() {
    if (!_codeplug) return;
    // The same zones: their counts are repainted where they differ. Other zones
    // (none should be, with the zones unchanged) are shown from scratch.
    if (!_zone_model->refresh()) refresh_table();
    if (!_current_zone) return;
    // The same channels in the same order are repainted where they differ, anything
    // else is shown from scratch.
    if (_available_model->zone() != _current_zone || _member_model->zone() != _current_zone) {
        refresh_details();
        return;
    }
    // Two separate results, so that both tables are updated. Joined directly with ||, the second
    // call would be skipped whenever the first table's rows had changed.
    const bool available_stayed = _available_model->set_rows(_current_zone, _available_rows());
    const bool members_stayed = _member_model->set_rows(_current_zone, _member_rows());
    // Rows can change without any zone edit: a renamed channel may stop passing the filter, for
    // example. Both tables then start again without a selection.
    if (!available_stayed || !members_stayed) refresh_details();
}

}  // namespace kv8m
