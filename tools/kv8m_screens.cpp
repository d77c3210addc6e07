// kv8m-screens: renders every tab and dialog of the editor to PNG files, so that a
// person can look at the whole editor in a minute. It starts in one theme, renders
// everything, switches to the other theme the way the Options dialog does and renders
// everything again: a colour that does not follow a theme change shows there.
//
// Run it on a display of the size to check (scripts/screenshots.sh starts a virtual
// X server for each size). Each image is the whole screen, so a window or dialog
// that runs off it shows as cut.
//
//   kv8m-screens OUT_DIR [--theme light|dark]
//   kv8m-screens --compare DIR_A DIR_B   (lists the images of the same name that differ)
#include "gui/tabs/addressbook_widget.h"
#include "gui/tabs/channel_table.h"
#include "gui/tabs/channel_bulk_edit.h"
#include "gui/dialogs/chirp_import_dialog.h"
#include "gui/dialogs/compare_dialog.h"
#include "gui/dialogs/find_replace_dialog.h"
#include "gui/dialogs/import_from_dialog.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/encryption_widget.h"
#include "gui/tabs/grouplist_widget.h"
#include "gui/main_window.h"
#include "gui/tabs/message_widget.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui/dialogs/transfer_bytes_label.h"
#include "kv8m_transfer/firmware_worker.h"
#include "kv8m_transfer/radio_worker.h"
#include "gui/problems_dock.h"
#include "gui/prompts.h"
#include "kv8m_transfer/radio_backups.h"
#include "kv8m_uart/serial_ports.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"
#include "gui/tabs/settings_widget.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "gui/update_checker.h"
#include "gui/tabs/zone_widget.h"
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/codeplug_diff.h"
#include "kv8m_codeplug/codeplug_merge.h"
#include "kv8m_codeplug/qdmr_yaml.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_codeplug/messages.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyleFactory>
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUndoStack>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <functional>

using namespace kv8m;

namespace {

void settle(int ms = 250) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
}

void say(const QString& line) {
    std::fputs(qPrintable(line + "\n"), stdout);
    std::fflush(stdout);
}

class Shooter {
public:
    explicit Shooter(MainWindow& window) : _window(window) {}

    // Images are numbered from `first` on.
    void set_folder(const QString& folder, int first = 1) {
        _folder = folder;
        _count = first - 1;
        QDir().mkpath(folder);
    }

    // The whole screen as it is now; `widget` is the window the image is about.
    void shoot(const QString& name, QWidget* widget) {
        settle();
        QScreen* screen = widget->screen() ? widget->screen() : QGuiApplication::primaryScreen();
        QPixmap image = screen->grabWindow(0);
        if (image.isNull()) image = widget->window()->grab();
        const QString file = QStringLiteral("%1/%2-%3.png").arg(_folder).arg(++_count, 2, 10, QChar('0')).arg(name);
        image.save(file);
        const QRect frame = widget->window()->frameGeometry();
        const QRect available = screen->availableGeometry();
        say(QStringLiteral("%1  %2x%3 at %4,%5%6")
                .arg(QFileInfo(file).fileName(), -40)
                .arg(frame.width())
                .arg(frame.height())
                .arg(frame.x())
                .arg(frame.y())
                .arg(available.contains(frame) ? QString()
                                               : QStringLiteral("  DOES NOT FIT the screen's %1x%2")
                                                     .arg(available.width())
                                                     .arg(available.height())));
    }

