#pragma once
#include "gui/tabs/editor_tabs.h"
#include "gui/tabs/grouplist_models.h"

#include <QList>
#include <QTableView>
#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The Group Lists tab: the listed group lists on the left (names edited in the
// table), and for the group list being edited the group contacts that can still
// join it and its members. Works like the Channels tab (see channel_table.h): the
// three tables are views over models that read the records on demand
// (grouplist_models.h), edits go straight into the shared records, and every change
// is committed as one undo step.
//
// The group list being edited stays the same while the table is rebuilt after
// member or name changes; only a selection change or a delete replaces it.
namespace kv8m {

class GroupListWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr int MAX_LISTED_GROUP_LISTS = 32;

    enum Column {
        COL_NUMBER = GroupListTableModel::COL_NUMBER,
        COL_NAME = GroupListTableModel::COL_NAME,
        COL_CONTACTS = GroupListTableModel::COL_CONTACTS,
        COLUMN_COUNT = GroupListTableModel::COLUMN_COUNT,
    };
    // Columns of the two contact tables.
    enum ContactColumn {
        CONTACT_COL_NAME = GroupContactsModel::COL_NAME,
        CONTACT_COL_DMR_ID = GroupContactsModel::COL_DMR_ID,
        CONTACT_COLUMN_COUNT = GroupContactsModel::COLUMN_COUNT,
    };

    explicit GroupListWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void refresh_records(const CodeplugChange& change) override;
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
    // A name typed into the table was taken (uuid) or refused (reason).
    void on_name_edited(const QString& uuid);
    void on_name_refused(const QString& reason);
    void add_contact_to_group();
    void remove_contact_from_group();
    void add_group_list();
    void delete_group_list();
    // Lists the channels that use the selected group list.
    void show_where_used();

protected:
    void showEvent(QShowEvent* event) override;

private:
    // `change` alters contacts one of the contact tables shows (or may show).
    bool _shows_contacts_of(const CodeplugChange& change) const;
    void _build_ui();
    QTableView* _make_contact_table(QWidget* parent, GroupContactsModel* model);
    // uuids of the contacts in the selected rows of a contact table, top to bottom.
    static QStringList _selected_uuids(const QTableView* contacts);

    QTableView* table = nullptr;
    GroupListTableModel* _model = nullptr;
    GroupContactsModel* _available_model = nullptr;
    GroupContactsModel* _members_model = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QLabel* title_label = nullptr;
    QGroupBox* available_group = nullptr;
    QLineEdit* available_filter = nullptr;
    QPushButton* available_clear_button = nullptr;
    QTableView* available_table = nullptr;
    QPushButton* add_to_group_button = nullptr;
    QGroupBox* members_group = nullptr;
    QLineEdit* members_filter = nullptr;
    QPushButton* members_clear_button = nullptr;
    QTableView* members_table = nullptr;
    QPushButton* remove_from_group_button = nullptr;

    CodeplugPtr _codeplug;
    GroupListPtr _current_group_list;
};

}  // namespace kv8m
