#include "gui/tabs/channel_table.h"

#include "gui/dialogs/options_dialog.h"
#include "gui/prompts.h"
#include "gui/record_usage.h"
#include "gui/tab_helpers.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/errors.h"

#include <QAction>
#include <QDateTime>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kv8m {

void channel_log(const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss,zzz");
    const QByteArray line = (stamp + " - " + message + "\n").toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// ---- DraggableTableWidget ------------------------------------------------------------

DraggableTableWidget::DraggableTableWidget(QWidget* parent) : QTableWidget(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    setDropIndicatorShown(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalHeader()->setVisible(false);
}

QList<int> DraggableTableWidget::selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectedIndexes())
        if (!rows.contains(index.row())) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

void DraggableTableWidget::restore_scroll(int value) {
    updateGeometries();
    verticalScrollBar()->setValue(value);
}

void DraggableTableWidget::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    const int source_row = currentRow();
    int target_row = rowAt(event->position().toPoint().y());
    if (target_row < 0) target_row = rowCount();
    // The owner rebuilds the rows from the new positions; answering "ignore" keeps
    // the view from removing the dragged rows after the drop.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (source_row < 0 || target_row == source_row) return;
    emit rows_reordered(source_row, target_row);
}

void DraggableTableWidget::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && currentRow() >= 0) {
        emit copy_requested(currentRow());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        emit paste_requested(currentRow());
        return;
    }
    if (event->matches(QKeySequence::Delete)) {
        const QList<int> rows = selected_rows();
        if (!rows.isEmpty()) {
            emit delete_requested(rows);
            return;
        }
    }
    QTableWidget::keyPressEvent(event);
}

// ---- construction --------------------------------------------------------------------

ChannelTableWidget::ChannelTableWidget(QWidget* parent) : EditorTab(parent) { _build_ui(); }

void ChannelTableWidget::_build_ui() {
    QSplitter* splitter = make_tab_splitter(this);

    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);

    auto* row1 = new QHBoxLayout();
    add_button = new QPushButton("Add Channel", left);
    delete_button = new QPushButton("Delete Channel", left);
    import_button = new QPushButton("Import CSV", left);
    export_button = new QPushButton("Export CSV", left);
    add_button->setToolTip("Add a channel at the first free position after the selected one");
    delete_button->setToolTip("Delete the selected channels (Del)");
    import_button->setToolTip("Import channels from a CSV file");
    export_button->setToolTip("Export the channels to a CSV file");
    row1->addWidget(add_button);
    row1->addWidget(delete_button);
    row1->addStretch();
    row1->addWidget(import_button);
    row1->addWidget(export_button);
    left_layout->addLayout(row1);

    auto* row2 = new QHBoxLayout();
    move_up_button = new QPushButton("Move Up", left);
    move_down_button = new QPushButton("Move Down", left);
    filter_input = new QLineEdit(left);
    filter_input->setPlaceholderText("Search by name...");
    filter_input->setMaximumWidth(150);
    filter_input->setClearButtonEnabled(false);
    clear_filter_button = new QPushButton("Clear", left);
    sort_name_button = new QPushButton("Sort: Name", left);
    sort_rx_button = new QPushButton("Sort: RX Freq", left);
    sort_tx_button = new QPushButton("Sort: TX Freq", left);
    move_up_button->setToolTip("Swap the selected channel with the one above");
    move_down_button->setToolTip("Swap the selected channel with the one below");
    sort_name_button->setToolTip("Renumber all channels in order of their names");
    sort_rx_button->setToolTip("Renumber all channels in order of their RX frequencies");
    sort_tx_button->setToolTip("Renumber all channels in order of their TX frequencies");
    row2->addWidget(move_up_button);
    row2->addWidget(move_down_button);
    row2->addStretch();
    row2->addWidget(new QLabel("Filter:", left));
    row2->addWidget(filter_input);
    row2->addWidget(clear_filter_button);
    row2->addStretch();
    row2->addWidget(sort_name_button);
    row2->addWidget(sort_rx_button);
    row2->addWidget(sort_tx_button);
    left_layout->addLayout(row2);

    table = new DraggableTableWidget(left);
    table->setColumnCount(COLUMN_COUNT);
    table->setHorizontalHeaderLabels(ChannelTableModel::column_headers());
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table->setItemDelegateForColumn(COL_NAME, new EncodedTextDelegate(NAME_MAX_LENGTH, false, table));
    table->setAlternatingRowColors(false);
    setup_table_rows(table);
    set_fitted_columns(table, COL_NAME);
    left_layout->addWidget(table);
    _add_context_menu();

    create_details_panel();
    details_panel->setParent(splitter);

    add_splitter_sides(splitter, left, details_panel, 6, 5);

    connect(add_button, &QPushButton::clicked, this, &ChannelTableWidget::add_channel);
    connect(delete_button, &QPushButton::clicked, this, &ChannelTableWidget::delete_channel);
    connect(import_button, &QPushButton::clicked, this, &ChannelTableWidget::on_import_csv_clicked);
    connect(export_button, &QPushButton::clicked, this, &ChannelTableWidget::on_export_csv_clicked);
    connect(move_up_button, &QPushButton::clicked, this, &ChannelTableWidget::move_channel_up);
    connect(move_down_button, &QPushButton::clicked, this, &ChannelTableWidget::move_channel_down);
    connect(filter_input, &QLineEdit::textChanged, this, &ChannelTableWidget::on_filter_changed);
    connect(clear_filter_button, &QPushButton::clicked, this, &ChannelTableWidget::clear_filter);
    connect(sort_name_button, &QPushButton::clicked, this, &ChannelTableWidget::sort_by_name);
    connect(sort_rx_button, &QPushButton::clicked, this, &ChannelTableWidget::sort_by_rx_freq);
    connect(sort_tx_button, &QPushButton::clicked, this, &ChannelTableWidget::sort_by_tx_freq);

    connect(table, &DraggableTableWidget::rows_reordered, this, &ChannelTableWidget::on_rows_reordered);
    connect(table, &DraggableTableWidget::copy_requested, this, &ChannelTableWidget::on_copy_channel);
    connect(table, &DraggableTableWidget::paste_requested, this, &ChannelTableWidget::on_paste_channel);
    connect(table, &DraggableTableWidget::delete_requested, this, &ChannelTableWidget::on_delete_channel);
    connect(table, &QTableWidget::itemChanged, this, &ChannelTableWidget::on_item_changed);
    connect(table, &QTableWidget::itemSelectionChanged, this, &ChannelTableWidget::on_selection_changed);
    // The panel edits the current row's channel, and the current row can move
    // without the selection changing (Ctrl+arrow keys): follow both.
    connect(table, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int previous_row, int) {
                if (row != previous_row) on_selection_changed();
            });
}

