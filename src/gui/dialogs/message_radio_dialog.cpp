/*
 * Runs one message transfer between the program and the radio, as a read of chosen regions or a
 * write of the given messages. start() checks the input, hands it to a new worker thread and
 * connects the worker's signals to the dialog; on_finished() keeps the result and closes the
 * dialog, or leaves it open for another try. done() cuts the link to the worker on closing.
 */
#include "gui/dialogs/message_radio_dialog.h"

#include "gui/dialogs/options_dialog.h"
#include "gui/prompts.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui/theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv8m {

// The first of each pair is the region name handed to the worker, the second only the text of its
// box.
QList<std::pair<QString, QString>> message_region_boxes() {
    return {{"presets", "Presets (16 quick messages)"},
            {"drafts", "Drafts (256 draft messages)"},
            {"inbox", "Inbox (256 received messages)"},
            {"outbox", "Outbox (256 sent messages)"}};
}

// The mode decides which widgets exist: note_label and count_label stay null in a read,
// region_checks stays empty in a write. An operation other than "write" counts as a read.
MessageRadioDialog::MessageRadioDialog(QWidget* parent, const QString& operation_, const QList<Message>& messages_,
                                       const QString& region_)
    : QDialog(parent), operation(operation_), messages(messages_), region(region_) {
    setWindowTitle(_is_write() ? "Write Messages to Radio" : "Read Messages from Radio");
    setModal(true);
    setMinimumWidth(500);
    auto* layout = new QVBoxLayout(this);

    if (_is_write()) {
        note_label = new QLabel("Note: Writing messages to radio may not be fully supported yet.", this);
        note_label->setWordWrap(true);
        set_themed_style(note_label, [] { return colour_style(error_color(), true); });
        layout->addWidget(note_label);
    }

    auto* port_row = new QHBoxLayout;
    port_row->addWidget(new QLabel("Serial Port:", this));
    port_combo = new QComboBox(this);
    port_row->addWidget(port_combo, 1);
    refresh_button = new QPushButton("Refresh", this);
    connect(refresh_button, &QPushButton::clicked, this, &MessageRadioDialog::refresh_ports);
    port_row->addWidget(refresh_button);
    layout->addLayout(port_row);

    if (_is_write()) {
        count_label = new QLabel(QStringLiteral("Writing %1 preset message(s) to radio.").arg(messages.size()), this);
        layout->addWidget(count_label);
    } else {
        auto* group = new QGroupBox("Regions to Read", this);
        auto* group_layout = new QVBoxLayout(group);
        for (const auto& [name, text] : message_region_boxes()) {
            auto* box = new QCheckBox(text, group);
            box->setChecked(true);
            // start() collects the region names from this property, so the box text can change
            // freely.
            box->setProperty("region", name);
            region_checks.append(box);
            group_layout->addWidget(box);
        }
        layout->addWidget(group);
    }

    progress_bar = new QProgressBar(this);
    progress_bar->setVisible(false);
    layout->addWidget(progress_bar);
    status_label = new QLabel(this);
    layout->addWidget(status_label);
    bytes_label = new TransferBytesLabel(this);
    layout->addWidget(bytes_label);

    start_button = new QPushButton(_is_write() ? "Write" : "Start", this);
    connect(start_button, &QPushButton::clicked, this, &MessageRadioDialog::start);
    cancel_button = new QPushButton("Cancel", this);
    connect(cancel_button, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(start_button);
    buttons->addWidget(cancel_button);
    layout->addLayout(buttons);

    refresh_ports();
}

void MessageRadioDialog::refresh_ports() {
    // The list has to be filled before the last used port can be selected in it.
    _populate_port_combo(port_combo);
    _preselect_last_port(port_combo);
}

// The checks and the confirmation come before the worker is created, so an early return leaves no
// thread object behind.
void MessageRadioDialog::start() {
    const QString port = _chosen_port(port_combo);
    if (port.isEmpty()) {
        prompts().warning(this, "Error", "No serial port selected");
        return;
    }
    // Held in a local at first, because _worker still points to the worker of an earlier attempt,
    // which is waited for below.
    MessageWorker* worker = nullptr;
    if (_is_write()) {
        const auto answer = prompts().question(this, "Confirm Write",
                                               "Are you sure you want to write messages to the radio?",
                                               QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
        worker = new MessageWorker("write", port, std::nullopt, messages, region);
        // The verify preference is read on each start, so a change in the options applies to the
        // next write.
        worker->set_verify(OptionsDialog::get_write_safety().verify);
    } else {
        QStringList regions;
        for (QCheckBox* box : region_checks)
            if (box->isChecked()) regions.append(box->property("region").toString());
        if (regions.isEmpty()) {
            prompts().warning(this, "Error", "No regions selected");
            return;
        }
        worker = new MessageWorker("read", port, regions);
    }
    // A worker of an earlier attempt may still be closing the port it used.
    if (_worker) _worker->wait();
    // An empty factory is not passed on; the worker then keeps its own way of opening the port.
    if (KV8MUART::PortFactory factory = transfer_port_factory()) worker->set_port_factory(std::move(factory));
    _worker = worker;
    // The port box stays usable during the transfer, so on_finished() must save this port and not
    // the one shown by then.
    _worker_port = port;
    connect(worker, &MessageWorker::progress, this, &MessageRadioDialog::on_progress);
    // This signal carries the outcome and hides the QThread signal of the same name, which is
    // named explicitly below for the deletion.
    connect(worker, &MessageWorker::finished, this, &MessageRadioDialog::on_finished);
    connect(worker, &MessageWorker::bytes_progress, bytes_label, &TransferBytesLabel::show_bytes);
    bytes_label->restart();
    // Nobody owns the thread: it deletes itself once it has ended, so closing the
    // dialog never destroys a running transfer.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    progress_bar->setValue(0);
    progress_bar->setVisible(true);
    // Blocks a second transfer while this one runs; on_finished() enables the button again.
    start_button->setEnabled(false);
    status_label->setText("Connecting to radio...");
    worker->start();
}

void MessageRadioDialog::on_progress(int percent, const QString& message) {
    progress_bar->setValue(percent);
    status_label->setText(message);
}

// Success saves the port, keeps the store and closes the dialog through accept(). Failure resets
// the bar to 0, shows the error and leaves the dialog open with Start enabled, so the user can
// change the port or regions and try again.
void MessageRadioDialog::on_finished(bool success, const QString& message, const std::optional<MessageStore>& result) {
    bytes_label->stop();
    progress_bar->setValue(success ? 100 : 0);
    status_label->setText(message);
    start_button->setEnabled(true);
    if (success) {
        _save_last_port(_worker_port);
        // The result may be absent, in which case result_store is left as it was.
        if (result) result_store = result;
        // A read shows itself in the tab it fills; a write leaves nothing to see there.
        if (_is_write()) prompts().information(this, "Success", message);
        accept();
    } else {
        prompts().critical(this, "Error", message);
    }
}

// Accepting and rejecting both end here. Only connections from the worker to this dialog are cut:
// the worker's link to its own deleteLater stays, so the thread still cleans itself up when it
// ends.
void MessageRadioDialog::done(int result) {
    if (_worker) disconnect(_worker, nullptr, this, nullptr);
    QDialog::done(result);
}

}  // namespace kv8m
