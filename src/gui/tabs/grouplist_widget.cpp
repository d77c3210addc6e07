#include "gui/tabs/grouplist_widget.h"

#include "gui/prompts.h"
#include "gui/record_usage.h"
#include "gui/tab_helpers.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/record_layout.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace kv8m {

namespace {

const char* const SELECT_HINT = "<b>Select a group list</b>";
const char* const FILTER_PLACEHOLDER = "Search by name or DMR ID...";

// Whether a contact passes a filter text (already trimmed and lower-cased).
bool passes(const Contact& contact, const QString& filter) {
    // Matches anywhere in the name or in the decimal ID, so "31" finds ID 2317 as well as 3100.
    // Only the contact's name is lowered here; a filter with capitals would never match a name.
    return filter.isEmpty() || contact.name.toLower().contains(filter) ||
           QString::number(contact.dmr_id).contains(filter);
}

// A filter of spaces only becomes empty and so lets every contact pass.
QString filter_text(const QLineEdit* edit) { return edit->text().trimmed().toLower(); }

}  // namespace

GroupListWidget::GroupListWidget(QWidget* parent) : EditorTab(parent) { _build_ui(); }

namespace {}  // namespace

QTableView* GroupListWidget::_make_contact_table(QWidget* parent, GroupContactsModel* model) {
    auto* contacts = new QTableView(parent);
    model->setParent(contacts);
    setup_list_view(contacts, model, CONTACT_COL_NAME, QAbstractItemView::ExtendedSelection);
    return contacts;
}

void GroupListWidget::_build_ui() {
    QSplitter* splitter = make_tab_splitter(this);

    // Group list side.
    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    table = new QTableView(left);
    table->setObjectName("table");
    _model = new GroupListTableModel(table);
    setup_list_view(table, _model, COL_NAME);
    table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    table->setItemDelegateForColumn(COL_NAME, new EncodedTextDelegate(group_list_map::NAME_SIZE, true, table));
    left_layout->addWidget(table);

    auto* buttons = new QHBoxLayout();
    add_button = new QPushButton("Add Group List", left);
    delete_button = new QPushButton("Delete", left);
    add_button->setObjectName("add_button");
    delete_button->setObjectName("delete_button");
    buttons->addWidget(add_button);
    buttons->addWidget(delete_button);
    buttons->addStretch();
    left_layout->addLayout(buttons);

    // Member side.
    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    title_label = new QLabel(SELECT_HINT, right);
    title_label->setObjectName("title_label");
    title_label->setAlignment(Qt::AlignCenter);
    title_label->setTextFormat(Qt::RichText);
    right_layout->addWidget(title_label);

    auto contact_group = [&](const QString& title, QLineEdit*& filter, QPushButton*& clear, QTableView*& contacts,
                             GroupContactsModel*& model, QPushButton*& action, const QString& action_text) {
        auto* group = new QGroupBox(title, right);
        auto* layout = new QVBoxLayout(group);
        auto* filter_row = new QHBoxLayout();
        filter_row->addWidget(new QLabel("Filter:", group));
        filter = new QLineEdit(group);
        filter->setPlaceholderText(FILTER_PLACEHOLDER);
        filter_row->addWidget(filter);
        clear = new QPushButton("Clear", group);
        filter_row->addWidget(clear);
        layout->addLayout(filter_row);
        model = new GroupContactsModel();
        contacts = _make_contact_table(group, model);
        layout->addWidget(contacts);
        action = new QPushButton(action_text, group);
        action->setEnabled(false);
        layout->addWidget(action);
        right_layout->addWidget(group);
        return group;
    };
    available_group = contact_group("Available Contacts", available_filter, available_clear_button, available_table,
                                    _available_model, add_to_group_button, QStringLiteral("Add to Group \u2192"));
    members_group = contact_group("Contacts in Group", members_filter, members_clear_button, members_table,
                                  _members_model, remove_from_group_button, QStringLiteral("\u2190 Remove from Group"));
    for (const auto& [control, name] : {std::pair<QWidget*, const char*>{available_group, "available_group"},
                                        {available_filter, "available_filter"},
                                        {available_clear_button, "available_clear_button"},
                                        {available_table, "available_table"},
                                        {add_to_group_button, "add_to_group_button"},
                                        {members_group, "members_group"},
                                        {members_filter, "members_filter"},
                                        {members_clear_button, "members_clear_button"},
                                        {members_table, "members_table"},
                                        {remove_from_group_button, "remove_from_group_button"}})
        control->setObjectName(name);

    add_splitter_sides(splitter, left, right, 2, 1);

    add_where_used_action(table, [this] { show_where_used(); });

    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &GroupListWidget::on_selection_changed);
    connect(_model, &GroupListTableModel::name_edited, this, &GroupListWidget::on_name_edited);
    connect(_model, &GroupListTableModel::edit_refused, this, &GroupListWidget::on_name_refused);
    connect(add_button, &QPushButton::clicked, this, &GroupListWidget::add_group_list);
    connect(delete_button, &QPushButton::clicked, this, &GroupListWidget::delete_group_list);
    connect(add_to_group_button, &QPushButton::clicked, this, &GroupListWidget::add_contact_to_group);
    connect(remove_from_group_button, &QPushButton::clicked, this, &GroupListWidget::remove_contact_from_group);
    connect(available_filter, &QLineEdit::textChanged, this, &GroupListWidget::refresh_available_contacts);
    connect(members_filter, &QLineEdit::textChanged, this, &GroupListWidget::refresh_selected_contacts);
    connect(available_clear_button, &QPushButton::clicked, available_filter, &QLineEdit::clear);
    connect(members_clear_button, &QPushButton::clicked, members_filter, &QLineEdit::clear);
}

