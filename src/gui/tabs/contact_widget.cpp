/*
 * Shows the contacts in a list beside a form and writes each form edit straight into the selected
 * record. A selection change runs on_selection_changed(), which stores _current_contact and fills
 * the form with signals blocked; a user's edit then runs on_detail_changed(), which writes the
 * form back, repaints the row and commits. Actions that change the list or several records alter
 * the codeplug first, then call refresh_table(), then commit_edit(). Since refresh_table() leaves
 * no row selected, code that wants to keep the selection notes the uuid beforehand and calls
 * select_record() after it. Row 0 is protected throughout.
 */
#include "gui/tabs/contact_widget.h"

#include "gui/prompts.h"
#include "gui/record_usage.h"
#include "gui/tab_helpers.h"
#include "gui/userlist_download.h"
#include "gui/dialogs/talkgroup_dialog.h"
#include "kv8m_codeplug/errors.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <atomic>

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

namespace {

const char* const SELECT_HINT = "<b>Select a contact</b>";

}  // namespace

ContactWidget::ContactWidget(QWidget* parent) : EditorTab(parent) { _build_ui(); }

void ContactWidget::_build_ui() {
    QSplitter* splitter = make_tab_splitter(this);

    // List side.
    auto* left = new QWidget(splitter);
    auto* left_layout = new QVBoxLayout(left);
    left_layout->setContentsMargins(0, 0, 0, 0);
    table = new QTableView(left);
    table->setObjectName("table");
    _model = new ContactListModel(table);
    // setModel() gives the view a new selection model, so it has to come before the code below
    // that connects to table->selectionModel().
    table->setModel(_model);
    // Many rows may be selected for Edit Selected; the form follows the current row.
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    setup_table_rows(table);
    set_fitted_columns(table, COL_NAME);
    left_layout->addWidget(table);

    auto* buttons = new QHBoxLayout();
    add_button = new QPushButton("Add Contact", left);
    delete_button = new QPushButton("Delete", left);
    add_button->setObjectName("add_button");
    delete_button->setObjectName("delete_button");
    buttons->addWidget(add_button);
    buttons->addWidget(delete_button);
    talkgroups_button = new QPushButton("Add Talk Groups...", left);
    talkgroups_button->setObjectName("talkgroups_button");
    talkgroups_button->setToolTip("Add talk groups of the DMR network as group call contacts");
    buttons->addWidget(talkgroups_button);
    buttons->addStretch();
    left_layout->addLayout(buttons);

    // Form side.
    auto* right = new QWidget(splitter);
    auto* right_layout = new QVBoxLayout(right);
    right_layout->setContentsMargins(0, 0, 0, 0);
    title_label = new QLabel(SELECT_HINT, right);
    title_label->setObjectName("title_label");
    title_label->setAlignment(Qt::AlignCenter);
    title_label->setTextFormat(Qt::RichText);
    right_layout->addWidget(title_label);

    details_group = new QGroupBox("Contact Details", right);
    details_group->setObjectName("details_group");
    auto* form = new QFormLayout(details_group);
    name_edit = new QLineEdit(details_group);
    name_edit->setObjectName("name_edit");
    name_edit->setMaxLength(NAME_MAX_LENGTH);
    watch_text_field(name_edit, NAME_MAX_LENGTH, true);
    type_combo = new QComboBox(details_group);
    type_combo->setObjectName("type_combo");
    // Each entry carries its enum value as data: on_selection_changed() finds the entry by that
    // value and on_detail_changed() casts it back, so the order and the wording of the entries are
    // free to change.
    type_combo->addItem("Private Call", int(ContactType::PRIVATE));
    type_combo->addItem("Group Call", int(ContactType::GROUP));
    type_combo->addItem("All Call", int(ContactType::ALL_CALL));
    dmr_id_spin = new QSpinBox(details_group);
    dmr_id_spin->setObjectName("dmr_id_spin");
    // A spin box clamps what it is given and stops at 99 by default, so without this range an ID
    // such as 3100 would be shown, and written back, as 99.
    dmr_id_spin->setRange(1, int(ALL_CALL_ID));
    form->addRow("Name:", name_edit);
    form->addRow("Type:", type_combo);
    form->addRow("DMR ID:", dmr_id_spin);
    right_layout->addWidget(details_group);
    right_layout->addStretch();

    add_splitter_sides(splitter, left, right, 2, 1);

    _set_form_enabled(false);

    add_where_used_action(table, [this] { show_where_used(); });
    auto* bulk = new QAction("Edit Selected...", table);
    bulk->setObjectName("edit_selected_action");
    bulk->setShortcut(QKeySequence("Ctrl+E"));
    // The shortcut works only while the focus is in the table or a child of it, so Ctrl+E in the
    // form's fields does not start a bulk edit.
    bulk->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(bulk, &QAction::triggered, this, &ContactWidget::edit_selected);
    table->addAction(bulk);

    // Connected last, when all controls exist: adding the first combo entry above already changes
    // its current index, and on_detail_changed() reads all three controls.
    connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &ContactWidget::on_selection_changed);
    connect(add_button, &QPushButton::clicked, this, &ContactWidget::add_contact);
    connect(delete_button, &QPushButton::clicked, this, &ContactWidget::delete_contact);
    connect(talkgroups_button, &QPushButton::clicked, this, &ContactWidget::add_talk_groups);
    connect(name_edit, &QLineEdit::textChanged, this, &ContactWidget::on_detail_changed);
    connect(type_combo, &QComboBox::currentIndexChanged, this, &ContactWidget::on_detail_changed);
    connect(dmr_id_spin, &QSpinBox::valueChanged, this, &ContactWidget::on_detail_changed);
}

