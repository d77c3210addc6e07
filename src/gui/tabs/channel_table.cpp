/*
 * Shows the codeplug's channels in a table with a details panel beside it, and turns buttons,
 * keys, drops, cell edits and panel edits into changes of the channel records. A user's change
 * usually runs one way: the slot finds the records behind the rows, checks limits, changes the
 * records, calls refresh_table to re-read the model, then names the step with commit_edit. Rows
 * are only places in the filtered view, so code that must outlive a refresh holds channel pointers
 * or uuids instead. The _rebuilding flag mutes the selection slots while rows are replaced, and
 * the panel is brought in line afterwards.
 */
#include "gui/tabs/channel_table.h"
#include "gui/tabs/channel_bulk_edit.h"

#include "gui/dialogs/options_dialog.h"
#include "gui/prompts.h"
#include "gui/record_usage.h"
#include "gui/tab_helpers.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/frequency.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QDateTime>
#include <QDoubleSpinBox>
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

namespace {

QString short_uuid(const QString& uuid) { return uuid.left(8); }

}  // namespace

// Writes the line to stderr as raw UTF-8 bytes rather than through a format string, so a percent
// sign in a channel name is printed as it stands.
void channel_log(const QString& message) {
    const QString stamp = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss,zzz");
    const QByteArray line = (stamp + " - " + message + "\n").toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

// ---- DraggableTableView -------------------------------------------------------------

DraggableTableView::DraggableTableView(QWidget* parent) : QTableView(parent) {
    setDragEnabled(true);
    setAcceptDrops(true);
    // Drags stay within this view. The move itself is not left to Qt: dropEvent only reports the
    // two rows, and the owner changes the channel positions.
    setDragDropMode(QAbstractItemView::InternalMove);
    setDefaultDropAction(Qt::MoveAction);
    setDropIndicatorShown(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    verticalHeader()->setVisible(false);
}

int DraggableTableView::row_count() const { return model() ? model()->rowCount() : 0; }

// An invalid index has row -1, so -1 means "no current row" here and in the slots that receive
// this value.
int DraggableTableView::current_row() const { return currentIndex().row(); }

// A negative row makes no index current. What happens to the selection is up to the command:
// NoUpdate moves only the current index, ClearAndSelect with Rows replaces the selection by this
// row.
void DraggableTableView::set_current_row(int row, QItemSelectionModel::SelectionFlags command) {
    if (!model() || !selectionModel()) return;
    selectionModel()->setCurrentIndex(row >= 0 ? model()->index(row, 0) : QModelIndex(), command);
}

// selectedIndexes holds one index per selected cell, so a fully selected row turns up once for
// each column and is kept once here. The ascending order matters to callers: renumbering hands out
// positions in this order.
QList<int> DraggableTableView::selected_rows() const {
    QList<int> rows;
    for (const QModelIndex& index : selectedIndexes())
        if (!rows.contains(index.row())) rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

// After the rows were replaced the scroll bar may still have its old range, and setValue cuts a
// value to that range. Updating the geometries first gives it the new range, so a saved value of
// 40 is not cut to 0 just because the layout had not caught up.
void DraggableTableView::restore_scroll(int value) {
    updateGeometries();
    verticalScrollBar()->setValue(value);
}

// Replaces the base class's drop handling completely, including its cleanup after a drag, and
// reports the move as a pair of rows. The model is not touched here.
void DraggableTableView::dropEvent(QDropEvent* event) {
    if (event->source() != this) {
        event->ignore();
        return;
    }
    // The row being moved is the current one. With several rows selected, still only this one is
    // reported.
    const int source_row = current_row();
    // rowAt gives -1 below the last row. That becomes row_count(), one past the end, which
    // on_rows_reordered reads as "put it after the last channel".
    int target_row = rowAt(event->position().toPoint().y());
    if (target_row < 0) target_row = row_count();
    // The owner rebuilds the rows from the new positions; answering "ignore" keeps
    // the view from removing the dragged rows after the drop.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // As QTableView::dropEvent is not called, auto-scrolling and the dragging state have to be
    // ended by hand, or the view would go on behaving as if the drag were still under way.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (source_row < 0 || target_row == source_row) return;
    emit rows_reordered(source_row, target_row);
}

namespace {

// One line of tab-separated text: a cell holding a tab, a line break or a double
// quote is quoted as spreadsheets quote it.
QString tsv_line(const QStringList& cells) {
    // Doubling the inner quotes is what lets parse_tsv_records read the cell back: a"b is written
    // as "a""b", while a cell without special characters goes out bare.
    QStringList out;
    for (const QString& cell : cells) {
        if (cell.contains('\t') || cell.contains('\n') || cell.contains('\r') || cell.contains('"'))
            out << '"' + QString(cell).replace("\"", "\"\"") + '"';
        else
            out << cell;
    }
    return out.join('\t');
}

// Records of tab-separated text as spreadsheets put it on the clipboard (quoted cells
// may hold tabs, line breaks and doubled quotes); blank lines are dropped.
QList<QStringList> parse_tsv_records(const QString& text) {
    // Walks the text once, with quoted telling whether the position is inside a quoted cell and
    // any whether the current line has held anything yet. The text "a""b", a tab, c and a line
    // break gives one record with the cells a"b and c.
    QList<QStringList> records;
    QStringList record;
    QString cell;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (quoted) {
            // A doubled quote inside a quoted cell is one literal quote, so the second one is
            // skipped. This test has to come before the one for a single quote, which ends the
            // quoted part.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                cell += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                cell += ch;
            }
        } else if (ch == '"' && cell.isEmpty()) {
            // A quote opens a quoted cell only while the cell is still empty; in 5"x it is plain
            // text. Setting any here makes a line whose one cell is "" count as a record although
            // the cell stays empty.
            quoted = true;
            any = true;
        } else if (ch == '\t') {
            record << cell;
            cell.clear();
            any = true;
        } else if (ch == '\n' || ch == '\r') {
            // A carriage return followed by a line feed is one line end; without the skip the line
            // feed would be handled as a second one.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            // The last cell of a line has no tab after it, so it is added here. A line of one tab
            // gives a record of two empty cells because any is set; a line with nothing on it
            // gives none.
            if (any || !cell.isEmpty()) records << (record << cell);
            record.clear();
            cell.clear();
            any = false;
        } else {
            cell += ch;
            any = true;
        }
    }
    // Text that does not end in a line break still has its last record pending. An unclosed quote
    // also ends up here, with the rest of the text, tabs and line breaks included, in that one
    // cell.
    if (any || !cell.isEmpty()) records << (record << cell);
    return records;
}

// Whether text is tab-separated channel rows: its first line holds the CSV export's
// "Channel Number" and "Channel Name" headers.
bool is_channel_tsv(const QString& text) {
    // Cutting at the line feed leaves a carriage return on the end of Windows text; trimmed
    // removes it, so the last header still compares equal. The two headers may stand in any
    // column.
    const QString first = text.section('\n', 0, 0).trimmed();
    if (!first.contains('\t')) return false;
    const QStringList headers = first.split('\t');
    return headers.contains(CHANNEL_CSV_HEADERS().value(0)) && headers.contains(CHANNEL_CSV_HEADERS().value(1));
}

}  // namespace

// Keys become signals that carry rows; the view itself changes no channel. Copy needs a current
// row, but paste is sent even with row -1, since pasting into an empty table is valid. A Delete
// with nothing selected falls through to the base class.
void DraggableTableView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && current_row() >= 0) {
        emit copy_requested(current_row());
        return;
    }
    if (event->matches(QKeySequence::Paste)) {
        emit paste_requested(current_row());
        return;
    }
    if (event->matches(QKeySequence::Delete)) {
        const QList<int> rows = selected_rows();
        if (!rows.isEmpty()) {
            emit delete_requested(rows);
            return;
        }
    }
    QTableView::keyPressEvent(event);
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
    filter_input->setObjectName("filter_input");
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

    // The model has to be set before the selection connections below are made: setModel creates
    // the selection model, and a later setModel would replace it and leave these connections on
    // the old one.
    _model = new ChannelTableModel(this);
    table = new DraggableTableView(left);
    table->setObjectName("table");
    table->setModel(_model);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    // A view does not take ownership of a delegate, so the table is passed as its parent to have
    // it destroyed with the table.
    table->setItemDelegateForColumn(COL_NAME, new EncodedTextDelegate(NAME_MAX_LENGTH, false, table));
    table->setAlternatingRowColors(false);
    setup_table_rows(table);
    set_fitted_columns(table, COL_NAME);
    left_layout->addWidget(table);
    _add_context_menu();

    details = new ChannelDetailsPanel(splitter);
    // The panel reports a changed control only after applying its own rules between fields, so
    // on_detail_changed can write the panel's values as one consistent set.
    connect(details, &ChannelDetailsPanel::edited, this, &ChannelTableWidget::on_detail_changed);

    add_splitter_sides(splitter, left, details, 6, 5);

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

    connect(table, &DraggableTableView::rows_reordered, this, &ChannelTableWidget::on_rows_reordered);
    connect(table, &DraggableTableView::copy_requested, this, &ChannelTableWidget::on_copy_channel);
    connect(table, &DraggableTableView::paste_requested, this, &ChannelTableWidget::on_paste_channel);
    connect(table, &DraggableTableView::delete_requested, this, &ChannelTableWidget::on_delete_channel);
    connect(_model, &ChannelTableModel::cell_edited, this, &ChannelTableWidget::on_cell_edited);
    connect(_model, &ChannelTableModel::edit_refused, this, &ChannelTableWidget::on_cell_refused);
    // While refresh_table or load_codeplug replaces rows, the current row and selection pass
    // through states that stand for no choice of the user. The flag keeps those from loading or
    // disabling the panel; refresh_table lines the panel up itself at the end. One click can fire
    // both this signal and the next; the second run just loads the same channel again.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        if (!_rebuilding) on_selection_changed();
    });
    // The panel edits the current row's channel, and the current row can move
    // without the selection changing (Ctrl+arrow keys): follow both.
    connect(table->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!_rebuilding) on_selection_changed();
    });
}