void ChannelTableWidget::_add_context_menu() {
    // The table's keys, also reachable with the mouse. The key texts are only
    // shown: the table itself handles the keys.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto action = [this](const QString& text, QKeySequence::StandardKey key, auto slot) {
        QString label = text;
        if (key != QKeySequence::UnknownKey)
            label += "\t" + QKeySequence(key).toString(QKeySequence::NativeText);
        auto* a = new QAction(label, table);
        connect(a, &QAction::triggered, this, slot);
        table->addAction(a);
        return a;
    };
    action("Add Channel", QKeySequence::UnknownKey, [this] { add_channel(); });
    action("Copy", QKeySequence::Copy, [this] {
        if (table->currentRow() >= 0) on_copy_channel(table->currentRow());
    });
    action("Paste", QKeySequence::Paste, [this] { on_paste_channel(table->currentRow()); });
    action("Delete", QKeySequence::Delete, [this] { delete_channel(); });
    auto* separator = new QAction(table);
    separator->setSeparator(true);
    table->addAction(separator);
    action("Move Up", QKeySequence::UnknownKey, [this] { move_channel_up(); });
    action("Move Down", QKeySequence::UnknownKey, [this] { move_channel_down(); });
    auto* separator_2 = new QAction(table);
    separator_2->setSeparator(true);
    table->addAction(separator_2);
    add_where_used_action(table, [this] { show_where_used(); });
}

// ---- contract ------------------------------------------------------------------------

void ChannelTableWidget::load_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    populate_contact_dropdown();
    populate_group_list_dropdown();
    populate_encryption_dropdown();
    // A new codeplug starts with no row current and every channel shown; nothing
    // from the previous one may be written into it.
    {
        const QSignalBlocker blocker(table);
        table->setRowCount(0);
    }
    {
        const QSignalBlocker blocker(filter_input);
        filter_input->clear();
    }
    _details_uuid.clear();
    refresh_table();
}

// ---- conversions and look-ups --------------------------------------------------------

