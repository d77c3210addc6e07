// The radio transfer dialogs driven headless: the prompt service answers the
// boxes and file dialogs, the virtual radio stands in for the port.
#include "gui/main_window.h"
#include "gui/dialogs/message_radio_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/dialogs/radio_addressbook_dialog.h"
#include "gui_fixture.h"
#include "gui/preferences.h"
#include "gui/prompts.h"
#include "gui/dialogs/radio_dialog.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_transfer/firmware_worker.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_codeplug/flash_map.h"
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_uart/serial_ports.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"
#include "cli_runner.h"
#include "kv8m_transfer/radio_backups.h"
#include "transfer_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QLabel>
#include <QLineEdit>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QSet>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace kv8m;
using kv8m::test::finish;
using kv8m::test::GatedPort;

namespace {

// Runs the read, write, message, address book and firmware dialogs against a simulated radio and
// checks what the user sees beside what the radio received. A test queues its prompt answers
// first, calls the dialog's start method, lets finish() wait for the worker, then inspects the
// dialog, the last prompt, the saved file and the recorded frames. Tests that go through
// MainWindow hand over a callback that operates the dialog the window opens. The port lister, the
// link hooks and the stored preferences are shared by the dialogs, so the fixture installs its
// hooks before a test body and removes them after it.
const QList<PortInfo> TWO_PORTS{{"/dev/ttyS0", "ttyS0"}, {"/dev/ttyUSB0", "USB-Serial Controller"}};

// A preference store of its own (GuiTest), two ports, and the virtual radio
// behind every port the dialogs open.
class RadioDialogs : public GuiTest {
protected:
    // The lister reads the ports member at the moment it is called, so a test can change that list
    // and refresh a dialog to see the change. Linux ordering is forced so that the expected entry
    // positions do not depend on the platform running the tests.
    void SetUp() override {
        GuiTest::SetUp();
        set_port_lister([this] { return ports; });
        set_port_order_linux(true);
        set_transfer_link_hooks(sim_port_factory(radio), [](double) {});
    }
    // The lister captured this fixture and the link factory holds its radio, so both are cleared
    // before the fixture goes away. A lister left in place would read a destroyed object when the
    // next combo is filled.
    void TearDown() override {
        set_transfer_link_hooks({});
        set_port_lister({});
    }
    // Builds a path inside the test's temporary directory without creating anything there. Tests
    // that need the file to exist have to create it themselves.
    QString temp(const QString& name) const { return dir.filePath(name); }