// ---- contract ----------------------------------------------------------------------

void GroupListWidget::load_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    // Filters typed for the previous codeplug do not carry over.
    for (QLineEdit* filter : {available_filter, members_filter}) {
        // Blocked because clear() would emit textChanged and refill a contact table while
        // _current_group_list still belongs to the previous codeplug.
        const QSignalBlocker blocker(filter);
        filter->clear();
    }
    refresh_table();
    // The group list of the previous codeplug is gone with it.
    on_selection_changed();
}

// ---- group list table --------------------------------------------------------------

void GroupListWidget::refresh_table() {
    if (!_codeplug) return;
    const QSignalBlocker blocker(table->selectionModel());
    table->clearSelection();
    if (_model->codeplug() != _codeplug)
        _model->set_codeplug(_codeplug);
    else
        _model->reload();
    // The list being edited stays chosen (its members are what the tab shows).
    const std::vector<GroupListPtr> listed = _codeplug->get_active_group_lists();
    const auto shown = std::find(listed.begin(), listed.end(), _current_group_list);
    if (_current_group_list && shown != listed.end())
        set_current_row(int(shown - listed.begin()));
    else
        table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
}

GroupListPtr GroupListWidget::group_list_at_row(int row) const {
    return _codeplug ? _model->group_list_at(row) : nullptr;
}

int GroupListWidget::row_count() const { return _model->rowCount(); }

void GroupListWidget::set_current_row(int row) { set_current_table_row(table, row); }

QString GroupListWidget::cell_text(int row, int column) const { return _model->index(row, column).data().toString(); }

int GroupListWidget::current_row() const {
    // A current cell left over without a selection (focus moving into an empty
    // view) is no choice of the user's.
    const int row = table->currentIndex().row();
    if (row < 0 || !table->selectionModel()->isRowSelected(row, QModelIndex())) return -1;
    return row;
}

void GroupListWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Contacts are edited in their own tab: bring both contact tables up to date
    // whenever this tab comes into view.
    if (!_codeplug) return;
    refresh_available_contacts();
    refresh_selected_contacts();
}

void GroupListWidget::on_selection_changed() {
    const int row = current_row();
    const GroupListPtr group_list = row >= 0 ? group_list_at_row(row) : nullptr;
    _current_group_list = group_list;
    if (!group_list) {
        title_label->setText(SELECT_HINT);
        _members_model->set_contacts({});
        // With no list being edited every group contact is available.
        refresh_available_contacts();
        add_to_group_button->setEnabled(false);
        remove_from_group_button->setEnabled(false);
        return;
    }
    title_label->setText(bold(group_list->name));
    refresh_available_contacts();
    refresh_selected_contacts();
    add_to_group_button->setEnabled(true);
    remove_from_group_button->setEnabled(true);
}

void GroupListWidget::on_name_edited(const QString& uuid) {
    const GroupListPtr group_list = _codeplug ? _codeplug->get_group_list(uuid) : nullptr;
    if (!group_list) return;
    if (group_list == _current_group_list) title_label->setText(bold(group_list->name));
    commit_edit(QStringLiteral("Rename Group List \"%1\"").arg(group_list->name));
}

void GroupListWidget::on_name_refused(const QString& reason) { prompts().warning(this, "Invalid Name", reason); }

// ---- contact tables ----------------------------------------------------------------

