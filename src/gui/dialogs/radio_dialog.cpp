/*
 * Holds the dialogs that read a codeplug from the radio, write one to it and replace its firmware,
 * plus the port helpers they share. The backup and flash dialogs derive from RadioTransferDialog:
 * their constructors assemble its parts, their start methods check the input and pass a configured
 * RadioWorker to _start_worker(), and the worker's signals lead back to on_progress() and
 * on_finished(). FirmwareFlashDialog follows the same course with a FirmwareWorker, but on its
 * own. A worker deletes itself when its thread ends, so the dialogs do not own it. The hooks from
 * set_transfer_link_hooks() are looked up when a transfer starts.
 */
#include "gui/dialogs/radio_dialog.h"

#include "gui/dialogs/options_dialog.h"
#include "gui/preferences.h"
#include "gui/prompts.h"
#include "gui/theme.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_transfer/firmware_worker.h"
#include "kv8m_transfer/radio_worker.h"
#include "kv8m_uart/serial_ports.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {

namespace {

// Starts as an empty function, which the start methods test for: empty means the worker keeps its
// own way of opening the port. Returned by reference so that set_transfer_link_hooks() can replace
// it.
KV8MUART::PortFactory& hook_factory() {
    static KV8MUART::PortFactory f;
    return f;
}

KV8MUART::DelayFunction& hook_delay() {
    static KV8MUART::DelayFunction f;
    return f;
}

const char* const BACKUP_FILTER_FULL = "Binary Files (*.bin);;All Files (*)";
const char* const BACKUP_FILTER = "KV-8M Codeplug (*.8kvcp);;Binary Files (*.bin);;All Files (*)";
const char* const FIRMWARE_FILTER = "Binary Files (*.bin);;All Files (*)";

QHBoxLayout* button_row(QPushButton* start, QPushButton* cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(start);
    row->addWidget(cancel);
    return row;
}

// A dialog whose wrapped lines (the status, a failure's paragraphs) grew: it grows
// with them, down to the screen's bottom, rather than squeezing the lines above. A
// layout's minimum size leaves out what wrapped text needs.
void grow_to_fit(QWidget* dialog) {
    QLayout* layout = dialog->layout();
    if (!layout || !dialog->isVisible()) return;
    // Wrapped text gets taller as the window gets narrower, so the height is asked for at the
    // present width.
    int height = layout->hasHeightForWidth() ? layout->totalHeightForWidth(dialog->width())
                                             : layout->totalSizeHint().height();
    if (const QScreen* screen = dialog->screen())
        height = std::min(height, screen->availableGeometry().bottom() - dialog->geometry().top());
    // Grows but never shrinks. Text needing 700 pixels in a dialog whose top is at 500 on a screen
    // ending at 1079 is held to 579: a dialog 400 high grows to 579, one 600 high stays as it is.
    if (height > dialog->height()) dialog->resize(dialog->width(), height);
}

// A worker thread that nobody owns: it deletes itself once its thread has ended,
// so closing the dialog never destroys a running thread.
template <class Worker>
void start_owned_by_itself(Worker* worker) {
    // Connected before start(), so even a worker that ends at once is deleted. The deletion runs
    // in the thread the worker object belongs to, not in the one it started.
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

}  // namespace

QString _get_last_port() { return Preferences().value(KEY_LAST_SERIAL_PORT, QString()).toString(); }

void _save_last_port(const QString& port) { Preferences().setValue(KEY_LAST_SERIAL_PORT, port); }

// The device goes into the item data, where _chosen_port() and _preselect_last_port() look for it;
// the visible text may carry more. setEditable() comes first because a combo box that is not
// editable has no line edit for the placeholder. NoInsert keeps typed paths out of the list.
void _populate_port_combo(QComboBox* combo) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->clear();
    for (const PortInfo& p : list_serial_ports()) combo->addItem(port_entry_text(p), p.device);
    combo->lineEdit()->setPlaceholderText("Choose a port or type its path");
}