    QList<PortInfo> ports = TWO_PORTS;
    // Shared with the port factory, so the mode, faults and flash a test sets here are what the
    // worker's port talks to, and the frames the worker sends can be read back here.
    std::shared_ptr<VirtualRadio> radio = std::make_shared<VirtualRadio>();
    QTemporaryDir dir;
    DiagCapture quiet;
};

// A file that cannot be opened gives an empty array, the same as an empty file. Callers compare
// with a size or content that is not empty, so a missing file fails the comparison.
QByteArray read_file(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// TWO_PORTS lists ttyS0 first, so finding ttyUSB0 at index 0 proves that the list was reordered
// and not just copied. The item text joins device and description, while the item data holds the
// bare device.
TEST_F(RadioDialogs, PortListPutsUsbFirstOnLinuxOnly) {
    QComboBox combo;
    _populate_port_combo(&combo);
    ASSERT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.itemText(0), "/dev/ttyUSB0 - USB-Serial Controller");
    EXPECT_EQ(combo.itemData(0).toString(), "/dev/ttyUSB0");
    EXPECT_EQ(combo.itemText(1), "/dev/ttyS0 - ttyS0");

    set_port_order_linux(false);
    _populate_port_combo(&combo);
    ASSERT_EQ(combo.count(), 2);  // refilled, not appended
    EXPECT_EQ(combo.itemData(0).toString(), "/dev/ttyS0");
}

// The port is stored before the dialogs are made because they pick their entry while being
// constructed. The firmware dialog ignores the stored port and stays on index 0, which is the USB
// adapter under Linux ordering.
TEST_F(RadioDialogs, StoredPortIsPreselectedWhenPresent) {
    _save_last_port("/dev/ttyS0");
    RadioBackupDialog backup;
    RadioFlashDialog flash(nullptr, nullptr);
    EXPECT_EQ(backup.port_combo->currentData().toString(), "/dev/ttyS0");
    EXPECT_EQ(flash.port_combo->currentData().toString(), "/dev/ttyS0");
    FirmwareFlashDialog firmware;  // never preselects
    EXPECT_EQ(firmware.port_combo->currentIndex(), 0);
    EXPECT_EQ(firmware.port_combo->currentData().toString(), "/dev/ttyUSB0");

    // This device is neither in the list nor stored as an existing path, so the dialog falls back
    // to the first entry. A stored path that does exist is offered even when the lister does not
    // report it, as a later test shows.
    _save_last_port("/dev/ttyACM7");  // gone
    RadioBackupDialog again;
    EXPECT_EQ(again.port_combo->currentIndex(), 0);
}

// Walks through the refusals one at a time. At the last step the regions are still unticked, yet
// the message is about the port, so the port check comes before the region check.
TEST_F(RadioDialogs, BackupRefusesMissingInputBeforeAnyPort) {
    RadioBackupDialog d;
    d.backup_file.reset();  // no proposal either
    d.start_backup();
    EXPECT_EQ(prompter.last().text, "Please select a file to save to");
    EXPECT_EQ(prompter.last().kind, PromptKind::WARNING);
    EXPECT_EQ(prompter.last().title, "Error");

    prompter.answer_file(temp("a.8kvcp"));
    d.browse_file();
    for (QCheckBox* box : d.region_checks) box->setChecked(false);
    d.start_backup();
    EXPECT_EQ(prompter.last().text, "No regions selected");

    ports.clear();
    d.refresh_ports();
    d.start_backup();
    EXPECT_EQ(prompter.last().text, "No serial port selected");
    // No worker and no recorded frame together show that the three refusals happened before a port
    // was opened.
    EXPECT_EQ(d.worker(), nullptr);
    EXPECT_TRUE(radio->frames().isEmpty());
}

// The file is chosen while the codeplug kind is still selected and the full dump is ticked
// afterwards. The user's choice wins over the kind, so the 4 MiB dump ends up in a file named
// .8kvcp.
TEST_F(RadioDialogs, FullBackupFiltersAndALaterTickedFullDump) {
    RadioBackupDialog d;
    prompter.answer_file(temp("cp.8kvcp"));
    d.browse_file();
    EXPECT_EQ(prompter.last().text, "KV-8M Codeplug (*.8kvcp);;Binary Files (*.bin);;All Files (*)");
    EXPECT_EQ(prompter.last().title, "Save Backup");
    EXPECT_EQ(d.file_label->text(), "cp.8kvcp");

    d.full_backup_check->setChecked(true);
    // A full dump covers the whole flash, so the region boxes are ticked and locked: leaving one
    // out would have no meaning.
    for (QCheckBox* box : d.region_checks) {
        EXPECT_FALSE(box->isEnabled());
        EXPECT_TRUE(box->isChecked());
    }
    // An empty path is how the scripted file dialog reports a cancel. browse_file must leave the
    // earlier file in place and not store the empty answer.
    prompter.answer_file(QString());  // cancelled: the earlier choice stays
    d.browse_file();
    EXPECT_EQ(prompter.last().text, "Binary Files (*.bin);;All Files (*)");
    EXPECT_EQ(d.get_backup_file(), temp("cp.8kvcp"));

    // The dump is 4,194,304 bytes read in blocks of 1,024, which makes 4,096 block reads.
    // Recording is off because this test does not look at the frames.
    radio->set_record_frames(false);
    d.start_backup();
    // Checked before finish() runs the event loop, so the worker's reports have not reached the
    // dialog yet and the label still shows what start_backup put there.
    EXPECT_EQ(d.status_label->text(), "Connecting to radio...");
    EXPECT_FALSE(d.start_button->isEnabled());
    finish(QPointer(d.worker()));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(d.is_full_backup());
    EXPECT_EQ(read_file(temp("cp.8kvcp")).size(), 4 * 1024 * 1024);
    EXPECT_EQ(d.progress_bar->value(), 100);
    EXPECT_EQ(d.bytes_label->text(), "4,194,304 of 4,194,304 bytes");
}

// The same dialog is used for both tries. This shows that a failure resets the bar, enables the
// start button again and leaves the chosen file usable, so the user need not reopen the dialog.
TEST_F(RadioDialogs, FailedReadStaysOpenAndTheNextTrySucceeds) {
    radio->set_mode(VirtualRadio::Mode::Bootloader);
    RadioBackupDialog d;
    prompter.answer_file(temp("cp.8kvcp"));
    d.browse_file();
    d.start_backup();
    QPointer<RadioWorker> first = d.worker();
    finish(first);
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_EQ(prompter.last().text, "Radio is in bootloader mode, not normal mode!");
    EXPECT_EQ(d.status_label->text(), "Radio is in bootloader mode, not normal mode!");
    EXPECT_EQ(d.progress_bar->value(), 0);
    EXPECT_TRUE(d.start_button->isEnabled());
    EXPECT_NE(d.result(), QDialog::Accepted);
    EXPECT_TRUE(first.isNull());  // the worker deleted itself
    // The port is stored after a transfer that worked and not when one is started. The failed try
    // leaves the preference empty, and the good one below fills it.
    EXPECT_EQ(_get_last_port(), "");

    radio->set_mode(VirtualRadio::Mode::Normal);
    d.start_backup();
    finish(QPointer(d.worker()));
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(prompter.last().text, "Backup saved to " + temp("cp.8kvcp"));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_FALSE(d.is_full_backup());
    EXPECT_EQ(read_file(temp("cp.8kvcp")).size(), 275712);
    EXPECT_EQ(_get_last_port(), "/dev/ttyUSB0");
}

// Three starts on one dialog: declined, without regions, and complete. The first two must leave
// the radio without a single frame, which is why the frames are checked after each of them.
TEST_F(RadioDialogs, WriteAsksFirstAndSendsAllEightRegions) {
    Codeplug cp;
    RadioFlashDialog d(nullptr, &cp);
    EXPECT_EQ(d.windowTitle(), "Flash to Radio");
    prompter.answer_button(QMessageBox::No);
    d.start_flash();
    EXPECT_EQ(prompter.last().title, "Confirm Flash");
    EXPECT_EQ(d.worker(), nullptr);
    EXPECT_TRUE(radio->frames().isEmpty());

    for (QCheckBox* box : d.region_checks) box->setChecked(false);
    prompter.answer_button(QMessageBox::Yes);
    d.start_flash();
    EXPECT_EQ(prompter.last().text, "No regions selected");
    EXPECT_TRUE(radio->frames().isEmpty());

    for (QCheckBox* box : d.region_checks) box->setChecked(true);
    // The radio is erased, as is the codeplug: only the box sends what it holds already.
    d.write_all_check->setChecked(true);
    prompter.answer_button(QMessageBox::Yes);
    d.start_flash();
    finish(QPointer(d.worker()));
    EXPECT_TRUE(prompter.last().text.startsWith("Flashing complete!")) << prompter.last().text.toStdString();
    EXPECT_EQ(d.result(), QDialog::Accepted);
    QSet<int> regions;
    // Frames of 1028 bytes carry a data block, and their first byte tells the region. The cast to
    // an unsigned byte matters where char is signed: 0x90 would otherwise enter the set as -112
    // and not match the expected codes.
    for (const QByteArray& f : radio->frames())
        if (f.size() == 1028) regions.insert(std::uint8_t(f[0]));
    EXPECT_EQ(regions, (QSet<int>{0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x99, 0x80}));
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// Runs once with the dialog rejected and once with it deleted. In both cases the worker has to
// outlive the dialog's interest in it, finish the file, delete itself and raise no box.
TEST_F(RadioDialogs, ClosingWhileRunningLetsTheTransferEndQuietly) {
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "dialog destroyed" : "dialog rejected");
        // Starts with no permits, so the gated port holds the transfer back until release() and
        // the dialog is sure to close while the worker is still busy. The port keeps a pointer to
        // it, so finish() must return before the semaphore leaves scope.
        QSemaphore gate;
        set_transfer_link_hooks(
            [this, &gate]() -> std::unique_ptr<SerialPort> { return std::make_unique<GatedPort>(radio, &gate); });
        // The radio and the prompter serve both passes. Without clearing them, the second pass
        // could find its last frame or a box among the records of the first.
        radio->clear_frames();
        prompter.clear();
        // Created on the heap because one pass deletes the dialog in the middle of the transfer.
        auto* d = new RadioBackupDialog;
        prompter.answer_file(temp("late.8kvcp"));
        d->browse_file();
        d->start_backup();
        QPointer<RadioWorker> worker = d->worker();
        ASSERT_TRUE(worker);
        // Turns null when the dialog is deleted. The result check further down is then skipped,
        // and the final delete acts on a null pointer, which does nothing.
        QPointer<RadioBackupDialog> alive(d);
        if (destroy) {
            delete d;
        } else {
            d->reject();
            EXPECT_EQ(d->result(), QDialog::Rejected);
        }
        // Released after the dialog was closed or deleted, never before: the order is what makes
        // this a test of a transfer still running.
        gate.release();
        finish(worker);
        EXPECT_TRUE(worker.isNull());
        EXPECT_TRUE(prompter.of_kind(PromptKind::INFORMATION).isEmpty());
        EXPECT_TRUE(prompter.of_kind(PromptKind::CRITICAL).isEmpty());
        EXPECT_EQ(read_file(temp("late.8kvcp")).size(), 275712);  // the transfer ran to its end
        EXPECT_EQ(radio->frames().last(), QByteArray::fromHex("345205ee79"));
        if (alive) {
            EXPECT_EQ(alive->result(), QDialog::Rejected);
        }
        delete alive.data();
    }
}

// The limit is 246 * 1024 = 251904 bytes. The cases sit on both sides of it: 251904 is accepted,
// 251905 refused, and an empty file is refused with its own message.
TEST_F(RadioDialogs, FirmwareFileValidation) {
    FirmwareFlashDialog d;
    EXPECT_FALSE(d.flash_button->isEnabled());
    struct Case {
        qsizetype size;
        QString label;
        bool enabled;
    };
    const Case cases[] = {
        {100, "Valid firmware file (100 bytes)", true},
        {251904, "Valid firmware file (251904 bytes)", true},
        {251905, "File is too large (251905 bytes). Maximum allowed is 251904 bytes (246 KB)", false},
        {0, "File is empty", false},
    };
    // One dialog takes the files in turn, so the refused sizes must also switch off a button that
    // the valid ones had enabled. The file name is shown for refused files too.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QString path = temp(QStringLiteral("fw%1.bin").arg(c.size));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(c.size, 'x'));
        f.close();
        prompter.answer_file(path);
        d.browse_file();
        EXPECT_EQ(prompter.last().title, "Select Firmware File");
        EXPECT_EQ(d.validation_label->text(), c.label);
        EXPECT_EQ(d.flash_button->isEnabled(), c.enabled);
        EXPECT_EQ(d.file_label->text(), QFileInfo(path).fileName());
    }
}