// ---- contract ----------------------------------------------------------------------

void ContactWidget::load_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    refresh_table();
}

void ContactWidget::save_to_codeplug(Codeplug&) {}

// ---- list --------------------------------------------------------------------------

QString ContactWidget::type_text(ContactType type) { return ContactListModel::type_text(type); }

void ContactWidget::refresh_table() {
    if (!_codeplug) return;
    {
        // The selection is cleared in steps here. With the signals blocked the form does not
        // follow the half-done states; the explicit on_selection_changed() at the end brings it up
        // to date once.
        const QSignalBlocker blocker(table->selectionModel());
        table->clearSelection();
        // set_codeplug() reloads by itself, so either branch rebuilds the rows exactly once.
        if (_model->codeplug() != _codeplug)
            _model->set_codeplug(_codeplug);
        else
            _model->reload();
        table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    }
    // The rows were replaced, so the column widths are worked out anew for the whole table.
    fit_columns(table);
    // No row is selected after a rebuild: the form follows.
    on_selection_changed();
}

int ContactWidget::row_count() const { return _model->rowCount(); }

void ContactWidget::set_current_row(int row) {
    // A row outside the list counts as none: with 5 rows, both -1 and 5 clear the current index
    // and the selection.
    if (row >= 0 && row < _model->rowCount())
        table->selectionModel()->setCurrentIndex(_model->index(row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        table->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
}

QString ContactWidget::cell_text(int row, int column) const { return _model->index(row, column).data().toString(); }

int ContactWidget::current_row() const {
    // A current cell left over without a selection (focus moving into an empty
    // view) is no choice of the user's.
    const int row = table->currentIndex().row();
    if (row < 0 || !table->selectionModel()->isRowSelected(row, QModelIndex())) return -1;
    return row;
}

ContactPtr ContactWidget::contact_at_row(int row) const { return _codeplug ? _model->contact_at(row) : nullptr; }

// ---- form --------------------------------------------------------------------------

void ContactWidget::_set_form_enabled(bool enabled) {
    name_edit->setEnabled(enabled);
    type_combo->setEnabled(enabled);
    dmr_id_spin->setEnabled(enabled);
}

void ContactWidget::on_selection_changed() {
    const int row = current_row();
    const ContactPtr contact = row >= 0 ? contact_at_row(row) : nullptr;
    // Set before the form is filled, and set to null when nothing is selected, which makes
    // on_detail_changed() ignore signals from the emptied form.
    _current_contact = contact;
    if (!contact) {
        title_label->setText(SELECT_HINT);
        // No contact: the form shows none, not the last one greyed out.
        clear_form(details_group);
        _set_form_enabled(false);
        return;
    }
    {
        // _current_contact is already the new contact. Unblocked, setText() would run
        // on_detail_changed() at once and write the previous contact's type and ID, still in the
        // other two controls, into the new record.
        const QSignalBlocker b1(name_edit);
        const QSignalBlocker b2(type_combo);
        const QSignalBlocker b3(dmr_id_spin);
        name_edit->setText(contact->name);
        remark_text_field(name_edit);
        // Kept as the name to fall back on: on_detail_changed() puts it back into the record while
        // the name field is blank.
        _loaded_name = contact->name;
        const int type_index = type_combo->findData(int(contact->contact_type));
        if (type_index >= 0) type_combo->setCurrentIndex(type_index);
        dmr_id_spin->setValue(int(contact->dmr_id));
    }
    // The first contact is shown with its values, but the disabled controls keep the user from
    // changing them.
    if (row == 0) {
        title_label->setText(bold(contact->name) + " (Protected)");
        _set_form_enabled(false);
    } else {
        title_label->setText(bold(contact->name));
        _set_form_enabled(true);
    }
}

void ContactWidget::set_name_text(const QString& text) { name_edit->setText(text); }

// Writes the whole form into the record, whichever of the three controls fired. That is only right
// because the form was completely filled from this contact when it was selected.
void ContactWidget::on_detail_changed() {
    const ContactPtr contact = _current_contact;
    if (!contact) return;
    // A blank name would make the contact an empty slot that the next save drops with
    // every reference to it: the field says so and the record keeps the name it had
    // when it was selected.
    contact->name = is_blank_text(name_edit->text(), NAME_MAX_LENGTH) ? _loaded_name : name_edit->text();
    contact->contact_type = ContactType(type_combo->currentData().toInt());
    if (contact->contact_type == ContactType::ALL_CALL) {
        // An all-call contact has a fixed ID, 16777215. The spin box is set with its signal
        // blocked, or this slot would run again inside itself; the line after the block then
        // copies the forced value into the record.
        const QSignalBlocker blocker(dmr_id_spin);
        dmr_id_spin->setValue(int(ALL_CALL_ID));
    }
    contact->dmr_id = dmr_id_spin->value();

    // The row showing this contact (the current one) follows.
    const int row = _model->row_of(contact->uuid);
    // Only this row is repainted and measured. A full refresh_table() would drop the selection and
    // empty the form while the user is typing.
    if (row >= 0) {
        _model->contact_changed(contact->uuid);
        widen_columns_for_row(table, row);
    }
    title_label->setText(bold(contact->name));
    // The second text joins the contact's uuid with the address of the control that sent the
    // signal: further keystrokes in one field repeat it, while another field or another contact
    // gives a different one.
    commit_edit(QStringLiteral("Edit Contact \"%1\"").arg(contact->name),
                QStringLiteral("contact %1 %2").arg(contact->uuid).arg(quintptr(sender())));
}

void ContactWidget::select_rows(const QList<int>& rows) {
    // The loop below only adds to the selection, so what was selected before has to go first.
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void ContactWidget::edit_selected() {
    if (!_codeplug) return;
    QList<int> rows;
    for (const QModelIndex& index : table->selectionModel()->selectedRows()) rows << index.row();
    // Sorted because the selection need not come in row order: chosen.front(), which supplies the
    // suggested type and perhaps the name in the undo text, is then the topmost editable row.
    std::sort(rows.begin(), rows.end());
    std::vector<ContactPtr> chosen;
    int protected_rows = 0;
    for (int row : rows) {
        // Row 0 is skipped but counted, so that the closing message can say it was left alone.
        // Selecting rows 0, 2 and 5 changes two contacts and reports one protected.
        if (row == 0) {
            ++protected_rows;
            continue;
        }
        if (const ContactPtr contact = contact_at_row(row)) chosen.push_back(contact);
    }
    if (chosen.empty()) {
        prompts().warning(this, "Edit Selected", "Select the contacts to edit first (the first contact is protected).");
        return;
    }
    // "All Call" is left out: it would give every contact the all-call ID.
    const QStringList types{"Private Call", "Group Call"};
    // The suggestion comes from the first chosen contact alone: 0 is "Private Call", and anything
    // else, an all-call contact included, suggests "Group Call".
    const int shared = chosen.front()->contact_type == ContactType::PRIVATE ? 0 : 1;
    const std::optional<QString> picked = prompts().get_item(
        this, "Edit Selected", QStringLiteral("Call type for %1 contact(s):").arg(chosen.size()), types, shared);
    // Nothing has been changed up to here, so a cancelled prompt leaves neither an edit nor an
    // undo step.
    if (!picked) return;
    const ContactType type = *picked == types[0] ? ContactType::PRIVATE : ContactType::GROUP;
    // Only the type changes; each contact keeps its DMR ID.
    for (const ContactPtr& contact : chosen) contact->contact_type = type;
    // Has to be read before refresh_table(), which resets _current_contact.
    const QString current = _current_contact ? _current_contact->uuid : QString();
    refresh_table();
    if (!current.isEmpty()) select_record(current);
    commit_edit(chosen.size() == 1 ? QStringLiteral("Edit Contact \"%1\"").arg(chosen.front()->name)
                                   : QStringLiteral("Edit %1 Contacts").arg(chosen.size()));
    if (protected_rows > 0)
        prompts().information(
            this, "Edit Selected",
            QStringLiteral("Changed %1 contact(s); the first contact (All call) keeps its type.").arg(chosen.size()));
}

// ---- actions -----------------------------------------------------------------------

void ContactWidget::add_contact() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    // The limit and the new name go by the listed contacts, while the index below goes by all
    // records. With 12 records of which 10 are listed, the new one is "Contact 11" with index 13.
    const int listed = int(_codeplug->get_active_contacts().size());
    if (listed >= MAX_CONTACTS) {
        prompts().warning(this, "Warning", QStringLiteral("Maximum contacts reached (%1)").arg(MAX_CONTACTS));
        return;
    }
    Contact contact;
    contact.name = QStringLiteral("Contact %1").arg(listed + 1);
    contact.contact_type = ContactType::GROUP;
    contact.dmr_id = 1;
    // The slot number it will be written to, so lists ordered by index place it last
    // until the next write renumbers everything.
    contact.index = int(_codeplug->contacts.size()) + 1;
    _codeplug->add_contact(std::move(contact));
    refresh_table();
    commit_edit("Add Contact");
}

void ContactWidget::delete_contact() {
    const int row = current_row();
    // This pointer keeps the record alive after it is erased from the codeplug, so its uuid and
    // name can still be used below.
    const ContactPtr contact = row >= 0 ? contact_at_row(row) : nullptr;
    if (!contact) {
        prompts().warning(this, "Warning", "No contact selected");
        return;
    }
    if (row == 0) {
        prompts().warning(this, "Cannot Delete", "The first contact (All call) cannot be deleted.");
        return;
    }
    // The usage note is made while the references still exist; they are cleared only after the
    // user agrees. "No" is the default button.
    const QString question = QStringLiteral("Delete contact \"%1\"?%2")
                                 .arg(contact->name, usage_note(*_codeplug, RecordKind::CONTACT, contact->uuid));
    if (prompts().question(this, "Confirm Delete", question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) !=
        QMessageBox::Yes)
        return;
    auto& list = _codeplug->contacts;
    // Removes by pointer, so only this very record goes, even if another has the same name or DMR
    // ID.
    list.erase(std::remove(list.begin(), list.end(), contact), list.end());
    // Nothing may keep calling a contact that is gone; an undo brings the
    // references back with it.
    for (const ChannelPtr& channel : _codeplug->channels)
        if (channel->contact_uuid == contact->uuid) channel->contact_uuid.clear();
    for (const GroupListPtr& group_list : _codeplug->group_lists) group_list->contacts.removeAll(contact->uuid);
    refresh_table();
    _current_contact = nullptr;
    // Committed after the references are cleared, so that the contact and its references go in a
    // single undo step.
    commit_edit(QStringLiteral("Delete Contact \"%1\"").arg(contact->name));
}

// Makes the contact's row the current and only selected one and scrolls to it. False means the
// model does not list that uuid, and the selection is then left as it was.
bool ContactWidget::select_record(const QString& uuid) {
    const int row = _model->row_of(uuid);
    if (row < 0) return false;
    const QModelIndex index = _model->index(row, COL_NUMBER);
    table->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table->scrollTo(index);
    return true;
}

void ContactWidget::show_where_used() {
    const ContactPtr contact = current_row() >= 0 ? contact_at_row(current_row()) : nullptr;
    if (!contact || !_codeplug) return;
    // A null result means no user of the contact was picked; otherwise the signal passes on the
    // kind and uuid of the record to show.
    if (const auto user = pick_where_used(this, *_codeplug, ref_of(*_codeplug, *contact)))
        emit show_record(int(user->kind), user->uuid);
}

// ---- document ----------------------------------------------------------------------

void ContactWidget::load_document() { load_codeplug(document()->codeplug()); }

void ContactWidget::refresh_records(const CodeplugChange& change) {
    // Tries the cheap way first: if changed_in_place() yields a list of uuids, just those rows are
    // repainted. The two callbacks tell it whether a contact still exists with content and which
    // row shows it.
    if (!change.any(RecordKind::CONTACT)) return;
    // Contacts edited in place repaint their rows; the selection stays.
    const auto edited = _codeplug ? changed_in_place(
                                        change, RecordKind::CONTACT,
                                        [this](const QString& uuid) {
                                            const ContactPtr contact = _codeplug->get_contact(uuid);
                                            return contact && !contact->is_empty();
                                        },
                                        [this](const QString& uuid) { return _model->row_of(uuid); })
                                  : std::nullopt;
    // No list of in-place edits is available, so the rows are rebuilt; refresh() restores the
    // selection by uuid.
    if (!edited) {
        refresh(CodeplugPart::CONTACTS);
        return;
    }
    for (const QString& uuid : *edited) {
        _model->contact_changed(uuid);
        if (const int row = _model->row_of(uuid); row >= 0) widen_columns_for_row(table, row);
    }
    // The form is filled again only if its own contact is among the edited ones, which also renews
    // _loaded_name.
    if (_current_contact && edited->contains(_current_contact->uuid)) on_selection_changed();
}

void ContactWidget::refresh(CodeplugParts parts) {
    if (!(parts & CodeplugPart::CONTACTS)) return;
    // Noted first, because refresh_table() resets _current_contact. If that contact is no longer
    // listed, select_record() fails and the form ends up empty.
    const QString shown = _current_contact ? _current_contact->uuid : QString();
    refresh_table();
    if (shown.isEmpty() || !select_record(shown)) table->clearSelection();
    on_selection_changed();
}

// ---- talk groups -------------------------------------------------------------------

void ContactWidget::add_talk_groups() {
    if (!_codeplug) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    // Asked afresh each time: the cached copy's validators make an unchanged list cost
    // nothing. The download runs on a thread while a dialog that can cancel it shows.
    TalkGroupRequest request;
    request.url = QUrl(talk_groups_url());
    request.cache_folder = talk_group_folder();
    request.min_entries = talk_groups_min_entries();
    // Set by the dialog on the GUI thread and read by the download on its own thread, hence
    // atomic. It is declared outside the block below so that it outlives the thread that refers to
    // it.
    std::atomic<bool> cancel{false};
    request.cancelled = [&cancel] { return cancel.load(); };
    TalkGroupOutcome got;
    {
        // Minimum and maximum are both 0, which makes the bar a busy indicator without a
        // percentage. The block closes the dialog before any later message is shown.
        QProgressDialog wait(QStringLiteral("Fetching the talk groups from %1...").arg(request.url.host()), "Cancel", 0,
                             0, this);
        wait.setObjectName("talkgroups_progress");
        wait.setWindowTitle("Add Talk Groups");
        wait.setWindowModality(Qt::WindowModal);
        wait.setMinimumDuration(0);
        connect(&wait, &QProgressDialog::canceled, this, [&cancel] { cancel = true; });
        std::unique_ptr<QThread> thread(QThread::create([&] { got = download_talk_groups(request); }));
        QEventLoop loop;
        // Connected before start(). The signal comes from the worker thread and is queued for the
        // loop, so even a download that ends before exec() still stops it.
        connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit);
        wait.show();
        thread->start();
        loop.exec();
        // The worker writes to got by reference; only after wait() may this thread read it and let
        // the thread object go.
        thread->wait();
    }
    const ListCache cache = talk_group_cache(request.cache_folder);
    std::vector<TalkGroup> groups;
    QString source = got.message;
    if (got.ok) {
        groups = std::move(got.groups);
    } else {
        // A cancel is told from a failure by the start of the message alone. Either way a list
        // kept from before is still offered; a cancel merely skips the warning.
        const bool cancelled = got.message.startsWith(QLatin1String("Download cancelled"));
        if (!cache.has_data()) {
            if (!cancelled) prompts().warning(this, "Download Failed", got.message);
            return;
        }
        if (!cancelled) prompts().warning(this, "Download Failed", got.message);
        // The kept file may itself be unreadable; then there is nothing left to offer and the
        // action ends.
        try {
            groups = read_talk_groups(cache.data_path());
        } catch (const Error& e) {
            prompts().warning(this, "Download Failed", e.message());
            return;
        }
        source = QStringLiteral("Talk group list from %1 (kept from before)").arg(cache.info()->date_text());
    }
    // Only group contacts count as present: a private contact with ID 91 does not mark talk group
    // 91 as already there.
    QSet<qint64> present;
    for (const ContactPtr& c : _codeplug->get_active_contacts())
        if (c->contact_type == ContactType::GROUP) present.insert(c->dmr_id);
    TalkGroupDialog dialog(this, std::move(groups), present, source);
    if (prompts().run(dialog) != QDialog::Accepted) return;
    const std::vector<TalkGroup> chosen = dialog.chosen();
    if (chosen.empty()) return;
    // The qualifier is needed: inside this class the plain name means the member function, which
    // hides the free one.
    const TalkGroupAddReport report = kv8m::add_talk_groups(*_codeplug, chosen, dialog.group_list_name());
    // If no contact was added and no group list is named, no undo step is made, but the report is
    // still shown.
    if (report.added > 0 || !report.group_list.isEmpty()) {
        refresh_table();
        commit_edit("Add Talk Groups");
    }
    prompts().information(this, "Talk Groups Added", report.lines().join(u'\n'));
}

}  // namespace kv8m