void ChannelTableWidget::_add_context_menu() {
    // The table's keys, also reachable with the mouse. The key texts are only
    // shown: the table itself handles the keys.
    table->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Makes an entry, connects it and hands it to the table, which owns it. Text after a tab in an
    // action's label is drawn in the menu's shortcut column without registering a shortcut, so the
    // key is shown but not handled twice.
    auto action = [this](const QString& text, QKeySequence::StandardKey key, auto slot) {
        QString label = text;
        if (key != QKeySequence::UnknownKey) label += "\t" + QKeySequence(key).toString(QKeySequence::NativeText);
        auto* a = new QAction(label, table);
        connect(a, &QAction::triggered, this, slot);
        table->addAction(a);
        return a;
    };
    action("Add Channel", QKeySequence::UnknownKey, [this] { add_channel(); });
    // The menu can be opened with no row current, so Copy checks for one. Paste passes -1 on,
    // which makes the search for a free position start at 1.
    action("Copy", QKeySequence::Copy, [this] {
        if (table->current_row() >= 0) on_copy_channel(table->current_row());
    });
    action("Paste", QKeySequence::Paste, [this] { on_paste_channel(table->current_row()); });
    action("Delete", QKeySequence::Delete, [this] { delete_channel(); });
    auto* bulk = action("Edit Selected...", QKeySequence::UnknownKey, [this] { edit_selected(); });
    // This one is a real shortcut, as the table's keyPressEvent has no case for it. The context
    // limits it to when the table or one of its children has the focus.
    bulk->setShortcut(QKeySequence("Ctrl+E"));
    bulk->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    bulk->setObjectName("edit_selected_action");
    action("Shift Frequencies...", QKeySequence::UnknownKey, [this] { shift_selected(); });
    action("Renumber...", QKeySequence::UnknownKey, [this] { renumber_selected(); });
    action("Add to Zone...", QKeySequence::UnknownKey, [this] { add_selected_to_zone(); });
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
    // The order counts: the panel needs the codeplug before its dropdowns can be filled from it,
    // and the dropdowns need their entries before refresh_table can lead to a channel being loaded
    // into the panel.
    _codeplug = codeplug;
    details->set_codeplug(codeplug);
    populate_contact_dropdown();
    populate_group_list_dropdown();
    populate_encryption_dropdown();
    // A new codeplug starts with no row current and every channel shown; nothing
    // from the previous one may be written into it.
    {
        // Clearing the filter would otherwise run on_filter_changed, and with it refresh_table,
        // while the model still holds the previous codeplug's rows.
        const QSignalBlocker blocker(filter_input);
        filter_input->clear();
    }
    // Dropping the current row first means refresh_table finds no channel to keep. Emptying the
    // model makes its codeplug differ from the new one, so refresh_table sets it again even if the
    // same object is loaded twice.
    _rebuilding = true;
    table->set_current_row(-1, QItemSelectionModel::Clear);
    _model->set_codeplug(nullptr);
    _rebuilding = false;
    refresh_table();
}

