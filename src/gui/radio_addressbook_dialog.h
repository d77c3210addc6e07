#pragma once
// Writes the whole address book into the radio. The upload runs in an
// AddressBookWriteThread; closing the dialog (Escape or the window's close
// button while an upload runs) never stops it: the worker runs to its end,
// deletes itself, and its late signals no longer reach the dialog.
#include "kv8m_uart/addressbook_worker.h"

#include <QDialog>
#include <QPointer>
#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace kv8m {

class GlobalContactDatabase;

class RadioAddressBookDialog : public QDialog {
    Q_OBJECT
public:
    // The book is only read, when an upload starts (the dialog is modal, so it
    // cannot change while the dialog is open).
    RadioAddressBookDialog(QWidget* parent, std::shared_ptr<const GlobalContactDatabase> database);

    std::shared_ptr<const GlobalContactDatabase> database;

    QLabel* heading_label = nullptr;
    QComboBox* port_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QComboBox* baud_combo = nullptr;
    QLabel* high_speed_warning = nullptr;
    QProgressBar* progress_bar = nullptr;
    QTextEdit* log_text = nullptr;
    QPushButton* write_button = nullptr;
    QPushButton* close_button = nullptr;

    // The running or last worker; null once it has ended and deleted itself.
    AddressBookWriteThread* write_thread() const { return _write_thread; }

public slots:
    void refresh_ports();
    void start_write();
    void on_baud_changed();
    void on_progress(int current, int total);
    void on_log(const QString& text);
    void on_finished(bool success, const QString& message);

public:
    void done(int result) override;

private:
    void _set_controls_enabled(bool enabled);
    QPointer<AddressBookWriteThread> _write_thread;
};

}  // namespace kv8m
