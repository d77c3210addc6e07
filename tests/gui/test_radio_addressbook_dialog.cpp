// The address book upload dialog driven headless, the virtual radio behind
// every port it opens.
#include "gui/preferences.h"
#include "gui/dialogs/radio_addressbook_dialog.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_uart/serial_ports.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"
#include "transfer_fixture.h"

#include <QComboBox>
#include <QGroupBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

using namespace kv8m;
using kv8m::test::GatedPort;

namespace {

// Fixture for the upload tests. GoogleTest builds a fresh object for each test, so the port list,
// the radio and the book start anew; the hooks are global and have to be set and taken back around
// it.
class UploadDialog : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The lambda reads the member when it is called and keeps no copy, so a test can change
        // the list and have a refresh pick up the new ports.
        set_port_lister([this] { return ports; });
        // With this order ttyUSB0 is entry 0 in the combo and ttyS0 entry 1, the reverse of the
        // list below. Tests that pick no port therefore expect /dev/ttyUSB0.
        set_port_order_linux(true);
        set_transfer_link_hooks(sim_port_factory(radio));
        // Gives K0AB, K1AB and K2AB with IDs 3100000 to 3100002; the callsign filter and the "3
        // contacts" texts further down count on exactly these.
        for (int i = 0; i < 3; ++i)
            book->add_contact(GlobalContact::make(3100000 + i, QStringLiteral("K%1AB").arg(i), "Name"));
    }
    // The port lister holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override {
        set_transfer_link_hooks({});
        set_port_lister({});
    }

    // Joins the worker, then delivers its queued signals.
    static void finish(RadioAddressBookDialog& d) {
        // The worker can delete itself once it has ended; a QPointer turns null then, where a
        // plain pointer would dangle.
        kv8m::test::finish(QPointer<AddressBookWriteThread>(d.write_thread()));
    }

    // A message that contains line breaks becomes several entries here, so contains() compares
    // with one whole line of the log, not with a whole message.
    QStringList log_lines(const RadioAddressBookDialog& d) const { return d.log_text->toPlainText().split('\n'); }

    QList<PortInfo> ports{{"/dev/ttyS0", "ttyS0"}, {"/dev/ttyUSB0", "USB-Serial Controller"}};
    // Shared with the port factory. Tests that need a fresh radio assign a new value through the
    // pointer, so the factory goes on reaching the same object.
    std::shared_ptr<VirtualRadio> radio = std::make_shared<VirtualRadio>();
    std::shared_ptr<GlobalContactDatabase> book = std::make_shared<GlobalContactDatabase>();
    DiagCapture quiet;
};

}  // namespace

TEST_F(UploadDialog, LayoutAndTheHighSpeedWarning) {
    // Stored before the dialog is built, because the constructor chooses the port. Without it
    // ttyUSB0 would be the current entry.
    _save_last_port("/dev/ttyS0");
    RadioAddressBookDialog d(nullptr, book);
    EXPECT_EQ(d.windowTitle(), "Write Address Book to Radio");
    EXPECT_GE(d.minimumWidth(), 500);
    EXPECT_GE(d.minimumHeight(), 400);
    EXPECT_EQ(d.heading_label->text(), "Upload 3 contacts to radio");
    EXPECT_TRUE(d.heading_label->font().bold());
    EXPECT_EQ(d.port_combo->count(), 2);
    EXPECT_EQ(d.port_combo->currentData().toString(), "/dev/ttyS0") << "the stored port is preselected";
    ASSERT_EQ(d.baud_combo->count(), 2);
    EXPECT_EQ(d.baud_combo->itemText(0), "115200");
    EXPECT_EQ(d.baud_combo->itemText(1), "256000");
    EXPECT_EQ(d.baud_combo->currentText(), "115200");
    EXPECT_EQ(d.high_speed_warning->text(), "⚠️ High-speed mode: Hold # key during radio boot");
    // isHidden() and not isVisible(): the dialog is not shown in this test, so isVisible() would
    // be false for its children whatever their own state.
    EXPECT_TRUE(d.high_speed_warning->isHidden());
    d.baud_combo->setCurrentIndex(1);
    EXPECT_FALSE(d.high_speed_warning->isHidden());
    d.baud_combo->setCurrentIndex(0);
    EXPECT_TRUE(d.high_speed_warning->isHidden());
    EXPECT_EQ(d.progress_bar->value(), 0);
    EXPECT_TRUE(d.log_text->isReadOnly());
    EXPECT_LE(d.log_text->maximumHeight(), 200);
    EXPECT_TRUE(d.write_button->font().bold());

    auto big = std::make_shared<GlobalContactDatabase>();
    // 1234 entries are enough to need the thousands separator; the single entry below checks the
    // singular form.
    for (int i = 0; i < 1234; ++i) big->add_contact(GlobalContact::make(1 + i), false);
    EXPECT_EQ(RadioAddressBookDialog(nullptr, big).heading_label->text(), "Upload 1,234 contacts to radio");
    auto one = std::make_shared<GlobalContactDatabase>();
    one->add_contact(GlobalContact::make(1), false);
    EXPECT_EQ(RadioAddressBookDialog(nullptr, one).heading_label->text(), "Upload 1 contact to radio");
}