// Turns the text in the box into a device path in two passes. The first takes an exact match with
// an entry or its device. The second accepts a device followed by a dash: with COM1 and COM10
// listed, an edited "COM10 - Cable" also begins with COM1, but the rest, "0 - Cable", does not
// start with a dash, so the search goes on to COM10. Other text is returned as typed; an empty
// result means no port to the callers.
QString _chosen_port(const QComboBox* combo) {
    const QString text = combo->currentText().trimmed();
    if (text.isEmpty()) return QString();
    // An entry is known by its device, whatever became of the text after it (spaces,
    // a description that changed since the list was filled, a trailing " -").
    for (int i = 0; i < combo->count(); ++i) {
        const QString device = combo->itemData(i).toString();
        if (device.isEmpty()) continue;
        if (combo->itemText(i).trimmed() == text || text == device) return device;
    }
    for (int i = 0; i < combo->count(); ++i) {
        const QString device = combo->itemData(i).toString();
        // An empty device must be passed over here, since every text starts with the empty string.
        if (device.isEmpty() || !text.startsWith(device)) continue;
        const QString after = text.mid(device.size()).trimmed();
        if (after == QLatin1String("-") || after.startsWith(QLatin1String("- "))) return device;
    }
    return text;
}

void set_transfer_link_hooks(KV8MUART::PortFactory factory, KV8MUART::DelayFunction delay) {
    hook_factory() = std::move(factory);
    hook_delay() = std::move(delay);
}

KV8MUART::PortFactory transfer_port_factory() { return hook_factory(); }

// The first text of a pair is the region name handed to the worker, the second its check box
// label. The order here is the order of the boxes, of _selected_regions() and of the region lists
// in messages.
QList<std::pair<QString, QString>> codeplug_region_boxes() {
    return {{"main_settings", "Main Settings"},    {"channels", "Channels"},           {"contacts", "Contacts"},
            {"groups", "RX Groups (Group Lists)"}, {"dmr_keys", "Encryption Keys"},    {"zones", "Zones"},
            {"fm_settings", "FM Radio Presets"},   {"dtmf_names", "DTMF Preset Names"}};
}

// ---- shared part of the codeplug dialogs ----------------------------------------------

RadioTransferDialog::RadioTransferDialog(QWidget* parent) : QDialog(parent) {
    // Creates no widgets: a derived constructor has to call _port_row(), _region_group() and
    // _add_progress_and_buttons() itself, since refresh_ports() and _start_worker() use their
    // members without a null check.
    setModal(true);
    setMinimumWidth(500);
}

QLayout* RadioTransferDialog::_port_row() {
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel("Serial Port:", this));
    port_combo = new QComboBox(this);
    row->addWidget(port_combo, 1);
    refresh_button = new QPushButton("Refresh", this);
    connect(refresh_button, &QPushButton::clicked, this, &RadioTransferDialog::refresh_ports);
    row->addWidget(refresh_button);
    return row;
}

// Each box carries its region name as a property, which _selected_regions() and tick_only() read
// back, so the label can differ from the name. The boxes start ticked. A second call would add a
// second set to region_checks.
QWidget* RadioTransferDialog::_region_group(const QString& title) {
    auto* group = new QGroupBox(title, this);
    auto* layout = new QVBoxLayout(group);
    for (const auto& [name, text] : codeplug_region_boxes()) {
        auto* box = new QCheckBox(text, group);
        box->setChecked(true);
        box->setProperty("region", name);
        region_checks.append(box);
        layout->addWidget(box);
    }
    return group;
}