    // Runs `open`, which shows a modal dialog or box and waits for it; the dialog is
    // photographed (after `act`, when given, has worked on it) and then dismissed
    // (Escape), so `open` returns.
    void shoot_modal(const QString& name, const std::function<void()>& open,
                     const std::function<void(QWidget*)>& act = {}) {
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            poll.stop();
            if (act) {
                settle();
                act(modal);
            }
            shoot(name, modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        poll.start();
        open();
        poll.stop();
        settle(50);
    }

    // Runs `open`, which shows a modal box over the modal `under` (the dialog a
    // transfer ended in, say); the box is photographed and dismissed.
    void shoot_over(const QString& name, QWidget* under, const std::function<void()>& open) {
        QTimer poll;
        poll.setInterval(50);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || modal == under || !modal->isVisible()) return;
            poll.stop();
            shoot(name, modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        poll.start();
        open();
        poll.stop();
        settle(50);
    }

private:
    MainWindow& _window;
    QString _folder;
    int _count = 0;
};

void fill_outside_data(MainWindow& window) {
    if (auto* book = qobject_cast<AddressBookWidget*>(window.addressbook_widget)) {
        auto db = std::make_shared<GlobalContactDatabase>();
        const char* const CALLS[] = {"DL1ABC", "G4XYZ", "F5KLM", "ON4PQR", "PA3STU", "OE1VWX", "HB9YZA", "SM5BCD"};
        const char* const NAMES[] = {"Anna", "Brian", "Claire", "Dirk", "Eva", "Franz", "Greta", "Hans"};
        const char* const CITIES[] = {"Berlin", "Leeds", "Lyon", "Gent", "Utrecht", "Wien", "Bern", "Uppsala"};
        for (int i = 0; i < 40; ++i)
            db->add_contact(GlobalContact::make(2620000 + i * 37, CALLS[i % 8], NAMES[i % 8], CITIES[i % 8], "",
                                                "Europe", i % 5 == 0 ? "Club member" : ""));
        db->sort_by_id();
        book->set_database(db);
    }
    if (auto* messages = qobject_cast<MessageWidget*>(window.message_widget)) {
        MessageStore store;
        const char* const PRESETS[] = {"On my way", "QRV on the club repeater", "Call me back please"};
        for (int i = 0; i < 3; ++i) {
            Message m;
            m.index = i;
            m.text = PRESETS[i];
            store.presets.append(m);
        }
        Message in;
        in.message_type = MessageType::INBOX;
        in.contact_id = 2625001;
        in.timestamp = QDateTime(QDate(2024, 5, 4), QTime(18, 30), Qt::UTC);
        in.text = "See you at the field day";
        store.inbox.append(in);
        messages->load_message_store(store);
    }
}

// A transfer as it runs: the phase on the bar and the bytes line under it, with the
// time left once a few frames have gone.
void show_running(QProgressBar* bar, TransferBytesLabel* bytes, int percent, const QString& format) {
    bar->setVisible(true);
    bar->setValue(percent);
    bar->setFormat(format);
    const qint64 total = 81920;
    for (qint64 done = 0; done <= 30720; done += 2048) {
        bytes->show_bytes(done, total);
        settle(15);
    }
}

// The Qt boxes, with two differences for the transfers run on the virtual radio:
// the question before a write is answered Yes unseen, and the files the transfer
// wrote into the tool's own folder are named where the user would find them.
class ScreensPrompter : public QtPrompter {
public:
    // While set, "Confirm Flash" is answered Yes and each box's text goes through it.
    std::function<QString(const QString&)> rewrite;
    int boxes_shown = 0;

