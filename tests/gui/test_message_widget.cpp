// The Messages tab and the message transfer dialog, headless: the prompt
// service answers the boxes, the virtual radio stands in for the port.
#include "gui/main_window.h"
#include "gui/dialogs/message_radio_dialog.h"
#include "gui/tabs/message_widget.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui_fixture.h"
#include "gui/theme.h"
#include "transfer_fixture.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/flash_map.h"
#include "kv8m_uart/serial_ports.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv8m;
using kv8m::test::finish;
using kv8m::test::GatedPort;

namespace {

// The index is the zero-based slot, while the tab shows it counted from one: message(41, ...)
// appears as "42". place() multiplies the same index by the entry size to find the slot's bytes in
// flash.
Message message(int index, const QString& text, MessageType type = MessageType::PRESET) {
    Message m;
    m.index = index;
    m.message_type = type;
    m.text = text;
    return m;
}

// Cycles through six characters that take two bytes each in GBK, so chinese(150) is 300 bytes
// long. A shorter result is the beginning of a longer one, which lets a test compare the cut form
// of chinese(150) directly with chinese(100).
QString chinese(int n) {
    const QString pattern = QStringLiteral("你好世界短信");
    QString out;
    for (int i = 0; i < n; ++i) out += pattern[i % pattern.size()];
    return out;
}

// Each column must have a header item set: the item is dereferenced without a check, and Qt gives
// null for a column that has none.
QStringList headers(const QTableWidget* table) {
    QStringList out;
    for (int c = 0; c < table->columnCount(); ++c) out.append(table->horizontalHeaderItem(c)->text());
    return out;
}

// Runs up to and including the message column, which ends the row: an inbox row gives five texts,
// the slot number first and the message text last.
QStringList row_texts(const MessageListWidget* list, int row) {
    QStringList out;
    for (int c = 0; c <= list->message_column(); ++c) out.append(list->cell_text(row, c));
    return out;
}

// Gives the slot numbers in row order, so a single comparison shows both which slots are taken and
// how the rows are arranged.
QStringList slot_column(const MessageListWidget* list) {
    QStringList out;
    for (int r = 0; r < list->row_count(); ++r) out.append(list->cell_text(r, 0));
    return out;
}

MessageListWidget* presets_of(const MessageWidget& w) { return ui<MessageListWidget>(w, "presets_widget"); }
MessageListWidget* inbox_of(const MessageWidget& w) { return ui<MessageListWidget>(w, "inbox_widget"); }
QTableWidget* table_of(const MessageListWidget* list) { return ui<QTableWidget>(list, "table"); }

// Gives each test its own virtual radio, a list with one serial port, and a link factory that
// connects transfers to that radio. Tests put messages into the radio's flash with place(), queue
// what to do in the dialog with with_dialog(), trigger the tab's action, and then look at the tab,
// the recorded prompts or the flash.
class MessageTab : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The dialog takes its ports from this list and refuses to start without one, as the
        // refusal test shows with an empty list, so a transfer test needs at least one entry.
        set_port_lister([] { return QList<PortInfo>{{"/dev/ttyUSB0", "USB-Serial Controller"}}; });
        set_transfer_link_hooks(sim_port_factory(radio));
    }
    void TearDown() override {
        // The hooks are set through free functions and would otherwise stay in place for the next
        // test. One test installs a factory that holds this fixture and a reference to a local
        // semaphore, neither of which lasts beyond the test.
        set_transfer_link_hooks({});
        set_port_lister({});
    }

    // Runs `drive` on the dialog the tab opens next, then waits until it closes.
    void with_dialog(const std::function<void(MessageRadioDialog*)>& drive) {
        // Only queues the answer, so it has to be called before the action that opens the dialog.
        // The lambda keeps its own copy of drive, because it runs after with_dialog() has returned
        // and the caller's temporary is gone.
        prompter.answer_dialog([drive](QDialog& dialog) {
            auto* d = qobject_cast<MessageRadioDialog*>(&dialog);
            return ScriptedPrompter::until_closed(dialog, [&] { drive(d); });
        });
    }

    void place(const QString& region_name, const Message& m) {
        // The name has to be that of a known region, as the result is used unchecked. Entries lie
        // one after another from the region's address: presets start at 0x094000 with 256 bytes
        // each, so slot 2 lies at 0x094200.
        const MessageRegion* region = find_message_region(region_name);
        radio->write_flash(region->address + m.index * MESSAGE_ENTRY_SIZE, MessageSerializer::serialize_message(m));
    }

    // Held by shared pointer, the form in which the port factory and GatedPort take the radio,
    // while the test keeps access to its flash, mode and faults.
    std::shared_ptr<VirtualRadio> radio = std::make_shared<VirtualRadio>();
    DiagCapture quiet;
};

}  // namespace