// The update starts when the box is ticked and the answer is Yes. Yes without the tick and the
// tick with No are tried separately, so neither can stand in for the other.
TEST_F(RadioDialogs, FirmwareNeedsTheTickedConfirmation) {
    // Firmware goes to a radio in bootloader mode. With the simulated radio in normal mode the
    // accepted update at the end would fail at the probe.
    radio->set_mode(VirtualRadio::Mode::Bootloader);
    FirmwareFlashDialog d;
    d.start_flash();
    EXPECT_EQ(prompter.last().text, "No firmware file selected");

    const QString path = temp("fw.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();
    prompter.answer_file(path);
    d.browse_file();

    prompter.answer_checked(QMessageBox::Yes, false);
    d.start_flash();
    EXPECT_EQ(prompter.last().title, "Confirm Firmware Flash");
    EXPECT_TRUE(prompter.last().detail.contains("Firmware file: fw.bin\n\nThe radio MUST be in bootloader mode."));
    prompter.answer_checked(QMessageBox::No, true);
    d.start_flash();
    // Checked once for both declined tries: had either of them started an update, a worker would
    // be there.
    EXPECT_EQ(d.worker(), nullptr);
    EXPECT_EQ(radio->firmware_chunks_written(), 0);

    prompter.answer_checked(QMessageBox::Yes, true);
    d.start_flash();
    EXPECT_FALSE(d.flash_button->isEnabled());
    EXPECT_FALSE(d.cancel_button->isEnabled());
    // Disabling the cancel button is not enough, because Qt also calls reject() for the Escape
    // key. The dialog has to refuse the call itself, and the Accepted result below shows that it
    // did.
    d.reject();  // refused while the update runs
    finish(QPointer(d.worker()));
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(d.status_label->text(), "Complete");
    // The file has 100 bytes, yet 246 chunks are written, as many as the largest allowed file
    // fills at 1,024 bytes each. The count therefore does not follow the size of the file.
    EXPECT_EQ(radio->firmware_chunks_written(), 246);
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// Against a radio in normal mode the dialog counts the probe attempts and says to
// switch the radio on holding PTT, and the failure says it again.
TEST_F(RadioDialogs, FirmwareAgainstANormalRadioCountsTheProbesAndSaysWhatToDo) {
    const QString path = temp("fw.bin");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.close();
    FirmwareFlashDialog d;
    prompter.answer_file(path);
    d.browse_file();
    // Filled by a lambda connected with the dialog's label as context, so it runs in the GUI
    // thread. It is captured by reference, which is fine because finish() returns before the list
    // leaves scope.
    QStringList statuses;
    prompter.answer_checked(QMessageBox::Yes, true);
    // The worker exists from this call on, so the test's own connection to its progress signal has
    // to come after it.
    d.start_flash();
    // Queued after the dialog's own handler: the label as the dialog set it.
    QObject::connect(d.worker(), &FirmwareWorker::progress, d.status_label,
                     [&](int, const QString&) { statuses.append(d.status_label->text()); });
    finish(QPointer(d.worker()));
    // The pattern is anchored at both ends, so one recorded status has to match it as a whole. The
    // seconds left depend on timing and are matched as a number, while the attempt count must
    // reach 50 of 50.
    EXPECT_TRUE(statuses.contains(QRegularExpression("^Probing bootloader: attempt 50 of 50, about [0-9]+ s left\\. "
                                                     "No answer yet: switch the radio off, then switch it on while "
                                                     "holding PTT\\.$")))
        << statuses.join("\n").toStdString();
    EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
    EXPECT_TRUE(prompter.last().text.endsWith("switch the radio off, then switch it on while holding PTT, then start "
                                              "the update again."))
        << prompter.last().text.toStdString();
    // The probe gets no answer before anything is erased, so a radio left in normal mode keeps its
    // firmware.
    EXPECT_FALSE(radio->erased());
}

// Goes through the window's own action to see what it does with the result: a full dump is
// reported and not opened, while a codeplug read becomes the current document.
TEST_F(RadioDialogs, WindowReportsAFullDumpAndLoadsACodeplugRead) {
    MainWindow window;
    radio->set_record_frames(false);
    // The full dump has to come first. After a codeplug read the window holds a document, and the
    // check that a dump loads none would fail.
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "full dump" : "codeplug");
        const QString path = temp(full ? "flash.bin" : "read.8kvcp");
        // The callback operates the dialog the window opened, and its return value serves as the
        // dialog's result. The cast inside is unchecked, so the callback must be queued for an
        // action that opens this very type.
        prompter.answer_dialog([&](QDialog& dialog) {
            auto& d = static_cast<RadioBackupDialog&>(dialog);
            d.full_backup_check->setChecked(full);
            prompter.answer_file(path);
            d.browse_file();
            // The dialog closes itself when the worker reports.
            return ScriptedPrompter::until_closed(d, [&] { d.start_backup(); });
        });
        window.backup_from_radio();
        if (full) {
            EXPECT_EQ(window.status_bar->currentMessage(), "Full SPI backup saved to flash.bin");
            EXPECT_EQ(window.codeplug(), nullptr);
        } else {
            EXPECT_EQ(window.status_bar->currentMessage(), "Loaded backup from radio");
            EXPECT_NE(window.codeplug(), nullptr);
            EXPECT_EQ(window.current_file(), path);
        }
    }
}

// ---- ports by path, safe writes ---------------------------------------------------

namespace {

// The phases a bar showed, in order: its text whenever its value moved.
void record_phases(QProgressBar* bar, QStringList* phases) {
    // Reads the format when the value changes, so a phase during which the bar does not move is
    // not recorded. Repeats in a row are dropped, which turns hundreds of steps into one entry per
    // phase. The list is held by plain pointer and must outlive the bar's signals.
    QObject::connect(bar, &QProgressBar::valueChanged, bar, [bar, phases](int) {
        QString text = bar->format();
        // "Writing... %p%" becomes "Writing...". Qt's default format "%p%" has no leading space
        // and passes through unchanged, so the next line can recognise it as no phase at all and
        // skip it.
        text.remove(QStringLiteral(" %p%"));
        if (text != QLatin1String("%p%") && (phases->isEmpty() || phases->last() != text)) phases->append(text);
    });
}

// Types into a port list as a user would.
void type_port(QComboBox* combo, const QString& text) {
    // The text is cleared first because key clicks insert into what is already there. An empty
    // text types nothing and so leaves the field empty. The combo must be editable, since
    // lineEdit() is null otherwise.
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), text);
}

// The virtual radio behind every port, remembering the names the ports were opened by.
struct OpenedPorts {
    // Guards names, because a port is opened on the worker's side while the list belongs to the
    // test. The tests read the list without the lock, but after finish() has seen the worker end.
    QMutex lock;
    QStringList names;
    // Every call of the returned factory makes a new port on the same radio. The ports and the
    // factory keep a plain pointer to this object, so it must outlive the transfers that use them.
    KV8MUART::PortFactory factory(std::shared_ptr<VirtualRadio> radio) {
        class Port : public SimPort {
        public:
            Port(std::shared_ptr<VirtualRadio> r, OpenedPorts* o) : SimPort(std::move(r)), _opened(o) {}
            // The name is noted before the port is opened, so an attempt that fails would be
            // listed as well. The inner scope drops the lock before SimPort::open runs.
            void open(const QString& name, int baud, int rt, int wt) override {
                {
                    QMutexLocker guard(&_opened->lock);
                    _opened->names.append(name);
                }
                SimPort::open(name, baud, rt, wt);
            }

        private:
            OpenedPorts* _opened;
        };
        return [radio, this]() -> std::unique_ptr<SerialPort> { return std::make_unique<Port>(radio, this); };
    }
};

}  // namespace

