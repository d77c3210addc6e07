// The address book upload dialog driven headless, the virtual radio behind
// every port it opens.
#include "gui/preferences.h"
#include "gui/radio_addressbook_dialog.h"
#include "gui/radio_dialog.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_uart/serial_ports.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"
#include "transfer_fixture.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTextEdit>

using namespace kv8m;
using kv8m::test::GatedPort;

namespace {

class UploadDialog : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        set_port_lister([this] { return ports; });
        set_port_order_linux(true);
        set_transfer_link_hooks(sim_port_factory(radio));
        for (int i = 0; i < 3; ++i)
            book->add_contact(GlobalContact::make(3100000 + i, QStringLiteral("K%1AB").arg(i), "Name"));
    }
    void TearDown() override {
        set_transfer_link_hooks({});
        set_port_lister({});
    }

    // Joins the worker, then delivers its queued signals.
    static void finish(RadioAddressBookDialog& d) {
        kv8m::test::finish(QPointer<AddressBookWriteThread>(d.write_thread()));
    }

    QStringList log_lines(const RadioAddressBookDialog& d) const { return d.log_text->toPlainText().split('\n'); }

    QList<PortInfo> ports{{"/dev/ttyS0", "ttyS0"}, {"/dev/ttyUSB0", "USB-Serial Controller"}};
    std::shared_ptr<VirtualRadio> radio = std::make_shared<VirtualRadio>();
    std::shared_ptr<GlobalContactDatabase> book = std::make_shared<GlobalContactDatabase>();
    DiagCapture quiet;
};

}  // namespace

TEST_F(UploadDialog, LayoutAndTheHighSpeedWarning) {
    _save_last_port("/dev/ttyS0");
    RadioAddressBookDialog d(nullptr, book);
    EXPECT_EQ(d.windowTitle(), "Write Address Book to Radio");
    EXPECT_GE(d.minimumWidth(), 500);
    EXPECT_GE(d.minimumHeight(), 400);
    EXPECT_EQ(d.heading_label->text(), "Upload 3 contacts to radio");
    EXPECT_TRUE(d.heading_label->font().bold());
    EXPECT_EQ(d.port_combo->count(), 2);
    EXPECT_EQ(d.port_combo->currentData().toString(), "/dev/ttyUSB0") << "the stored port is not preselected";
    ASSERT_EQ(d.baud_combo->count(), 2);
    EXPECT_EQ(d.baud_combo->itemText(0), "115200");
    EXPECT_EQ(d.baud_combo->itemText(1), "256000");
    EXPECT_EQ(d.baud_combo->currentText(), "115200");
    EXPECT_EQ(d.high_speed_warning->text(), "⚠️ High-speed mode: Hold # key during radio boot");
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
    for (int i = 0; i < 1234; ++i) big->add_contact(GlobalContact::make(1 + i), false);
    EXPECT_EQ(RadioAddressBookDialog(nullptr, big).heading_label->text(), "Upload 1,234 contacts to radio");
}

TEST_F(UploadDialog, NoPortOrNoConfirmationSendsNothing) {
    ports.clear();
    RadioAddressBookDialog d(nullptr, book);
    d.start_write();
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Error");
    EXPECT_EQ(prompter.last().text, "Please select a valid serial port.");

    ports = {{"/dev/ttyUSB0", "USB"}};
    d.refresh_button->click();
    prompter.answer_button(QMessageBox::No);
    d.start_write();
    EXPECT_EQ(prompter.last().title, "Confirm Write");
    EXPECT_EQ(prompter.last().text,
              "Write 3 contacts to radio via /dev/ttyUSB0?\n\nThis will overwrite the existing address book on the radio.");
    EXPECT_EQ(d.write_thread(), nullptr);
    EXPECT_EQ(radio->frame_count(), 0);
}

TEST_F(UploadDialog, SuccessfulUploadLogsEveryLineAndCloses) {
    RadioAddressBookDialog d(nullptr, book);
    d.baud_combo->setCurrentIndex(1);  // the radio was started normally: falls back
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    ASSERT_NE(d.write_thread(), nullptr);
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
    EXPECT_TRUE(log.contains("Block 1/1 (100.0%)"));
    EXPECT_EQ(log.last(), done);
    EXPECT_EQ(radio->addressbook(), GlobalContactCSVParser::export_for_radio(*book));
}

TEST_F(UploadDialog, FailureStaysOpenAndARetryStartsAFreshLog) {
    radio->faults().silent = true;
    RadioAddressBookDialog d(nullptr, book);
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    finish(d);
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_EQ(prompter.last().title, "Error");
    EXPECT_EQ(prompter.last().text, "Connection failed: Connection test failed at 115200 baud");
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.write_button->isEnabled());
    EXPECT_TRUE(d.close_button->isEnabled());
    EXPECT_TRUE(d.port_combo->isEnabled());
    EXPECT_TRUE(d.baud_combo->isEnabled());
    EXPECT_EQ(log_lines(d), QStringList({"Opening /dev/ttyUSB0 at 115200 baud...",
                                         "Connection failed: Connection test failed at 115200 baud"}));

    radio->faults().silent = false;
    prompter.answer_button(QMessageBox::Yes);
    d.start_write();
    finish(d);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(log_lines(d).first(), "Opening /dev/ttyUSB0 at 115200 baud...");
    EXPECT_EQ(log_lines(d).filter("Connection failed").size(), 0) << "the log starts afresh";
}

TEST_F(UploadDialog, ClosingMidUploadLetsTheUploadFinish) {
    QSemaphore gate;
    set_transfer_link_hooks([this, &gate]() -> std::unique_ptr<SerialPort> {
        return std::make_unique<GatedPort>(radio, &gate);
    });
    auto d = std::make_unique<RadioAddressBookDialog>(nullptr, book);
    prompter.answer_button(QMessageBox::Yes);
    d->start_write();
    QPointer<AddressBookWriteThread> worker = d->write_thread();
    ASSERT_TRUE(worker);
    d->reject();  // Escape while the worker waits for the radio
    d.reset();
    gate.release();
    worker->wait();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(worker) << "the worker deleted itself";
    EXPECT_EQ(radio->addressbook_uploads(), 1);
    EXPECT_EQ(prompter.of_kind(PromptKind::INFORMATION).size(), 0) << "no box after the dialog went";
}