void GroupListWidget::refresh_available_contacts() {
    if (!_codeplug) return;
    const QString filter = filter_text(available_filter);
    std::vector<ContactPtr> shown;
    for (const ContactPtr& contact : _codeplug->get_active_contacts()) {
        if (contact->contact_type != ContactType::GROUP) continue;
        if (_current_group_list && _current_group_list->contacts.contains(contact->uuid)) continue;
        if (passes(*contact, filter)) shown.push_back(contact);
    }
    available_table->clearSelection();
    _available_model->set_contacts(std::move(shown));
}

void GroupListWidget::refresh_selected_contacts() {
    if (!_current_group_list || !_codeplug) {
        _members_model->set_contacts({});
        return;
    }
    const QString filter = filter_text(members_filter);
    std::vector<ContactPtr> shown;
    // Members whose contact is gone stay in the list but are not shown.
    for (const QString& uuid : _current_group_list->contacts)
        if (const ContactPtr contact = _codeplug->get_contact(uuid); contact && passes(*contact, filter))
            shown.push_back(contact);
    members_table->clearSelection();
    _members_model->set_contacts(std::move(shown));
}

QStringList GroupListWidget::_selected_uuids(const QTableView* contacts) {
    QList<int> rows;
    for (const QModelIndex& index : contacts->selectionModel()->selectedRows(CONTACT_COL_NAME))
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    QStringList uuids;
    for (int row : rows)
        uuids.append(contacts->model()->index(row, CONTACT_COL_NAME).data(GroupContactsModel::UUID_ROLE).toString());
    return uuids;
}

void GroupListWidget::add_contact_to_group() {
    if (!_current_group_list) return;
    // The uuids are copied out before anything changes, because the refreshes below rebuild the
    // rows they were read from.
    const QStringList uuids = _selected_uuids(available_table);
    if (uuids.isEmpty()) {
        prompts().warning(this, "Warning", "Please select contacts to add");
        return;
    }
    // add_contact stops taking entries once the list is full.
    const qsizetype before = _current_group_list->contacts.size();
    for (const QString& uuid : uuids) _current_group_list->add_contact(uuid);
    // Counted from the list's growth and not from the selection: with five contacts selected and
    // room for three, this is 3 and the warning below names 2 of 5.
    const qsizetype added = _current_group_list->contacts.size() - before;
    refresh_selected_contacts();
    refresh_available_contacts();
    // Brings the "Contacts" count up to date. Its signals are blocked, so _current_group_list is
    // still the edited list when the commit text needs its name.
    refresh_table();
    // When nothing was added there is nothing to undo, so no step is made. The name goes in with
    // the last arg call, so a "%1" inside it stays as typed.
    if (added > 0) commit_edit(QStringLiteral("Add %1 Contact(s) to \"%2\"").arg(added).arg(_current_group_list->name));
    // Selected contacts that did not fit are said, not dropped silently.
    if (added < uuids.size())
        prompts().warning(this, "Warning",
                          QStringLiteral("A group list holds at most %1 contacts: %2 of the %3 selected contacts "
                                         "were not added.")
                              .arg(MAX_GROUP_LIST_IDS)
                              .arg(uuids.size() - added)
                              .arg(uuids.size()));
}

void GroupListWidget::remove_contact_from_group() {
    if (!_current_group_list) return;
    const QStringList uuids = _selected_uuids(members_table);
    if (uuids.isEmpty()) {
        prompts().warning(this, "Warning", "Please select contacts to remove");
        return;
    }
    for (const QString& uuid : uuids) _current_group_list->remove_contact(uuid);
    refresh_selected_contacts();
    refresh_available_contacts();
    refresh_table();
    commit_edit(
        QStringLiteral("Remove Contacts from \"%1\"").arg(_current_group_list ? _current_group_list->name : QString()));
}

// ---- group list actions ------------------------------------------------------------

void GroupListWidget::add_group_list() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    const int listed = int(_codeplug->get_active_group_lists().size());
    if (listed >= MAX_LISTED_GROUP_LISTS) {
        prompts().warning(this, "Warning",
                          QStringLiteral("Maximum group lists reached (%1)").arg(MAX_LISTED_GROUP_LISTS));
        return;
    }
    GroupList group_list;
    group_list.name = QStringLiteral("Group %1").arg(listed + 1);
    // The slot number it will be written to, so lists ordered by index place it last
    // until the next write renumbers everything.
    group_list.index = int(_codeplug->group_lists.size()) + 1;
    _codeplug->add_group_list(std::move(group_list));
    refresh_table();
    // The new list is not chosen for editing: nothing is, and the member tables say so.
    set_current_row(-1);
    on_selection_changed();
    commit_edit("Add Group List");
}

