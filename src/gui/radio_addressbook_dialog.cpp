/*
 * Builds a modal dialog that picks a serial port and a baud rate and then uploads the address book
 * through a worker thread. A click on the write button leads to start_write, which checks the
 * port, asks for confirmation and starts the worker. From then on the worker drives the dialog
 * through its signals, which arrive in on_progress, on_log and on_finished. The controls switched
 * off at the start stay off until on_finished. The dialog does not own the thread, so done() only
 * cuts the connections between the two.
 */
#include "gui/radio_addressbook_dialog.h"

#include "gui/prompts.h"
#include "gui/radio_dialog.h"
#include "gui/theme.h"
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kv8m {

using abook::thousands;

namespace {

QLabel* bold_label(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

}  // namespace

RadioAddressBookDialog::RadioAddressBookDialog(QWidget* parent, std::shared_ptr<const GlobalContactDatabase> database_)
    : QDialog(parent), database(std::move(database_)) {
    // A null book is replaced by an empty one, so the heading, the question and the worker can use
    // the pointer without a check. The heading then speaks of 0 contacts.
    if (!database) database = std::make_shared<GlobalContactDatabase>();
    setWindowTitle("Write Address Book to Radio");
    setModal(true);
    setMinimumSize(500, 400);
    auto* layout = new QVBoxLayout(this);

    heading_label = bold_label(QStringLiteral("Upload %1 contacts to radio").arg(thousands(database->size())), this);
    layout->addWidget(heading_label);

    auto* port_row = new QHBoxLayout;
    port_row->addWidget(new QLabel("Serial Port:", this));
    port_combo = new QComboBox(this);
    port_row->addWidget(port_combo, 1);
    refresh_button = new QPushButton("Refresh", this);
    connect(refresh_button, &QPushButton::clicked, this, &RadioAddressBookDialog::refresh_ports);
    port_row->addWidget(refresh_button);
    layout->addLayout(port_row);

    auto* baud_row = new QHBoxLayout;
    baud_row->addWidget(new QLabel("Baud Rate:", this));
    baud_combo = new QComboBox(this);
    // The first entry added to an empty list becomes the current one, so the default rate is
    // preselected. The texts must stay plain numbers: on_baud_changed and start_write read them
    // back with toInt().
    baud_combo->addItems({QString::number(DEFAULT_BAUDRATE), QString::number(HIGH_SPEED_BAUDRATE)});
    baud_row->addWidget(baud_combo, 1);
    layout->addLayout(baud_row);

    high_speed_warning = bold_label(QStringLiteral("⚠️ High-speed mode: Hold # key during radio boot"), this);
    set_themed_style(high_speed_warning, [] { return colour_style(error_color()); });
    layout->addWidget(high_speed_warning);
    // Connected after the entries are added, so filling the list does not reach the slot. The
    // constructor calls it once at its end instead.
    connect(baud_combo, &QComboBox::currentIndexChanged, this, &RadioAddressBookDialog::on_baud_changed);

    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    layout->addWidget(progress_bar);

    layout->addWidget(new QLabel("Log:", this));
    log_text = new QTextEdit(this);
    log_text->setReadOnly(true);
    log_text->setMaximumHeight(200);
    layout->addWidget(log_text);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    write_button = new QPushButton("Write to Radio", this);
    QFont f = write_button->font();
    f.setBold(true);
    write_button->setFont(f);
    connect(write_button, &QPushButton::clicked, this, &RadioAddressBookDialog::start_write);
    buttons->addWidget(write_button);
    close_button = new QPushButton("Close", this);
    connect(close_button, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(close_button);
    layout->addLayout(buttons);

    refresh_ports();
    // Gives the warning its first state, since no index change has been reported yet.
    on_baud_changed();
}

void RadioAddressBookDialog::refresh_ports() { _populate_port_combo(port_combo); }

void RadioAddressBookDialog::on_baud_changed() {
    high_speed_warning->setVisible(baud_combo->currentText().toInt() == HIGH_SPEED_BAUDRATE);
}

// Switched off just before a worker starts and on again in on_finished. While the write button is
// off, a click cannot start a second upload beside the first.
void RadioAddressBookDialog::_set_controls_enabled(bool enabled) {
    write_button->setEnabled(enabled);
    port_combo->setEnabled(enabled);
    baud_combo->setEnabled(enabled);
    close_button->setEnabled(enabled);
}

void RadioAddressBookDialog::start_write() {
    // Port and rate are read once here and handed to the worker.
    const QString port_name = _chosen_port(port_combo);
    if (port_name.isEmpty()) {
        prompts().warning(this, "Error", "Please select a valid serial port.");
        return;
    }
    const int baudrate = baud_combo->currentText().toInt();
    // Both values go into one arg() call, which fills the markers in a single pass, so a percent
    // sign in the port name is not taken for another marker.
    const auto answer = prompts().question(
        this, "Confirm Write",
        QStringLiteral("Write %1 contacts to radio via %2?\n\nThis will overwrite the existing address book on the radio.")
            .arg(thousands(database->size()), port_name),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes) return;

    // A worker of an earlier attempt may still be closing the port it used.
    if (_write_thread) _write_thread->wait();
    _set_controls_enabled(false);
    log_text->clear();
    progress_bar->setValue(0);

    // The worker gets no parent, because a parent would delete it together with the dialog even
    // while it runs.
    auto* worker = new AddressBookWriteThread(port_name, baudrate, *database);
    // Set before start(), so the factory is in place by the time the thread runs.
    if (const KV8MUART::PortFactory factory = transfer_port_factory()) worker->set_port_factory(factory);
    _write_thread = worker;
    connect(worker, &AddressBookWriteThread::progress_updated, this, &RadioAddressBookDialog::on_progress);
    connect(worker, &AddressBookWriteThread::write_finished, this, &RadioAddressBookDialog::on_finished);
    connect(worker, &AddressBookWriteThread::log_message, this, &RadioAddressBookDialog::on_log);
    // Nobody owns the thread: it deletes itself once it has ended, so closing the
    // dialog never destroys a running thread.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    // Started last, so all connections exist before the first signal can be sent.
    worker->start();
}

// A total of 0 is skipped, as there is nothing to divide by. The fraction is cut off, not rounded:
// 999 of 1000 gives 99, and the bar shows 100 only when current reaches total.
void RadioAddressBookDialog::on_progress(int current, int total) {
    if (total > 0) progress_bar->setValue(int(double(current) / total * 100));
}

void RadioAddressBookDialog::on_log(const QString& text) { log_text->append(text); }

// Success closes the dialog after the message. Failure leaves it open with its log and working
// controls, so the user can try again.
void RadioAddressBookDialog::on_finished(bool success, const QString& message) {
    _set_controls_enabled(true);
    log_text->append(message);
    if (success) {
        prompts().information(this, "Success", message);
        accept();
    } else {
        prompts().critical(this, "Error", message);
    }
}

// accept() and reject() both end in done(), so the close button, Escape and a successful upload
// all pass through here.
void RadioAddressBookDialog::done(int result) {
    // Only connections to this dialog are cut. The one that deletes the worker has the worker
    // itself as receiver and stays in force.
    if (_write_thread) disconnect(_write_thread, nullptr, this, nullptr);
    QDialog::done(result);
}

}  // namespace kv8m
