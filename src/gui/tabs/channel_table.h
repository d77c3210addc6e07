#pragma once
#include "gui/tabs/channel_details_panel.h"
#include "gui/tabs/channel_table_model.h"
#include "gui/tabs/editor_tabs.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/dropdowns.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>
#include <QItemSelectionModel>
#include <QTableView>
#include <QWidget>
#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;

// The Channels tab: the channel table with its buttons on the left and the details
// panel of the current channel on the right. The table lives in channel_table.cpp
// (its model in channel_table_model.cpp), the panel in channel_details_panel.cpp,
// the channel CSV exchange in channel_csv.cpp.
//
// How the tab works (the other editor tabs follow the same pattern):
// - It keeps the shared codeplug pointer and no copy of any list: every action edits
//   the records in place, rebuilds the rows from them and commits one undo step.
// - The table is a view over ChannelTableModel, which reads the records on demand;
//   actions find their record through the model's row, never keep row numbers.
// - A rebuild (the model re-read) keeps the current record current when it is still
//   shown and keeps the scroll position; one record's change repaints its row alone.
// - The panel edits the record it was loaded from and nothing else: it is disabled
//   while no row is current, and a write goes nowhere unless the current row's
//   record is the one the panel shows.
// - Every box and question goes through prompts(), so tests drive the tab headless
//   with a ScriptedPrompter.
namespace kv8m {

// The channel table's view over the tab's ChannelTableModel: rows are dragged within
// the table only, and the view never moves rows itself; it reports the drop and the
// owner moves the records.
class DraggableTableView : public QTableView {
    Q_OBJECT
public:
    explicit DraggableTableView(QWidget* parent = nullptr);

    int row_count() const;
    int current_row() const;
    // Makes the row current (column 0) with the given selection command; -1 leaves
    // no row current.
    void set_current_row(int row, QItemSelectionModel::SelectionFlags command);
    // Rows of all selected cells, ascending, without repeats.
    QList<int> selected_rows() const;
    // Lays out the rows at once and scrolls to `value` (kept across rebuilds).
    void restore_scroll(int value);

signals:
    void rows_reordered(int source_row, int target_row);
    void copy_requested(int row);
    void paste_requested(int row);
    void delete_requested(const QList<int>& rows);

protected:
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

class ChannelTableWidget : public EditorTab, public ChannelColumns {
    Q_OBJECT
public:
    static constexpr double DEFAULT_RX_FREQ_MHZ = 433.5;
    static constexpr int NAME_MAX_LENGTH = 16;

    explicit ChannelTableWidget(QWidget* parent = nullptr);
    ~ChannelTableWidget() override;

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void refresh_records(const CodeplugChange& change) override;
    void load_codeplug(const CodeplugPtr& codeplug);
    void populate_contact_dropdown();
    void populate_group_list_dropdown();
    void populate_encryption_dropdown();
    void reload_current_channel_details();
    // Clears a filter that hides the channel.
    bool select_record(const QString& uuid) override;
    // mode is "replace", "append" or "update"; all throw kv8m::Error on failure. The import
    // gives what it did to the file's rows and is one undo step.
    ChannelCsvImportResult import_csv(const QString& path, const QString& mode);
    void export_csv(const QString& path);

    // Asked by the tab's own "Import CSV" before a replace import; false stops the
    // import. The window sets it to its unsaved-changes question.
    std::function<bool()> confirm_replace;

    CodeplugPtr codeplug() const { return _codeplug; }
    const std::optional<Channel>& copied_channel() const { return _copied_channel; }

    // ---- frequency conversions ----
    static double _freq_to_mhz(qint64 units);
    // Nearest whole unit, an exact half to the even neighbour.
    static qint64 _mhz_to_freq(double mhz);
    // "433.50000"
    static QString format_mhz(qint64 units);

    // ---- option and timer texts ----
    // Label of the first entry with that value ("" when none); value of the first
    // entry with that label (0 when none).
    static QString option_label_for(const OptionTable& table, int value);
    static int option_value_for(const OptionTable& table, const QString& label);
    // Timer index <-> text: "Off", a TOT_VALUES label, or "{index}s".
    static QString _get_tot_label(int index);
    static int _parse_tot_value(const QString& text);

    // The first free position at or after `start` (no wrap); none above 1024.
    static std::optional<int> find_free_position(const QSet<int>& used, int start);

    // ---- table ----
    // Re-reads the listed channels into the model, keeping the current channel.
    void refresh_table();
    // Channel of a row, or null.
    ChannelPtr channel_at_row(int row) const;
    // Row showing the channel with that uuid, or -1.
    int row_of(const QString& uuid) const;
    ChannelTableModel* model() const { return _model; }
    int row_count() const;
    int current_row() const;
    // Makes the row current and the only selected one, as a click does (-1: none).
    void set_current_row(int row);
    QString cell_text(int row, int column) const;
    // Types the text into a cell: applied through the model like the cell's editor.
    void set_cell_text(int row, int column, const QString& text);

    // The name filter, as typed into its box: the rows are re-read at once.
    void set_filter(const QString& text);
    QString filter_text() const;

    // Selects exactly these rows, as Ctrl+clicks do (the current row stays).
    void select_rows(const QList<int>& rows);
    void select_all();

