#pragma once
// Writes the address book, or the entries chosen from it, into the radio. The
// upload runs in an AddressBookWriteThread. While it runs the dialog cannot be
// closed (Escape and the window's close button are refused with a message), so
// its result is always shown; should the dialog go anyway (its parent closing),
// the worker runs to its end, deletes itself, and its late signals no longer
// reach the dialog.
//
// The choice of entries (filters and maximum) is kept in the preferences, and so
// is the address book capacity a radio reported by refusing a frame for want of
// room; the line above the log says what an upload would send and whether it
// fits.
#include "kv8m_codeplug/addressbook_selection.h"
#include "kv8m_transfer/addressbook_worker.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <optional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTimer;

namespace kv8m {

class GlobalContactDatabase;

class RadioAddressBookDialog : public QDialog {
    Q_OBJECT
public:
    // The book is only read (the dialog is modal, so it cannot change while the
    // dialog is open).
    RadioAddressBookDialog(QWidget* parent, std::shared_ptr<const GlobalContactDatabase> database);

    std::shared_ptr<const GlobalContactDatabase> database;

    QLabel* heading_label = nullptr;
    QComboBox* port_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QComboBox* baud_combo = nullptr;
    QLabel* high_speed_warning = nullptr;
    QLineEdit* country_edit = nullptr;
    QLineEdit* state_edit = nullptr;
    QLineEdit* callsign_edit = nullptr;
    QLineEdit* id_edit = nullptr;
    QSpinBox* max_spin = nullptr;  // 0: no maximum
    // Which entries the maximum (or the radio's room) keeps, and the ID "closest" is to.
    QComboBox* order_combo = nullptr;
    QSpinBox* near_spin = nullptr;
    // Titled as remembered while it holds the choice stored from an earlier time.
    QGroupBox* choice_group = nullptr;
    QLabel* selection_label = nullptr;
    QProgressBar* progress_bar = nullptr;
    QPlainTextEdit* log_text = nullptr;
    QPushButton* write_button = nullptr;
    QPushButton* close_button = nullptr;

    // The running or last worker; null once it has ended and deleted itself.
    AddressBookWriteThread* write_thread() const { return _write_thread; }
    // The filter the fields describe, and the entries it keeps.
    AddressBookFilter filter() const;
    const ContactList& selection() const { return _selection; }

    // Preference keys.
    static constexpr const char* PREF_COUNTRIES = "addressbook_filter_countries";
    static constexpr const char* PREF_STATES = "addressbook_filter_states";
    static constexpr const char* PREF_CALLSIGNS = "addressbook_filter_callsign_prefixes";
    static constexpr const char* PREF_IDS = "addressbook_filter_id_prefixes";
    static constexpr const char* PREF_MAX = "addressbook_filter_max_entries";
    static constexpr const char* PREF_CAPACITY = "addressbook_capacity";
    static constexpr const char* PREF_ORDER = "addressbook_filter_order";  // "id" or "closest"
    static constexpr const char* PREF_NEAR_ID = "addressbook_filter_near_id";

    // The radio's own DMR ID (the codeplug's), for the closest-first order.
    void set_radio_id(qint64 id);

public slots:
    void refresh_ports();
    void start_write();
    void on_baud_changed();
    void on_progress(int current, int total);
    void on_log(const QString& text);
    void on_finished(bool success, const QString& message);
    // Chooses the entries anew from the fields and updates the line about them.
    void update_selection();

public:
    // Refused while an upload runs.
    void reject() override;
    void done(int result) override;

private:
    void _set_controls_enabled(bool enabled);
    void _save_filter() const;
    QString _choice_text() const;  // the fields and the maximum as one text, to compare
    QPointer<AddressBookWriteThread> _write_thread;
    ContactList _selection;
    QTimer* _selection_timer = nullptr;
    bool _writing = false;
    QString _remembered_choice;  // _choice_text() as stored, when a choice was stored
    QString _port_name;          // the port the running or last upload was started on
};

}  // namespace kv8m
