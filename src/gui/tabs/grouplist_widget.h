#pragma once
#include "gui/tabs/editor_tabs.h"

#include <QList>
#include <QTableWidget>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Group Lists tab: the listed group lists on the left (names edited in the
// table), and for the group list being edited the group contacts that can still
// join it and its members. Works like the Channels tab (see channel_table.h): edits
// go straight into the shared records, rows carry their record's uuid, and every
// change is committed as one undo step.
//
// The group list being edited stays the same while the table is rebuilt after
// member or name changes; only a selection change or a delete replaces it.
namespace kv8m {

class GroupListWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr int MAX_LISTED_GROUP_LISTS = 32;

    enum Column { COL_NUMBER, COL_NAME, COL_CONTACTS, COLUMN_COUNT };
    // Columns of the two contact tables.
    enum ContactColumn { CONTACT_COL_NAME, CONTACT_COL_DMR_ID, CONTACT_COLUMN_COUNT };

    explicit GroupListWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void load_codeplug(const CodeplugPtr& codeplug);
    bool select_record(const QString& uuid) override;

    // Rebuilds the group list table (no row stays selected).
    void refresh_table();
    // Group contacts that are not members of the current group list, filtered.
    void refresh_available_contacts();
    // Resolving members of the current group list, filtered.
    void refresh_selected_contacts();

    CodeplugPtr codeplug() const { return _codeplug; }
    const GroupListPtr& current_group_list() const { return _current_group_list; }
    GroupListPtr group_list_at_row(int row) const;
    int row_count() const;
    // The row the user chose in the group list table: current and selected; -1 when none.
    int current_row() const;
    // Makes the row current and the only selected one, as a click does (-1: none).
    void set_current_row(int row);
    QString cell_text(int row, int column) const;

public slots:
    void on_selection_changed();
    void on_item_changed(QTableWidgetItem* item);
    void add_contact_to_group();
    void remove_contact_from_group();
    void add_group_list();
    void delete_group_list();
    // Lists the channels that use the selected group list.
    void show_where_used();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _build_ui();
    QTableWidget* _make_contact_table(QWidget* parent);
    void _fill_contact_table(QTableWidget* contacts, const std::vector<ContactPtr>& shown);
    // uuids carried by the selected rows of a contact table, top to bottom.
    static QStringList _selected_uuids(const QTableWidget* contacts);

    QTableWidget* table = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QLabel* title_label = nullptr;
    QGroupBox* available_group = nullptr;
    QLineEdit* available_filter = nullptr;
    QPushButton* available_clear_button = nullptr;
    QTableWidget* available_table = nullptr;
    QPushButton* add_to_group_button = nullptr;
    QGroupBox* members_group = nullptr;
    QLineEdit* members_filter = nullptr;
    QPushButton* members_clear_button = nullptr;
    QTableWidget* members_table = nullptr;
    QPushButton* remove_from_group_button = nullptr;

    CodeplugPtr _codeplug;
    GroupListPtr _current_group_list;
};

}  // namespace kv8m