TEST_F(UploadDialog, NoPortOrNoConfirmationSendsNothing) {
    // Emptied before the dialog is built, so its combo has nothing to select and start_write()
    // stops at the port check, before any question.
    ports.clear();
    RadioAddressBookDialog d(nullptr, book);
    d.start_write();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Error");
    EXPECT_EQ(prompter.last().text, "Please select a valid serial port.");

    ports = {{"/dev/ttyUSB0", "USB"}};
    // The dialog keeps the list it read earlier until it is refreshed, so the new port has to be
    // fetched first.
    d.refresh_button->click();
    // The answer is queued ahead of the call because the question is asked and answered inside
    // start_write().
    prompter.answer_button(QMessageBox::No);
    d.start_write();
    EXPECT_EQ(prompter.last().title, "Confirm Write");
    EXPECT_EQ(
        prompter.last().text,
        "Write 3 contacts to radio via /dev/ttyUSB0?\n\nThis will overwrite the existing address book on the radio.");
    EXPECT_EQ(d.write_thread(), nullptr);
    // Not even a connection test went out, so declining leaves the radio untouched.
    EXPECT_EQ(radio->frame_count(), 0);
}

TEST_F(UploadDialog, SuccessfulUploadLogsEveryLineAndCloses) {
    RadioAddressBookDialog d(nullptr, book);
    d.baud_combo->setCurrentIndex(1);  // the radio was started normally: falls back
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    ASSERT_NE(d.write_thread(), nullptr);
    // These checks come before finish(): the worker's signals are queued to this thread, so the
    // controls stay locked until finish() delivers them, even if the worker has already ended.
    EXPECT_FALSE(d.write_button->isEnabled());
    EXPECT_FALSE(d.port_combo->isEnabled());
    EXPECT_FALSE(d.baud_combo->isEnabled());
    EXPECT_FALSE(d.close_button->isEnabled());
    finish(d);

    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(prompter.last().title, "Success");
    const QString done =
        "Successfully wrote 3 contacts to radio! Address book written; this radio cannot read it back to verify.";
    EXPECT_EQ(prompter.last().text, done);
    EXPECT_EQ(d.progress_bar->value(), 100);
    EXPECT_TRUE(d.write_button->isEnabled());
    const QStringList log = log_lines(d);
    EXPECT_EQ(log.first(), "Opening /dev/ttyUSB0 at 256000 baud...");
    EXPECT_TRUE(log.contains("⚠️ Using 115200 baud (fallback from 256000)"));
    // Three short entries fit in a single frame, so the first progress line is also the last, at
    // 100%.
    EXPECT_TRUE(log.contains("Block 1/1 (100.0%)"));
    EXPECT_EQ(log.last(), done);
    // Compared byte for byte with the export of the whole book, since no filter is set.
    EXPECT_EQ(radio->addressbook(), GlobalContactCSVParser::export_for_radio(*book));
}