ChannelTableWidget::~ChannelTableWidget() {
    // The table's children outlive this class's part of the object: an open cell
    // editor that hands its text over while they are destroyed must not reach the
    // slots of a tab that is gone.
    disconnect(_model, nullptr, this, nullptr);
}

// ---- conversions and look-ups --------------------------------------------------------

double ChannelTableWidget::_freq_to_mhz(qint64 units) { return units_to_mhz(units); }

qint64 ChannelTableWidget::_mhz_to_freq(double mhz) { return mhz_to_units(mhz); }

QString ChannelTableWidget::format_mhz(qint64 units) { return ChannelTableModel::mhz_text(units); }

// The first entry with the value wins; a value that is not in the table gives a null string.
QString ChannelTableWidget::option_label_for(const OptionTable& table, int value) {
    for (const auto& entry : table)
        if (entry.second == value) return entry.first;
    return QString();
}

// A label that is not in the table gives 0, so the result alone does not tell an unknown label
// from an entry whose value is 0.
int ChannelTableWidget::option_value_for(const OptionTable& table, const QString& label) {
    for (const auto& entry : table)
        if (entry.first == label) return entry.second;
    return 0;
}

QString ChannelTableWidget::_get_tot_label(int index) { return csv_tot_label(index); }

int ChannelTableWidget::_parse_tot_value(const QString& text) { return csv_tot_value(text); }

// Searches upward only, from start or from 1 if start is lower. With 1, 2, 3 and 5 used, a start
// of 2 gives 4; a start of 5 gives 6. Positions below start are not looked at, and running past
// MAX_CHANNELS gives no value.
std::optional<int> ChannelTableWidget::find_free_position(const QSet<int>& used, int start) {
    int position = std::max(start, 1);
    while (position <= MAX_CHANNELS && used.contains(position)) ++position;
    if (position > MAX_CHANNELS) return std::nullopt;
    return position;
}

// ---- rows ----------------------------------------------------------------------------

ChannelPtr ChannelTableWidget::channel_at_row(int row) const { return _codeplug ? _model->channel_at(row) : nullptr; }

int ChannelTableWidget::row_of(const QString& uuid) const { return _model->row_of(uuid); }

int ChannelTableWidget::row_count() const { return table->row_count(); }

int ChannelTableWidget::current_row() const { return table->current_row(); }

