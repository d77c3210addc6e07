#pragma once
#include "gui/tabs/editor_tabs.h"
// The Messages tab: the radio's short messages as last read from the radio, in
// four sub-tabs (presets, drafts, inbox, outbox). Only the presets are edited
// here, and only the presets are written back. The messages belong to no
// codeplug file: they live in the tab from one read to the next.
//
// Like the codeplug tabs, each row carries its message's uuid in the first cell
// (Qt::UserRole) and every action finds its message by that uuid; filling the
// table is no user edit (`_loading`), and every box goes through prompts().
#include "kv8m_codeplug/messages.h"

#include <QList>
#include <QWidget>

class QLabel;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTableWidgetItem;

namespace kv8m {

class MessageListWidget : public QWidget {
    Q_OBJECT
public:
    MessageListWidget(MessageType msg_type, int max_count, bool editable, QWidget* parent = nullptr);

    void load_messages(const QList<Message>& list);
    const QList<Message>& get_messages() const { return messages; }

    // Rebuilds the rows from `messages`, in list order.
    void refresh_table();
    // The column of the message text.
    int message_column() const;

    int row_count() const;
    int current_row() const;
    // Makes the row current and the only selected one, as a click does (-1: none).
    void set_current_row(int row);
    QString cell_text(int row, int column) const;
    // A line per message whose text the radio cannot store (message_problem_line).
    QStringList problems() const;
    // A line per edited message whose text has letters the radio's character set
    // lacks, which are written as ISO 8859-1 (message_charset_warning_line).
    QStringList warnings() const;
    // Those messages as the question before a write lists them:
    // 'preset message 3 "Bin unterwegs, später": ä'.
    QStringList lacking_texts() const;
    // Puts the nearest letters the radio shows in those texts (nearest_radio_text for
    // the text field); the number of texts changed.
    int replace_unsupported_characters();

    const MessageType msg_type;
    const int max_count;
    const bool editable;

public slots:
    void add_message();
    void delete_message();

signals:
    void data_modified();

private slots:
    void _on_item_changed(QTableWidgetItem* item);

private:
    Message* _find(const QString& uuid);
    // Marks the text cell of a message the radio cannot store (the error colour) or
    // shows differently (the warning colours), with a tooltip saying why.
    void _flag(QTableWidgetItem* item, const Message& message);
    // The note under the table that lists those messages; hidden when there are none.
    void _show_problems();

    QList<Message> messages;
    bool _loading = false;

    QTableWidget* table = nullptr;
    QLabel* problem_label = nullptr;
    QPushButton* add_button = nullptr;     // presets only
    QPushButton* delete_button = nullptr;  // presets only
};

class MessageWidget : public EditorTab {
    Q_OBJECT
public:
    explicit MessageWidget(QWidget* parent = nullptr);

    void load_message_store(const MessageStore& store);
    // The store, with each list taken back from its sub-tab.
    MessageStore get_message_store();

public slots:
    void read_from_radio();
    void write_to_radio();

private:
    QList<MessageListWidget*> _lists() const;

    MessageStore message_store;

    QLabel* note_label = nullptr;
    QPushButton* read_button = nullptr;
    QPushButton* write_button = nullptr;
    QTabWidget* sub_tabs = nullptr;
    MessageListWidget* presets_widget = nullptr;
    MessageListWidget* drafts_widget = nullptr;
    MessageListWidget* inbox_widget = nullptr;
    MessageListWidget* outbox_widget = nullptr;
};

}  // namespace kv8m