double ChannelTableWidget::_freq_to_mhz(qint64 units) { return double(units) / FREQ_MULTIPLIER; }

qint64 ChannelTableWidget::_mhz_to_freq(double mhz) {
    // nearbyint follows the default rounding mode: to nearest, ties to even.
    return qint64(std::nearbyint(mhz * FREQ_MULTIPLIER));
}

QString ChannelTableWidget::format_mhz(qint64 units) { return ChannelTableModel::mhz_text(units); }

QString ChannelTableWidget::option_label_for(const OptionTable& table, int value) {
    for (const auto& entry : table)
        if (entry.second == value) return entry.first;
    return QString();
}

int ChannelTableWidget::option_value_for(const OptionTable& table, const QString& label) {
    for (const auto& entry : table)
        if (entry.first == label) return entry.second;
    return 0;
}

QString ChannelTableWidget::_get_tot_label(int index) {
    if (index == 0) return "Off";
    const QString label = option_label_for(TOT_VALUES(), index);
    if (!label.isEmpty()) return label;
    return QString::number(index) + "s";
}

int ChannelTableWidget::_parse_tot_value(const QString& text) {
    if (text.isEmpty() || text == "Off") return 0;
    for (const auto& entry : TOT_VALUES())
        if (entry.first == text) return entry.second;
    if (text.endsWith('s')) {
        bool ok = false;
        const int index = text.chopped(1).toInt(&ok);
        return ok ? index : 0;
    }
    return 0;
}

std::optional<int> ChannelTableWidget::find_free_position(const QSet<int>& used, int start) {
    int position = std::max(start, 1);
    while (position <= MAX_CHANNELS && used.contains(position)) ++position;
    if (position > MAX_CHANNELS) return std::nullopt;
    return position;
}

// ---- rows ----------------------------------------------------------------------------

ChannelPtr ChannelTableWidget::channel_at_row(int row) const {
    if (!_codeplug || row < 0 || row >= table->rowCount()) return nullptr;
    const QTableWidgetItem* first = table->item(row, COL_POS);
    if (!first) return nullptr;
    return _codeplug->get_channel(first->data(Qt::UserRole).toString());
}

int ChannelTableWidget::row_of(const QString& uuid) const {
    if (uuid.isEmpty()) return -1;
    for (int row = 0; row < table->rowCount(); ++row) {
        const QTableWidgetItem* first = table->item(row, COL_POS);
        if (first && first->data(Qt::UserRole).toString() == uuid) return row;
    }
    return -1;
}

QString ChannelTableWidget::_current_uuid() const {
    const int row = table->currentRow();
    if (row < 0) return QString();
    const QTableWidgetItem* first = table->item(row, COL_POS);
    return first ? first->data(Qt::UserRole).toString() : QString();
}

void ChannelTableWidget::populate_row(int row, const Channel& channel) {
    // Cells the channel's mode does not use are shaded and read-only. An item given
    // what it already holds does not change.
    for (int column = 0; column < COLUMN_COUNT; ++column) {
        ShadedItem* item = shaded_cell(table, row, column);
        item->setText(ChannelTableModel::cell_text(channel, column));
        Qt::ItemFlags flags = item->flags();
        flags.setFlag(Qt::ItemIsEditable, ChannelTableModel::cell_editable(channel, column));
        item->setFlags(flags);
        item->set_shaded(ChannelTableModel::cell_unused(channel, column));
        item->setTextAlignment(ChannelTableModel::cell_alignment(column));
    }
    table->item(row, COL_POS)->setData(Qt::UserRole, channel.uuid);
}

void ChannelTableWidget::refresh_table() {
    if (!_codeplug) return;
    const QString keep = _current_uuid();
    const int scroll = table->verticalScrollBar()->value();
    {
        const QSignalBlocker blocker(table);
        table->setUpdatesEnabled(false);
        table->clearSelection();
        table->setRowCount(0);
        const QString filter = filter_input->text().trimmed().toLower();
        std::vector<ChannelPtr> shown;
        for (const ChannelPtr& channel : _codeplug->get_channels_sorted_by_position())
            if (filter.isEmpty() || channel->name.toLower().contains(filter)) shown.push_back(channel);
        table->setRowCount(int(shown.size()));
        for (int row = 0; row < int(shown.size()); ++row) populate_row(row, *shown[size_t(row)]);
        // Keep the user's place: the channel that was current stays current when it
        // is still shown; the selection itself starts afresh.
        const int row = row_of(keep);
        if (row >= 0) {
            table->setCurrentCell(row, COL_POS, QItemSelectionModel::NoUpdate);
            table->selectRow(row);
        }
        table->setUpdatesEnabled(true);
    }
    fit_columns(table);
    table->restore_scroll(scroll);
    if (const QTableWidgetItem* current = table->item(table->currentRow(), COL_POS)) table->scrollToItem(current);
    _sync_details_with_current_row();
}