void RadioTransferDialog::_add_progress_and_buttons(QVBoxLayout* layout, const QString& start_text) {
    progress_bar = new QProgressBar(this);
    progress_bar->setVisible(false);
    layout->addWidget(progress_bar);
    status_label = new QLabel(this);
    status_label->setWordWrap(true);                                   // a failure's paragraphs, the probe's advice
    status_label->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the backup's path can be copied
    layout->addWidget(status_label);
    bytes_label = new TransferBytesLabel(this);
    layout->addWidget(bytes_label);
    start_button = new QPushButton(start_text, this);
    cancel_button = new QPushButton("Cancel", this);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(button_row(start_button, cancel_button));
}

// Looks the saved port up by device, so a changed description does not matter. A port that is not
// listed is put in as text if that path exists; otherwise the selection made by
// _populate_port_combo() stands.
void _preselect_last_port(QComboBox* combo) {
    const QString last = _get_last_port();
    if (last.isEmpty()) return;
    const int index = combo->findData(last);
    if (index >= 0)
        combo->setCurrentIndex(index);
    else if (QFileInfo::exists(last))
        combo->setEditText(last);  // a typed path that worked, still there
}

void RadioTransferDialog::refresh_ports() {
    _populate_port_combo(port_combo);
    _preselect_last_port(port_combo);
}

// Reads ticks, not the enabled state: boxes greyed by a full backup still count as chosen, so
// start_backup() does not ask here in that case.
QStringList RadioTransferDialog::_selected_regions() const {
    QStringList out;
    for (QCheckBox* box : region_checks)
        if (box->isChecked()) out.append(box->property("region").toString());
    return out;
}

// Expects a worker that is configured but not started, and takes over the rest: port hook,
// signals, reset of the display, start. The start button stays disabled until on_finished(), so it
// cannot launch a second transfer beside the first.
void RadioTransferDialog::_start_worker(RadioWorker* worker) {
    // A worker of an earlier attempt may still be closing the port it used.
    if (_worker) _worker->wait();
    if (hook_factory()) worker->set_port_factory(hook_factory());
    _worker = worker;
    _worker_port = worker->port_name();
    // Otherwise a second attempt that fails before its backup would name the backup of the first.
    _backup_path.clear();
    connect(worker, &RadioWorker::progress, this, &RadioTransferDialog::on_progress);
    // This finished is RadioWorker's own signal with result and message. The one
    // start_owned_by_itself() uses for the deletion is QThread::finished, which carries neither.
    connect(worker, &RadioWorker::finished, this, &RadioTransferDialog::on_finished);
    connect(worker, &RadioWorker::phase, this, &RadioTransferDialog::on_phase);
    connect(worker, &RadioWorker::backup_saved, this, &RadioTransferDialog::on_backup_saved);
    connect(worker, &RadioWorker::bytes_progress, bytes_label, &TransferBytesLabel::show_bytes);
    bytes_label->restart();
    progress_bar->setFormat(QStringLiteral("%p%"));
    progress_bar->setValue(0);
    progress_bar->setVisible(true);
    start_button->setEnabled(false);
    status_label->setText("Connecting to radio...");
    start_owned_by_itself(worker);
}

void RadioTransferDialog::on_progress(int percent, const QString& message) {
    progress_bar->setValue(percent);
    status_label->setText(message);
    grow_to_fit(this);
}

// QProgressBar replaces %p itself: the phase Verifying at 40 reads "Verifying 40%". The text stays
// until the next phase or on_finished().
void RadioTransferDialog::on_phase(const QString& text) { progress_bar->setFormat(text + QStringLiteral(" %p%")); }

void RadioTransferDialog::on_backup_saved(const QString& path) { _backup_path = path; }

