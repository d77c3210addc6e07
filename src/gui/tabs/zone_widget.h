#pragma once
#include "gui/tabs/editor_tabs.h"
#include "gui/tabs/zone_models.h"

#include <QList>
#include <QString>
#include <QWidget>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

// The Zones tab: the listed zones on the left; for the zone being edited, the
// channels that can still be added and the zone's members (with their scan flags)
// on the right.
//
// It follows the Channels tab's pattern: the three tables are views over models that
// read the records on demand (zone_models.h), the zone records are edited in place,
// every action is committed as one undo step. A zone's place in the
// codeplug's zone list is its slot on the radio, so moving a zone reorders that
// list. Member entries whose channel no longer exists stay in the zone (they still
// count toward the 200-entry limit) but are neither shown nor counted.
namespace kv8m {

class ZoneWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr int NAME_MAX_LENGTH = 16;
    // The zone list leaves room for names of this many average characters.
    static constexpr int ZONE_NAME_CHARS_SHOWN = 14;

    // Zone list columns.
    enum ZoneColumn {
        ZONE_COL_NUMBER = ZoneTableModel::COL_NUMBER,
        ZONE_COL_NAME = ZoneTableModel::COL_NAME,
        ZONE_COL_CHANNELS = ZoneTableModel::COL_CHANNELS,
        ZONE_COLUMN_COUNT = ZoneTableModel::COLUMN_COUNT,
    };
    // Channel table columns (the member table adds Scan).
    enum ChannelColumn {
        CH_COL_POS = ZoneChannelsModel::COL_POS,
        CH_COL_NAME = ZoneChannelsModel::COL_NAME,
        CH_COL_TS = ZoneChannelsModel::COL_TS,
        CH_COL_SCAN = ZoneChannelsModel::COL_SCAN,
    };

    explicit ZoneWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void load_codeplug(const CodeplugPtr& codeplug);
    bool select_record(const QString& uuid) override;
    // Rebuilds the zone list, keeping the zone being edited selected.
    void refresh_table();
    // Rebuilds both channel tables of the zone being edited.
    void refresh_details();

    CodeplugPtr codeplug() const { return _codeplug; }
    ZonePtr current_zone() const { return _current_zone; }
    // Rows of the zone list.
    int row_count() const;
    // Makes the zone list's row current and the only selected one, as a click does (-1: none).
    void set_current_row(int row);
    QString cell_text(int row, int column) const;

public slots:
    void on_selection_changed();
    void on_cell_double_clicked(int row, int column);
    void add_zone();
    void delete_zone();
    void move_zone_up();
    void move_zone_down();
    void add_channels_to_zone();
    void remove_channels_from_zone();
    void move_channel_up();
    void move_channel_down();

private slots:
    void _on_scan_changed();

private:
    void _build_ui();
    // False (after saying so) when a typed name would be stored blank.
    bool _name_accepted(const QString& name);
    // Rows of the zone list showing the zone with that uuid, or -1.
    int _zone_row(const QString& uuid) const;
    static QList<int> _selected_rows(const QTableView* table);
    // Selects `row`, or the last row when it lies past the end.
    static void _select_row_or_last(QTableView* table, int row);
    void _move_zone(int offset);
    void _move_member(int offset);
    void _set_edit_buttons_enabled(bool enabled);
    // The rows both channel tables list for the zone being edited, as the filters say.
    std::vector<ZoneChannelsModel::Row> _available_rows() const;
    std::vector<ZoneChannelsModel::Row> _member_rows() const;
    // After an edit of channels only: the zone rows stay; their member counts and the
    // cells of both channel tables are brought up to date where they differ, and
    // the channel tables are rebuilt only when other channels are to be listed.
    void _refresh_channels_in_place();

    QTableView* zone_table = nullptr;
    ZoneTableModel* _zone_model = nullptr;
    QPushButton* add_zone_button = nullptr;
    QPushButton* delete_zone_button = nullptr;
    QPushButton* move_zone_up_button = nullptr;
    QPushButton* move_zone_down_button = nullptr;

    QLabel* zone_label = nullptr;
    QLineEdit* available_filter = nullptr;
    QPushButton* available_clear_button = nullptr;
    QTableView* available_table = nullptr;
    ZoneChannelsModel* _available_model = nullptr;
    QPushButton* add_to_zone_button = nullptr;

    QLineEdit* member_filter = nullptr;
    QPushButton* member_clear_button = nullptr;
    QTableView* member_table = nullptr;
    ZoneChannelsModel* _member_model = nullptr;
    QPushButton* remove_from_zone_button = nullptr;
    QPushButton* move_channel_up_button = nullptr;
    QPushButton* move_channel_down_button = nullptr;

    CodeplugPtr _codeplug;
    ZonePtr _current_zone;
};

}  // namespace kv8m