void ChannelTableWidget::_sync_details_with_current_row() {
    const ChannelPtr channel = channel_at_row(table->currentRow());
    if (!channel) {
        // Without a current row the panel's values belong to no shown channel and
        // must not be written anywhere.
        if (details_enabled()) channel_log("refresh: no current row, details panel disabled");
        set_details_enabled(false);
        return;
    }
    if (channel->uuid != _details_uuid) load_channel_details(*channel);
    set_details_enabled(true);
}

bool ChannelTableWidget::select_record(const QString& uuid) {
    if (row_of(uuid) < 0 && !filter_input->text().isEmpty()) clear_filter();
    if (row_of(uuid) < 0) return false;
    _select_channel(uuid);
    return true;
}

void ChannelTableWidget::show_where_used() {
    const ChannelPtr channel = channel_at_row(table->currentRow());
    if (!channel || !_codeplug) return;
    if (const auto user = pick_where_used(this, *_codeplug, ref_of(*channel)))
        emit show_record(int(user->kind), user->uuid);
}

void ChannelTableWidget::_select_channel(const QString& uuid) {
    const int row = row_of(uuid);
    if (row < 0) return;
    // This row alone: nothing selected before stays selected with it.
    table->setCurrentCell(row, COL_POS, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    if (const QTableWidgetItem* item = table->item(row, COL_POS)) table->scrollToItem(item);
}

void ChannelTableWidget::_show_status(const QString& text, int timeout_ms) {
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* main = qobject_cast<QMainWindow*>(w)) {
            main->statusBar()->showMessage(text, timeout_ms);
            return;
        }
    }
}

// ---- add, copy, paste ----------------------------------------------------------------

std::optional<int> ChannelTableWidget::_position_after_row(int row) {
    int start = 1;
    if (const ChannelPtr channel = channel_at_row(row)) start = channel->position + 1;
    const std::optional<int> position = find_free_position(_codeplug->get_used_positions(), start);
    if (!position) prompts().warning(this, "Error", "No free channel positions");
    return position;
}

void ChannelTableWidget::add_channel() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    if (int(_codeplug->channels.size()) >= MAX_CHANNELS) {
        prompts().warning(this, "Warning", QStringLiteral("Maximum channels reached (%1)").arg(MAX_CHANNELS));
        return;
    }
    const std::optional<int> position = _position_after_row(table->currentRow());
    if (!position) return;

    Channel channel;
    channel.position = *position;
    channel.name = QStringLiteral("CH-%1").arg(*position);
    channel.rx_freq = _mhz_to_freq(DEFAULT_RX_FREQ_MHZ);
    channel.tx_freq = _mhz_to_freq(OptionsDialog::calculate_tx_freq(DEFAULT_RX_FREQ_MHZ));
    channel.mode = ChannelMode::ANALOG;
    channel.power = PowerLevel::HIGH;
    channel.scan = ScanMode::ADD;
    const QString uuid = channel.uuid;
    _codeplug->add_channel(std::move(channel));
    refresh_table();
    _select_channel(uuid);
    commit_edit("Add Channel");
}

void ChannelTableWidget::on_copy_channel(int row) {
    if (!_codeplug) return;
    const ChannelPtr channel = channel_at_row(row);
    if (!channel) return;
    _copied_channel = *channel;
    _show_status(QStringLiteral("Copied channel: %1").arg(channel->name), 2000);
}