    // ---- details panel (ChannelDetailsPanel) ----
    // The panel follows the current row: it shows the current row's channel, or none
    // (disabled) without one.
    void set_details_enabled(bool enabled) { details->set_enabled(enabled); }
    bool details_enabled() const { return details->is_enabled(); }
    void load_channel_details(const Channel& channel) { details->load(channel); }
    // uuid of the channel the panel shows ("" before any).
    const QString& details_uuid() const { return details->uuid(); }
    bool tx_manually_edited() const { return details->tx_manually_edited(); }
    // The panel's own behaviour: its fields by Field (texts, entries, enabled).
    ChannelDetailsPanel& details_panel() const { return *details; }

    // The MIME type of the editor's own clipboard format (the CSV export's text).
    static constexpr const char* CHANNELS_MIME_TYPE = "application/x-kv8m-channels";
    // Tab-separated text of channels pasted as an append import: one undo step.
    // Throws Error when it is no channel text.
    ChannelCsvImportResult paste_channel_text(const QString& text);

public slots:
    // Table actions.
    void add_channel();
    void delete_channel();
    void on_delete_channel(const QList<int>& rows);
    // Copies the channel for Paste, and puts the selected rows (or this one) on the
    // clipboard: as tab-separated text with the CSV export's header, for a
    // spreadsheet, and in the editor's own format.
    void on_copy_channel(int row);
    // Pastes the copied channel after the row; tab-separated text with the CSV
    // header from elsewhere (a spreadsheet) is appended as a CSV import is.
    void on_paste_channel(int row);
    void on_rows_reordered(int source_row, int target_row);
    void move_channel_up();
    void move_channel_down();
    void sort_by_name();
    void sort_by_rx_freq();
    void sort_by_tx_freq();
    void on_filter_changed(const QString& text);
    void clear_filter();
    void on_cell_edited(const QString& uuid, int column);
    void on_cell_refused(const QString& reason);
    void on_import_csv_clicked();
    void on_export_csv_clicked();
    // Lists the zones that hold the current channel.
    void show_where_used();
    // "Edit Selected...": the selected channels in one form, applied as one step
    // (channel_bulk_edit.h).
    void edit_selected();
    // The selected channels' RX and TX frequencies moved by an offset asked for.
    void shift_selected();
    // The selected channels (in table order) numbered from a position asked for.
    void renumber_selected();
    // The selected channels added to a zone chosen from a list.
    void add_selected_to_zone();

    // Details panel.
    void on_selection_changed();
    // Writes the panel into the current row's channel when the panel shows it.
    void on_detail_changed(QObject* control);

private:
    void _build_ui();
    void _add_context_menu();
    QString _current_uuid() const;
    // Selects the row of the channel (when shown), making it current.
    void _select_channel(const QString& uuid);
    // After a rebuild: the panel follows the current row, or is disabled without one.
    void _sync_details_with_current_row();
    // Places a new channel at the first free position after the given row's channel.
    std::optional<int> _position_after_row(int row);
    void _confirm_and_delete(const QList<int>& rows);
    void _swap_with_row(int offset);
    template <typename Key>
    void _sort_by(const QString& text, Key key);
    void _show_status(const QString& text, int timeout_ms);
    // The selected rows' channels, in table order.
    std::vector<ChannelPtr> _selected_channels() const;
    // Channel CSV text appended as an import: one undo step.
    ChannelCsvImportResult _paste_csv(const QString& csv);
    // Selects the rows of these channels again after a rebuild.
    void _reselect(const std::vector<ChannelPtr>& chosen);

    // The view is named "table" (tests reach it for keys, drag and drop and the
    // cell editors).
    DraggableTableView* table = nullptr;
    ChannelDetailsPanel* details = nullptr;
    QLineEdit* filter_input = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* import_button = nullptr;
    QPushButton* export_button = nullptr;
    QPushButton* move_up_button = nullptr;
    QPushButton* move_down_button = nullptr;
    QPushButton* clear_filter_button = nullptr;
    QPushButton* sort_name_button = nullptr;
    QPushButton* sort_rx_button = nullptr;
    QPushButton* sort_tx_button = nullptr;

    CodeplugPtr _codeplug;
    ChannelTableModel* _model = nullptr;
    // Set while the model is re-read: the selection it clears is no user's.
    bool _rebuilding = false;
    std::optional<Channel> _copied_channel;
};

// The tab's debug log on standard error: "{timestamp} - {message}".
void channel_log(const QString& message);

// The channel CSV files (channel_csv.cpp), for the tab's buttons and the window's
// File menu. The import reads the file into the codeplug (mode "replace" or
// "append") and warns about rows over the channel limit; both throw kv8m::Error.
ChannelCsvImportResult import_channel_csv_file(Codeplug& codeplug, const QString& path, const QString& mode,
                                               QWidget* parent);
// The undo text of an import.
QString channel_csv_import_text(const QString& mode);
// The import as the user runs it, from the tab's button and from File > Import CSV:
// the file, the mode question, `confirm_replace` before a replace (may be empty),
// then `import` (which reads the file into the codeplug and records the undo step)
// and its report, or the error box.
void run_channel_csv_import(QWidget* parent, const std::function<bool()>& confirm_replace,
                            const std::function<ChannelCsvImportResult(const QString&, const QString&)>& import);
void export_channel_csv_file(const Codeplug& codeplug, const QString& path);

}  // namespace kv8m