// Types a path that the lister does not report into the five dialogs and runs a whole transfer
// from each. The names the ports were opened by show whether the typed text reached the link
// unchanged.
TEST_F(RadioDialogs, EveryPortListTakesATypedPath) {
    const QString typed = "/dev/pts/77";
    OpenedPorts opened;
    set_transfer_link_hooks(opened.factory(radio), [](double) {});
    radio->set_record_frames(false);

    {
        SCOPED_TRACE("read");
        RadioBackupDialog d;
        EXPECT_TRUE(d.port_combo->isEditable());
        type_port(d.port_combo, typed);
        EXPECT_EQ(_chosen_port(d.port_combo), typed);
        prompter.answer_file(temp("typed.8kvcp"));
        d.browse_file();
        d.start_backup();
        finish(QPointer(d.worker()));
        EXPECT_EQ(d.result(), QDialog::Accepted);
        // A typed path that worked is remembered and offered next time while it exists.
        EXPECT_EQ(_get_last_port(), typed);
    }
    {
        SCOPED_TRACE("write");
        Codeplug cp;
        RadioFlashDialog d(nullptr, &cp);
        type_port(d.port_combo, typed);
        prompter.answer_button(QMessageBox::Yes);
        d.start_flash();
        finish(QPointer(d.worker()));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        SCOPED_TRACE("messages");
        MessageRadioDialog d(nullptr, "read");
        type_port(d.port_combo, typed);
        d.start();
        finish(QPointer(d.worker()));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        SCOPED_TRACE("address book");
        auto book = std::make_shared<GlobalContactDatabase>();
        book->add_contact(GlobalContact::make(3100001, "K1AB", "Name"));
        RadioAddressBookDialog d(nullptr, book);
        type_port(d.port_combo, typed);
        prompter.answer_button(QMessageBox::Yes);
        d.start_write();
        // Checked before finish(), while the question is still the last prompt. Once the transfer
        // has ended, its closing message would be the one found here.
        EXPECT_TRUE(prompter.last().text.contains("via " + typed + "?")) << prompter.last().text.toStdString();
        finish(QPointer(d.write_thread()));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    {
        SCOPED_TRACE("firmware");
        // This section comes last because it switches the shared radio to bootloader mode, in
        // which the reads and writes above would be refused.
        radio->set_mode(VirtualRadio::Mode::Bootloader);
        const QString fw = temp("fw.bin");
        QFile f(fw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, 'x'));
        f.close();
        FirmwareFlashDialog d;
        type_port(d.port_combo, typed);
        prompter.answer_file(fw);
        d.browse_file();
        prompter.answer_checked(QMessageBox::Yes, true);
        d.start_flash();
        finish(QPointer(d.worker()));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    // Five copies of the path: one open for each of the five transfers. A dialog that opened its
    // port a second time, or fell back to a listed device, would break the match.
    EXPECT_EQ(opened.names, QStringList(5, typed));
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

TEST_F(RadioDialogs, ListedEntriesStayChoosableAndATypedPathIsPreselectedWhileItExists) {
    RadioBackupDialog d;
    EXPECT_EQ(_chosen_port(d.port_combo), "/dev/ttyUSB0");  // the entry's device, not its text
    d.port_combo->setCurrentIndex(1);
    EXPECT_EQ(_chosen_port(d.port_combo), "/dev/ttyS0");
    // Spaces around a typed name are dropped, so the port opened is "COM7" and not the text as
    // typed.
    type_port(d.port_combo, "  COM7 ");
    EXPECT_EQ(_chosen_port(d.port_combo), "COM7");
    // An emptied field means no port. It must not fall back to the entry chosen before, or the
    // start below would open a device the user had removed.
    type_port(d.port_combo, "");
    EXPECT_EQ(_chosen_port(d.port_combo), "");
    // A file is chosen so that the port is what is missing when the start is refused.
    prompter.answer_file(temp("x.8kvcp"));
    d.browse_file();
    d.start_backup();
    EXPECT_EQ(prompter.last().text, "No serial port selected");
    EXPECT_EQ(d.worker(), nullptr);

    const QString present = temp("ttyPresent");
    // The temporary object creates an empty file and closes it at the end of the statement. That
    // is enough for the stored path to count as present, although the lister does not know it.
    QFile(present).open(QIODevice::WriteOnly);
    _save_last_port(present);
    RadioFlashDialog flash(nullptr, nullptr);
    EXPECT_EQ(flash.port_combo->currentText(), present);
    EXPECT_EQ(_chosen_port(flash.port_combo), present);
}

// With an empty description the entry is the bare device, without a trailing " - ". The text must
// still lead back to the right device when it is edited by hand.
TEST_F(RadioDialogs, APortWithoutDescriptionIsListedByItsDeviceAndStartOpensIt) {
    ports = {{"/dev/ttyS0", ""}, {"/dev/ttyUSB0", "USB-Serial Controller"}};
    OpenedPorts opened;
    set_transfer_link_hooks(opened.factory(radio), [](double) {});
    radio->set_record_frames(false);
    // Stored before the dialog is made, so the entry without a description, at index 1 behind the
    // USB adapter, is the one preselected.
    _save_last_port("/dev/ttyS0");

    RadioBackupDialog d;
    ASSERT_EQ(d.port_combo->count(), 2);
    EXPECT_EQ(d.port_combo->itemText(1), "/dev/ttyS0");
    EXPECT_EQ(d.port_combo->currentText(), "/dev/ttyS0");
    // An entry is its device whatever the text beside it says.
    const std::pair<const char*, const char*> cases[] = {
        {"/dev/ttyS0 - ", "/dev/ttyS0"},
        {"/dev/ttyS0 -", "/dev/ttyS0"},
        {" /dev/ttyUSB0 - USB-Serial Controller ", "/dev/ttyUSB0"},
        {"/dev/ttyUSB0 - another description", "/dev/ttyUSB0"},
        {"/dev/ttyUSB0", "/dev/ttyUSB0"},
        {"/dev/ttyUSB01", "/dev/ttyUSB01"},  // a different device typed by hand
    };
    // Text that begins with a listed device followed by " -" stands for that device, whatever
    // comes after. A shared beginning alone is not enough: "/dev/ttyUSB01" starts like ttyUSB0 but
    // is taken as typed.
    for (const auto& [text, device] : cases) {
        type_port(d.port_combo, text);
        EXPECT_EQ(_chosen_port(d.port_combo), device) << text;
    }
    d.port_combo->setCurrentIndex(1);
    prompter.answer_file(temp("s0.8kvcp"));
    d.browse_file();
    d.start_backup();
    finish(QPointer(d.worker()));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_EQ(opened.names, QStringList{"/dev/ttyS0"});
}

TEST_F(RadioDialogs, TheMessageDialogRemembersThePortThatWorked) {
    radio->set_record_frames(false);
    _save_last_port("/dev/ttyS0");
    {
        MessageRadioDialog d(nullptr, "read");
        EXPECT_EQ(d.port_combo->currentData().toString(), "/dev/ttyS0");
        // Moves away from the stored port, so that finding ttyUSB0 in the preference afterwards
        // proves the successful read stored it.
        d.port_combo->setCurrentIndex(0);
        d.start();
        finish(QPointer(d.worker()));
        EXPECT_EQ(d.result(), QDialog::Accepted);
    }
    EXPECT_EQ(_get_last_port(), "/dev/ttyUSB0");
    MessageRadioDialog write(nullptr, "write", {Message()}, "presets");
    EXPECT_EQ(write.port_combo->currentData().toString(), "/dev/ttyUSB0");
    RadioBackupDialog read;  // and the others offer it too
    EXPECT_EQ(read.port_combo->currentData().toString(), "/dev/ttyUSB0");
}

namespace {

// The user's folders under a home of the test's own.
class FakeHome {
public:
    // The old values are saved by the member initialisers before the body replaces them. Both
    // variables are set because Qt on Linux looks for the user's folders in the configuration
    // directory first and under HOME otherwise. The folders are created beforehand, so a path in
    // Documents can be written at once.
    explicit FakeHome(const QString& path) : _home(qgetenv("HOME")), _config(qgetenv("XDG_CONFIG_HOME")) {
        QDir(path).mkpath("Documents");
        QDir(path).mkpath(".config");
        qputenv("HOME", path.toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (path + "/.config").toLocal8Bit());
    }
    // qgetenv gives an empty array for an unset variable, so an empty XDG_CONFIG_HOME is removed
    // again and not set to an empty string.
    ~FakeHome() {
        qputenv("HOME", _home);
        if (_config.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", _config);
    }

private:
    QByteArray _home, _config;
};

}  // namespace

// Covers the proposed name on its own, then as the dialog uses it, and last how a name typed by
// the user takes its place.
TEST_F(RadioDialogs, ReadProposesAFileSoStartWorksAtOnce) {
    EXPECT_EQ(proposed_read_file("KV-8M", dir.path(), QDate(2027, 1, 2), false), temp("KV-8M 2027-01-02.8kvcp"));
    // The slash, the colon and both quotes each turn into an underscore, so Base/2: "A" becomes
    // Base_2_ _A_. The last argument selects a full dump and with it the .bin extension.
    EXPECT_EQ(proposed_read_file("Base/2: \"A\"", dir.path(), QDate(2027, 1, 2), true),
              temp("Base_2_ _A_ 2027-01-02.bin"));
    // A name of blanks alone counts as no name, and the default takes its place.
    EXPECT_EQ(proposed_read_file("  ", dir.path(), QDate(2027, 1, 2), false), temp("KV-8M 2027-01-02.8kvcp"));
    // Existing files are not proposed again. With the plain name and "(2)" both taken, the next
    // free one is "(3)".
    QFile(temp("KV-8M 2027-01-02.8kvcp")).open(QIODevice::WriteOnly);
    QFile(temp("KV-8M 2027-01-02 (2).8kvcp")).open(QIODevice::WriteOnly);
    EXPECT_EQ(proposed_read_file("KV-8M", dir.path(), QDate(2027, 1, 2), false), temp("KV-8M 2027-01-02 (3).8kvcp"));

    // Has to exist before the dialog, which makes its proposal while being constructed. Without it
    // the read further down would write into the real Documents folder.
    FakeHome home(temp("home"));
    const QString documents = QDir(temp("home")).filePath("Documents");
    radio->set_record_frames(false);
    RadioBackupDialog d;
    ASSERT_TRUE(d.get_backup_file().has_value());
    const QFileInfo proposed(*d.get_backup_file());
    EXPECT_EQ(proposed.absolutePath(), documents);
    // The dialog uses today's date, so the test compares just the name and the first digit of the
    // year.
    EXPECT_TRUE(proposed.fileName().startsWith("KV-8M 2")) << proposed.fileName().toStdString();
    EXPECT_EQ(proposed.suffix(), "8kvcp");
    EXPECT_EQ(d.file_label->text(), proposed.fileName());
    // A proposal follows the kind of read: ticking the full dump changes its extension to .bin and
    // unticking changes it back. A file the user chose does not follow, as the last part of this
    // test shows.
    d.full_backup_check->setChecked(true);
    EXPECT_EQ(QFileInfo(*d.get_backup_file()).suffix(), "bin");
    d.full_backup_check->setChecked(false);
    d.propose_file("Base 1");
    EXPECT_TRUE(QFileInfo(*d.get_backup_file()).fileName().startsWith("Base 1 2"));
    d.start_backup();  // no Browse needed
    finish(QPointer(d.worker()));
    EXPECT_EQ(d.result(), QDialog::Accepted);
    EXPECT_TRUE(QFileInfo(*d.get_backup_file()).size() > 0);
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();

    // A name chosen without an extension gets the one its kind of file is opened by,
    // and stays as chosen whatever is ticked later.
    RadioBackupDialog chosen;
    prompter.answer_file(temp("mine"));
    chosen.browse_file();
    EXPECT_EQ(prompter.last().kind, PromptKind::SAVE_FILE);
    EXPECT_EQ(chosen.get_backup_file(), temp("mine.8kvcp"));
    EXPECT_EQ(chosen.file_label->text(), "mine.8kvcp");
    chosen.full_backup_check->setChecked(true);
    EXPECT_EQ(chosen.get_backup_file(), temp("mine.8kvcp"));
    prompter.answer_file(temp("flash"));
    chosen.browse_file();
    EXPECT_EQ(chosen.get_backup_file(), temp("flash.bin"));
    // A name that brings its own extension is kept as typed, even one that neither kind of file
    // uses.
    prompter.answer_file(temp("kept.dump"));
    chosen.browse_file();
    EXPECT_EQ(chosen.get_backup_file(), temp("kept.dump"));
}

TEST_F(RadioDialogs, PortListOffersTheStableNamesBesideTheirDevices) {
    QDir(dir.path()).mkpath("by-id");
    // The files stand in for device nodes. They have to exist, because a link whose target is
    // missing is treated as dangling and left out.
    for (const char* name : {"ttyS0", "ttyUSB0"}) QFile(temp(name)).open(QIODevice::WriteOnly);
    ports = {{temp("ttyS0"), "ttyS0"}, {temp("ttyUSB0"), "USB-Serial Controller"}};
    const QString stable = temp("by-id/usb-FTDI_FT232R_USB_UART_A10K-if00-port0");
    // The target is relative to the directory holding the link, so "../ttyUSB0" leads from by-id
    // to the file created beside that directory.
    ASSERT_TRUE(QFile::link("../ttyUSB0", stable));
    ASSERT_TRUE(QFile::link("../gone", temp("by-id/usb-Gone-if00-port0")));  // a dangling name is left out
    set_serial_by_id_directory(temp("by-id"));
    QComboBox combo;
    _populate_port_combo(&combo);
    // Put back before the assertions. A failing ASSERT leaves the test at once, and the setting
    // would then carry over into the tests after it.
    set_serial_by_id_directory(QString());
    // Three entries: ttyUSB0, its stable name directly behind it with the same description, and
    // ttyS0, to which no link points.
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemData(0).toString(), temp("ttyUSB0"));
    EXPECT_EQ(combo.itemData(1).toString(), stable);
    EXPECT_EQ(combo.itemText(1), stable + " - USB-Serial Controller");
    EXPECT_EQ(combo.itemData(2).toString(), temp("ttyS0"));
}

// Runs a write with both guards, with both guards and a damaged block, and with neither. The
// expected phases, backup count and message follow from the two preferences.
TEST_F(RadioDialogs, WriteShowsItsPhasesAndNamesTheBackup) {
    struct Case {
        const char* name;
        bool backup, verify;
        int corrupt_write;
        QStringList phases;
        bool success;
        QString first_line;
    };
    // Damaging the third write is reported as block 2 of main_settings: writes are counted from 1
    // and blocks from 0. With both guards off the same damage goes unnoticed, and the message
    // admits that nothing was verified.
    const Case cases[] = {
        {"both guards",
         true,
         true,
         0,
         {"Backing up...", "Writing...", "Verifying..."},
         true,
         "Flashing complete! Every block written was read back and matches."},
        {"a changed byte",
         true,
         true,
         3,
         {"Backing up...", "Writing...", "Verifying..."},
         false,
         "Verify failed: main_settings block 2 differs from what was written"},
        {"no guards", false, false, 3, {"Writing..."}, true, "Flashing complete! (not verified)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The preferences object ends with this scope, so its values are stored before the
            // dialog below reads them.
            Preferences p;
            p.setValue(OptionsDialog::KEY_BACKUP_BEFORE_WRITE, c.backup);
            p.setValue(OptionsDialog::KEY_VERIFY_AFTER_WRITE, c.verify);
        }
        // A new radio for each case, so neither the fault setting nor what an earlier case wrote
        // affects the next one.
        auto fresh = std::make_shared<VirtualRadio>();
        fresh->faults().corrupt_write = c.corrupt_write;
        set_transfer_link_hooks(sim_port_factory(fresh), [](double) {});
        // Backups of earlier cases stay in the directory, so the test compares the count before
        // and after. The list has the newest first, which is why first() below is the backup of
        // this run.
        const QStringList backups_before = list_radio_backups(default_backup_dir());
        Codeplug cp;
        RadioFlashDialog d(nullptr, &cp);
        d.write_all_check->setChecked(true);  // the radio is as erased as the codeplug
        QStringList phases;
        record_phases(d.progress_bar, &phases);
        prompter.answer_button(QMessageBox::Yes);
        d.start_flash();
        finish(QPointer(d.worker()));
        EXPECT_EQ(phases, c.phases);
        const QStringList backups = list_radio_backups(default_backup_dir());
        EXPECT_EQ(backups.size(), backups_before.size() + (c.backup ? 1 : 0));
        const PromptRecord shown = prompter.last();
        EXPECT_EQ(shown.kind, c.success ? PromptKind::INFORMATION : PromptKind::CRITICAL);
        if (c.success) {
            QString expected = c.first_line;
            if (c.backup) expected += "\n\nBackup saved to " + backups.first();
            EXPECT_EQ(shown.text, expected);
        } else {
            // A failure names the backup in the way back it gives.
            EXPECT_TRUE(shown.text.startsWith(c.first_line + ".\n\n")) << shown.text.toStdString();
            EXPECT_TRUE(
                shown.text.contains("Radio > Restore from Backup..., open " + QFileInfo(backups.first()).fileName()))
                << shown.text.toStdString();
        }
    }
}

// A write refused partway: the box says what the radio holds now and the way back
// through Restore from Backup; the dialog keeps saying it once the box is closed.
TEST_F(RadioDialogs, WriteFailedPartwaySaysWhatTheRadioHoldsAndTheWayBack) {
    // The backup reads 306 blocks (the block 0 test and the connect test first); the
    // write sends 4 settings and 48 channel frames, then the contacts from frame 359.
    radio->faults().refuse_frame = 359 + 9;
    Codeplug cp;
    RadioFlashDialog d(nullptr, &cp);
    d.write_all_check->setChecked(true);  // the radio is as erased as the codeplug
    prompter.answer_button(QMessageBox::Yes);
    d.start_flash();
    finish(QPointer(d.worker()));
    const QStringList backups = list_radio_backups(default_backup_dir());
    ASSERT_EQ(backups.size(), 1);
    const PromptRecord shown = prompter.last();
    EXPECT_EQ(shown.kind, PromptKind::CRITICAL);
    EXPECT_EQ(shown.title, "Error");
    // Before the contacts come 306 + 4 + 48 = 358 frames, so frame 359 is their first block. Frame
    // 359 + 9 = 368 is the tenth and gets refused, which leaves 9 of 64 written.
    const QString first = "Failed to flash contacts: the radio refused a block (answer 0x15) after 9 of its 64 blocks "
                          "were written.";
    // The three lists follow the order of writing: what was finished before the refusal, the
    // region it happened in, and the regions not reached, which still hold their old content.
    EXPECT_EQ(shown.text, first +
                              "\n\nThe radio now holds a mixed codeplug, part new and part old:\n"
                              "  written: main_settings, channels\n"
                              "  partly written: contacts (9 of 64 blocks)\n"
                              "  not written, as before: groups, dmr_keys, zones, fm_settings, dtmf_names\n\n"
                              "To put the radio back as it was: choose Radio > Restore from Backup..., open " +
                              QFileInfo(backups[0]).fileName() + " (in " +
                              QDir::toNativeSeparators(QFileInfo(backups[0]).absolutePath()) +
                              "), then Write to Radio.");
    EXPECT_EQ(d.status_label->text(), shown.text);
    EXPECT_TRUE(d.start_button->isEnabled());
}

// A read whose radio vanishes: the connection was lost, and the file is as it was.
TEST_F(RadioDialogs, ReadThatLosesTheRadioSaysSoAndWhatTheFileHolds) {
    radio->faults().drop_after = 2 + 2 + 3;  // block 0, connect, both bank markers, 3 settings blocks
    const QString file = temp("radio.8kvcp");
    {
        // The file exists with known content before the read starts, and the scope closes it so
        // that the content is on disk. A read that opened its target too early would leave it
        // truncated.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("earlier");
    }
    RadioBackupDialog d(nullptr);
    prompter.answer_file(file);
    d.browse_file();
    d.start_backup();
    finish(QPointer(d.worker()));
    const PromptRecord shown = prompter.last();
    EXPECT_EQ(shown.kind, PromptKind::CRITICAL);
    EXPECT_EQ(shown.text, "The connection to the radio was lost (Device disconnected) while reading main_settings, "
                          "after 3 of its 4 blocks.\n\n" +
                              file +
                              " was left as it was. No region was read whole.\n\n"
                              "Check the cable and that the radio is switched on, then try again.");
    EXPECT_EQ(read_file(file), "earlier");
    // The port did open and was lost later, so the advice for a port that cannot be opened would
    // mislead the user.
    EXPECT_FALSE(d.status_label->text().contains("Could not open"));
    // The count the transfer reached stays; a time left does not outlive it.
    EXPECT_EQ(d.bytes_label->text(), "3,072 of 275,712 bytes");
}

// The whole road over a real pseudo-terminal: the port typed as a path, the
// backup, the write and the read-back, offscreen.
TEST_F(RadioDialogs, EditorBacksUpWritesAndVerifiesThroughATypedPtyPath) {
    // Empty hooks select the real serial code, so this test also covers the opening of an actual
    // device path. TearDown sets the same state again.
    set_transfer_link_hooks({});  // the real serial port
    kv8m::test::SimProcess sim;   // holds the demo codeplug
    ASSERT_TRUE(sim.path.startsWith("/dev/")) << sim.path.toStdString();
    // Taken through the command line before the editor touches the radio. It is the reference that
    // the automatic backup is compared with at the end.
    const QString before = temp("before.8kvcp");
    ASSERT_EQ(kv8m::test::run_cli({"radio", "read", "--port", sim.path, "-o", before}).exit_code, 0);

    // A failure leaves the dialog open after its box: close it then, so that the test ends.
    struct ClosingPrompter : ScriptedPrompter {
        void critical(QWidget* parent, const QString& title, const QString& text) override {
            ScriptedPrompter::critical(parent, title, text);
            // The rejection is queued and runs after the dialog has finished handling the failure.
            // With the dialog as context, the timer is dropped if the dialog goes away first.
            if (auto* d = qobject_cast<QDialog*>(parent)) QTimer::singleShot(0, d, &QDialog::reject);
        }
    } prompter;
    MainWindow window;
    // The radio holds the demo codeplug and the window an empty one, so the regions the demo fills
    // differ and have to be written.
    window.load_codeplug(Codeplug{}, "empty");
    QStringList phases;
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = static_cast<RadioFlashDialog&>(dialog);
        type_port(d.port_combo, sim.path);
        record_phases(d.progress_bar, &phases);
        prompter.answer_button(QMessageBox::Yes);
        return ScriptedPrompter::until_closed(d, [&] {
            d.start_button->click();
            EXPECT_NE(d.worker(), nullptr);
        });
    });
    window.flash_to_radio();  // returns once the dialog has closed

    // If the write failed there is no information box, and the text of the first error box is
    // printed instead. value(0) gives an empty record when there is none, so the message itself
    // cannot go out of range.
    ASSERT_FALSE(prompter.of_kind(PromptKind::INFORMATION).isEmpty())
        << prompter.of_kind(PromptKind::CRITICAL).value(0).text.toStdString();
    const QString shown = prompter.of_kind(PromptKind::INFORMATION).last().text;
    // The DTMF names are as erased on the radio as in the codeplug: not sent again.
    EXPECT_TRUE(shown.startsWith("Flashing complete! Every block written was read back and matches.\n"
                                 "settings, channels, contacts, group lists, keys, zones, FM presets: written and "
                                 "verified; DTMF names: already on the radio\n\nBackup saved to "))
        << shown.toStdString();
    EXPECT_EQ(phases, (QStringList{"Backing up...", "Writing...", "Verifying..."}));
    const QStringList backups = list_radio_backups(default_backup_dir());
    ASSERT_EQ(backups.size(), 1);
    EXPECT_TRUE(shown.endsWith(backups[0]));
    EXPECT_EQ(read_file(backups[0]), read_file(before));  // what the radio held, byte for byte
    EXPECT_EQ(_get_last_port(), sim.path);
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// ---- partial reads and restored backups ------------------------------------------

namespace {

// The names come in the order of the boxes, so callers can compare with a plain list. The region
// property holds the internal name, such as "dtmf_names", and not the label the user reads.
QStringList ticked_regions(const RadioTransferDialog& d) {
    QStringList out;
    for (QCheckBox* box : d.region_checks)
        if (box->isChecked()) out << box->property("region").toString();
    return out;
}

// Gives null when no box carries the name. The callers use the result directly, so they must ask
// for a region that the dialog offers.
QCheckBox* region_box(const RadioTransferDialog& d, const QString& region) {
    for (QCheckBox* box : d.region_checks)
        if (box->property("region").toString() == region) return box;
    return nullptr;
}

// The regions the radio was sent frames of.
QSet<int> written_regions(const VirtualRadio& radio) {
    // Counts what was recorded since the frames were last cleared, so recording has to be on
    // during the transfer. Shorter frames carry no data block and are skipped.
    QSet<int> regions;
    for (const QByteArray& f : radio.frames())
        if (f.size() == 1028) regions.insert(std::uint8_t(f[0]));
    return regions;
}

}  // namespace

TEST_F(RadioDialogs, ReadWithoutMainSettingsOpensAsReadAndWritesOnlyWhatWasRead) {
    // Kept const and apart from the copy handed to the serializer, as the reference for what the
    // partial read should bring back.
    const Codeplug demo = make_demo_codeplug();
    Codeplug copy = make_demo_codeplug();
    radio->load_codeplug_image(CodeplugSerializer::serialize(copy));
    radio->set_record_frames(true);
    MainWindow window;
    const QString path = temp("part.8kvcp");
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = static_cast<RadioBackupDialog&>(dialog);
        for (QCheckBox* box : d.region_checks)
            box->setChecked(QStringList{"channels", "zones"}.contains(box->property("region").toString()));
        prompter.answer_file(path);
        d.browse_file();
        return ScriptedPrompter::until_closed(d, [&] { d.start_backup(); });
    });
    window.backup_from_radio();
    ASSERT_NE(window.codeplug(), nullptr);
    // Read in the layout this program writes, although no configuration block was read.
    EXPECT_EQ(read_file(path).mid(BETA41_MAGIC_OFFSET, 4), QByteArray(BETA41_MAGIC));
    EXPECT_EQ(window.codeplug()->get_active_channels().size(), demo.get_active_channels().size());
    EXPECT_EQ(window.codeplug()->get_active_zones().size(), demo.get_active_zones().size());
    EXPECT_EQ(window.codeplug()->get_active_channels().front()->name, demo.channels.front()->name);

    radio->clear_frames();
    QStringList ticked;
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = static_cast<RadioFlashDialog&>(dialog);
        // Noted before the test changes a box, since this is the choice the dialog itself made
        // from the regions that were read.
        ticked = ticked_regions(d);
        // A region never read from this radio is written only after a question.
        region_box(d, "contacts")->setChecked(true);
        // Two answers for two questions in turn: Yes confirms the write, and No then declines to
        // send contacts that were never read. The second question must stop the write, so no
        // worker may exist afterwards.
        prompter.answer_button(QMessageBox::Yes);  // Confirm Flash
        prompter.answer_button(QMessageBox::No);
        d.start_flash();
        EXPECT_EQ(prompter.last().title, "Regions Not Read");
        EXPECT_TRUE(prompter.last().text.contains("Contacts")) << prompter.last().text.toStdString();
        EXPECT_FALSE(prompter.last().text.contains("Channels")) << prompter.last().text.toStdString();
        EXPECT_EQ(d.worker(), nullptr);
        // The regions read are written without that question (all of them: the radio
        // holds them already, which would leave them out otherwise).
        region_box(d, "contacts")->setChecked(false);
        d.write_all_check->setChecked(true);
        prompter.answer_button(QMessageBox::Yes);
        return ScriptedPrompter::until_closed(d, [&] { d.start_flash(); });
    });
    window.flash_to_radio();
    EXPECT_EQ(ticked, (QStringList{"channels", "zones"}));
    // Channels go out under 0x91 and zones under 0x92. A third code would mean that a region not
    // read from the radio had been overwritten.
    EXPECT_EQ(written_regions(*radio), (QSet<int>{0x91, 0x92}));
    EXPECT_TRUE(prompter.last().text.startsWith("Flashing complete!")) << prompter.last().text.toStdString();
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();

    // The file says what it holds beside it, so opened again later (as after a read
    // by kv8m) the write dialog still ticks only those regions.
    EXPECT_EQ(read_file(temp(".part.regions")), "channels\nzones\n");
    // A new window knows nothing of the read above, so the boxes ticked there can come from the
    // file and its record alone.
    MainWindow later;
    ASSERT_TRUE(later.load_file(path));
    ticked.clear();
    prompter.answer_dialog([&](QDialog& dialog) {
        ticked = ticked_regions(static_cast<RadioFlashDialog&>(dialog));
        return int(QDialog::Rejected);
    });
    later.flash_to_radio();
    EXPECT_EQ(ticked, (QStringList{"channels", "zones"}));
}