void ChannelTableWidget::on_paste_channel(int row) {
    if (!_copied_channel) {
        prompts().information(this, "Paste", "No channel copied. Use Ctrl+C to copy a channel first.");
        return;
    }
    if (!_codeplug) return;
    if (int(_codeplug->channels.size()) >= MAX_CHANNELS) {
        prompts().warning(this, "Warning", QStringLiteral("Maximum channels reached (%1)").arg(MAX_CHANNELS));
        return;
    }
    const std::optional<int> position = _position_after_row(row);
    if (!position) return;

    Channel channel = *_copied_channel;
    channel.uuid = new_uuid();
    channel.position = *position;
    channel.name = fit_encoded_text(_copied_channel->name + " Copy", NAME_MAX_LENGTH);
    const QString uuid = channel.uuid;
    _codeplug->add_channel(std::move(channel));
    refresh_table();
    // Only the copy is selected: a Delete right after the paste must not take the
    // original with it.
    _select_channel(uuid);
    commit_edit("Paste Channel");
}

// ---- delete --------------------------------------------------------------------------

void ChannelTableWidget::delete_channel() {
    const QList<int> rows = table->selected_rows();
    if (rows.isEmpty()) {
        prompts().warning(this, "Warning", "No channel selected");
        return;
    }
    _confirm_and_delete(rows);
}

void ChannelTableWidget::on_delete_channel(const QList<int>& rows) {
    if (rows.isEmpty()) return;
    _confirm_and_delete(rows);
}

void ChannelTableWidget::_confirm_and_delete(const QList<int>& rows) {
    if (!_codeplug) return;
    std::vector<ChannelPtr> doomed;
    for (int row : rows)
        if (ChannelPtr channel = channel_at_row(row)) doomed.push_back(channel);
    if (doomed.empty()) return;

    QString text;
    if (doomed.size() == 1) {
        text = QStringLiteral("Delete channel \"%1\"?%2")
                   .arg(doomed.front()->name, usage_note(*_codeplug, RecordKind::CHANNEL, doomed.front()->uuid));
    } else {
        const int count = int(doomed.size());
        QStringList lines{QStringLiteral("Delete %1 channels?").arg(count), QString()};
        for (int i = 0; i < std::min(count, 20); ++i)
            lines << QStringLiteral("  %1: %2").arg(doomed[size_t(i)]->position).arg(doomed[size_t(i)]->name);
        if (count > 20) lines << QStringLiteral("  ... and %1 more").arg(count - 20);
        // The zones that hold any of them, each once.
        std::vector<RecordRef> zones;
        for (const ChannelPtr& channel : doomed)
            for (const RecordRef& zone : where_used(*_codeplug, RecordKind::CHANNEL, channel->uuid))
                if (std::find(zones.begin(), zones.end(), zone) == zones.end()) zones.push_back(zone);
        if (!zones.empty()) lines << QString() << QStringLiteral("They are used by %1.").arg(usage_summary(zones));
        text = lines.join('\n');
    }
    if (prompts().question(this, "Confirm Delete", text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;

    auto& channels = _codeplug->channels;
    channels.erase(std::remove_if(channels.begin(), channels.end(),
                                  [&](const ChannelPtr& c) {
                                      return std::find(doomed.begin(), doomed.end(), c) != doomed.end();
                                  }),
                   channels.end());
    if (!channels.empty() &&
        prompts().question(this, "Remove Gaps",
                           "Do you want to renumber the remaining channels to remove gaps in positions?") ==
            QMessageBox::Yes) {
        std::vector<ChannelPtr> ordered = channels;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const ChannelPtr& a, const ChannelPtr& b) { return a->position < b->position; });
        int next = 1;
        for (const ChannelPtr& channel : ordered) channel->position = next++;
    }
    refresh_table();
    commit_edit(doomed.size() == 1 ? QStringLiteral("Delete Channel \"%1\"").arg(doomed.front()->name)
                                   : QStringLiteral("Delete %1 Channels").arg(doomed.size()));
}

// ---- drag and drop, move -------------------------------------------------------------