TEST_F(UploadDialog, FailureStaysOpenAndARetryStartsAFreshLog) {
    // The radio answers nothing at all. At the default 115200 baud there is no lower speed to fall
    // back to, so the connection test is the end of the attempt.
    radio->faults().silent = true;
    RadioAddressBookDialog d(nullptr, book);
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    finish(d);
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_EQ(prompter.last().title, "Error");
    const QString failed = "Connection failed: Connection test failed at 115200 baud\n\nNo answer from the radio: "
                           "check the cable, the port and that the radio is switched on normally (not holding PTT, "
                           "which starts its bootloader).";
    EXPECT_EQ(prompter.last().text, failed);
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.write_button->isEnabled());
    EXPECT_TRUE(d.close_button->isEnabled());
    EXPECT_TRUE(d.port_combo->isEnabled());
    EXPECT_TRUE(d.baud_combo->isEnabled());
    // Compares the complete log, so a stray extra line would fail too. The lines are joined again
    // because the failure text itself contains a blank line.
    EXPECT_EQ(log_lines(d).join('\n'), "Opening /dev/ttyUSB0 at 115200 baud...\n" + failed);

    // The same dialog is used again: this shows that a failure leaves it able to start a second
    // worker.
    radio->faults().silent = false;
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    finish(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(log_lines(d).first(), "Opening /dev/ttyUSB0 at 115200 baud...");
    EXPECT_EQ(log_lines(d).filter("Connection failed").size(), 0) << "the log starts afresh";
}

// Escape or the window's close button while the radio is written is refused
// with a message; the upload ends and its result is shown.
TEST_F(UploadDialog, ClosingMidUploadIsRefusedAndTheResultShown) {
    // Starts with no permits, so the worker is held at the port until release(). It is declared
    // before the dialog and so outlives it.
    QSemaphore gate;
    set_transfer_link_hooks(
        [this, &gate]() -> std::unique_ptr<SerialPort> { return std::make_unique<GatedPort>(radio, &gate); });
    RadioAddressBookDialog d(nullptr, book);
    // Shown so that isVisible() below can tell a refused close from a dialog that was not open in
    // the first place.
    d.show();
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    ASSERT_TRUE(d.write_thread());
    d.reject();  // Escape while the worker waits for the radio
    d.close();   // the window's close button
    EXPECT_TRUE(d.isVisible());
    // One warning for reject() and one for close(): both ways out are refused.
    EXPECT_EQ(prompter.of_kind(PromptKind::WARNING).size(), 2);
    EXPECT_EQ(prompter.last().title, "Upload Running");
    EXPECT_EQ(prompter.last().text,
              "The address book is being written to the radio. Please wait until the upload has ended.");
    // Released only after both attempts to close, so these surely fall in the middle of the upload
    // and not after it.
    gate.release();
    finish(d);
    EXPECT_EQ(prompter.last().title, "Success");
    EXPECT_EQ(d.result(), QDialog::Accepted);
    // Exactly one upload: the refused closes neither broke it off nor started another.
    EXPECT_EQ(radio->addressbook_uploads(), 1);
}

// Should the dialog go all the same (its parent closing), the upload finishes.
TEST_F(UploadDialog, ADialogDestroyedMidUploadLetsTheUploadFinish) {
    QSemaphore gate;
    set_transfer_link_hooks(
        [this, &gate]() -> std::unique_ptr<SerialPort> { return std::make_unique<GatedPort>(radio, &gate); });
    // On the heap, so that the test can destroy the dialog at a chosen moment while the worker is
    // still held.
    auto d = std::make_unique<RadioAddressBookDialog>(nullptr, book);
    prompter.answer_button(QMessageBox::Yes);
    d->start_write();
    // Taken while the dialog still exists, as the worker can't be asked for afterwards. It also
    // shows later whether the thread object is gone.
    QPointer<AddressBookWriteThread> worker = d->write_thread();
    ASSERT_TRUE(worker);
    // The order matters: the dialog goes while the worker is blocked, and only then may the upload
    // run on.
    d.reset();
    gate.release();
    worker->wait();
    QCoreApplication::processEvents();
    // processEvents() does not carry out deleteLater() requests when no event loop is running, so
    // they are sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(worker) << "the worker deleted itself";
    EXPECT_EQ(radio->addressbook_uploads(), 1);
    EXPECT_EQ(prompter.of_kind(PromptKind::INFORMATION).size(), 0) << "no box after the dialog went";
}