TEST_F(RadioDialogs, RestoredBackupWritesBackEveryRegionItHoldsErasedOrNot) {
    // The radio's DTMF names are erased when the write backs them up.
    Codeplug copy = make_demo_codeplug();
    radio->load_codeplug_image(CodeplugSerializer::serialize(copy));
    // The test depends on the DTMF names being blank, 256 bytes of 0xFF. Should the demo codeplug
    // ever fill them, this stops the test and keeps it from passing for the wrong reason.
    ASSERT_EQ(radio->flash().mid(0x0C7000, 256), QByteArray(256, char(0xFF)));
    const QString home = temp("home.8kvcp");
    CodeplugSerializer::to_file(copy, home);
    MainWindow window;
    ASSERT_TRUE(window.load_file(home));
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = static_cast<RadioFlashDialog&>(dialog);
        for (QCheckBox* box : d.region_checks)
            box->setChecked(QStringList{"channels", "dtmf_names"}.contains(box->property("region").toString()));
        prompter.answer_button(QMessageBox::Yes);
        return ScriptedPrompter::until_closed(d, [&] { d.start_flash(); });
    });
    window.flash_to_radio();
    const QStringList backups = list_radio_backups(default_backup_dir());
    ASSERT_EQ(backups.size(), 1);

    prompter.answer_file(backups.first());
    window.restore_from_backup();
    QStringList ticked;
    prompter.answer_dialog([&](QDialog& dialog) {
        ticked = ticked_regions(static_cast<RadioFlashDialog&>(dialog));
        // Closes the dialog without starting it: the test needs the preselected boxes and no
        // second transfer.
        dialog.close();
        return dialog.result();
    });
    window.flash_to_radio();
    // The erased DTMF names are ticked as well. Judged by its bytes, that region would look like
    // one the backup does not hold, so the choice cannot rest on the content being blank.
    EXPECT_EQ(ticked, (QStringList{"channels", "dtmf_names"}));
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// A backup of the channels alone holds references into regions it lacks (a
// channel's group list and key). Parsed and written again they would be gone; a
// restore writes the backup's own bytes, so the radio gets them back unchanged.
TEST_F(RadioDialogs, RestoreWritesTheBackupsOwnBytesAndKeepsItsReferences) {
    Codeplug copy = make_demo_codeplug();
    const QByteArray original = CodeplugSerializer::serialize(copy);
    radio->load_codeplug_image(original);
    // The same region has two places: its offset in the codeplug image and its address in the
    // radio's flash. Slices of files use the area, and slices of the flash use the SPI region
    // below.
    const ImageArea area = *region_image_area("channels");
    const SpiRegion& channels = *find_spi_region("channels");
    const QString home = temp("home.8kvcp");
    CodeplugSerializer::to_file(copy, home);
    MainWindow window;
    ASSERT_TRUE(window.load_file(home));
    // A write of the channels takes the backup of them.
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = static_cast<RadioFlashDialog&>(dialog);
        for (QCheckBox* box : d.region_checks) box->setChecked(box->property("region").toString() == "channels");
        d.write_all_check->setChecked(true);
        prompter.answer_button(QMessageBox::Yes);
        return ScriptedPrompter::until_closed(d, [&] { d.start_flash(); });
    });
    window.flash_to_radio();
    const QStringList backups = list_radio_backups(default_backup_dir());
    ASSERT_EQ(backups.size(), 1);
    const QByteArray backup = read_file(backups.first());
    ASSERT_EQ(backup.mid(area.offset, area.length), original.mid(area.offset, area.length));
    // Re-encoded, the channels lose their group lists and keys: the test shows something.
    {
        QByteArray patched = backup;
        // This backup holds just the channels, so the layout marker is absent. It is put in by
        // hand for the parser to read the channels in the layout this program writes.
        patched.replace(BETA41_MAGIC_OFFSET, 4, BETA41_MAGIC);
        Codeplug parsed = CodeplugParser(patched).parse();
        ASSERT_NE(CodeplugSerializer::serialize(parsed).mid(area.offset, area.length),
                  backup.mid(area.offset, area.length));
    }
    // The radio's channels change afterwards.
    radio->flash().replace(channels.address, 16, QByteArray(16, 'x'));

    prompter.answer_file(backups.first());
    window.restore_from_backup();
    QStringList ticked;
    QString note;
    radio->clear_frames();
    radio->set_record_frames(true);
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = static_cast<RadioFlashDialog&>(dialog);
        ticked = ticked_regions(d);
        // isVisibleTo asks whether the label would show if the dialog did, so the answer is right
        // even when the dialog itself is not on screen.
        note = d.restore_label->isVisibleTo(&d) ? d.restore_label->text() : QString();
        prompter.answer_button(QMessageBox::Yes);
        return ScriptedPrompter::until_closed(d, [&] { d.start_flash(); });
    });
    window.flash_to_radio();
    EXPECT_EQ(ticked, QStringList{"channels"});
    EXPECT_TRUE(note.contains(QFileInfo(backups.first()).fileName())) << note.toStdString();
    EXPECT_TRUE(prompter.last().text.startsWith("Flashing complete!")) << prompter.last().text.toStdString();
    EXPECT_EQ(written_regions(*radio), QSet<int>{0x91});
    // The 16 bytes overwritten with 'x' are gone again: the whole region on the radio equals the
    // bytes in the backup file.
    EXPECT_EQ(radio->flash().mid(channels.address, channels.size), backup.mid(area.offset, area.length));
    // The references survive: the radio's codeplug is the one the backup was taken of.
    QByteArray on_radio = original;
    // The radio's channels are placed into the image the radio started with. Equality over the
    // full image then means that the links to group lists and keys also match.
    on_radio.replace(area.offset, area.length, radio->flash().mid(channels.address, channels.size));
    EXPECT_EQ(on_radio, original);
    // The window still shows the backup as restored: no file of its own, nothing to save.
    EXPECT_FALSE(window.current_file());
    EXPECT_FALSE(window.is_modified());
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// An edit after the restore is written as the editor shows it, in the region it
// touched; the untouched regions still go as the backup holds them.
TEST_F(RadioDialogs, RestoreComposesTheBackupWithWhatWasEditedSince) {
    // Builds the backup by hand with two regions, edits a contact after opening it, and checks
    // that each region on the radio came from the right source.
    Codeplug copy = make_demo_codeplug();
    const QByteArray original = CodeplugSerializer::serialize(copy);
    // 0xFF is what erased flash holds, so everything outside the two regions copied in looks
    // blank.
    QByteArray backup(TOTAL_SIZE, char(0xFF));
    for (const QString name : {"channels", "contacts"}) {
        const ImageArea a = *region_image_area(name);
        backup.replace(a.offset, a.length, original.mid(a.offset, a.length));
    }
    const QString path = save_radio_backup(backup, default_backup_dir(), 0);
    // Without this record the file would not say which regions it holds.
    record_backup_regions(path, {"channels", "contacts"});
    MainWindow window;
    prompter.answer_file(path);
    window.restore_from_backup();
    ASSERT_NE(window.codeplug(), nullptr);
    // The name is changed directly in the model, and the commit that follows tells the document
    // about it. Contacts then count as edited since the backup was opened.
    window.codeplug()->get_active_contacts().front()->name = "Renamed";
    window.document()->commit("Rename");
    radio->set_record_frames(true);
    QString note;
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = static_cast<RadioFlashDialog&>(dialog);
        note = d.restore_label->text();
        prompter.answer_button(QMessageBox::Yes);
        return ScriptedPrompter::until_closed(d, [&] { d.start_flash(); });
    });
    window.flash_to_radio();
    EXPECT_EQ(note, "Restoring the backup " + QFileInfo(path).fileName() +
                        ": Channels go to the radio with the backup's own bytes, as the radio held them. Edited since "
                        "it was opened, and written as the editor shows them: Contacts.");
    EXPECT_TRUE(prompter.last().text.startsWith("Flashing complete!")) << prompter.last().text.toStdString();
    const ImageArea ch = *region_image_area("channels");
    EXPECT_EQ(radio->flash().mid(find_spi_region("channels")->address, ch.length), original.mid(ch.offset, ch.length));
    // A copy is serialized, so the window's own codeplug stays as it is. The contacts must match
    // this new encoding, while the channels above are compared with the bytes of the original
    // image.
    Codeplug edited = *window.codeplug();
    const ImageArea co = *region_image_area("contacts");
    EXPECT_EQ(radio->flash().mid(find_spi_region("contacts")->address, co.length),
              CodeplugSerializer::serialize(edited).mid(co.offset, co.length));
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
}