void GroupListWidget::delete_group_list() {
    const int row = current_row();
    const GroupListPtr group_list = row >= 0 ? group_list_at_row(row) : nullptr;
    if (!group_list) {
        prompts().warning(this, "Warning", "No group list selected");
        return;
    }
    if (prompts().question(this, "Confirm Delete",
                           QStringLiteral("Delete group list \"%1\"?%2")
                               .arg(group_list->name, usage_note(*_codeplug, RecordKind::GROUP_LIST, group_list->uuid)),
                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    auto& list = _codeplug->group_lists;
    list.erase(std::remove(list.begin(), list.end(), group_list), list.end());
    refresh_table();
    // Nothing is being edited any more: empty member table, hint label, buttons off.
    on_selection_changed();
    commit_edit("Delete Group List");
}

bool GroupListWidget::select_record(const QString& uuid) {
    const int row = _model->row_of(uuid);
    if (row < 0) return false;
    const QModelIndex index = _model->index(row, COL_NUMBER);
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(index);
    return true;
}

// Lets the user pick one of the records that use the selected list and asks, through show_record,
// for it to be shown. If nothing is picked, nothing is emitted.
void GroupListWidget::show_where_used() {
    const auto record = current_row() >= 0 ? group_list_at_row(current_row()) : nullptr;
    if (!record || !_codeplug) return;
    if (const auto user = pick_where_used(this, *_codeplug, ref_of(*_codeplug, *record)))
        emit show_record(int(user->kind), user->uuid);
}

// ---- document ----------------------------------------------------------------------

void GroupListWidget::load_document() { load_codeplug(document()->codeplug()); }

bool GroupListWidget::_shows_contacts_of(const CodeplugChange& change) const {
    if (change.whole & CodeplugPart::CONTACTS) return true;
    for (const RecordChange& r : change.records) {
        if (r.kind != RecordKind::CONTACT) continue;
        // Contacts that come, go or move change the lists; a new type may add a
        // contact to those available or take it out.
        if (r.how != RecordChangeFlags(RecordChangeFlag::CHANGED) || r.has_field("contact_type")) return true;
        // Both lists show names and IDs only.
        if (!r.has_field("name") && !r.has_field("dmr_id")) continue;
        const ContactPtr contact = _codeplug ? _codeplug->get_contact(r.uuid) : nullptr;
        if (!contact || contact->contact_type == ContactType::GROUP) return true;
        if (_current_group_list && _current_group_list->contacts.contains(r.uuid)) return true;
    }
    return false;
}

void GroupListWidget::refresh_records(const CodeplugChange& change) {
    const bool contacts = _shows_contacts_of(change);
    if (!change.any(RecordKind::GROUP_LIST)) {
        if (contacts) refresh(CodeplugPart::CONTACTS);
        return;
    }
    // Group lists edited in place repaint their rows; the list being edited stays.
    const auto edited = _codeplug ? changed_in_place(
                                        change, RecordKind::GROUP_LIST,
                                        [this](const QString& uuid) {
                                            const GroupListPtr group_list = _codeplug->get_group_list(uuid);
                                            return group_list && !group_list->is_empty();
                                        },
                                        [this](const QString& uuid) { return _model->row_of(uuid); })
                                  : std::nullopt;
    if (!edited) {
        refresh(CodeplugPart::GROUP_LISTS);
        return;
    }
    for (const QString& uuid : *edited) _model->group_list_changed(uuid);
    if (contacts || (_current_group_list && edited->contains(_current_group_list->uuid))) on_selection_changed();
}

void GroupListWidget::refresh(CodeplugParts parts) {
    // Only changes to the group lists or the contacts can alter what this tab shows; other parts
    // are ignored, which keeps the user's selection.
    if (!(parts & (CodeplugPart::GROUP_LISTS | CodeplugPart::CONTACTS))) return;
    // Contacts alone changed: the group lists' rows stay as they are (a contact
    // deleted from a list changes the group lists too), the contact tables follow.
    if (!(parts & CodeplugPart::GROUP_LISTS)) {
        // Looks up the selected list again by its uuid and refills both contact tables, with the
        // row selection untouched.
        on_selection_changed();
        return;
    }
    // Remembered by uuid, because refresh_table drops the selection and an undo may have replaced
    // the record that the old pointer refers to.
    const QString shown = _current_group_list ? _current_group_list->uuid : QString();
    refresh_table();
    // If the list is gone, or none was shown, the table ends with no row selected.
    if (shown.isEmpty() || !select_record(shown)) table->clearSelection();
    // Called explicitly because refresh_table cleared the selection silently: when no row is
    // selected again, no signal would come, and the tab would go on editing the old record.
    on_selection_changed();
}

}  // namespace kv8m