// The fields choose the entries, the line says what goes and whether it fits,
// the choice is remembered, and the radio gets exactly the chosen entries.
TEST_F(UploadDialog, TheChosenEntriesAreWrittenAndRemembered) {
    {
        // The inner block destroys this dialog before the next is built, so what the second one
        // shows can only come from stored preferences.
        RadioAddressBookDialog d(nullptr, book);
        EXPECT_EQ(
            d.selection_label->text(),
            "3 of 3 contacts selected, " + QString::number(GlobalContactCSVParser::export_for_radio(*book).size()) +
                " bytes to send: fits an upload (at most 29,360,128 bytes; the radio has not reported its capacity)");
        EXPECT_EQ(d.heading_label->text(), "Upload 3 contacts to radio");
        EXPECT_EQ(d.choice_group->title(), "Contacts to write");
        // Matches K0AB and K2AB in spite of the small k and leaves out K1AB. The limit of 5 set
        // next is above the 2 matches, so it cuts nothing.
        d.callsign_edit->setText("k0, K2");
        d.max_spin->setValue(5);
        d.update_selection();
        ASSERT_EQ(d.selection().size(), 2u);
        EXPECT_TRUE(d.selection_label->text().startsWith("2 of 3 contacts selected, "))
            << d.selection_label->text().toStdString();
        EXPECT_EQ(d.heading_label->text(), "Upload 2 of 3 contacts");  // what goes out, not the book
        EXPECT_EQ(d.choice_group->title(), "Contacts to write");
        // Entry 1 is /dev/ttyS0, not the default, so finding it again in the second dialog proves
        // that the port was remembered.
        d.port_combo->setCurrentIndex(1);
        prompter.answer_button(QMessageBox::Yes);
        d.start_write();
        finish(d);
        // Looked up by kind, because the last prompt is by now the success message.
        EXPECT_EQ(
            prompter.of_kind(PromptKind::QUESTION).back().text,
            "Write 2 contacts to radio via /dev/ttyS0?\n\nThis will overwrite the existing address book on the radio.");
        EXPECT_EQ(
            prompter.last().text,
            "Successfully wrote 2 contacts to radio! Address book written; this radio cannot read it back to verify.");
        EXPECT_EQ(radio->addressbook(), GlobalContactCSVParser::export_for_radio(d.selection()));
    }
    RadioAddressBookDialog again(nullptr, book);
    EXPECT_EQ(again.callsign_edit->text(), "k0, K2");
    EXPECT_EQ(again.max_spin->value(), 5);
    // No update_selection() here: the constructor has already applied the remembered filter.
    EXPECT_EQ(again.selection().size(), 2u);
    // The port that worked and the remembered choice show as such at once.
    EXPECT_EQ(again.port_combo->currentData().toString(), "/dev/ttyS0");
    EXPECT_EQ(again.heading_label->text(), "Upload 2 of 3 contacts");
    EXPECT_EQ(again.choice_group->title(), "Contacts to write (remembered from last time)");
    // The limit of 5 stays set, but the book has only 3 entries, so the whole book is selected and
    // the heading returns to its plain form.
    again.callsign_edit->clear();
    again.update_selection();
    EXPECT_EQ(again.choice_group->title(), "Contacts to write");
    EXPECT_EQ(again.heading_label->text(), "Upload 3 contacts to radio");
}

TEST_F(UploadDialog, AnEmptySelectionIsAskedAbout) {
    RadioAddressBookDialog d(nullptr, book);
    // The entries were made without a country, so this matches none of them: the selection is
    // empty although the book is not.
    d.country_edit->setText(QString::fromUtf8("Österreich"));
    d.update_selection();
    ASSERT_TRUE(d.selection().empty());
    prompter.answer_button(QMessageBox::No);
    d.start_write();
    EXPECT_EQ(prompter.last().title, "Empty Address Book");
    EXPECT_EQ(prompter.last().text,
              "No contacts are selected. Writing will clear the address book on the radio.\n\nContinue?");
    EXPECT_EQ(d.write_thread(), nullptr);
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    finish(d);
    EXPECT_EQ(
        prompter.last().text,
        "Successfully wrote 0 contacts to radio! Address book written; this radio cannot read it back to verify.");
    // Clearing is a real upload with no data, not a skipped one.
    EXPECT_EQ(radio->addressbook_uploads(), 1);
    EXPECT_EQ(radio->addressbook(), QByteArray());
}

