#pragma once
#include "gui/tabs/contact_list_model.h"
#include "gui/tabs/editor_tabs.h"

#include <QTableView>
#include <QWidget>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The Contacts tab: the listed DMR contacts of the codeplug on the left, the form
// of the selected one on the right. Works like the Channels tab (see
// channel_table.h): the list is a view over ContactListModel, which reads the rows
// from the codeplug on demand; edits go straight into the shared records, and every
// change is committed as one undo step.
//
// The first listed contact is the radio's all-call entry: it is shaded, and can be
// neither edited nor deleted here.
namespace kv8m {

class ContactWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr int NAME_MAX_LENGTH = 16;
    static constexpr qint64 ALL_CALL_ID = 16777215;

    enum Column {
        COL_NUMBER = ContactListModel::COL_NUMBER,
        COL_NAME = ContactListModel::COL_NAME,
        COL_TYPE = ContactListModel::COL_TYPE,
        COL_DMR_ID = ContactListModel::COL_DMR_ID,
        COLUMN_COUNT = ContactListModel::COLUMN_COUNT,
    };

    explicit ContactWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void refresh_records(const CodeplugChange& change) override;
    void load_codeplug(const CodeplugPtr& codeplug);
    // Nothing to do: edits are already in the records.
    void save_to_codeplug(Codeplug& codeplug);

    // Rebuilds the list from the listed contacts; no row stays selected.
    void refresh_table();
    bool select_record(const QString& uuid) override;

    CodeplugPtr codeplug() const { return _codeplug; }
    const ContactPtr& current_contact() const { return _current_contact; }
    int row_count() const;
    // The row the user chose: current and selected; -1 when none.
    int current_row() const;
    // Makes the row current and the only selected one, as a click does (-1: none).
    void set_current_row(int row);
    // Selects exactly these rows, as Ctrl+clicks do (the current row stays).
    void select_rows(const QList<int>& rows);
    QString cell_text(int row, int column) const;
    // The name as typed into the form's name field: the current contact takes it
    // (a blank name is refused there).
    void set_name_text(const QString& text);
    // Contact of a row, or null.
    ContactPtr contact_at_row(int row) const;
    // "Private", "Group" or "All Call".
    static QString type_text(ContactType type);

public slots:
    void on_selection_changed();
    void on_detail_changed();
    void add_contact();
    void delete_contact();
    // Lists the channels and group lists that use the selected contact.
    void show_where_used();
    // "Edit Selected...": one call type for the selected contacts, one step. The
    // first contact (All call) keeps its own and is counted.
    void edit_selected();
    // Fetches the network's talk groups (a cached list that is current costs nothing),
    // lets the user tick some, and adds them as group call contacts in one undo step.
    void add_talk_groups();

private:
    void _build_ui();
    void _set_form_enabled(bool enabled);

    // Each named after its member (tests find a control by that name).
    QTableView* table = nullptr;
    ContactListModel* _model = nullptr;
    QPushButton* add_button = nullptr;
    QPushButton* delete_button = nullptr;
    QPushButton* talkgroups_button = nullptr;
    QLabel* title_label = nullptr;
    QGroupBox* details_group = nullptr;
    QLineEdit* name_edit = nullptr;
    QComboBox* type_combo = nullptr;
    QSpinBox* dmr_id_spin = nullptr;

    CodeplugPtr _codeplug;
    ContactPtr _current_contact;
    QString _loaded_name;  // the current contact's name when it was selected
};

}  // namespace kv8m