// Shows the plain message in the dialog and a fuller one in the box: the backup's path is added
// unless the message already contains its file name. After a failure the dialog stays open with
// the start button usable again; after success the port is saved and accept() closes it.
void RadioTransferDialog::on_finished(bool success, const QString& message) {
    bytes_label->stop();
    progress_bar->setFormat(QStringLiteral("%p%"));  // the phase is over either way
    progress_bar->setValue(success ? 100 : 0);
    // The whole message stays in the dialog once the box is closed: what a failed
    // write left in the radio and the backup to put back.
    status_label->setText(message);
    grow_to_fit(this);
    start_button->setEnabled(true);
    // Whatever became of the write, the user learns where the radio's earlier contents are.
    const QString text = _backup_path.isEmpty() || message.contains(QFileInfo(_backup_path).fileName())
                             ? message
                             : message + QStringLiteral("\n\nBackup saved to %1").arg(_backup_path);
    if (success) {
        _save_last_port(_worker_port);
        prompts().information(this, "Success", text);
        accept();
    } else {
        prompts().critical(this, "Error", text);
    }
}

// Cancel, Escape and accept() all end here. The worker is not stopped, only its signals to the
// dialog's slots are cut; its deletion at the end of the thread is a separate connection and stays
// in force.
void RadioTransferDialog::done(int result) {
    if (_worker) disconnect(_worker, nullptr, this, nullptr);
    QDialog::done(result);
}

// ---- read ---------------------------------------------------------------------------

RadioBackupDialog::RadioBackupDialog(QWidget* parent) : RadioTransferDialog(parent) {
    setWindowTitle("Backup from Radio");
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(_port_row());

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel("Save to:", this));
    file_label = new QLabel("(not selected)", this);
    file_row->addWidget(file_label, 1);
    browse_button = new QPushButton("Browse...", this);
    connect(browse_button, &QPushButton::clicked, this, &RadioBackupDialog::browse_file);
    file_row->addWidget(browse_button);
    layout->addLayout(file_row);

    full_backup_check = new QCheckBox("Full Backup (entire 4MB SPI flash)", this);
    QWidget* group = _region_group("Regions to Backup");
    // The cast holds because _region_group() gives the group a QVBoxLayout. Index 0 puts the box
    // above the regions; it is not in region_checks, so on_full_backup_toggled() does not grey it.
    static_cast<QVBoxLayout*>(group->layout())->insertWidget(0, full_backup_check);
    connect(full_backup_check, &QCheckBox::toggled, this, &RadioBackupDialog::on_full_backup_toggled);
    layout->addWidget(group);

    _add_progress_and_buttons(layout, "Start Backup");
    connect(start_button, &QPushButton::clicked, this, &RadioBackupDialog::start_backup);
    refresh_ports();
    propose_file(QStringLiteral("KV-8M"));
}

// Joins name, date and extension, then looks for a free name: if the file exists already, the next
// tries put (2), (3) and so on before the extension. A radio name of Base/1 gives Base_1, and a
// blank one KV-8M.
QString proposed_read_file(const QString& radio_name, const QString& folder, const QDate& date, bool full) {
    QString name = radio_name.trimmed();
    // Characters a file name cannot hold on some system become '_'.
    for (QChar& c : name)
        if (QStringLiteral("/\\:*?\"<>|").contains(c) || c.unicode() < 0x20) c = QLatin1Char('_');
    if (name.isEmpty()) name = QStringLiteral("KV-8M");
    const QString stem = name + QLatin1Char(' ') + date.toString(Qt::ISODate);
    const QString suffix = full ? QStringLiteral(".bin") : QStringLiteral(".8kvcp");
    const QDir dir(folder);
    QString path = dir.filePath(stem + suffix);
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(QStringLiteral("%1 (%2)%3").arg(stem).arg(n).arg(suffix));
    return path;
}

// Remembers the radio name so that on_full_backup_toggled() can build the proposal again with the
// other extension. Without an existing documents folder the home folder is used.
void RadioBackupDialog::propose_file(const QString& radio_name) {
    _radio_name = radio_name;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    _set_file(proposed_read_file(radio_name, folder, QDate::currentDate(), full_backup_check->isChecked()));
    // Has to follow _set_file(), which clears the flag because it also serves files the user
    // picks.
    _proposed = true;
}