void ChannelTableWidget::on_rows_reordered(int source_row, int target_row) {
    if (!_codeplug || source_row == target_row) return;
    const ChannelPtr dragged = channel_at_row(source_row);
    if (!dragged) return;

    const std::vector<ChannelPtr> listed = _codeplug->get_channels_sorted_by_position();
    int target_position = 0;
    if (target_row >= table->rowCount()) {
        int highest = 0;
        for (const ChannelPtr& c : listed) highest = std::max(highest, c->position);
        target_position = highest + 1;
    } else {
        const ChannelPtr target = channel_at_row(target_row);
        if (!target) return;
        target_position = target->position;
    }
    const int old_position = dragged->position;
    if (target_position == old_position) return;
    // Positions stop at 1024: a drop below the last row when 1024 is taken has no
    // place to go.
    if (target_position > MAX_CHANNELS) {
        prompts().warning(this, "No Space", "Cannot shift - would exceed max position");
        return;
    }

    if (std::abs(target_position - old_position) == 1) {
        for (const ChannelPtr& c : listed) {
            if (c != dragged && c->position == target_position) {
                c->position = old_position;
                break;
            }
        }
    } else {
        QSet<int> used = _codeplug->get_used_positions();
        bool others_at_old = false;
        for (const ChannelPtr& c : _codeplug->channels)
            if (c != dragged && c->position == old_position) others_at_old = true;
        if (!others_at_old) used.remove(old_position);
        if (used.contains(target_position)) {
            std::vector<ChannelPtr> run;
            int end = target_position;
            for (const ChannelPtr& c : listed) {
                if (c == dragged || c->position < target_position) continue;
                if (c->position != end) break;
                run.push_back(c);
                ++end;
            }
            if (end > MAX_CHANNELS) {
                prompts().warning(this, "No Space", "Cannot shift - would exceed max position");
                return;
            }
            for (auto it = run.rbegin(); it != run.rend(); ++it) (*it)->position += 1;
        }
    }
    dragged->position = target_position;
    refresh_table();
    commit_edit(QStringLiteral("Move Channel \"%1\"").arg(dragged->name));
}

void ChannelTableWidget::_swap_with_row(int offset) {
    if (!_codeplug) return;
    const int row = table->currentRow();
    const int other_row = row + offset;
    if (row < 0 || other_row < 0 || other_row >= table->rowCount()) return;
    const ChannelPtr a = channel_at_row(row);
    const ChannelPtr b = channel_at_row(other_row);
    if (!a || !b) return;
    std::swap(a->position, b->position);
    refresh_table();
    table->setCurrentCell(other_row, COL_POS, QItemSelectionModel::NoUpdate);
    table->selectRow(other_row);
    commit_edit(offset < 0 ? "Move Channel Up" : "Move Channel Down");
}

void ChannelTableWidget::move_channel_up() { _swap_with_row(-1); }
void ChannelTableWidget::move_channel_down() { _swap_with_row(+1); }

// ---- sorting and filter --------------------------------------------------------------

template <typename Key>
void ChannelTableWidget::_sort_by(const QString& text, Key key) {
    if (!_codeplug) return;
    std::vector<ChannelPtr> listed = _codeplug->get_active_channels();
    std::stable_sort(listed.begin(), listed.end(),
                     [&](const ChannelPtr& a, const ChannelPtr& b) { return key(*a) < key(*b); });
    int next = 1;
    for (const ChannelPtr& channel : listed) channel->position = next++;
    refresh_table();
    commit_edit(text);
}

void ChannelTableWidget::sort_by_name() {
    _sort_by("Sort Channels by Name", [](const Channel& c) { return c.name.toLower(); });
}
void ChannelTableWidget::sort_by_rx_freq() {
    _sort_by("Sort Channels by RX Frequency", [](const Channel& c) { return c.rx_freq; });
}
void ChannelTableWidget::sort_by_tx_freq() {
    _sort_by("Sort Channels by TX Frequency", [](const Channel& c) { return c.tx_freq; });
}

void ChannelTableWidget::on_filter_changed(const QString&) { refresh_table(); }
void ChannelTableWidget::clear_filter() { filter_input->clear(); }

// ---- cell edits ----------------------------------------------------------------------

namespace {

int whole_number(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a whole number").arg(text));
    return value;
}

qint64 frequency_units(const QString& text) {
    bool ok = false;
    const double mhz = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(mhz)) throw Error(QStringLiteral("'%1' is not a number").arg(text));
    // The image holds 0 to 1000 MHz; anything else would be written corrupted.
    if (mhz < 0.0 || mhz > 1000.0) throw Error("Frequency must be 0-1000 MHz");
    return ChannelTableWidget::_mhz_to_freq(mhz);
}

}  // namespace