TEST_F(MessageTab, LayoutAndTheWindowsMessagesTab) {
    MessageWidget w;
    auto* note_label = ui<QLabel>(w, "note_label");
    EXPECT_TRUE(note_label->text().startsWith("Messages are stored on the radio's SPI flash"));
    EXPECT_TRUE(note_label->wordWrap());
    EXPECT_EQ(ui<QPushButton>(w, "read_button")->text(), "Read from Radio...");
    EXPECT_EQ(ui<QPushButton>(w, "write_button")->text(), "Write Presets to Radio...");
    auto* sub_tabs = ui<QTabWidget>(w, "sub_tabs");
    ASSERT_EQ(sub_tabs->count(), 4);
    EXPECT_EQ(sub_tabs->tabText(0), "Presets");
    EXPECT_EQ(sub_tabs->tabText(3), "Outbox");
    MessageListWidget* presets = presets_of(w);
    MessageListWidget* inbox = inbox_of(w);
    EXPECT_EQ(headers(table_of(presets)), QStringList({"#", "Message"}));
    EXPECT_EQ(headers(table_of(ui<MessageListWidget>(w, "drafts_widget"))), QStringList({"#", "Message"}));
    EXPECT_EQ(headers(table_of(inbox)), QStringList({"#", "Type", "ID", "Time", "Message"}));
    EXPECT_EQ(presets->max_count, 16);
    EXPECT_EQ(ui<MessageListWidget>(w, "outbox_widget")->max_count, 256);
    // Only a list the user may edit offers Add: presets have the button, and for the inbox a null
    // result is the expected outcome.
    EXPECT_NE(presets->findChild<QPushButton*>("add_button"), nullptr);
    EXPECT_EQ(inbox->findChild<QPushButton*>("add_button"), nullptr);

    MainWindow window;
    EXPECT_NE(qobject_cast<MessageWidget*>(window.message_widget), nullptr);
    // Looked up by the widget's index rather than a fixed number, so the check holds when other
    // tabs are added or moved.
    EXPECT_EQ(window.tabs->tabText(window.tabs->indexOf(window.message_widget)), "Messages");
}