void RadioBackupDialog::_set_file(const QString& path) {
    backup_file = path;
    _proposed = false;
    file_label->setText(QFileInfo(path).fileName());
    file_label->setToolTip(QDir::toNativeSeparators(path));
}

// The boxes are greyed but keep their ticks, so turning the full backup off brings the earlier
// choice back.
void RadioBackupDialog::on_full_backup_toggled(bool checked) {
    for (QCheckBox* box : region_checks) box->setEnabled(!checked);
    // The proposal follows the kind of file; a file the user chose stays as chosen.
    if (_proposed) propose_file(_radio_name);
}

void RadioBackupDialog::browse_file() {
    const bool full = full_backup_check->isChecked();
    const QString filter = full ? BACKUP_FILTER_FULL : BACKUP_FILTER;
    // A cancelled dialog returns an empty path; the file chosen or proposed before then stays, as
    // does _proposed.
    QString path = prompts().save_file_name(this, "Save Backup", backup_file.value_or(QString()), filter);
    if (path.isEmpty()) return;
    // A name typed without an extension gets the one its kind of file is opened by.
    if (QFileInfo(path).suffix().isEmpty()) path += full ? QStringLiteral(".bin") : QStringLiteral(".8kvcp");
    _set_file(path);
}

void RadioBackupDialog::start_backup() {
    if (!backup_file) {
        prompts().warning(this, "Error", "Please select a file to save to");
        return;
    }
    const QString port = _chosen_port(port_combo);
    if (port.isEmpty()) {
        prompts().warning(this, "Error", "No serial port selected");
        return;
    }
    was_full_backup = full_backup_check->isChecked();
    // No list at all asks the worker for a full backup; an empty list is refused just below, so
    // the two cannot be confused.
    std::optional<QStringList> regions;
    if (!was_full_backup) {
        regions = _selected_regions();
        if (regions->isEmpty()) {
            prompts().warning(this, "Error", "No regions selected");
            return;
        }
    }
    regions_read = regions.value_or(QStringList());
    _start_worker(new RadioWorker("backup", port, backup_file, regions));
}

// ---- write --------------------------------------------------------------------------

RadioFlashDialog::RadioFlashDialog(QWidget* parent, Codeplug* codeplug_)
    : RadioTransferDialog(parent), codeplug(codeplug_) {
    // The codeplug is kept as a bare pointer and read again in set_restore() and start_flash(), so
    // it has to outlive the dialog.
    setWindowTitle("Flash to Radio");
    auto* layout = new QVBoxLayout(this);
    warning_label = new QLabel(QStringLiteral("⚠️ Warning: This will overwrite data on your radio!"), this);
    set_themed_style(warning_label, [] { return colour_style(error_color(), true); });
    layout->addWidget(warning_label);
    restore_label = new QLabel(this);
    restore_label->setObjectName(QStringLiteral("restore_label"));
    restore_label->setWordWrap(true);
    restore_label->setVisible(false);
    layout->addWidget(restore_label);
    layout->addLayout(_port_row());
    layout->addWidget(_region_group("Regions to Flash"));
    write_all_check = new QCheckBox("Write every ticked region, also those the radio already holds", this);
    write_all_check->setObjectName(QStringLiteral("write_all_check"));
    write_all_check->setToolTip(
        "The backup taken before a write shows what the radio holds; a region equal to it byte for byte is "
        "left out unless this is ticked. Without a backup every ticked region is written.");
    layout->addWidget(write_all_check);
    _add_progress_and_buttons(layout, "Start Flashing");
    connect(start_button, &QPushButton::clicked, this, &RadioFlashDialog::start_flash);
    refresh_ports();
}

// Also records these regions as held, and start_flash() asks before writing others. Without this
// call _held_regions is unset and that question never comes; with an empty list any ticked region
// brings it up.
void RadioFlashDialog::tick_only(const QStringList& regions) {
    _held_regions = regions;
    for (QCheckBox* box : region_checks) box->setChecked(regions.contains(box->property("region").toString()));
}