// Against the simulator's faults, the log says why the upload failed and each
// fallback step; a capacity the radio reports is kept and measured against.
TEST_F(UploadDialog, TheLogSaysWhyAnUploadFailed) {
    for (int i = 0; i < 60; ++i)
        book->add_contact(GlobalContact::make(3200000 + i, QStringLiteral("N%1XYZ").arg(i), "A longer name here"));
    // Rounds the data and 4 extra bytes up to whole frames of 1024: 3 frames means an export of
    // 2,045 to 3,068 bytes. The expected texts below say "of 3", so a different size has to stop
    // the test here.
    const qsizetype frames = (GlobalContactCSVParser::export_for_radio(*book).size() + 4 + 1023) / 1024;
    ASSERT_EQ(frames, 3);
    struct Case {
        const char* name;
        int baud_index;
        std::function<void(VirtualRadio&)> fault;
        QString reason;
    };
    // The fault's frame count runs one ahead of the log's: refuse_frame 3 is reported as frame 2.
    // A capacity of 2048 holds two frames of 1024, so the third is refused. The first case starts
    // at 256000 to get a fallback step, which fails as well because the radio stays silent.
    const QList<Case> cases{
        {"no answer at 256000", 1, [](VirtualRadio& r) { r.faults().silent = true; },
         "No answer at 256000 baud, trying 115200"},
        {"refused frame", 0, [](VirtualRadio& r) { r.faults().refuse_frame = 3; },
         "The radio refused frame 2 of 3 (answer 0x15)"},
        {"flash mismatch", 0, [](VirtualRadio& r) { r.set_flash_chip_mismatch(true); },
         "The radio refused frame 1 of 3: its flash chip does not match the capacity it expects"},
        {"capacity limit", 0, [](VirtualRadio& r) { r.set_addressbook_capacity(2048); },
         "The radio refused frame 3 of 3: its address book is full (it took 2,048 bytes)"},
    };
    // The radio is replaced before each fault is set, so no fault carries over from one case to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        *radio = VirtualRadio();
        c.fault(*radio);
        RadioAddressBookDialog d(nullptr, book);
        d.baud_combo->setCurrentIndex(c.baud_index);
        prompter.answer_button(QMessageBox::Yes);
        d.start_write();
        finish(d);
        EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
        EXPECT_TRUE(log_lines(d).contains(c.reason)) << d.log_text->toPlainText().toStdString();
    }
    {
        // A radio that stops answering in the middle: the frame that timed out.
        // Frame 1's answer is reported while frame 2 is already on its way (and
        // answered), so the radio's silence meets frame 3.
        SCOPED_TRACE("timeout");
        *radio = VirtualRadio();
        // Holds the worker until the progress handler is connected; otherwise the first frame
        // could pass unnoticed.
        QSemaphore gate;
        set_transfer_link_hooks(
            [this, &gate]() -> std::unique_ptr<SerialPort> { return std::make_unique<GatedPort>(radio, &gate); });
        RadioAddressBookDialog d(nullptr, book);
        prompter.answer_button(QMessageBox::Yes);
        d.start_write();
        ASSERT_TRUE(d.write_thread());
        // Connected directly, so the handler runs in the worker's thread at the moment of the
        // signal. A queued call would wait for finish(), when the upload is over.
        QObject::connect(
            d.write_thread(), &AddressBookWriteThread::progress_updated, d.write_thread(),
            [this](int current, int) {
                if (current == 1) radio->faults().silent = true;
            },
            Qt::DirectConnection);
        gate.release();
        finish(d);
        // The gated hook refers to the semaphore, which ends with this block, so the plain factory
        // is put back first.
        set_transfer_link_hooks(sim_port_factory(radio));
        EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
        EXPECT_TRUE(log_lines(d).contains("No answer from the radio to frame 3 of 3"))
            << d.log_text->toPlainText().toStdString();
    }
    // The capacity limit was reported: the line now measures against it.
    RadioAddressBookDialog d(nullptr, book);
    // The 2,048 bytes come from the capacity case above and were kept across the later dialogs and
    // radios. Of the 63 entries in the book, 59 fit and 4 are left out.
    EXPECT_TRUE(d.selection_label->text().endsWith(
        "does not fit the radio (2,048 bytes reported); it will refuse the rest; left out: 4 that do not fit"))
        << d.selection_label->text().toStdString();
}