TEST_F(MessageTab, ShowsTheStoreInListOrder) {
    MessageWidget w;
    MessageStore store;
    Message in = message(41, "Meet at noon", MessageType::INBOX);
    in.call_type = CallType::GROUP;
    in.contact_id = 2345678;
    // The last second of the year in UTC: a conversion to local time on the way to the cell would
    // show another hour, and in zones east of UTC another year.
    in.timestamp = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // The second message sets no call type, contact or time, which the row below shows as
    // "Private" and two dashes.
    store.inbox = {in, message(2, "plain", MessageType::INBOX)};
    store.presets = {message(7, "seven"), message(0, "zero")};
    w.load_message_store(store);

    MessageListWidget* inbox_list = inbox_of(w);
    const QTableWidget* inbox = table_of(inbox_list);
    ASSERT_EQ(inbox_list->row_count(), 2);
    EXPECT_EQ(row_texts(inbox_list, 0), QStringList({"42", "Group", "2345678", "24-12-31 23:59:59", "Meet at noon"}));
    EXPECT_EQ(row_texts(inbox_list, 1), QStringList({"3", "Private", "-", "-", "plain"}));
    // The first cell carries the message's uuid, which ties the row to its message whatever slot
    // number the cell shows.
    EXPECT_EQ(inbox->item(0, 0)->data(Qt::UserRole).toString(), in.uuid);
    for (int c = 0; c < 5; ++c) EXPECT_FALSE(inbox->item(0, c)->flags().testFlag(Qt::ItemIsEditable));
    MessageListWidget* presets = presets_of(w);
    const QTableWidget* presets_table = table_of(presets);
    EXPECT_EQ(slot_column(presets), QStringList({"8", "1"}));  // not sorted
    // In a preset row only the text can be typed over; the slot number beside it is fixed.
    EXPECT_TRUE(presets_table->item(0, 1)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_FALSE(presets_table->item(0, 0)->flags().testFlag(Qt::ItemIsEditable));
    EXPECT_EQ(presets_table->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
}

TEST_F(MessageTab, EditingAPresetFitsItsTextToTheField) {
    MessageWidget w;
    MessageStore store;
    store.presets = {message(0, "old")};
    w.load_message_store(store);
    MessageListWidget* presets = presets_of(w);
    QTableWidget* table = table_of(presets);
    // Attached after the first load, so the counts below start from the edits alone.
    QSignalSpy modified(presets, &MessageListWidget::data_modified);

    // 150 Chinese characters are 300 GBK bytes: cut to 100 characters at once.
    table->item(0, 1)->setText(chinese(150));
    // The field holds 200 bytes, which is 100 two-byte characters. The cell must show the cut text
    // as well, not just the stored message.
    EXPECT_EQ(table->item(0, 1)->text(), chinese(100));
    EXPECT_EQ(presets->get_messages()[0].text, chinese(100));
    // Writing the cut text back into the cell changes the cell a second time, yet the edit is
    // reported only once.
    EXPECT_EQ(modified.count(), 1);

    // An odd byte count: the character cut in half is dropped.
    table->item(0, 1)->setText(QStringLiteral("a") + chinese(120));
    // The "a" takes one byte and 99 characters take 198, together 199. The one byte left of the
    // 200 cannot hold half a character, so the field stays one byte short.
    EXPECT_EQ(presets->get_messages()[0].text, QStringLiteral("a") + chinese(99));

    // A character without a GBK form: stored as typed, whatever its length.
    const QString foreign = QString(250, u'x') + QStringLiteral("\u0100");
    table->item(0, 1)->setText(foreign);
    EXPECT_EQ(presets->get_messages()[0].text, foreign);
    // The text has to come out of the tab's store unchanged too, not only out of the list widget.
    EXPECT_EQ(w.get_message_store().presets[0].text, foreign);
    EXPECT_EQ(modified.count(), 3);

    // Loading is no edit.
    w.load_message_store(store);
    EXPECT_EQ(modified.count(), 3);
}

TEST_F(MessageTab, AddTakesTheLowestFreeSlotUpToSixteen) {
    MessageWidget w;
    MessageStore store;
    // Slots 0, 1 and 3 are taken, which leaves a gap at 2 for the next message to fill.
    store.presets = {message(0, "a"), message(1, "b"), message(3, "d")};
    w.load_message_store(store);
    MessageListWidget* presets = presets_of(w);
    QSignalSpy modified(presets, &MessageListWidget::data_modified);

    presets->add_message();
    ASSERT_EQ(presets->get_messages().size(), 4);
    EXPECT_EQ(presets->get_messages().last().index, 2);
    EXPECT_EQ(presets->get_messages().last().message_type, MessageType::PRESET);
    // The new message takes slot 2, shown as "3", but its row goes to the end: filling a gap does
    // not move the rows that are there.
    EXPECT_EQ(slot_column(presets), QStringList({"1", "2", "4", "3"}));
    EXPECT_EQ(presets->current_row(), 3);
    EXPECT_EQ(modified.count(), 1);

    // Four messages and twelve more make the sixteen the list allows, and up to that point no box
    // may appear. The next call adds nothing and warns instead.
    for (int i = 0; i < 12; ++i) presets->add_message();
    EXPECT_EQ(presets->get_messages().size(), 16);
    EXPECT_TRUE(prompter.records.isEmpty());
    presets->add_message();
    EXPECT_EQ(presets->get_messages().size(), 16);
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Warning");
    EXPECT_EQ(prompter.last().text, "Maximum messages reached (16)");
}

TEST_F(MessageTab, DeleteAsksAndFreesTheSlot) {
    MessageWidget w;
    MessageStore store;
    store.presets = {message(0, "a"), message(4, "e"), message(1, "b")};
    w.load_message_store(store);
    MessageListWidget* presets = presets_of(w);
    // Row -1 clears the selection, so the delete finds no message and only warns.
    presets->set_current_row(-1);
    presets->delete_message();
    EXPECT_EQ(prompter.last().text, "No message selected");
    EXPECT_EQ(prompter.last().title, "Warning");

    // Row 1 holds slot 4. The question must name "#5", the number shown in the row, and not the
    // row's own position.
    presets->set_current_row(1);
    // The answer is queued first because the box is answered while delete_message() is still
    // running.
    prompter.answer_button(QMessageBox::No);
    presets->delete_message();
    EXPECT_EQ(prompter.last().title, "Confirm Delete");
    EXPECT_EQ(prompter.last().text, "Delete message #5?");
    EXPECT_EQ(presets->get_messages().size(), 3);

    presets->set_current_row(0);
    prompter.answer_button(QMessageBox::Yes);
    presets->delete_message();
    EXPECT_EQ(slot_column(presets), QStringList({"5", "2"}));
    presets->add_message();
    // Deleting row 0 freed slot 0, now the lowest free one, so it is used again although slots 1
    // and 4 are taken.
    EXPECT_EQ(presets->get_messages().last().index, 0);
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

TEST_F(MessageTab, ReadReplacesAllListsAndReportsCounts) {
    place("inbox", message(9, "hello", MessageType::INBOX));
    place("inbox", message(10, "   ", MessageType::INBOX));  // blank: listed, not counted
    // The presets region is not ticked below, so this text must not reach the tab even though the
    // radio holds it.
    place("presets", message(0, "left on the radio"));
    MessageWidget w;
    MessageStore before;
    before.presets = {message(3, "mine")};
    w.load_message_store(before);

    with_dialog([](MessageRadioDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Read Messages from Radio");
        ASSERT_EQ(d->region_checks.size(), 4);
        EXPECT_EQ(d->region_checks[2]->text(), "Inbox (256 received messages)");
        // Sets each box, ticked or not, instead of relying on which ones are ticked when the
        // dialog opens.
        for (QCheckBox* box : d->region_checks) box->setChecked(box->text().startsWith("Inbox"));
        d->start();
    });
    w.read_from_radio();
    EXPECT_EQ(presets_of(w)->row_count(), 0);  // not read: emptied
    EXPECT_EQ(inbox_of(w)->row_count(), 2);
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(prompter.last().title, "Success");
    // The blank message in slot 10 has a row but is left out of the total, which makes the count
    // one and the wording singular.
    EXPECT_EQ(prompter.last().text, "Loaded 0 presets, 0 drafts, 1 inbox message and 0 outbox messages.");
    // The dialog itself, run through the prompter, shows no box on success.
    ASSERT_EQ(prompter.records.size(), 2);
    EXPECT_EQ(prompter.records.first().kind, PromptKind::DIALOG);
}

// The refused frame is 2 + 4 + 64 + 64 + 1 = 135, the first one of the outbox. Three regions have
// been read in full by then, and still none of their messages may reach the tab.
TEST_F(MessageTab, FailedReadLeavesTheTabAsItWas) {
    // Frames: block 0, connect, 4 + 64 + 64 region blocks, then the outbox.
    radio->faults().refuse_frame = 2 + 4 + 64 + 64 + 1;
    MessageWidget w;
    MessageStore before;
    before.presets = {message(3, "mine")};
    w.load_message_store(before);

    with_dialog([this](MessageRadioDialog* d) {
        d->start();
        // Waits for the worker to finish, so the checks below see the outcome. The QPointer turns
        // null when the worker is destroyed, where a plain pointer would dangle.
        finish(QPointer(d->worker()));
        EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
        EXPECT_EQ(prompter.last().text, "Failed to read outbox");
        EXPECT_EQ(d->status_label->text(), "Failed to read outbox");
        EXPECT_EQ(d->progress_bar->value(), 0);
        // After a failure the dialog stays open and can be started again; the progress goes back
        // to zero.
        EXPECT_TRUE(d->start_button->isEnabled());
        EXPECT_TRUE(d->isVisible());
        // The dialog does not close by itself after a failure, and with_dialog() waits until it is
        // closed, so the test has to dismiss it.
        d->reject();
    });
    w.read_from_radio();
    ASSERT_EQ(presets_of(w)->get_messages().size(), 1);
    EXPECT_EQ(presets_of(w)->get_messages()[0].text, "mine");
    EXPECT_EQ(prompter.of_kind(PromptKind::INFORMATION).size(), 0);
}

TEST_F(MessageTab, WritePresetsThroughTheDialog) {
    MessageWidget w;
    w.write_to_radio();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().text, "No preset messages to write.");

    // Blank presets are written too: type and call type, an erased text field.
    MessageStore store;
    // Slots 0 and 5 leave a gap between them, so the flash shows what happens to slots the tab has
    // no message for.
    store.presets = {message(0, "zero"), message(5, "")};
    w.load_message_store(store);
    with_dialog([this](MessageRadioDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Write Messages to Radio");
        EXPECT_EQ(d->note_label->text(), "Note: Writing messages to radio may not be fully supported yet.");
        EXPECT_EQ(d->count_label->text(), "Writing 2 preset message(s) to radio.");
        EXPECT_EQ(d->start_button->text(), "Write");
        EXPECT_TRUE(d->region_checks.isEmpty());
        prompter.answer_button(QMessageBox::No);
        d->start();
        EXPECT_EQ(prompter.last().title, "Confirm Write");
        EXPECT_EQ(prompter.last().text, "Are you sure you want to write messages to the radio?");
        // Answering No ends the start before a worker exists, so nothing has been sent and the
        // same dialog can be started again.
        EXPECT_EQ(d->worker(), nullptr);
        prompter.answer_button(QMessageBox::Yes);
        d->start();  // closes itself once the worker reports
    });
    w.write_to_radio();
    const QByteArray presets = radio->flash().mid(0x094000, 4096);
    // The text begins at byte 56 of its 256-byte entry, which leaves 256 - 56 = 200 bytes: the
    // limit the editing test cuts to.
    EXPECT_EQ(presets.mid(56, 4), "zero");
    QByteArray blank(256, char(0xFF));
    blank[0] = 0;
    blank[1] = 0;
    EXPECT_EQ(presets.mid(5 * 256, 256), blank);
    // Slot 1 is not in the store, so its entry stays erased, unlike slot 5, whose first two bytes
    // are written as zero.
    EXPECT_EQ(presets.mid(256, 256), QByteArray(256, char(0xFF)));
    // A write has nothing to show in the tab: the dialog says it succeeded.
    ASSERT_EQ(prompter.of_kind(PromptKind::INFORMATION).size(), 1);
    EXPECT_EQ(prompter.of_kind(PromptKind::INFORMATION)[0].title, "Success");
    EXPECT_EQ(prompter.of_kind(PromptKind::INFORMATION)[0].text,
              "presets written successfully; every block was read back and matches");
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

TEST_F(MessageTab, DialogRefusalsAndARetryAfterFailure) {
    MessageRadioDialog d;
    for (QCheckBox* box : d.region_checks) box->setChecked(false);
    d.start();
    EXPECT_EQ(prompter.last().title, "Error");
    EXPECT_EQ(prompter.last().text, "No regions selected");

    set_port_lister([] { return QList<PortInfo>{}; });
    // The dialog has already taken over its list of ports, so a changed lister counts only after a
    // refresh.
    d.refresh_ports();
    d.start();
    // No region is ticked at this point either, yet the port is what gets named: the port is
    // checked before the regions.
    EXPECT_EQ(prompter.last().text, "No serial port selected");
    EXPECT_EQ(d.worker(), nullptr);
    EXPECT_TRUE(radio->frames().isEmpty());

    set_port_lister([] { return QList<PortInfo>{{"/dev/ttyUSB0", "USB"}}; });
    d.refresh_ports();
    d.region_checks[0]->setChecked(true);
    radio->set_mode(VirtualRadio::Mode::Bootloader);
    d.start();
    // start() returns while the transfer is still running, so the button and the status can be
    // checked before the wait.
    EXPECT_FALSE(d.start_button->isEnabled());
    EXPECT_EQ(d.status_label->text(), "Connecting to radio...");
    finish(QPointer(d.worker()));
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_EQ(prompter.last().text, "Radio is in bootloader mode!");
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.get_message_store());

    radio->set_mode(VirtualRadio::Mode::Normal);
    place("presets", message(2, "two"));
    // The same dialog object goes through a second attempt: the failure must leave it able to
    // create a new worker, and no trace of the first result may remain.
    d.start();
    finish(QPointer(d.worker()));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    ASSERT_TRUE(d.get_message_store());
    ASSERT_EQ(d.get_message_store()->presets.size(), 1);
    EXPECT_EQ(d.get_message_store()->presets[0].text, "two");
    EXPECT_EQ(d.progress_bar->value(), 100);
}

TEST_F(MessageTab, ClosingWhileRunningLetsTheTransferEndQuietly) {
    QSemaphore gate;
    set_transfer_link_hooks(
        [this, &gate]() -> std::unique_ptr<SerialPort> { return std::make_unique<GatedPort>(radio, &gate); });
    // Created on the heap so that the test can delete it in the middle of the transfer.
    auto* d = new MessageRadioDialog(nullptr, "write", {message(0, "late")}, "presets");
    prompter.answer_button(QMessageBox::Yes);
    d->start();
    // Taken before the dialog is deleted, as worker() cannot be asked afterwards.
    QPointer<MessageWorker> worker = d->worker();
    ASSERT_TRUE(worker);
    delete d;
    // Released only after the dialog is gone, so the transfer has to end without it.
    gate.release();
    finish(worker);
    EXPECT_TRUE(worker.isNull());
    EXPECT_TRUE(prompter.of_kind(PromptKind::CRITICAL).isEmpty());
    EXPECT_EQ(radio->flash().mid(0x094000 + 56, 4), "late");  // the transfer ran to its end
}

// A preset whose text the radio cannot store is flagged where it is typed and keeps
// the write from starting; mending it lets the write go.
TEST_F(MessageTab, TextsTheRadioCannotStoreAreFlaggedAndNotWritten) {
    MessageWidget w;
    MessageStore store;
    // The second row holds slot 3. Messages about it therefore say "Preset message 4", and its
    // entry starts 3 * 256 bytes into the region.
    store.presets = {message(0, "QRV"), message(3, "old")};
    w.load_message_store(store);
    MessageListWidget* presets = presets_of(w);
    QTableWidget* table = table_of(presets);
    auto* label = ui<QLabel>(presets, "problem_label");
    // isHidden() reports the label's own flag. isVisible() would be false in any case, since the
    // tab is never shown here.
    EXPECT_TRUE(label->isHidden());

    // GBK lacks the ä, and ISO 8859-1, the fallback for such a text, lacks the long dash, so
    // neither can hold the whole text.
    const QString typed = QStringLiteral("Bin unterwegs – später");
    table->item(1, 1)->setText(typed);
    EXPECT_EQ(presets->get_messages()[1].text, typed);  // kept as typed, to be mended
    const QString line = QStringLiteral("Preset message 4 'Bin unterwegs – später' cannot be stored: the radio's "
                                        "character set lacks \"ä\", and ISO 8859-1, which such a text is written in, "
                                        "lacks \"–\"");
    EXPECT_EQ(presets->problems(), QStringList({line}));
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(label->text().startsWith(line)) << label->text().toStdString();
    EXPECT_TRUE(table->item(1, 1)->toolTip().contains(QStringLiteral("\"–\"")))
        << table->item(1, 1)->toolTip().toStdString();
    EXPECT_TRUE(table->item(0, 1)->toolTip().isEmpty());

    w.write_to_radio();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().text, "The presets were not written: the radio cannot store these texts.\n\n" + line);
    // The refusal comes before the transfer dialog opens, and the presets region stays fully
    // erased.
    EXPECT_TRUE(prompter.of_kind(PromptKind::DIALOG).isEmpty());
    EXPECT_EQ(radio->flash().mid(0x094000, 4096), QByteArray(4096, char(0xFF)));

    // An emoji is flagged just the same; a text of ISO 8859-1 alone is no refusal but
    // a warning: it is written, and the radio shows its ä as another character.
    table->item(1, 1)->setText(QStringLiteral("Bin da 😀"));
    EXPECT_EQ(presets->problems().size(), 1);
    table->item(1, 1)->setText(QStringLiteral("Bin unterwegs - später"));
    EXPECT_TRUE(presets->problems().isEmpty());
    const QString warning = QStringLiteral("Warning: preset message 4 'Bin unterwegs - später' has characters GBK "
                                           "lacks (ä): it is written as ISO 8859-1 and the radio shows it differently");
    EXPECT_EQ(presets->warnings(), QStringList({warning}));
    EXPECT_FALSE(label->isHidden());
    EXPECT_TRUE(label->text().startsWith(warning + "\n")) << label->text().toStdString();
    EXPECT_FALSE(label->text().contains("store it empty")) << label->text().toStdString();
    EXPECT_TRUE(table->item(1, 1)->toolTip().contains(QStringLiteral("lacks ä")))
        << table->item(1, 1)->toolTip().toStdString();
    // A warning must look different from an error: it colours the cell's background and leaves the
    // text out of the error colour.
    EXPECT_NE(table->item(1, 1)->foreground().color(), QColor(error_color()));
    EXPECT_EQ(table->item(1, 1)->background().color(), QColor(warning_background_color()));
    EXPECT_TRUE(table->item(0, 1)->toolTip().isEmpty());

    // Write Presets asks first: Cancel writes nothing.
    prompter.answer_choice(2);
    w.write_to_radio();
    EXPECT_EQ(prompter.last().kind, PromptKind::CHOICE);
    EXPECT_EQ(prompter.last().title, "Characters the Radio Lacks");
    EXPECT_TRUE(prompter.last().text.startsWith("1 text has characters the radio's character set lacks."));
    EXPECT_TRUE(prompter.last().text.contains(QStringLiteral("\n- preset message 4 \"Bin unterwegs - später\": ä\n")))
        << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.of_kind(PromptKind::DIALOG).isEmpty());
    EXPECT_EQ(radio->flash().mid(0x094000, 4096), QByteArray(4096, char(0xFF)));

    // Write As Typed sends the text as ISO 8859-1.
    const auto write_answering = [&](int answer) {
        // The choices count from zero: 0 replaces, 1 writes as typed, 2 cancels. Both this answer
        // and the dialog's script have to be queued before the write begins.
        prompter.answer_choice(answer);
        with_dialog([this](MessageRadioDialog* d) {
            prompter.answer_button(QMessageBox::Yes);
            d->start();  // closes itself once the worker reports
        });
        w.write_to_radio();
        // Slot 3 puts the text at 0x094000 + 768 + 56 = 0x094338. Reading 24 bytes takes in the
        // longest text below and at least one erased byte after it.
        return radio->flash().mid(0x094000 + 3 * 256 + 56, 24);
    };
    // The text is 22 bytes with ä as the single byte E4, so two erased bytes follow. This answer
    // has to be tried before Replace, which changes the preset and leaves nothing to ask about.
    EXPECT_EQ(write_answering(1), QByteArray("Bin unterwegs - sp\xe4ter") + QByteArray(2, char(0xFF)));
    EXPECT_EQ(presets->get_messages()[1].text, QStringLiteral("Bin unterwegs - später"));

    // Replace puts in the nearest letters the radio shows, in the tab as well.
    EXPECT_EQ(write_answering(0), QByteArray("Bin unterwegs - spaeter") + QByteArray(1, char(0xFF)));
    EXPECT_EQ(presets->get_messages()[1].text, QStringLiteral("Bin unterwegs - spaeter"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("Bin unterwegs - spaeter"));
    EXPECT_TRUE(presets->warnings().isEmpty());
    EXPECT_TRUE(label->isHidden());
    EXPECT_TRUE(table->item(1, 1)->toolTip().isEmpty());
    // Where the 200-byte field has no room for "ae", the plain letter.
    table->item(1, 1)->setText(QString(199, u'x') + QStringLiteral("ä"));
    // "ae" would make 201 bytes, one more than fits, so a plain "a" fills the 200th. The return
    // value counts the texts changed.
    EXPECT_EQ(presets->replace_unsupported_characters(), 1);
    EXPECT_EQ(presets->get_messages()[1].text, QString(199, u'x') + u'a');
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}