namespace {

// The check box texts of the regions, in dialog order ("Channels, Contacts").
QString box_texts(const QStringList& regions) {
    QStringList out;
    for (const auto& [name, text] : codeplug_region_boxes())
        if (regions.contains(name)) out << text;
    return out.join(QStringLiteral(", "));
}

// The codeplug as it would be written now, or nothing when the writer refuses it
// (the worker then reports why).
std::optional<QByteArray> encoded(Codeplug* codeplug) {
    if (!codeplug) return std::nullopt;
    try {
        return CodeplugSerializer::serialize(*codeplug);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

// Called for its two lists: restore_write_image() sorts the held regions into those still as in
// the backup and those edited, and its image is dropped here, as start_flash() builds it anew. If
// the codeplug cannot be encoded, all held regions are listed as edited.
void RadioFlashDialog::set_restore(const RestoredBackup& backup) {
    _restore = backup;
    QStringList as_held, edited;
    if (const std::optional<QByteArray> now = encoded(codeplug))
        restore_write_image(backup, *now, backup.held, &as_held, &edited);
    else
        edited = backup.held;
    QString text = QStringLiteral("Restoring the backup %1: ").arg(QFileInfo(backup.path).fileName());
    if (!as_held.isEmpty())
        text += QStringLiteral("%1 go to the radio with the backup's own bytes, as the radio held them.")
                    .arg(box_texts(as_held));
    if (!edited.isEmpty())
        text += (as_held.isEmpty() ? QString() : QStringLiteral(" ")) +
                QStringLiteral("Edited since it was opened, and written as the editor shows them: %1.")
                    .arg(box_texts(edited));
    restore_label->setText(text);
    restore_label->setVisible(true);
}

// Returns at the first refusal, before a worker exists. The port, the confirmation, the region
// choice and the question about unread regions have to pass in this order; then the worker is
// fully configured before _start_worker() runs it.
void RadioFlashDialog::start_flash() {
    const QString port = _chosen_port(port_combo);
    if (port.isEmpty()) {
        prompts().warning(this, "Error", "No serial port selected");
        return;
    }
    const auto answer = prompts().question(
        this, "Confirm Flash",
        "Are you sure you want to flash to the radio?\n\nThis will overwrite the radio's configuration!",
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;
    const QStringList regions = _selected_regions();
    if (regions.isEmpty()) {
        prompts().warning(this, "Error", "No regions selected");
        return;
    }
    if (_held_regions) {
        // What the codeplug holds of a region it never read is empty records or
        // defaults: written, they replace what the radio has there.
        QStringList unread;
        // With channels held and both channels and zones ticked, the list becomes the one line "-
        // Zones": names are compared, labels are shown.
        for (const auto& [name, text] : codeplug_region_boxes())
            if (regions.contains(name) && !_held_regions->contains(name)) unread << QStringLiteral("- ") + text;
        if (!unread.isEmpty()) {
            const auto answer = prompts().question(
                this, "Regions Not Read",
                QStringLiteral("These regions were not read from this radio:\n\n%1\n\nWriting them replaces what the "
                               "radio holds there with what this codeplug has for them, which may be empty.\n\n"
                               "Write them anyway?")
                    .arg(unread.join('\n')),
                QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
            if (answer != QMessageBox::Yes) return;
        }
    }
    // The worker gets the finished image: the codeplug is serialized here, while
    // this modal dialog keeps the user from editing it.
    RadioWorker* worker = nullptr;
    if (_restore) {
        // A restored backup goes as it is, region by region: what was opened and not
        // edited with its own bytes, never re-encoded.
        if (const std::optional<QByteArray> now = encoded(codeplug)) {
            worker = new RadioWorker("flash", port, std::nullopt, regions);
            worker->set_image(restore_write_image(*_restore, *now, regions));
        }
    }
    // Reached without a restore, and also when the restored codeplug could not be encoded. The
    // worker then gets the codeplug itself and reports the writer's refusal, so the failure shows
    // in on_finished().
    if (!worker) worker = new RadioWorker("flash", port, std::nullopt, regions, codeplug);
    worker->set_write_safety(OptionsDialog::get_write_safety());
    worker->set_write_unchanged(write_all_check->isChecked());
    // The function captures nothing from the dialog, so it stays valid should the dialog close
    // while the worker runs.
    worker->set_restore_advice([](const QString& backup, const QStringList&) {
        const QFileInfo file(backup);
        return QStringLiteral("To put the radio back as it was: choose Radio > Restore from Backup..., open %1 "
                              "(in %2), then Write to Radio.")
            .arg(file.fileName(), QDir::toNativeSeparators(file.absolutePath()));
    });
    _start_worker(worker);
}

// ---- firmware -----------------------------------------------------------------------

FirmwareFlashDialog::FirmwareFlashDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Flash Firmware to Radio");
    setModal(true);
    setMinimumWidth(500);
    auto* layout = new QVBoxLayout(this);

    info_label = new QLabel("This will REPLACE the firmware on your radio.\n"
                            "The radio must be in bootloader mode (power on while holding PTT).",
                            this);
    info_label->setWordWrap(true);
    set_themed_style(info_label, warning_style);
    layout->addWidget(info_label);

    auto* port_row = new QHBoxLayout;
    port_row->addWidget(new QLabel("Serial Port:", this));
    port_combo = new QComboBox(this);
    port_row->addWidget(port_combo, 1);
    refresh_button = new QPushButton("Refresh", this);
    connect(refresh_button, &QPushButton::clicked, this, &FirmwareFlashDialog::refresh_ports);
    port_row->addWidget(refresh_button);
    layout->addLayout(port_row);

    auto* file_row = new QHBoxLayout;
    file_row->addWidget(new QLabel("Firmware:", this));
    file_label = new QLabel("(not selected)", this);
    file_row->addWidget(file_label, 1);
    browse_button = new QPushButton("Browse...", this);
    connect(browse_button, &QPushButton::clicked, this, &FirmwareFlashDialog::browse_file);
    file_row->addWidget(browse_button);
    layout->addLayout(file_row);

    // Both lines take room only once they say something: no gap above the buttons.
    validation_label = new QLabel(this);
    validation_label->setWordWrap(true);
    validation_label->setVisible(false);
    layout->addWidget(validation_label);

    progress_bar = new QProgressBar(this);
    progress_bar->setVisible(false);
    layout->addWidget(progress_bar);
    status_label = new QLabel(this);
    status_label->setWordWrap(true);  // a failure's first paragraph, the probe's advice
    status_label->setVisible(false);
    layout->addWidget(status_label);
    bytes_label = new TransferBytesLabel(this);
    layout->addWidget(bytes_label);

    flash_button = new QPushButton("Flash Firmware", this);
    flash_button->setEnabled(false);
    connect(flash_button, &QPushButton::clicked, this, &FirmwareFlashDialog::start_flash);
    cancel_button = new QPushButton("Cancel", this);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    layout->addLayout(button_row(flash_button, cancel_button));

    refresh_ports();
}

// Unlike the codeplug dialogs this one neither preselects the last port nor saves one afterwards,
// so a firmware update leaves the remembered port alone.
void FirmwareFlashDialog::refresh_ports() { _populate_port_combo(port_combo); }

// firmware_file has to be set before _validate(), which dereferences it. Cancelling keeps the
// earlier file and its verdict.
void FirmwareFlashDialog::browse_file() {
    const QString path = prompts().open_file_name(this, "Select Firmware File", QString(), FIRMWARE_FILTER);
    if (path.isEmpty()) return;
    firmware_file = path;
    file_label->setText(QFileInfo(path).fileName());
    _validate();
}

// The button follows the latest file: a bad one chosen after a good one turns it off again. A
// result without a message hides the label instead of leaving an empty line.
void FirmwareFlashDialog::_validate() {
    const FirmwareValidation v = validate_firmware_file(*firmware_file);
    if (v.valid) {
        validation_label->setText(QStringLiteral("Valid firmware file (%1 bytes)").arg(v.file_size));
        set_themed_style(validation_label, [] { return colour_style(success_color()); });
    } else {
        validation_label->setText(v.message.value_or(QString()));
        set_themed_style(validation_label, [] { return colour_style(error_color()); });
    }
    validation_label->setVisible(!validation_label->text().isEmpty());
    flash_button->setEnabled(v.valid);
}

void FirmwareFlashDialog::start_flash() {
    const QString port = _chosen_port(port_combo);
    if (port.isEmpty()) {
        prompts().warning(this, "Error", "No serial port selected");
        return;
    }
    if (!firmware_file) {
        prompts().warning(this, "Error", "No firmware file selected");
        return;
    }
    const CheckedAnswer answer = prompts().confirm_with_check(
        this, "Confirm Firmware Flash", "You are about to flash firmware to the radio.",
        QStringLiteral("This will:\n"
                       "  - ERASE the current firmware on the device\n"
                       "  - WRITE new firmware from the selected file\n"
                       "  - Potentially BRICK the device if interrupted\n"
                       "\n"
                       "Firmware file: %1\n"
                       "\n"
                       "The radio MUST be in bootloader mode.")
            .arg(QFileInfo(*firmware_file).fileName()),
        "I understand this will replace the device firmware", QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    // Consent takes both: Yes without the ticked box counts as No, and the dialog stays as it was.
    if (answer.button != QMessageBox::Yes || !answer.checked) return;

    if (_worker) _worker->wait();
    auto* worker = new FirmwareWorker(port, *firmware_file);
    if (hook_factory()) worker->set_port_factory(hook_factory());
    if (hook_delay()) worker->set_delay_function(hook_delay());
    _worker = worker;
    connect(worker, &FirmwareWorker::progress, this, &FirmwareFlashDialog::on_progress);
    connect(worker, &FirmwareWorker::finished, this, &FirmwareFlashDialog::on_finished);
    connect(worker, &FirmwareWorker::bytes_progress, bytes_label, &TransferBytesLabel::show_bytes);
    bytes_label->restart();
    progress_bar->setValue(0);
    progress_bar->setVisible(true);
    flash_button->setEnabled(false);
    // More than a visual lock: reject() reads this button's state to tell whether an update is
    // running.
    cancel_button->setEnabled(false);
    status_label->setText("Connecting to radio...");
    status_label->setVisible(true);
    start_owned_by_itself(worker);
}

void FirmwareFlashDialog::on_progress(int percent, const QString& message) {
    progress_bar->setValue(percent);
    status_label->setText(message);
    grow_to_fit(this);
}

// Cancel is enabled before the box opens, or reject() would go on refusing to close. The
// disconnect keeps late progress from overwriting the result. The label shows one word, the box
// the whole message. After a failure the dialog stays for another try with the same file.
void FirmwareFlashDialog::on_finished(bool success, const QString& message) {
    bytes_label->stop();
    progress_bar->setValue(success ? 100 : 0);
    status_label->setText(success ? "Complete" : "Failed");
    flash_button->setEnabled(true);
    cancel_button->setEnabled(true);
    if (_worker) disconnect(_worker, nullptr, this, nullptr);
    if (success) {
        prompts().information(this, "Success", message);
        accept();
    } else {
        prompts().critical(this, "Error", message);
    }
}

// Escape and the window's close button arrive here as well and are ignored without a message while
// the lock holds. accept() does not pass through here, so success closes the dialog directly.
void FirmwareFlashDialog::reject() {
    if (!cancel_button->isEnabled()) return;  // an update is running
    QDialog::reject();
}

}  // namespace kv8m