void ChannelTableWidget::_apply_cell(Channel& channel, int column, const QString& text) {
    const QString lower = text.toLower();
    switch (column) {
        case COL_POS: {
            const int position = whole_number(text);
            if (position < 1 || position > MAX_CHANNELS) throw Error("Position must be 1-1024");
            for (const ChannelPtr& other : _codeplug->channels)
                if (other->uuid != channel.uuid && other->position == position)
                    throw Error(QStringLiteral("Position %1 already used by '%2'").arg(position).arg(other->name));
            channel.position = position;
            break;
        }
        case COL_NAME: channel.name = fit_encoded_text(text, NAME_MAX_LENGTH); break;
        case COL_RX_FREQ: channel.rx_freq = frequency_units(text); break;
        case COL_TX_FREQ: channel.tx_freq = frequency_units(text); break;
        case COL_MODE:
            channel.mode = (lower.contains("digital") || lower.contains("dmr")) ? ChannelMode::DIGITAL
                                                                                : ChannelMode::ANALOG;
            break;
        case COL_POWER: channel.power = lower.contains("high") ? PowerLevel::HIGH : PowerLevel::LOW; break;
        case COL_SCAN: channel.scan = lower.contains("add") ? ScanMode::ADD : ScanMode::REMOVE; break;
        case COL_COLOR_CODE: {
            if (!channel.is_digital()) break;
            const int code = whole_number(text);
            if (code < 0 || code > 15) throw Error("Color code must be 0-15");
            channel.dmr_color_code = code;
            break;
        }
        case COL_TIME_SLOT: {
            if (!channel.is_digital()) break;
            const int slot = whole_number(text);
            if (slot < 1 || slot > 2) throw Error("Time slot must be 1 or 2");
            channel.dmr_time_slot = slot - 1;
            break;
        }
        default: break;
    }
}

void ChannelTableWidget::on_item_changed(QTableWidgetItem* item) {
    if (!_codeplug || !item) return;
    const int row = item->row();
    const int column = item->column();
    const ChannelPtr channel = channel_at_row(row);
    if (!channel) return;
    try {
        _apply_cell(*channel, column, item->text());
    } catch (const Error& e) {
        prompts().warning(this, "Invalid Value", "Invalid value entered: " + e.message());
        refresh_table();
        return;
    }
    // A new position moves the row, and a channel without RX frequency leaves the
    // table: both need the rows rebuilt. Any other edit only re-formats its own row.
    if (column == COL_POS || channel->is_empty()) {
        refresh_table();
    } else {
        const QSignalBlocker blocker(table);
        populate_row(row, *channel);
    }
    widen_columns_for_row(table, row);
    if (table->currentRow() >= 0 && channel_at_row(table->currentRow()) == channel) load_channel_details(*channel);
    commit_edit(QStringLiteral("Edit Channel \"%1\"").arg(channel->name));
}

// ---- CSV buttons ---------------------------------------------------------------------

void ChannelTableWidget::on_export_csv_clicked() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    const QString path = prompts().save_file_name(this, "Export CSV", QString(), "CSV Files (*.csv);;All Files (*)");
    if (path.isEmpty()) return;
    try {
        export_csv(path);
        prompts().information(this, "Success", QStringLiteral("Exported to %1").arg(path));
    } catch (const Error& e) {
        prompts().critical(this, "Error", "Failed to export CSV:\n" + e.message());
    }
}

void ChannelTableWidget::on_import_csv_clicked() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    const QString path = prompts().open_file_name(this, "Import CSV", QString(), "CSV Files (*.csv);;All Files (*)");
    if (path.isEmpty()) return;
    const QString mode = ask_channel_csv_mode(this);
    if (mode.isEmpty()) return;
    if (mode == "replace" && confirm_replace && !confirm_replace()) return;
    try {
        report_channel_csv_import(this, import_csv(path, mode));
    } catch (const Error& e) {
        prompts().critical(this, "Error", "Failed to import CSV:\n" + e.message());
    }
}

// ---- document ------------------------------------------------------------------------

void ChannelTableWidget::load_document() { load_codeplug(document()->codeplug()); }

void ChannelTableWidget::refresh(CodeplugParts parts) {
    if (parts & CodeplugPart::CONTACTS) populate_contact_dropdown();
    if (parts & CodeplugPart::GROUP_LISTS) populate_group_list_dropdown();
    if (parts & CodeplugPart::ENCRYPTION_KEYS) populate_encryption_dropdown();
    if (parts & CodeplugPart::CHANNELS) refresh_table();
    // The panel shows references into every list and the zones that hold the channel.
    if (parts & (CodeplugPart::CHANNELS | CodeplugPart::CONTACTS | CodeplugPart::GROUP_LISTS |
                 CodeplugPart::ENCRYPTION_KEYS | CodeplugPart::ZONES))
        reload_current_channel_details();
}

}  // namespace kv8m