    void information(QWidget* parent, const QString& title, const QString& text) override {
        QtPrompter::information(parent, title, shown(parent, text));
    }
    void warning(QWidget* parent, const QString& title, const QString& text) override {
        QtPrompter::warning(parent, title, shown(parent, text));
    }
    void critical(QWidget* parent, const QString& title, const QString& text) override {
        QtPrompter::critical(parent, title, shown(parent, text));
    }
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override {
        if (rewrite && title == QLatin1String("Confirm Flash")) return QMessageBox::Yes;
        return QtPrompter::question(parent, title, text, buttons, default_button);
    }

private:
    // The box's text, and the transfer dialog's under it (which says the same).
    QString shown(QWidget* parent, const QString& text) {
        ++boxes_shown;  // counted before the box: it is closed before this returns
        if (!rewrite) return text;
        if (auto* dialog = qobject_cast<RadioTransferDialog*>(parent))
            dialog->status_label->setText(rewrite(dialog->status_label->text()));
        return rewrite(text);
    }
};

ScreensPrompter& screens_prompter() {
    static ScreensPrompter prompter;
    return prompter;
}

// Runs the transfer `start` begins in `dialog` against a virtual radio that fails
// as `fault` sets it up, until the dialog has shown the box it ends in. Files go to a
// folder of the tool's own; the box's and the dialog's texts go through `shown`,
// which names them where the user's would be.
void run_failing_transfer(RadioTransferDialog* dialog, const std::function<void(RadioFaults&)>& fault,
                          const std::function<void()>& start, const std::function<QString(QString)>& shown) {
    auto radio = std::make_shared<VirtualRadio>();
    fault(radio->faults());
    set_transfer_link_hooks(sim_port_factory(radio), [](double) {});
    ScreensPrompter& prompter = screens_prompter();
    prompter.rewrite = shown;
    const int before = prompter.boxes_shown;
    start();
    QElapsedTimer clock;
    clock.start();
    while (prompter.boxes_shown == before && clock.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (RadioWorker* worker = dialog->worker()) worker->wait();
    prompter.rewrite = nullptr;
    set_transfer_link_hooks({});
}

// The transfer dialogs mid-transfer and after a transfer that failed partway. The
// failures are the program's own: the dialogs run their workers against the virtual
// radio, which refuses a block or vanishes partway.
void render_transfers(MainWindow& window, Shooter& shoot) {
    shoot.shoot_modal(
        "write-dialog-running", [&] { window.flash_to_radio(); },
        [](QWidget* modal) {
            auto* dialog = qobject_cast<RadioFlashDialog*>(modal);
            if (!dialog) return;
            dialog->start_button->setEnabled(false);
            show_running(dialog->progress_bar, dialog->bytes_label, 37, "Writing... %p%");
            dialog->on_progress(37, "Flashing channels...");
        });
    QTemporaryDir files;
    // The backup the write takes goes to the tool's folder; the box names the
    // user's backups folder and a fixed time, so that every run shows the same.
    const QString backups = QDir(files.path()).filePath("kv8m/backups");
    const QString user_backups = default_backup_dir();
    set_default_backup_dir(backups);
    shoot.shoot_modal(
        "write-dialog-failed-partway", [&] { window.flash_to_radio(); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<RadioFlashDialog*>(modal);
            if (!dialog) return;
            dialog->write_all_check->setChecked(true);
            shoot.shoot_over("write-failed-partway-box", dialog, [&] {
                // The backup reads 306 blocks; the write sends the 4 settings blocks, then
                // the radio refuses the channels' 21st.
                run_failing_transfer(
                    dialog, [](RadioFaults& f) { f.refuse_frame = 306 + 4 + 21; }, [&] { dialog->start_flash(); },
                    [&](QString text) {
                        const QString taken = QFileInfo(list_radio_backups(backups).value(0)).fileName();
                        if (!taken.isEmpty()) text.replace(taken, "radio-20270102-011200.8kvcp");
                        return text.replace(QDir::toNativeSeparators(backups), QDir::toNativeSeparators(user_backups));
                    });
            });
        });
    set_default_backup_dir(QString());
    // The read's file goes to the tool's folder too, under the name the dialog
    // proposes; the texts name the folder it proposes it in.
    shoot.shoot_modal(
        "read-dialog-failed-partway", [&] { window.backup_from_radio(); },
        [&](QWidget* modal) {
            auto* dialog = qobject_cast<RadioBackupDialog*>(modal);
            if (!dialog || !dialog->backup_file) return;
            const QString proposed = *dialog->backup_file;
            const QString file = QDir(files.path()).filePath(QFileInfo(proposed).fileName());
            dialog->backup_file = file;
            shoot.shoot_over("read-failed-partway-box", dialog, [&] {
                // The block 0 test, the connection, both bank markers, main_settings'
                // 4 blocks and the channels' 48, then 12 of the contacts.
                run_failing_transfer(
                    dialog, [](RadioFaults& f) { f.drop_after = 2 + 2 + 4 + 48 + 12; }, [&] { dialog->start_backup(); },
                    [&](QString text) { return text.replace(file, proposed); });
            });
            dialog->backup_file = proposed;
        });
    shoot.shoot_modal(
        "firmware-dialog-probing", [&] { window.flash_firmware(); },
        [](QWidget* modal) {
            auto* dialog = qobject_cast<FirmwareFlashDialog*>(modal);
            if (!dialog) return;
            dialog->progress_bar->setVisible(true);
            dialog->status_label->setVisible(true);
            dialog->on_progress(15, probe_progress_text(3, 20, 51));
        });
}

// The bulk edits of the Channels, Contacts and Encryption tabs over a mixed selection.
void render_bulk_edits(MainWindow& window, Shooter& shoot) {
    QTabWidget* tabs = window.tabs;
    if (auto* channels = qobject_cast<ChannelTableWidget*>(window.channel_widget)) {
        tabs->setCurrentWidget(window.channel_widget);
        channels->set_current_row(5);
        channels->select_rows({5, 6, 7, 8, 9, 10});
        shoot.shoot_modal("shift-frequencies", [&] { channels->shift_selected(); });
        shoot.shoot_modal("renumber-channels", [&] { channels->renumber_selected(); });
        shoot.shoot_modal("add-to-zone", [&] { channels->add_selected_to_zone(); });
        channels->set_current_row(0);
    }
    if (auto* contacts = qobject_cast<ContactWidget*>(window.contact_widget)) {
        tabs->setCurrentWidget(window.contact_widget);
        contacts->set_current_row(0);
        contacts->select_rows({0, 1, 2, 3});
        shoot.shoot_modal("edit-selected-contacts", [&] { contacts->edit_selected(); });
        contacts->set_current_row(0);
    }
    if (auto* keys = qobject_cast<EncryptionWidget*>(window.encryption_widget); keys && keys->row_count() > 1) {
        tabs->setCurrentWidget(window.encryption_widget);
        keys->set_current_row(0);
        keys->select_rows({0, 1});
        shoot.shoot_modal("edit-selected-keys", [&] { keys->edit_selected(); });
        keys->set_current_row(0);
    }
}

// Texts the radio cannot store: the Messages tab's warnings, the Problems panel and
// the question before a write. The codeplug is loaded afresh afterwards.
void render_unsupported_texts(MainWindow& window, Shooter& shoot) {
    QTabWidget* tabs = window.tabs;
    if (auto* messages = qobject_cast<MessageWidget*>(window.message_widget)) {
        MessageStore store;
        // One text refused (the dash and the emoji), one warned about (the ä).
        const char* const PRESETS[] = {"On my way", "Grüße aus Köln – bis später 😀",
                                       "QRV on the club repeater tonight from eight until about half past ten, "
                                       "73 and see you there",
                                       "Bin unterwegs, später"};
        for (int i = 0; i < 4; ++i) {
            Message m;
            m.index = i;
            m.text = QString::fromUtf8(PRESETS[i]);
            store.presets.append(m);
        }
        messages->load_message_store(store);
        tabs->setCurrentWidget(window.message_widget);
        shoot.shoot("messages-texts-the-radio-cannot-store", &window);
        // Without the refused one, Write Presets asks about the letters the radio lacks.
        store.presets.removeAt(1);
        messages->load_message_store(store);
        shoot.shoot_modal("messages-characters-the-radio-lacks", [&] { messages->write_to_radio(); });
    }
    auto* channels = qobject_cast<ChannelTableWidget*>(window.channel_widget);
    if (!channels) return;
    tabs->setCurrentWidget(window.channel_widget);
    channels->set_current_row(0);
    channels->details_panel().set_field_text(ChannelDetailsPanel::Field::NAME, QString::fromUtf8("Ĳssel Ŝtation"));
    channels->set_current_row(2);
    channels->details_panel().set_field_text(ChannelDetailsPanel::Field::NAME, QString::fromUtf8("Łódź Rptr"));
    window.problems_dock->show();
    window.problems_dock->check_now();  // not waiting for the pause after typing
    shoot.shoot("problems-panel-characters", &window);
    window.problems_dock->hide();
    shoot.shoot_modal("characters-the-radio-lacks", [&] { window.flash_to_radio(); });
    window.load_codeplug(make_demo_codeplug(), "Loaded demo codeplug");
    fill_outside_data(window);
}

// Every tab in a useful state, then every dialog.
void render_all(MainWindow& window, Shooter& shoot) {
    QTabWidget* tabs = window.tabs;
    auto show_tab = [&](QWidget* tab) { tabs->setCurrentWidget(tab); };

    auto* channels = qobject_cast<ChannelTableWidget*>(window.channel_widget);
    show_tab(window.channel_widget);
    if (channels) {
        channels->set_current_row(-1);
        shoot.shoot("channels-no-selection", &window);
        channels->set_current_row(8);  // a digital channel with a group list
        shoot.shoot("channels-digital", &window);
        channels->set_current_row(1);  // an analog channel with tones
        shoot.shoot("channels-analog", &window);
    }

    show_tab(window.contact_widget);
    if (auto* contacts = qobject_cast<ContactWidget*>(window.contact_widget)) contacts->set_current_row(1);
    shoot.shoot("contacts", &window);

    show_tab(window.grouplist_widget);
    if (auto* lists = qobject_cast<GroupListWidget*>(window.grouplist_widget)) lists->set_current_row(0);
    shoot.shoot("group-lists", &window);

    show_tab(window.zone_widget);
    if (auto* zones = qobject_cast<ZoneWidget*>(window.zone_widget)) zones->set_current_row(0);
    shoot.shoot("zones", &window);

    show_tab(window.encryption_widget);
    auto* keys = qobject_cast<EncryptionWidget*>(window.encryption_widget);
    if (keys) {
        keys->set_current_row(-1);
        shoot.shoot("encryption-no-selection", &window);
        if (keys->row_count() > 1) keys->set_current_row(1);
    }
    shoot.shoot("encryption", &window);

    show_tab(window.dtmf_widget);
    shoot.shoot("dtmf", &window);
    show_tab(window.addressbook_widget);
    shoot.shoot("address-book", &window);
    show_tab(window.message_widget);
    shoot.shoot("messages", &window);
    show_tab(window.fm_widget);
    shoot.shoot("fm-radio", &window);
    show_tab(window.settings_widget);
    shoot.shoot("settings", &window);

    // The Problems panel, opened from the View menu, under the channel table.
    show_tab(window.channel_widget);
    window.problems_dock->show();
    shoot.shoot("problems-panel", &window);
    window.problems_dock->hide();

    // Dialogs, each opened the way the user opens it.
    auto* settings = qobject_cast<SettingsWidget*>(window.settings_widget);
    if (settings) {
        shoot.shoot_modal("radio-settings-dialog", [&] { settings->open_advanced_settings(); });
        shoot.shoot_modal("zelk-settings-dialog", [&] { settings->open_custom_firmware_settings(); });
    }
    shoot.shoot_modal("options-dialog", [&] { window.show_options(); });
    shoot.shoot_modal("read-from-radio-dialog", [&] { window.backup_from_radio(); });
    shoot.shoot_modal("write-to-radio-dialog", [&] { window.flash_to_radio(); });
    shoot.shoot_modal("flash-firmware-dialog", [&] { window.flash_firmware(); });
    if (auto* messages = qobject_cast<MessageWidget*>(window.message_widget)) {
        show_tab(window.message_widget);
        shoot.shoot_modal("messages-read-dialog", [&] { messages->read_from_radio(); });
        shoot.shoot_modal("messages-write-dialog", [&] { messages->write_to_radio(); });
    }
    if (auto* book = qobject_cast<AddressBookWidget*>(window.addressbook_widget)) {
        show_tab(window.addressbook_widget);
        shoot.shoot_modal("address-book-upload-dialog", [&] { book->write_to_radio(); });
    }
    if (auto* contacts = qobject_cast<ContactWidget*>(window.contact_widget)) {
        show_tab(window.contact_widget);
        contacts->set_current_row(1);  // a talk group that channels and group lists use
        shoot.shoot_modal("where-used-list", [&] { contacts->show_where_used(); });
    }
    show_tab(window.channel_widget);
    shoot.shoot_modal("import-csv-question", [&] { ask_channel_csv_mode(&window); });
    if (auto* channels = qobject_cast<ChannelTableWidget*>(window.channel_widget)) {
        // Analog and digital channels together, with a field or two changed.
        channels->set_current_row(5);
        channels->select_rows({5, 6, 7, 8, 9, 10});
        shoot.shoot_modal(
            "edit-selected-channels", [&] { channels->edit_selected(); },
            [](QWidget* modal) {
                if (auto* form = qobject_cast<ChannelBulkEditDialog*>(modal)) {
                    form->set_field_text(ChannelPanelField::POWER, "Low");
                    form->set_field_text(ChannelPanelField::COLOR_CODE, "5");
                }
            });
        channels->set_current_row(0);
    }
    // A replacement that makes one name too long: the preview marks it.
    shoot.shoot_modal(
        "find-replace-names", [&] { window.find_replace_names(); },
        [](QWidget* modal) {
            if (auto* dialog = qobject_cast<FindReplaceDialog*>(modal)) {
                dialog->set_find("DMR");
                dialog->set_replace("Digital Radio");
            }
        });
    if (auto* zones = qobject_cast<ZoneWidget*>(window.zone_widget)) {
        show_tab(window.zone_widget);
        shoot.shoot_modal("rename-zone-input", [&] { zones->on_cell_double_clicked(0, ZoneWidget::ZONE_COL_NAME); });
    }
    shoot.shoot_modal("update-dialog", [&] {
        UpdateDialog dialog(&window, "0.6.0",
                            "## What's new\n- Problems panel\n- Faster address book upload\n\nSee the "
                            "[release page](https://example.invalid/release).",
                            QString(), QString());
        dialog.exec();
    });
    shoot.shoot_modal("about-box", [&] { window.show_about(); });
    {
        // Compare With shows its window beside the editor, not modal.
        Codeplug other = make_demo_codeplug();
        other.channels[1]->tx_freq = 14450000;
        other.channels[3]->name = "70cm Rptr";
        other.contacts[0]->name = "Everyone";
        CompareDialog compare(&window, diff_codeplugs(*window.codeplug(), other), "club-2024.8kvcp");
        compare.show();
        shoot.shoot("compare-dialog", &compare);
    }
    {
        // Import From... over a qdmr file: the tree with the zones ticked (a name that
        // exists is added under a new one), then the closing report.
        MergeSource source;
        source.kind = "qdmr YAML";
        QdmrDocument doc = read_qdmr_yaml(R"(version: 0.12.0
settings: {defaultID: id1}
radioIDs: [{dmr: {id: id1, name: DL1ABC, number: 2621234}}]
contacts:
  - dmr: {id: c1, name: Local, type: GroupCall, number: 9}
  - dmr: {id: c2, name: Worldwide, type: GroupCall, number: 91, ring: true}
  - dtmf: {id: c3, name: Gate, number: "123"}
groupLists: [{id: g1, name: Hotspot RX, contacts: [c1, c2]}]
channels:
  - dmr: {id: ch1, name: Hotspot TS2, rxFrequency: 433.6125 MHz, txFrequency: 433.6125 MHz, power: Min,
          colorCode: 1, timeSlot: TS2, groupList: g1, contact: c2, extended: {talkaround: true}}
  - fm: {id: ch2, name: 2m Calling FM, rxFrequency: 145.5, txFrequency: 145.5, power: Mid, bandwidth: Wide,
         rxTone: ~, txTone: {ctcss: 88.5}}
  - fm: {id: ch3, name: Club repeater, rxFrequency: 145.6, txFrequency: 145.0, power: High, bandwidth: Narrow,
         rxTone: {dcs: -23}, txTone: {dcs: 23}, squelch: 3}
zones: [{id: z1, name: Travel, A: [ch1, ch2], B: [ch3]}]
scanLists: [{id: s1, name: All, channels: [ch1]}]
)");
        source.codeplug = std::move(doc.codeplug);
        source.notes = doc.notes;
        shoot.shoot_modal(
            "import-from-preview",
            [&] {
                ImportFromDialog dialog(&window, *window.codeplug(), source, "travel.yaml");
                dialog.exec();
            },
            [](QWidget* modal) {
                auto* dialog = qobject_cast<ImportFromDialog*>(modal);
                dialog->set_kind_checked(MergeKind::ZONES, true);
                // One channel of three: its kind shows partly ticked.
                if (auto* tree = dialog->findChild<QTreeWidget*>();
                    tree && tree->topLevelItemCount() > 0 && tree->topLevelItem(0)->childCount() > 0)
                    tree->topLevelItem(0)->child(0)->setCheckState(0, Qt::Checked);
                if (auto* combo = dialog->findChild<QComboBox*>("conflict_combo")) combo->setCurrentIndex(2);
            });
        shoot.shoot_modal("import-from-report", [&] {
            Codeplug copy = *window.codeplug();
            const MergeReport report = merge_codeplug(copy, source.codeplug,
                                                      merge_select_all(source.codeplug, {MergeKind::ZONES}),
                                                      MergeConflict::RENAME, true, source.notes);
            QMessageBox::information(&window, "Import From",
                                     "Imported from travel.yaml\n\n" + merge_report_text(report, 30));
        });
        // A CHIRP list through Import CSV: the question, then the report.
        shoot.shoot_modal("chirp-import-question", [&] {
            ChirpImportDialog dialog(&window, "/home/user/Field Day.csv", true);
            dialog.exec();
        });
        shoot.shoot_modal("chirp-import-report", [&] {
            Codeplug copy = *window.codeplug();
            ChirpCsvOptions options;
            options.mode = ChannelCsvMode::APPEND;
            options.zone_name = "Field Day";
            const ChannelCsvImportResult result = import_chirp_csv(
                copy,
                "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,TStep,Skip,"
                "Comment,URCALL,RPT1CALL,RPT2CALL\n"
                "0,CALL,146.520000,,0.000000,,88.5,88.5,023,NN,FM,5.00,,,,,\n"
                "1,W1AW REPEATER NORTH,146.940000,-,0.600000,Tone,100.0,88.5,023,NN,FM,5.00,,,,,\n"
                "2,NOAA,162.550000,,0.000000,,88.5,88.5,023,NN,WFM,5.00,,,,,\n"
                "3,DSTAR,145.670000,,0.000000,,88.5,88.5,023,NN,DV,5.00,,,CQCQCQ\n"
                "4,HOTSPOT,438.800000,,0.000000,,88.5,88.5,023,NN,DMR,12.50,,,,,\n",
                options);
            report_channel_csv_import(&window, result);
        });
    }
    render_transfers(window, shoot);
    render_bulk_edits(window, shoot);
    render_unsupported_texts(window, shoot);

    const bool was_modified = window.is_modified();
    window.document()->mark_unsaved();
    shoot.shoot_modal("unsaved-changes-question", [&] { window.maybe_save("closing"); });
    if (!was_modified) window.load_codeplug(make_demo_codeplug(), "Loaded demo codeplug");
    if (channels) {
        // The Edit menu after a rename, then the tab after its undo.
        show_tab(window.channel_widget);
        channels->set_current_row(0);
        channels->details_panel().set_field_text(ChannelDetailsPanel::Field::NAME, "2m Calling FM");
        for (QAction* action : window.menuBar()->actions()) {
            if (action->text() != "&Edit" || !action->menu()) continue;
            const QRect place = window.menuBar()->actionGeometry(action);
            action->menu()->popup(window.menuBar()->mapToGlobal(place.bottomLeft()));
            shoot.shoot("edit-menu-after-a-rename", &window);
            action->menu()->hide();
        }
        window.document()->undo_stack()->undo();
        shoot.shoot("channels-after-undo", &window);
    }
    if (auto* contacts = qobject_cast<ContactWidget*>(window.contact_widget)) {
        // An undo in another tab: the record it restored stays the one shown.
        show_tab(window.contact_widget);
        contacts->set_current_row(2);
        contacts->set_name_text("Renamed Group");
        window.document()->undo_stack()->undo();
        shoot.shoot("contacts-after-undo", &window);
    }
    if (auto* zones = qobject_cast<ZoneWidget*>(window.zone_widget)) {
        show_tab(window.zone_widget);
        zones->set_current_row(1);
        zones->move_zone_up();
        window.document()->undo_stack()->undo();
        shoot.shoot("zones-after-undo", &window);
    }
    fill_outside_data(window);
}

// Pixels whose colour differs by more than a few steps in any channel, and the
// rectangle that holds them.
struct Difference {
    qint64 pixels = 0;
    QRect area;
};

Difference differing_pixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return {qint64(std::max(a.width(), b.width())) * std::max(a.height(), b.height()),
                QRect(QPoint(), a.size().expandedTo(b.size()))};
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    Difference d;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            if (std::abs(qRed(p[col]) - qRed(q[col])) > 8 || std::abs(qGreen(p[col]) - qGreen(q[col])) > 8 ||
                std::abs(qBlue(p[col]) - qBlue(q[col])) > 8) {
                ++d.pixels;
                d.area |= QRect(col, row, 1, 1);
            }
    }
    return d;
}