// A long status (a failure's paragraphs, the bootloader probe's advice) makes the
// dialog taller: the lines above it keep the room their text needs.
TEST_F(RadioDialogs, LongStatusGrowsTheDialogRatherThanSqueezingItsLines) {
    // heightForWidth gives the height the wrapped text needs at the label's present width. A
    // smaller actual height means that lines are cut off.
    const auto whole = [](const QLabel* label) { return label->height() >= label->heightForWidth(label->width()); };
    FirmwareFlashDialog firmware;
    firmware.show();
    // Layout changes take effect while events are handled. The heights measured before that would
    // be those of the old geometry, so each change below is followed by another round.
    QApplication::processEvents();
    // No update is running here, so the test shows the bar and the status itself and calls
    // on_progress as a worker's signal would.
    firmware.progress_bar->setVisible(true);
    firmware.status_label->setVisible(true);
    firmware.on_progress(15, probe_progress_text(3, 20, 51));
    QApplication::processEvents();
    EXPECT_TRUE(whole(firmware.info_label));
    EXPECT_TRUE(whole(firmware.status_label));

    Codeplug codeplug = make_demo_codeplug();
    RadioFlashDialog write(nullptr, &codeplug);
    write.show();
    QApplication::processEvents();
    // Measured before the long status arrives. The box with the regions must not be smaller
    // afterwards, so the room for the text has to come from a taller dialog.
    const int box_height = write.region_checks.front()->parentWidget()->height();
    QStringList paragraphs;
    for (int i = 0; i < 3; ++i)  // what the test screen has room for
        paragraphs << "Failed to flash channels: the connection to the radio was lost after 41 of its 128 blocks.";
    // Called directly with a failure, so that the long text arrives without a transfer having to
    // fail.
    write.on_finished(false, paragraphs.join("\n\n"));
    QApplication::processEvents();
    EXPECT_EQ(prompter.last().title, "Error");
    EXPECT_TRUE(whole(write.status_label));
    EXPECT_GE(write.region_checks.front()->parentWidget()->height(), box_height);
}
