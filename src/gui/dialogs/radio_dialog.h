#pragma once
// The radio transfer dialogs: read a codeplug (or the whole flash) from the
// radio, write the loaded codeplug to it, and replace its firmware. Each runs
// one worker thread and shows its progress; the port list and the memory of the
// last port that worked are shared by every radio dialog.
#include "kv8m_transfer/firmware_worker.h"
#include "kv8m_uart/kv8m_uart.h"
#include "kv8m_transfer/radio_worker.h"
#include "gui/dialogs/transfer_bytes_label.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QDate;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace kv8m {

struct Codeplug;

inline constexpr const char* KEY_LAST_SERIAL_PORT = "last_serial_port";

// The stored last port, or the empty text.
QString _get_last_port();
void _save_last_port(const QString& port);
// Fills the combo with "{device} - {description}" (or "{device}") entries, the device as data
// (USB ports first on Linux, stable by-id names beside their devices). The combo
// is editable: a device path may be typed instead (a pseudo-terminal, "COM7").
void _populate_port_combo(QComboBox* combo);
// Selects the stored last port in a filled combo: its entry when listed, else the
// typed path while that still exists.
void _preselect_last_port(QComboBox* combo);
// The port the combo names: the device of the entry shown (matched by its device,
// whatever text follows it), or the typed text (trimmed); empty when there is neither.
QString _chosen_port(const QComboBox* combo);

// Links made by the dialogs' workers use this port factory and pause function
// when set (tests plug the virtual radio in); empty functions give the real port.
void set_transfer_link_hooks(KV8MUART::PortFactory factory, KV8MUART::DelayFunction delay = {});
// The port factory set there (empty: the real port).
KV8MUART::PortFactory transfer_port_factory();

// The eight codeplug regions, as (region name, check box text), in dialog order.
QList<std::pair<QString, QString>> codeplug_region_boxes();

// What both codeplug dialogs share: the port row, the region boxes, the bar, the
// status and the handling of the worker's signals.
class RadioTransferDialog : public QDialog {
    Q_OBJECT
public:
    QComboBox* port_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QList<QCheckBox*> region_checks;  // in codeplug_region_boxes() order
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    TransferBytesLabel* bytes_label = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* cancel_button = nullptr;

    // The running or last worker; null once it has ended and deleted itself.
    RadioWorker* worker() const { return _worker; }

public slots:
    void refresh_ports();
    void on_progress(int percent, const QString& message);
    void on_finished(bool success, const QString& message);
    // A write's phase ("Backing up...", ...) shown on the bar.
    void on_phase(const QString& text);
    void on_backup_saved(const QString& path);

public:
    // Closing the dialog never stops a running transfer: it runs to its end and
    // its late signals no longer reach the dialog.
    void done(int result) override;

protected:
    explicit RadioTransferDialog(QWidget* parent);
    QLayout* _port_row();
    QWidget* _region_group(const QString& title);
    void _add_progress_and_buttons(QVBoxLayout* layout, const QString& start_text);
    QStringList _selected_regions() const;
    void _start_worker(RadioWorker* worker);

    QPointer<RadioWorker> _worker;
    QString _worker_port;  // the port the running or last transfer was started on
    QString _backup_path;  // the backup the running or last write saved first
};

// The file a read proposes: "{radio name} {yyyy-MM-dd}.8kvcp" (".bin" for the whole
// flash) in the folder, numbered " (2)", " (3)", ... past files already there.
QString proposed_read_file(const QString& radio_name, const QString& folder, const QDate& date, bool full);

class RadioBackupDialog : public RadioTransferDialog {
    Q_OBJECT
public:
    explicit RadioBackupDialog(QWidget* parent = nullptr);

    std::optional<QString> get_backup_file() const { return backup_file; }
    bool is_full_backup() const { return was_full_backup; }

    QLabel* file_label = nullptr;
    QPushButton* browse_button = nullptr;
    QCheckBox* full_backup_check = nullptr;

    std::optional<QString> backup_file;
    bool was_full_backup = false;
    // The regions the last read was started with (none for a full dump).
    QStringList regions_read;

    // Proposes a file in the documents folder named after the radio and today's
    // date, so Start works at once (the dialog proposes one for "KV-8M" itself).
    void propose_file(const QString& radio_name);

public slots:
    void browse_file();
    void start_backup();
    void on_full_backup_toggled(bool checked);

private:
    void _set_file(const QString& path);
    QString _radio_name;
    bool _proposed = false;  // the file is still the proposal, not the user's choice
};

class RadioFlashDialog : public RadioTransferDialog {
    Q_OBJECT
public:
    // The codeplug is serialized when the transfer starts (on this thread).
    RadioFlashDialog(QWidget* parent, Codeplug* codeplug);

    QLabel* warning_label = nullptr;
    // Off: a region the backup finds on the radio already is not written again.
    QCheckBox* write_all_check = nullptr;
    Codeplug* codeplug = nullptr;

    // The codeplug holds only these regions of the radio (a partial read, a restored
    // backup): ticks exactly them, and asks before a region outside them is written.
    void tick_only(const QStringList& regions);
    // The codeplug is this backup, opened to be written back: the regions it holds
    // go with the backup's own bytes (those edited since, as the editor shows them),
    // and the dialog says so.
    void set_restore(const RestoredBackup& backup);
    QLabel* restore_label = nullptr;  // hidden unless a backup is restored

public slots:
    void start_flash();

private:
    std::optional<QStringList> _held_regions;  // set by tick_only
    std::optional<RestoredBackup> _restore;    // set by set_restore
};

class FirmwareFlashDialog : public QDialog {
    Q_OBJECT
public:
    explicit FirmwareFlashDialog(QWidget* parent = nullptr);

    QLabel* info_label = nullptr;
    QComboBox* port_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QLabel* file_label = nullptr;
    QPushButton* browse_button = nullptr;
    QLabel* validation_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    TransferBytesLabel* bytes_label = nullptr;
    QPushButton* flash_button = nullptr;
    QPushButton* cancel_button = nullptr;

    std::optional<QString> firmware_file;

    FirmwareWorker* worker() const { return _worker; }

public slots:
    void refresh_ports();
    void browse_file();
    void start_flash();
    void on_progress(int percent, const QString& message);
    void on_finished(bool success, const QString& message);

public:
    // An update cannot be interrupted: while it runs, Escape and the window's
    // close button are refused (Cancel is disabled then).
    void reject() override;

private:
    void _validate();
    QPointer<FirmwareWorker> _worker;
};

}  // namespace kv8m