void ChannelTableWidget::set_current_row(int row) {
    table->set_current_row(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Adds rows to a cleared selection without moving the current row, so the panel keeps showing the
// channel it showed.
void ChannelTableWidget::select_rows(const QList<int>& rows) {
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(_model->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ChannelTableWidget::select_all() { table->selectAll(); }

QString ChannelTableWidget::cell_text(int row, int column) const {
    return _model->data(_model->index(row, column), Qt::DisplayRole).toString();
}

// Goes through setData with the edit role, the same call a cell editor makes when it closes, so
// the text is handled as if it had been typed.
void ChannelTableWidget::set_cell_text(int row, int column, const QString& text) {
    _model->setData(_model->index(row, column), text, Qt::EditRole);
}

QString ChannelTableWidget::_current_uuid() const {
    const ChannelPtr channel = channel_at_row(table->current_row());
    return channel ? channel->uuid : QString();
}

// Re-reads the rows after records or the filter changed. The current channel is remembered by
// uuid, because its row number may differ afterwards or it may be filtered out. Selected rows
// other than the current one are not restored; callers that need them call _reselect.
void ChannelTableWidget::refresh_table() {
    if (!_codeplug) return;
    // Both values must be read before the model changes: afterwards the current index and the
    // scroll bar may already refer to the new rows.
    const QString keep = _current_uuid();
    const int scroll = table->verticalScrollBar()->value();
    _rebuilding = true;
    table->setUpdatesEnabled(false);
    if (_model->codeplug() != _codeplug) _model->set_codeplug(_codeplug);
    // Setting the filter re-reads the rows.
    _model->set_filter(filter_input->text());
    // Keep the user's place: the channel that was current stays current when it
    // is still shown; the selection itself starts afresh.
    const int row = row_of(keep);
    // NoUpdate moves the current index alone, then selectRow makes that row the whole selection.
    // If the channel is no longer shown, nothing is made current here.
    if (row >= 0) {
        table->set_current_row(row, QItemSelectionModel::NoUpdate);
        table->selectRow(row);
    }
    table->setUpdatesEnabled(true);
    _rebuilding = false;
    // Comes after the new rows are in place, so the widths fit the new texts. The old scroll value
    // is restored next, and scrollTo then moves the view only if the current row is out of sight.
    fit_columns(table);
    table->restore_scroll(scroll);
    if (table->current_row() >= 0) table->scrollTo(table->currentIndex());
    // The selection slots were muted during the rebuild, so this call is what disables the panel
    // when the current channel has gone, or loads another one.
    _sync_details_with_current_row();
}

void ChannelTableWidget::_sync_details_with_current_row() {
    const ChannelPtr channel = channel_at_row(table->current_row());
    if (!channel) {
        // Without a current row the panel's values belong to no shown channel and
        // must not be written anywhere.
        if (details_enabled()) channel_log("refresh: no current row, details panel disabled");
        set_details_enabled(false);
        return;
    }
    // A channel already in the panel is not loaded again, which leaves a field being typed in
    // alone. A caller that changed that channel's values therefore has to follow refresh_table
    // with reload_current_channel_details.
    if (channel->uuid != details_uuid()) load_channel_details(*channel);
    set_details_enabled(true);
}

bool ChannelTableWidget::select_record(const QString& uuid) {
    // The channel may only be hidden by the filter. Clearing it refreshes the table at once
    // through textChanged, so the second row_of already searches the full list; if that fails too,
    // there is no such row.
    if (row_of(uuid) < 0 && !filter_input->text().isEmpty()) clear_filter();
    if (row_of(uuid) < 0) return false;
    _select_channel(uuid);
    return true;
}

void ChannelTableWidget::show_where_used() {
    const ChannelPtr channel = channel_at_row(table->current_row());
    if (!channel || !_codeplug) return;
    // A pick is passed on as a signal with the record's kind and uuid, as the using record may
    // belong to another tab. No pick emits nothing.
    if (const auto user = pick_where_used(this, *_codeplug, ref_of(*channel)))
        emit show_record(int(user->kind), user->uuid);
}

// Does nothing for a channel without a row, for instance a newly added one whose name does not
// match the filter.
void ChannelTableWidget::_select_channel(const QString& uuid) {
    const int row = row_of(uuid);
    if (row < 0) return;
    // This row alone: nothing selected before stays selected with it.
    table->set_current_row(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(table->currentIndex());
}

// Looks for the main window by walking up the parents. A tab that stands in no main window, on its
// own for example, drops the message silently.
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
    // Without a channel at the row the search starts at 1. After a channel at position 7 it starts
    // at 8. The caller must have checked _codeplug, and an empty result has already been reported
    // to the user.
    int start = 1;
    if (const ChannelPtr channel = channel_at_row(row)) start = channel->position + 1;
    const std::optional<int> position = find_free_position(_codeplug->get_used_positions(), start);
    if (!position) prompts().warning(this, "Error", "No free channel positions");
    return position;
}

// Adds an analog channel with the default RX frequency and the TX frequency worked out from it.
// All checks come before the record is made, so a refusal leaves the codeplug as it was.
void ChannelTableWidget::add_channel() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    if (int(_codeplug->channels.size()) >= MAX_CHANNELS) {
        prompts().warning(this, "Warning", QStringLiteral("Maximum channels reached (%1)").arg(MAX_CHANNELS));
        return;
    }
    const std::optional<int> position = _position_after_row(table->current_row());
    if (!position) return;

    Channel channel;
    channel.position = *position;
    channel.name = QStringLiteral("CH-%1").arg(*position);
    channel.rx_freq = _mhz_to_freq(DEFAULT_RX_FREQ_MHZ);
    channel.tx_freq = _mhz_to_freq(OptionsDialog::calculate_tx_freq(DEFAULT_RX_FREQ_MHZ));
    channel.mode = ChannelMode::ANALOG;
    channel.power = PowerLevel::HIGH;
    channel.scan = ScanMode::ADD;
    // Taken before the record is moved into the codeplug, after which the local channel must not
    // be read. The uuid is then the way to find the new row.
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
    // A copy of the record, not the pointer: later edits of the channel, or its deletion, do not
    // change what a paste inserts.
    _copied_channel = *channel;
    // The selection when the row is part of it, else the row alone.
    std::vector<ChannelPtr> rows = _selected_channels();
    if (std::find(rows.begin(), rows.end(), channel) == rows.end()) rows = {channel};
    const ChannelCsvReferences refs = channel_csv_references(*_codeplug);
    // The rows go out in two forms: tab-separated text with the header line for spreadsheets, and
    // CSV under the editor's own type. on_paste_channel tries the editor's type first.
    QStringList lines{tsv_line(CHANNEL_CSV_HEADERS())};
    for (const ChannelPtr& c : rows) lines << tsv_line(channel_to_csv_row(*c, refs));
    auto* data = new QMimeData;
    data->setText(lines.join('\n') + '\n');
    // The clipboard takes ownership of the mime data in setMimeData, so it is not deleted here.
    data->setData(CHANNELS_MIME_TYPE, channels_to_csv(rows, refs));
    QGuiApplication::clipboard()->setMimeData(data);
    _show_status(rows.size() == 1 ? QStringLiteral("Copied channel: %1").arg(channel->name)
                                  : QStringLiteral("Copied %1 channels").arg(rows.size()),
                 2000);
}

ChannelCsvImportResult ChannelTableWidget::paste_channel_text(const QString& text) {
    // Each record is rewritten as a CSV line, so pasted spreadsheet rows run through the same
    // import as a CSV file and follow the same rules.
    QString csv;
    for (const QStringList& record : parse_tsv_records(text)) csv += csv_record_line(record);
    return _paste_csv(csv);
}

ChannelCsvImportResult ChannelTableWidget::_paste_csv(const QString& csv) {
    // Throws instead of showing a message, as the callers decide how to report. An Error from the
    // import leaves before refresh_table and commit_edit, so no step is named for it.
    if (!_codeplug) throw Error("No codeplug loaded");
    const ChannelCsvImportResult result =
        import_channel_csv(*_codeplug, csv, ChannelCsvMode::APPEND, channel_csv_references(*_codeplug));
    refresh_table();
    commit_edit(result.imported == 1 ? QStringLiteral("Paste Channel")
                                     : QStringLiteral("Paste %1 Channels").arg(result.imported));
    return result;
}

void ChannelTableWidget::on_paste_channel(int row) {
    // Rows copied from a spreadsheet (tab-separated, with the CSV header) rather than
    // from this editor: appended as a CSV import, with its report.
    // Several rows copied here (or rows copied in another window of the editor) are
    // appended the same way; one row copied here is pasted after the current row.
    const QMimeData* clip = QGuiApplication::clipboard()->mimeData();
    // The editor's own type outranks the text: the text copied along with it also has the channel
    // headers and would otherwise be taken for spreadsheet rows.
    const bool own = clip && clip->hasFormat(CHANNELS_MIME_TYPE);
    const QString own_csv = own ? QString::fromUtf8(clip->data(CHANNELS_MIME_TYPE)) : QString();
    // The header is a record too: one copied channel gives 2 records, two channels give 3, and
    // only more than 2 counts as many. With nothing copied in this tab, the rows came from
    // elsewhere, so even a single one goes through the CSV import.
    const bool many_own = own && (!_copied_channel || parse_csv_records(own_csv).size() > 2);
    if (_codeplug && clip && (many_own || (!own && is_channel_tsv(clip->text())))) {
        try {
            report_channel_csv_import(this, many_own ? _paste_csv(own_csv) : paste_channel_text(clip->text()));
        } catch (const Error& e) {
            prompts().critical(this, "Error", "Failed to paste channels:\n" + e.message());
        }
        return;
    }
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

    // The copy keeps every field but three. It needs a uuid of its own, as channels are looked up
    // by uuid in the table, the panel and the zones; a free position; and a name marked as a copy,
    // fitted to NAME_MAX_LENGTH since the suffix can make it too long.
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
    // Button and menu come through here and get a warning when nothing is selected. The Delete key
    // goes through on_delete_channel, which stays silent in that case.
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
    // Rows are turned into channels before anything is asked or removed, because row numbers lose
    // their meaning once the table is re-read. Rows without a channel are skipped.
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
        // The question lists at most 20 channels so that it stays readable: 23 selected give 20
        // lines and "... and 3 more".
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
    // Removal compares the pointers themselves, so a channel with the same name or position as a
    // deleted one stays.
    channels.erase(
        std::remove_if(channels.begin(), channels.end(),
                       [&](const ChannelPtr& c) { return std::find(doomed.begin(), doomed.end(), c) != doomed.end(); }),
        channels.end());
    if (!channels.empty() &&
        prompts().question(this, "Remove Gaps",
                           "Do you want to renumber the remaining channels to remove gaps in positions?") ==
            QMessageBox::Yes) {
        // Only a copy of the list is sorted, so the codeplug keeps its own order and just the
        // positions change: 2, 5 and 9 become 1, 2 and 3. Channels sharing a position keep their
        // order, and the numbering covers those the filter hides too.
        std::vector<ChannelPtr> ordered = channels;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const ChannelPtr& a, const ChannelPtr& b) { return a->position < b->position; });
        int next = 1;
        for (const ChannelPtr& channel : ordered) channel->position = next++;
    }
    refresh_table();
    // The name can still be read here because doomed keeps pointing at the removed channels.
    commit_edit(doomed.size() == 1 ? QStringLiteral("Delete Channel \"%1\"").arg(doomed.front()->name)
                                   : QStringLiteral("Delete %1 Channels").arg(doomed.size()));
}

// ---- drag and drop, move -------------------------------------------------------------

void ChannelTableWidget::on_rows_reordered(int source_row, int target_row) {
    // Moves one channel to the position of the row it was dropped on, or behind all others when
    // dropped below the last row. Neighbouring positions swap; a longer move inserts the channel
    // and pushes those in its way up by one. Every refusal returns before a position is changed.
    if (!_codeplug || source_row == target_row) return;
    const ChannelPtr dragged = channel_at_row(source_row);
    if (!dragged) return;

    const std::vector<ChannelPtr> listed = _codeplug->get_channels_sorted_by_position();
    int target_position = 0;
    if (target_row >= table->row_count()) {
        // The highest position is taken from the codeplug's list and not from the shown rows, so
        // with a filter on the channel also lands behind the hidden ones.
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

    // Compares positions, not rows. Moving 4 to 5 gives the channel at 5 position 4; if nobody
    // holds 5, the channel simply moves there.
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
            // Collects the unbroken run of channels that starts at the target. Dragging 2 onto 5
            // with channels at 2, 5, 6 and 8 collects 5 and 6, and the gap at 7 ends the run. They
            // move to 6 and 7, the dragged one takes 5, and 8 stays. Channels beyond the first gap
            // are never touched.
            std::vector<ChannelPtr> run;
            int end = target_position;
            for (const ChannelPtr& c : listed) {
                // The dragged channel is passed over, so the place it leaves acts as a gap.
                // Dragging 4 onto 1 among 1 to 5 pushes 1, 2 and 3 up to 2, 3 and 4, and 5 stays
                // put.
                if (c == dragged || c->position < target_position) continue;
                if (c->position != end) break;
                run.push_back(c);
                ++end;
            }
            // end is one past the run's last position, which is where its last channel would land.
            // A run reaching up to 1024 makes end 1025, and the move is refused before anything
            // has been shifted.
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

// Swaps positions with the neighbour in the shown rows. With a filter on, neighbours at 3 and 9
// trade those two numbers, and the hidden channels between them keep theirs.
void ChannelTableWidget::_swap_with_row(int offset) {
    if (!_codeplug) return;
    const int row = table->current_row();
    const int other_row = row + offset;
    if (row < 0 || other_row < 0 || other_row >= table->row_count()) return;
    const ChannelPtr a = channel_at_row(row);
    const ChannelPtr b = channel_at_row(other_row);
    if (!a || !b) return;
    std::swap(a->position, b->position);
    refresh_table();
    // Follows the moved channel to its new row, so that pressing the button again carries the same
    // channel further.
    table->set_current_row(other_row, QItemSelectionModel::NoUpdate);
    table->selectRow(other_row);
    commit_edit(offset < 0 ? "Move Channel Up" : "Move Channel Down");
}

void ChannelTableWidget::move_channel_up() { _swap_with_row(-1); }
void ChannelTableWidget::move_channel_down() { _swap_with_row(+1); }

// ---- sorting and filter --------------------------------------------------------------

template <typename Key>
void ChannelTableWidget::_sort_by(const QString& text, Key key) {
    if (!_codeplug) return;
    // Works on all active channels, whether the filter shows them or not, and numbers them from 1
    // without gaps: channels at 4, 7 and 9 end up at 1, 2 and 3 in key order. The stable sort
    // leaves channels with equal keys in the order get_active_channels gave them.
    std::vector<ChannelPtr> listed = _codeplug->get_active_channels();
    std::stable_sort(listed.begin(), listed.end(),
                     [&](const ChannelPtr& a, const ChannelPtr& b) { return key(*a) < key(*b); });
    int next = 1;
    for (const ChannelPtr& channel : listed) channel->position = next++;
    refresh_table();
    commit_edit(text);
}

// Lower-casing makes the order ignore case. The comparison goes character by character, so "CH-10"
// comes before "CH-2".
void ChannelTableWidget::sort_by_name() {
    _sort_by("Sort Channels by Name", [](const Channel& c) { return c.name.toLower(); });
}
void ChannelTableWidget::sort_by_rx_freq() {
    _sort_by("Sort Channels by RX Frequency", [](const Channel& c) { return c.rx_freq; });
}
void ChannelTableWidget::sort_by_tx_freq() {
    _sort_by("Sort Channels by TX Frequency", [](const Channel& c) { return c.tx_freq; });
}

// Runs at each keystroke in the filter. clear_filter and set_filter do not refresh themselves:
// they change the text and rely on this slot being called through textChanged.
void ChannelTableWidget::on_filter_changed(const QString&) { refresh_table(); }
void ChannelTableWidget::clear_filter() { filter_input->clear(); }
void ChannelTableWidget::set_filter(const QString& text) { filter_input->setText(text); }
QString ChannelTableWidget::filter_text() const { return filter_input->text(); }

// ---- cell edits ----------------------------------------------------------------------

void ChannelTableWidget::on_cell_refused(const QString& reason) {
    prompts().warning(this, "Invalid Value", "Invalid value entered: " + reason);
}

void ChannelTableWidget::on_cell_edited(const QString& uuid, int column) {
    // The model names the channel by uuid, and a row is looked up only after the possible refresh,
    // which may have moved the channel or taken it out of the table.
    const ChannelPtr channel = _codeplug ? _codeplug->get_channel(uuid) : nullptr;
    if (!channel) return;
    // A new position moves the row, and a channel without RX frequency leaves the
    // table: both need the rows re-read. Any other edit only repaints its own row,
    // which the model did.
    if (column == COL_POS || channel->is_empty()) refresh_table();
    const int row = row_of(uuid);
    if (row >= 0) widen_columns_for_row(table, row);
    // The panel is loaded outright because refresh_table skips a channel the panel already shows,
    // and its fields would keep the values from before the edit.
    if (table->current_row() >= 0 && channel_at_row(table->current_row()) == channel) load_channel_details(*channel);
    commit_edit(QStringLiteral("Edit Channel \"%1\"").arg(channel->name));
}

// ---- CSV buttons ---------------------------------------------------------------------

void ChannelTableWidget::on_export_csv_clicked() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    const QString path = prompts().save_file_name(this, "Export CSV", QString(), "CSV Files (*.csv);;All Files (*)");
    // An empty path means the file dialog was cancelled, so nothing is written or reported.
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
    // The common import routine gets the two things it needs from this tab as functions: how to
    // ask before replacing, and how to import a path in the chosen mode.
    run_channel_csv_import(this, confirm_replace,
                           [this](const QString& path, const QString& mode) { return import_csv(path, mode); });
}

// ---- details panel ---------------------------------------------------------------

void ChannelTableWidget::populate_contact_dropdown() { details->populate_contact_dropdown(); }
void ChannelTableWidget::populate_group_list_dropdown() { details->populate_group_list_dropdown(); }
void ChannelTableWidget::populate_encryption_dropdown() { details->populate_encryption_dropdown(); }

// Loads the current channel even if the panel shows it already, which is how values changed behind
// the panel's back become visible. Without a current channel the panel is left as it is.
void ChannelTableWidget::reload_current_channel_details() {
    if (!_codeplug) return;
    const ChannelPtr channel = channel_at_row(table->current_row());
    if (!channel) return;
    load_channel_details(*channel);
    set_details_enabled(true);
}

void ChannelTableWidget::on_selection_changed() {
    const int row = table->current_row();
    channel_log(QStringLiteral("on_selection_changed: current row %1").arg(row));
    // With no current row the panel must not stay enabled, since its values would then belong to
    // no channel on_detail_changed could write to.
    if (row < 0) {
        channel_log("on_selection_changed: no current row, panel disabled");
        set_details_enabled(false);
        return;
    }
    const ChannelPtr channel = channel_at_row(row);
    const QString uuid = channel ? channel->uuid : QString();
    channel_log(
        QStringLiteral("on_selection_changed: uuid %1..., found %2").arg(short_uuid(uuid), channel ? "yes" : "no"));
    if (!channel) {
        channel_log("on_selection_changed: channel not found, panel disabled");
        set_details_enabled(false);
        return;
    }
    channel_log(QStringLiteral("on_selection_changed: loading name='%1' rx=%2 tx=%3")
                    .arg(channel->name, QString::number(channel->rx_freq), QString::number(channel->tx_freq)));
    load_channel_details(*channel);
    set_details_enabled(true);
}

// Writes the panel into the current row's channel after checking that both mean the same record.
// The step's merge key is built from the channel's uuid and the changed control's address, so
// typing in the name and then in the RX field gives two different keys, as does the same field of
// another channel.
void ChannelTableWidget::on_detail_changed(QObject* control) {
    const int row = table->current_row();
    channel_log(
        QStringLiteral("on_detail_changed: current row %1, codeplug %2").arg(row).arg(_codeplug ? "yes" : "no"));
    if (row < 0 || !_codeplug) {
        channel_log("on_detail_changed: no current row or no codeplug, nothing written");
        return;
    }
    const ChannelPtr channel = channel_at_row(row);
    const QString uuid = channel ? channel->uuid : QString();
    channel_log(
        QStringLiteral("on_detail_changed: uuid %1..., found %2").arg(short_uuid(uuid), channel ? "yes" : "no"));
    if (!channel) {
        channel_log("on_detail_changed: channel not found, nothing written");
        return;
    }
    // The panel's values belong to the channel loaded into it; never write them
    // into another one.
    if (channel->uuid != details_uuid() || !details_enabled()) {
        channel_log("on_detail_changed: panel does not show the current row's channel, nothing written");
        return;
    }
    channel_log(QStringLiteral("on_detail_changed: panel name='%1' rx=%2 tx=%3")
                    .arg(details->field_text(ChannelDetailsPanel::Field::NAME),
                         details->field_text(ChannelDetailsPanel::Field::RX_FREQ),
                         details->field_text(ChannelDetailsPanel::Field::TX_FREQ)));
    channel_log(QStringLiteral("on_detail_changed: record before name='%1' rx=%2 tx=%3")
                    .arg(channel->name, QString::number(channel->rx_freq), QString::number(channel->tx_freq)));
    // Writes the panel's values as a whole and not only the changed control, since one change can
    // alter others, such as RX setting TX. The log lines around it show the record before and
    // after.
    details->write(*channel);
    channel_log(QStringLiteral("on_detail_changed: record after name='%1' rx=%2 tx=%3")
                    .arg(channel->name, QString::number(channel->rx_freq), QString::number(channel->tx_freq)));
    // Has the model take up this one channel without re-reading the rows, so the selection, the
    // scroll position and the focus in the panel are left alone while the user types.
    _model->channel_changed(channel->uuid);
    widen_columns_for_row(table, row);
    // Keystrokes in one field of one channel are one step.
    commit_edit(QStringLiteral("Edit Channel \"%1\"").arg(channel->name),
                QStringLiteral("channel %1 %2").arg(channel->uuid).arg(quintptr(control)));
}

// ---- many channels at once -------------------------------------------------------------

void ChannelTableWidget::_reselect(const std::vector<ChannelPtr>& chosen) {
    // Rows are looked up afresh by uuid, as the refresh may have moved the channels. Those without
    // a row now, through the filter for instance, are left out.
    QList<int> rows;
    for (const ChannelPtr& c : chosen)
        if (const int row = row_of(c->uuid); row >= 0) rows << row;
    select_rows(rows);
}

// The result follows the table's row order and holds pointers, which stay valid when refresh_table
// changes the row numbers.
std::vector<ChannelPtr> ChannelTableWidget::_selected_channels() const {
    std::vector<ChannelPtr> out;
    for (int row : table->selected_rows())
        if (ChannelPtr channel = channel_at_row(row)) out.push_back(channel);
    return out;
}

void ChannelTableWidget::edit_selected() {
    if (!_codeplug) return;
    const std::vector<ChannelPtr> chosen = _selected_channels();
    if (chosen.empty()) {
        prompts().warning(this, "Edit Selected", "Select the channels to edit first.");
        return;
    }
    ChannelBulkEditDialog dialog(this, *_codeplug, chosen);
    place_on_screen(&dialog, dialog.sizeHint());
    if (prompts().run(dialog) != QDialog::Accepted) return;
    const ChannelFieldValues values = dialog.values();
    // No values means no field was chosen in the dialog, so there is no step to name either.
    if (values.isEmpty()) return;
    const ChannelBulkEditResult result = apply_channel_values(chosen, values);
    // A refusal returns before the refresh and commit_edit. At most ten reasons are listed: 14
    // give ten lines and "... and 4 more".
    if (!result.refused.isEmpty()) {
        QStringList lines = result.refused.mid(0, 10);
        if (result.refused.size() > 10) lines << QStringLiteral("... and %1 more").arg(result.refused.size() - 10);
        prompts().warning(this, "Edit Selected",
                          QStringLiteral("Nothing was changed: these values do not fit the channels named.\n%1")
                              .arg(lines.join('\n')));
        return;
    }
    refresh_table();
    // The same channels stay selected, for the next edit of them.
    _reselect(chosen);
    // Needed although refresh_table has run: it does not load a channel whose uuid the panel
    // already shows, and that channel may be among the edited ones.
    reload_current_channel_details();
    commit_edit(chosen.size() == 1 ? QStringLiteral("Edit Channel \"%1\"").arg(chosen.front()->name)
                                   : QStringLiteral("Edit %1 Channels").arg(chosen.size()));
    QString text = QStringLiteral("Edited %1 of %2.")
                       .arg(result.channels)
                       .arg(count_text(qint64(chosen.size()), QStringLiteral("channel")));
    // Skipped fields deserve a message box, as the user asked for something that was not done
    // everywhere. A complete edit only gets a line in the status bar.
    if (!result.skipped.isEmpty()) {
        QStringList lines;
        for (const auto& [label, count] : result.skipped)
            lines << QStringLiteral("%1: not applied to %2 channel(s) of the other mode").arg(label).arg(count);
        prompts().information(
            this, "Edit Selected",
            text + "\nFields that do not apply to a channel's mode were skipped:\n" + lines.join('\n'));
    } else {
        _show_status(text, 4000);
    }
}

namespace {

// A refusal that names what did not fit: the first ten lines and how many more.
QString listed(const QString& first_line, const QStringList& lines) {
    QStringList shown = lines.mid(0, 10);
    if (lines.size() > 10) shown << QStringLiteral("... and %1 more").arg(lines.size() - 10);
    return first_line + "\n" + shown.join('\n');
}

QString channel_label(const Channel& c) {
    // Both texts go into a single arg call, so a channel name that itself contains %1 or %2 is not
    // filled in by a later replacement.
    return QStringLiteral("Channel %1 \"%2\"").arg(QString::number(c.position), c.name);
}

// Gives the name of a step: the channel's name for one channel, otherwise the count, as in "Shift
// 3 Channels".
QString many_channels(const QString& verb, const std::vector<ChannelPtr>& chosen) {
    return chosen.size() == 1 ? QStringLiteral("%1 Channel \"%2\"").arg(verb, chosen.front()->name)
                              : QStringLiteral("%1 %2 Channels").arg(verb).arg(chosen.size());
}

}  // namespace

// Works in two passes: the first checks every chosen channel, the second changes them. One channel
// out of range therefore stops the whole shift and leaves none half done.
void ChannelTableWidget::shift_selected() {
    if (!_codeplug) return;
    const std::vector<ChannelPtr> chosen = _selected_channels();
    if (chosen.empty()) return;
    const std::optional<QString> typed = prompts().get_text(
        this, "Shift Frequencies",
        QStringLiteral("Move the RX and TX frequencies of %1 channel(s) by (MHz, negative to go down):")
            .arg(chosen.size()),
        "0.0");
    if (!typed) return;
    bool ok = false;
    const double mhz = typed->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(mhz) || std::abs(mhz) > 1000.0) {
        prompts().warning(this, "Shift Frequencies", QStringLiteral("'%1' is not an offset in MHz.").arg(*typed));
        return;
    }
    const qint64 offset = _mhz_to_freq(mhz);
    // An offset that comes to no whole frequency unit changes nothing, so no step is recorded.
    if (offset == 0) return;
    QStringList refused;
    for (const ChannelPtr& c : chosen) {
        // RX has to stay above 0, because a channel without RX frequency leaves the table. A
        // channel at 145.5 MHz moved by -200 would come to -54.5 and is refused.
        const qint64 rx = c->rx_freq + offset;
        // A channel without TX frequency keeps none.
        const qint64 tx = c->tx_freq == 0 ? 0 : c->tx_freq + offset;
        if (rx <= 0 || rx > MAX_FREQ || tx < 0 || tx > MAX_FREQ)
            refused << QStringLiteral("%1: %2 / %3 MHz is outside 0-1000 MHz")
                           .arg(channel_label(*c), format_mhz(rx), format_mhz(tx));
    }
    if (!refused.isEmpty()) {
        prompts().warning(this, "Shift Frequencies",
                          listed("Nothing was changed: the shift would take these channels out of range.", refused));
        return;
    }
    for (const ChannelPtr& c : chosen) {
        c->rx_freq += offset;
        if (c->tx_freq != 0) c->tx_freq += offset;
    }
    refresh_table();
    // The same channels stay selected, for the next edit of them.
    _reselect(chosen);
    reload_current_channel_details();
    commit_edit(many_channels("Shift", chosen));
}

void ChannelTableWidget::renumber_selected() {
    if (!_codeplug) return;
    const std::vector<ChannelPtr> chosen = _selected_channels();
    if (chosen.empty()) return;
    const int count = int(chosen.size());
    // The upper limit leaves room for all chosen channels: with 3 of them and 1024 positions the
    // highest start is 1022, which fills 1022, 1023 and 1024. The first chosen row's position is
    // offered as the start.
    const std::optional<int> start = prompts().get_int(
        this, "Renumber Channels", QStringLiteral("Number the %1 selected channel(s) from position:").arg(count),
        chosen.front()->position, 1, MAX_CHANNELS - count + 1);
    if (!start) return;
    const int last = *start + count - 1;
    if (*start < 1 || last > MAX_CHANNELS) {
        prompts().warning(this, "Renumber Channels",
                          QStringLiteral("Positions %1-%2 do not fit: channels are numbered 1-%3.")
                              .arg(*start)
                              .arg(last)
                              .arg(MAX_CHANNELS));
        return;
    }
    // The chosen channels give up their old positions, so those do not count as taken. Moving 5, 6
    // and 7 to start at 6 collides only if another channel holds 8. Channels without RX frequency
    // do not block a position.
    QSet<QString> moving;
    for (const ChannelPtr& c : chosen) moving.insert(c->uuid);
    QStringList taken;
    for (const ChannelPtr& other : _codeplug->channels)
        if (!other->is_empty() && !moving.contains(other->uuid) && other->position >= *start && other->position <= last)
            taken << QStringLiteral("%1 holds position %2").arg(channel_label(*other)).arg(other->position);
    if (!taken.isEmpty()) {
        prompts().warning(
            this, "Renumber Channels",
            listed(QStringLiteral("Nothing was changed: positions %1-%2 are not free.").arg(*start).arg(last), taken));
        return;
    }
    // Positions follow the row order of the selection: rows at 4, 9 and 12 numbered from 20 become
    // 20, 21 and 22, which closes the gaps between them.
    for (int i = 0; i < count; ++i) chosen[size_t(i)]->position = *start + i;
    refresh_table();
    // The same channels stay selected, for the next edit of them.
    _reselect(chosen);
    reload_current_channel_details();
    commit_edit(many_channels("Renumber", chosen));
}

void ChannelTableWidget::add_selected_to_zone() {
    if (!_codeplug) return;
    const std::vector<ChannelPtr> chosen = _selected_channels();
    if (chosen.empty()) return;
    const std::vector<ZonePtr> zones = _codeplug->get_active_zones();
    if (zones.empty()) {
        prompts().warning(this, "Add to Zone", "There is no zone yet: add one in the Zones tab first.");
        return;
    }
    QStringList names;
    // The leading number makes each entry unique, so two zones of the same name can be told apart
    // and indexOf finds the one that was picked.
    for (size_t i = 0; i < zones.size(); ++i)
        names << QStringLiteral("%1: %2").arg(QString::number(i + 1), zones[i]->name);
    const std::optional<QString> picked = prompts().get_item(
        this, "Add to Zone", QStringLiteral("Add %1 channel(s) to the zone:").arg(chosen.size()), names);
    if (!picked) return;
    const int at = int(names.indexOf(*picked));
    if (at < 0) return;
    const ZonePtr zone = zones[size_t(at)];
    QStringList adding;
    // Channels the zone holds already are left out, so no member is added twice. The limit below
    // counts only the new ones: a zone of 10 with 4 chosen, 1 of them already in it, would grow to
    // 13.
    for (const ChannelPtr& c : chosen)
        if (!zone->channels.contains(c->uuid)) adding << c->uuid;
    const int already = int(chosen.size()) - int(adding.size());
    if (adding.isEmpty()) {
        prompts().information(this, "Add to Zone",
                              QStringLiteral("Zone \"%1\" holds these channels already.").arg(zone->name));
        return;
    }
    // Checked for the whole group before the first one is added, so a zone is never filled with
    // just a part of the selection.
    if (zone->channels.size() + adding.size() > MAX_ZONE_CHANNELS) {
        prompts().warning(this, "Add to Zone",
                          QStringLiteral("Nothing was changed: zone \"%1\" holds %2, and %3 more would pass "
                                         "the %4 a zone can hold.")
                              .arg(zone->name)
                              .arg(count_text(zone->channels.size(), QStringLiteral("channel")))
                              .arg(adding.size())
                              .arg(MAX_ZONE_CHANNELS));
        return;
    }
    // A missing scan flag counts as set: fill them up so the new members' flags land
    // beside their channels.
    while (zone->scan_list.size() < zone->channels.size()) zone->scan_list.append(true);
    for (const QString& uuid : adding) zone->add_channel(uuid);
    // No table refresh is needed, as the channel records did not change. The panel is reloaded for
    // its line of zones, which may now name one more.
    reload_current_channel_details();
    commit_edit(QStringLiteral("Add %1 Channel(s) to Zone \"%2\"").arg(adding.size()).arg(zone->name));
    _show_status(already == 0 ? QStringLiteral("Added %1 channel(s) to zone %2").arg(adding.size()).arg(zone->name)
                              : QStringLiteral("Added %1 channel(s) to zone %2 (%3 were in it already)")
                                    .arg(adding.size())
                                    .arg(zone->name)
                                    .arg(already),
                 4000);
}

// ---- document ------------------------------------------------------------------------

void ChannelTableWidget::load_document() { load_codeplug(document()->codeplug()); }

// Turns a refresh by whole parts into a change description, so that both ways of refreshing run
// through refresh_records.
void ChannelTableWidget::refresh(CodeplugParts parts) { refresh_records(CodeplugChange::of_parts(parts)); }

// Brings the tab in line with a change already made to the document, doing no more than the change
// calls for: repaint rows, re-read the table, or reload the panel. It names no step with
// commit_edit, since it edits nothing.
void ChannelTableWidget::refresh_records(const CodeplugChange& change) {
    // Comes first, so that any channel loaded into the panel further down finds its contact, group
    // list or encryption entry in up-to-date lists.
    const bool references = details->refresh_references(change);
    bool table_read = false;
    if (change.list_changed(RecordKind::CHANNEL)) {
        refresh_table();
        table_read = true;
    } else if (_codeplug && change.any(RecordKind::CHANNEL)) {
        // Channels whose fields changed repaint their rows, unless a row comes,
        // goes or moves.
        QStringList uuids;
        for (const RecordChange& r : change.records)
            if (r.kind == RecordKind::CHANNEL) uuids << r.uuid;
        // A false result means that repainting is not enough because a row comes, goes or moves,
        // so the whole table is read again. Otherwise only the columns may have to grow for the
        // new texts.
        if (_model->repaint_channels(uuids)) {
            for (const QString& uuid : uuids)
                if (const int row = row_of(uuid); row >= 0) widen_columns_for_row(table, row);
        } else {
            refresh_table();
        }
        table_read = true;
    }
    // The panel shows references into every list and the zones that hold the channel.
    const QString shown = _current_uuid();
    // The panel is reloaded when a reference list was filled again, when the line of zones may
    // read differently, when the channel list changed, or when the shown channel itself did. A
    // changed field in some other channel meets none of these and leaves the panel alone.
    if (references || ChannelDetailsPanel::zones_line_changed(change) ||
        (table_read && (change.list_changed(RecordKind::CHANNEL) || change.touches(RecordKind::CHANNEL, shown))))
        reload_current_channel_details();
}

}  // namespace kv8m
