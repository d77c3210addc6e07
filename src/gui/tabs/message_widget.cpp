/*
 * Shows the radio's short messages in four tables, one per message type, and moves them between
 * the tables and the radio. Each table is drawn from its own list of messages: loading fills the
 * list and rebuilds the rows, and an edit finds its message by the uuid kept in the row's first
 * cell, changes the list, then updates the marks and the note below. The tab fills all four lists
 * from one store after a read and collects them again on request. A write takes only the presets,
 * and goes ahead only after their texts have passed the checks for what the radio can store and
 * show.
 */
#include "gui/tabs/message_widget.h"

#include "gui/dialogs/message_radio_dialog.h"
#include "gui/prompts.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/radio_charset.h"

#include <QBrush>
#include <QColor>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv8m {

namespace {

QString call_type_text(CallType type) {
    switch (type) {
        case CallType::PRIVATE: return QStringLiteral("Private");
        case CallType::GROUP: return QStringLiteral("Group");
        case CallType::ALL_CALL: return QStringLiteral("All Call");
    }
    // Reached only by a value outside the listed cases, since a C++ enum variable can hold one;
    // the cell then shows a dash.
    return QStringLiteral("-");
}

QTableWidgetItem* read_only_item(const QString& text) {
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

// The text as it fits the 200-byte field: a text longer than the field loses its
// tail, never half a character; a text the field cannot hold at all stays as typed,
// flagged, and the write refuses it.
QString fit_text(const QString& text) {
    // An empty result for a text that was not empty is read as "cannot be stored at all". The
    // typed text is kept then, so the user can still see and correct it; an emptied cell stays
    // empty.
    const QString written = message_text_written(text);
    return written.isEmpty() && !text.isEmpty() ? text : written;
}

}  // namespace

// ---- one list -------------------------------------------------------------------------

MessageListWidget::MessageListWidget(MessageType msg_type_, int max_count_, bool editable_, QWidget* parent)
    : QWidget(parent), msg_type(msg_type_), max_count(max_count_), editable(editable_) {
    auto* layout = new QVBoxLayout(this);
    table = new QTableWidget(this);
    table->setObjectName("table");
    // Inbox and outbox tables get five columns, the other two types get two. The text is the last
    // column in both layouts, so message_column() is 4 or 1.
    const bool detailed = msg_type == MessageType::INBOX || msg_type == MessageType::OUTBOX;
    const QStringList headers = detailed ? QStringList{"#", "Type", "ID", "Time", "Message"}
                                         : QStringList{"#", "Message"};
    table->setColumnCount(int(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    setup_table_rows(table);
    QHeaderView* header = table->horizontalHeader();
    // message_column() is worked out from the column count, so setColumnCount() has to come before
    // this loop.
    for (int c = 0; c < message_column(); ++c) header->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    header->setSectionResizeMode(message_column(), QHeaderView::Stretch);
    if (!editable) table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The signal fires for changes made by code as well as by the user, which is why code that
    // touches items sets _loading first.
    connect(table, &QTableWidget::itemChanged, this, &MessageListWidget::_on_item_changed);
    layout->addWidget(table);
    // Messages whose text the radio cannot store, said where they are typed.
    problem_label = new QLabel(this);
    problem_label->setObjectName("problem_label");
    problem_label->setWordWrap(true);
    // The label repeats message texts, and plain text keeps one such as "<b>" from being taken as
    // markup.
    problem_label->setTextFormat(Qt::PlainText);
    set_themed_style(problem_label, warning_style);
    problem_label->hide();
    layout->addWidget(problem_label);
    // The marked cells take the warning colour of the theme in use.
    follow_theme(this, [this] {
        // Row i shows messages[i], because refresh_table() fills the rows in list order. Both
        // bounds are checked, so a repaint is harmless while the two differ in length.
        for (int row = 0; row < table->rowCount() && row < messages.size(); ++row)
            if (QTableWidgetItem* item = table->item(row, message_column())) _flag(item, messages[row]);
    });

    // In a list that is not editable both buttons stay null, so check the pointers before using
    // them elsewhere.
    if (editable) {
        auto* row = new QHBoxLayout;
        add_button = new QPushButton("Add Message", this);
        add_button->setObjectName("add_button");
        connect(add_button, &QPushButton::clicked, this, &MessageListWidget::add_message);
        row->addWidget(add_button);
        delete_button = new QPushButton("Delete", this);
        delete_button->setObjectName("delete_button");
        connect(delete_button, &QPushButton::clicked, this, &MessageListWidget::delete_message);
        row->addWidget(delete_button);
        row->addStretch();
        layout->addLayout(row);
    }
}

int MessageListWidget::message_column() const { return table->columnCount() - 1; }

int MessageListWidget::row_count() const { return table->rowCount(); }

int MessageListWidget::current_row() const { return table->currentRow(); }

void MessageListWidget::set_current_row(int row) { set_current_table_row(table, row); }

QString MessageListWidget::cell_text(int row, int column) const { return table_cell_text(table, row, column); }

// Replaces the whole list, edits included, and does not emit data_modified, as loading is no user
// edit.
void MessageListWidget::load_messages(const QList<Message>& list) {
    messages = list;
    refresh_table();
}

// Drops all rows and builds them again, so the current row is lost and a caller that needs one
// must set it afterwards. _loading stays true during the fill; without it each setItem() would
// reach _on_item_changed() as if typed.
void MessageListWidget::refresh_table() {
    _loading = true;
    table->setRowCount(0);
    table->setRowCount(int(messages.size()));
    for (int row = 0; row < messages.size(); ++row) {
        const Message& m = messages[row];
        // The stored index counts from 0 and the table from 1: index 4 is shown as 5. The number
        // is the message's slot, not its row, so it can have gaps.
        auto* slot = new ShadedItem(QString::number(m.index + 1), true);
        slot->setFlags(slot->flags() & ~Qt::ItemIsEditable);
        slot->setData(Qt::UserRole, m.uuid);
        table->setItem(row, 0, slot);
        // True only for the five-column layout. With two columns the text sits in column 1 and
        // these cells do not exist.
        if (message_column() > 1) {
            table->setItem(row, 1, read_only_item(call_type_text(m.call_type)));
            table->setItem(row, 2, read_only_item(m.contact_id > 0 ? QString::number(m.contact_id) : "-"));
            table->setItem(row, 3, read_only_item(m.timestamp ? m.timestamp->toString("yy-MM-dd HH:mm:ss") : "-"));
        }
        auto* text = new QTableWidgetItem(m.text);
        if (!editable) text->setFlags(text->flags() & ~Qt::ItemIsEditable);
        table->setItem(row, message_column(), text);
        // _flag() puts _loading back to the value it found, here true, so the rest of the fill
        // stays silent.
        _flag(text, m);
    }
    _loading = false;
    _show_problems();
}

QStringList MessageListWidget::problems() const {
    QStringList out;
    for (const Message& m : messages)
        if (const QString line = message_problem_line(m); !line.isEmpty()) out << line;
    return out;
}

QStringList MessageListWidget::warnings() const {
    QStringList out;
    if (!editable) return out;  // a received message is never written back
    for (const Message& m : messages)
        if (const QString line = message_charset_warning_line(m); !line.isEmpty()) out << line;
    return out;
}

QStringList MessageListWidget::lacking_texts() const {
    QStringList out;
    if (!editable) return out;
    for (const Message& m : messages)
        if (const QStringList missing = message_latin1_only_characters(m.text); !missing.isEmpty())
            out << QStringLiteral("preset message %1 \"%2\": %3")
                       .arg(QString::number(m.index + 1), m.text, missing.join(QStringLiteral(", ")));
    return out;
}

// Changes only texts that have such characters and that really differ after the replacement; those
// are the ones counted. The table is rebuilt and data_modified sent once for the whole batch, and
// not at all when nothing changed.
int MessageListWidget::replace_unsupported_characters() {
    int changed = 0;
    for (Message& m : messages) {
        if (message_latin1_only_characters(m.text).isEmpty()) continue;
        // The length limit matters because a replacement can be longer than the letter it stands
        // for: "ä" becomes "ae".
        const QString nearest = nearest_radio_text(m.text, MESSAGE_TEXT_MAX_LENGTH);
        if (nearest == m.text) continue;
        m.text = nearest;
        ++changed;
    }
    if (changed == 0) return 0;
    refresh_table();
    emit data_modified();
    return changed;
}

// Puts the cell into one of three states: cannot be stored, shown differently, or plain. The first
// wins when both apply. Each branch sets tooltip, text colour and background, so nothing remains
// from the state before the edit.
void MessageListWidget::_flag(QTableWidgetItem* item, const Message& m) {
    const QString problem = message_text_problem(m.text);
    const QStringList lacking = editable ? message_latin1_only_characters(m.text) : QStringList();
    // Called both during a fill (_loading true) and after an edit (_loading false), so the old
    // value is restored instead of simply clearing the flag.
    const bool was_loading = _loading;
    _loading = true;  // marking the cell is no edit
    if (!problem.isEmpty()) {
        item->setToolTip(QStringLiteral("The radio cannot store this text: ") + problem);
        item->setForeground(QBrush(QColor(error_color())));
        item->setBackground(QBrush());
    } else if (!lacking.isEmpty()) {
        item->setToolTip(QStringLiteral("The radio's character set (GBK) lacks %1: this text is stored as ISO 8859-1 "
                                        "and the radio shows it differently.")
                             .arg(lacking.join(QStringLiteral(", "))));
        item->setForeground(QBrush(QColor(warning_text_color())));
        item->setBackground(QBrush(QColor(warning_background_color())));
    } else {
        item->setToolTip(QString());
        item->setForeground(QBrush());
        item->setBackground(QBrush());
    }
    _loading = was_loading;
}

// Builds the note from the message list, not from the cells, so the list must be up to date before
// the call.
void MessageListWidget::_show_problems() {
    const QStringList lines = problems();
    const QStringList warned = warnings();
    QStringList note;
    if (!lines.isEmpty())
        note << lines.join('\n') + QStringLiteral("\nChange the text before writing: the radio would store it empty.");
    if (!warned.isEmpty())
        note << warned.join('\n') + QStringLiteral("\nWrite Presets offers to replace them with the nearest letters "
                                                   "the radio shows (ä → ae, ö → oe, ß → ss).");
    problem_label->setText(note.join('\n'));
    problem_label->setVisible(!note.isEmpty());
}

// The pointer leads into the list itself. Appending, removing or reloading messages can make it
// invalid, so use it at once and do not keep it.
Message* MessageListWidget::_find(const QString& uuid) {
    for (Message& m : messages)
        if (m.uuid == uuid) return &m;
    return nullptr;
}

// Takes a typed text into the message list. Changes made by code, read-only lists and other
// columns are ignored. The text is first cut to what the field holds, and the cell is corrected if
// that shortened it, so cell and list agree.
void MessageListWidget::_on_item_changed(QTableWidgetItem* item) {
    if (_loading || !editable || item->column() != message_column()) return;
    const QString typed = item->text();
    const QString fitted = fit_text(typed);
    if (fitted != typed) {
        _loading = true;  // putting the shorter text back is no second edit
        item->setText(fitted);
        _loading = false;
    }
    QTableWidgetItem* slot = table->item(item->row(), 0);
    Message* m = slot ? _find(slot->data(Qt::UserRole).toString()) : nullptr;
    if (!m) return;
    // The list is changed first, since the mark, the note and whoever receives data_modified all
    // read the new text from it.
    m->text = fitted;
    _flag(item, *m);
    _show_problems();
    emit data_modified();
}

// Gives the new message the lowest free slot. With indexes 0, 1 and 3 in use it gets index 2,
// shown as 3, yet its row comes last because the message is appended to the list.
void MessageListWidget::add_message() {
    if (messages.size() >= max_count) {
        prompts().warning(this, "Warning", QStringLiteral("Maximum messages reached (%1)").arg(max_count));
        return;
    }
    QList<bool> used(max_count, false);
    // Indexes outside the range are skipped, as they would reach past the end of `used`. Two
    // messages with the same index simply mark one slot.
    for (const Message& m : messages)
        if (m.index >= 0 && m.index < max_count) used[m.index] = true;
    const int index = int(used.indexOf(false));
    if (index < 0) {  // every slot taken by messages beyond the count
        prompts().warning(this, "Warning", QStringLiteral("Maximum messages reached (%1)").arg(max_count));
        return;
    }
    Message m;
    m.index = index;
    m.message_type = msg_type;
    messages.append(m);
    refresh_table();
    // The empty message is already reported here; the text typed into the opened cell is reported
    // again by _on_item_changed().
    emit data_modified();
    const int row = int(messages.size()) - 1;
    table->setCurrentCell(row, message_column());
    table->editItem(table->item(row, message_column()));
}

void MessageListWidget::delete_message() {
    const int row = table->currentRow();
    QTableWidgetItem* slot = row >= 0 ? table->item(row, 0) : nullptr;
    if (!slot) {
        prompts().warning(this, "Warning", "No message selected");
        return;
    }
    // The uuid is copied out because refresh_table() destroys the item that holds it.
    const QString uuid = slot->data(Qt::UserRole).toString();
    const Message* m = _find(uuid);
    if (!m) return;
    const auto answer = prompts().question(this, "Confirm Delete",
                                           QStringLiteral("Delete message #%1?").arg(m->index + 1),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    // Removal goes by uuid, so it does not depend on the row or on the pointer found before the
    // question. The other messages keep their index: deleting number 2 of 1, 2, 3 leaves 1 and 3,
    // and the next add fills the gap.
    messages.removeIf([&](const Message& x) { return x.uuid == uuid; });
    refresh_table();
    emit data_modified();
}

// ---- the tab --------------------------------------------------------------------------

MessageWidget::MessageWidget(QWidget* parent) : EditorTab(parent) {
    auto* layout = new QVBoxLayout(this);
    note_label =
        new QLabel("Messages are stored on the radio's SPI flash, separate from the codeplug file. "
                   "Use 'Read from Radio' to load messages, and 'Write Presets to Radio' to save preset messages.",
                   this);
    note_label->setObjectName("note_label");
    note_label->setWordWrap(true);
    set_themed_style(note_label, [] { return hint_style(0, true) + " padding: 5px;"; });
    layout->addWidget(note_label);

    auto* buttons = new QHBoxLayout;
    read_button = new QPushButton("Read from Radio...", this);
    read_button->setObjectName("read_button");
    connect(read_button, &QPushButton::clicked, this, &MessageWidget::read_from_radio);
    buttons->addWidget(read_button);
    write_button = new QPushButton("Write Presets to Radio...", this);
    write_button->setObjectName("write_button");
    connect(write_button, &QPushButton::clicked, this, &MessageWidget::write_to_radio);
    buttons->addWidget(write_button);
    buttons->addStretch();
    layout->addLayout(buttons);

    sub_tabs = new QTabWidget(this);
    sub_tabs->setObjectName("sub_tabs");
    // The type given here also selects the list in the store that the table is loaded from and
    // saved to, and only the presets are created editable.
    presets_widget = new MessageListWidget(MessageType::PRESET, MAX_PRESET_MESSAGES, true, sub_tabs);
    drafts_widget = new MessageListWidget(MessageType::DRAFT, MAX_DRAFT_MESSAGES, false, sub_tabs);
    inbox_widget = new MessageListWidget(MessageType::INBOX, MAX_INBOX_MESSAGES, false, sub_tabs);
    outbox_widget = new MessageListWidget(MessageType::OUTBOX, MAX_OUTBOX_MESSAGES, false, sub_tabs);
    presets_widget->setObjectName("presets_widget");
    drafts_widget->setObjectName("drafts_widget");
    inbox_widget->setObjectName("inbox_widget");
    outbox_widget->setObjectName("outbox_widget");
    sub_tabs->addTab(presets_widget, "Presets");
    sub_tabs->addTab(drafts_widget, "Drafts");
    sub_tabs->addTab(inbox_widget, "Inbox");
    sub_tabs->addTab(outbox_widget, "Outbox");
    layout->addWidget(sub_tabs, 1);
}

QList<MessageListWidget*> MessageWidget::_lists() const {
    return {presets_widget, drafts_widget, inbox_widget, outbox_widget};
}

// Overwrites all four lists, so preset edits that were not written to the radio are lost.
void MessageWidget::load_message_store(const MessageStore& store) {
    message_store = store;
    for (MessageListWidget* w : _lists()) w->load_messages(message_store.list(w->msg_type));
}

// Edits live in the sub-tabs, and message_store lags behind until this call copies them back. Get
// the store through here instead of reading the member.
MessageStore MessageWidget::get_message_store() {
    for (MessageListWidget* w : _lists()) message_store.list(w->msg_type) = w->get_messages();
    return message_store;
}

// The tab keeps its present messages if the dialog is not accepted or yields no store; the lists
// are replaced only once a store is there.
void MessageWidget::read_from_radio() {
    MessageRadioDialog dialog(this, "read");
    if (prompts().run(dialog) != QDialog::Accepted) return;
    const std::optional<MessageStore> store = dialog.get_message_store();
    if (!store) return;
    load_message_store(*store);
    prompts().information(this, "Success",
                          QStringLiteral("Loaded %1, %2, %3 and %4.")
                              .arg(count_text(store->get_active_presets().size(), QStringLiteral("preset")),
                                   count_text(store->get_active_drafts().size(), QStringLiteral("draft")),
                                   count_text(store->get_active_inbox().size(), QStringLiteral("inbox message")),
                                   count_text(store->get_active_outbox().size(), QStringLiteral("outbox message"))));
}

// The checks run in order: no presets, texts that cannot be stored, then letters the radio lacks.
// One text that fails the second check stops the whole write, not just its own message.
void MessageWidget::write_to_radio() {
    const QList<Message>& presets = presets_widget->get_messages();
    if (presets.isEmpty()) {
        prompts().warning(this, "Warning", "No preset messages to write.");
        return;
    }
    // A text the radio cannot store would arrive empty: nothing is written.
    const QStringList problems = presets_widget->problems();
    if (!problems.isEmpty()) {
        prompts().warning(this, "Write Presets",
                          QStringLiteral("The presets were not written: the radio cannot store these texts.\n\n") +
                              problems.join('\n'));
        return;
    }
    // Letters the radio's character set lacks go as ISO 8859-1 and show as others:
    // asked as the window asks before a codeplug is saved or written.
    if (const QStringList lacking = presets_widget->lacking_texts(); !lacking.isEmpty()) {
        const int answer = prompts().choice(this, "Characters the Radio Lacks",
                                            radio_lacks_question(lacking, MAX_PRESET_MESSAGES, QString()),
                                            {{"Replace", QMessageBox::AcceptRole},
                                             {"Write As Typed", QMessageBox::DestructiveRole},
                                             {"Cancel", QMessageBox::RejectRole}},
                                            QMessageBox::Warning);
        // The answer is the position in the button list: 0 replaces the letters, 1 goes on with
        // the texts unchanged, and anything else ends the write. A replacement is a real edit of
        // the presets and stays even if the dialog below is cancelled.
        if (answer == 0)
            presets_widget->replace_unsupported_characters();
        else if (answer != 1)
            return;
    }
    // The list is fetched after the question, so replaced texts are the ones handed to the dialog.
    MessageRadioDialog dialog(this, "write", presets_widget->get_messages(), "presets");
    prompts().run(dialog);
}

}  // namespace kv8m