int compare_folders(const QString& first, const QString& second) {
    int differing = 0;
    for (const QString& name : QDir(first).entryList({"*.png"}, QDir::Files, QDir::Name)) {
        const QString other = QDir(second).filePath(name);
        if (!QFile::exists(other)) continue;
        const Difference d = differing_pixels(QImage(QDir(first).filePath(name)), QImage(other));
        if (d.pixels == 0) continue;
        ++differing;
        say(QStringLiteral("%1: %2 pixels differ, within %3x%4 at %5,%6")
                .arg(name)
                .arg(d.pixels)
                .arg(d.area.width())
                .arg(d.area.height())
                .arg(d.area.x())
                .arg(d.area.y()));
    }
    return differing;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && QByteArray(argv[1]) == "--compare") {
        QCoreApplication core(argc, argv);
        compare_folders(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName("KV-8M Editor");
    QApplication::setOrganizationName("KV8M Tools");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    // A text cursor that does not blink looks the same in every image of a screen.
    QApplication::setCursorFlashTime(0);

    const QStringList args = QApplication::arguments().mid(1);
    if (args.isEmpty() || args.first().startsWith("-")) {
        std::fputs("usage: kv8m-screens OUT_DIR [--theme light|dark]\n", stderr);
        return 2;
    }
    const QString out = args.first();
    const int theme_at = int(args.indexOf("--theme"));
    const QString first_theme = theme_at >= 0 && theme_at + 1 < args.size() ? args[theme_at + 1] : "light";
    const QString second_theme = first_theme == THEME_DARK ? THEME_LIGHT : THEME_DARK;

    // The user's own preferences (theme, window place, last port) stay untouched.
    QTemporaryDir prefs;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, prefs.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, prefs.path());
    // No release check, no browser.
    set_release_fetcher([](const QString&) { return FetchResult{std::nullopt, "offline"}; });
    set_url_opener([](const QUrl&) {});
    // One USB port on every machine, so that the dialogs look alike everywhere.
    set_port_lister([] { return QList<PortInfo>{{"/dev/ttyUSB0", "USB-Serial Controller"}}; });
    set_prompter(&screens_prompter());
    save_theme(first_theme);
    apply_theme(&app, first_theme);
    init_gui_resources();

    MainWindow window;
    window.load_codeplug(make_demo_codeplug(), "Loaded demo codeplug");
    fill_outside_data(window);
    window.show();
    settle(500);

    const QSize screen = window.screen()->size();
    say(QStringLiteral("screen %1x%2, available %3x%4")
            .arg(screen.width())
            .arg(screen.height())
            .arg(window.screen()->availableGeometry().width())
            .arg(window.screen()->availableGeometry().height()));

    Shooter shooter(window);
    shooter.set_folder(QStringLiteral("%1/%2").arg(out, first_theme));
    render_all(window, shooter);

    // The other theme is chosen in the Options dialog, as the user does it; the
    // dialog itself is shot after the switch, still open.
    shooter.set_folder(QStringLiteral("%1/%2-switched").arg(out, second_theme), 0);
    shooter.shoot_modal(
        "options-dialog-while-switching", [&] { window.show_options(); },
        [&](QWidget* modal) {
            if (auto* options = qobject_cast<OptionsDialog*>(modal))
                options->theme_combo()->setCurrentText(OptionsDialog::theme_labels().value(second_theme));
        });
    if (get_saved_theme() != second_theme) {
        std::fputs("the Options dialog did not switch the theme\n", stderr);
        return 1;
    }
    render_all(window, shooter);
    return 0;
}
