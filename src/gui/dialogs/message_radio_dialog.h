#pragma once
// The message transfer dialog: reads the radio's message regions into a
// MessageStore, or writes the preset messages into the radio. The transfer runs
// in a MessageWorker thread that outlives the dialog when it is closed early.
#include "gui/dialogs/transfer_bytes_label.h"
#include "kv8m_codeplug/messages.h"
#include "kv8m_transfer/message_worker.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace kv8m {

// The region boxes of the read mode, as (region name, check box text), in order.
QList<std::pair<QString, QString>> message_region_boxes();

class MessageRadioDialog : public QDialog {
    Q_OBJECT
public:
    // `operation` is "read" or "write"; `messages` and `region` only matter for a
    // write (the messages are copied when the transfer starts).
    explicit MessageRadioDialog(QWidget* parent = nullptr, const QString& operation = QStringLiteral("read"),
                                const QList<Message>& messages = {}, const QString& region = QStringLiteral("presets"));

    // After a successful read: the store read; absent otherwise.
    std::optional<MessageStore> get_message_store() const { return result_store; }

    // The running or last worker; null once it has ended and deleted itself.
    MessageWorker* worker() const { return _worker; }

    QString operation;
    QList<Message> messages;
    QString region;
    std::optional<MessageStore> result_store;

    QLabel* note_label = nullptr;   // write mode
    QLabel* count_label = nullptr;  // write mode
    QComboBox* port_combo = nullptr;
    QPushButton* refresh_button = nullptr;
    QList<QCheckBox*> region_checks;  // read mode, in message_region_boxes() order
    QProgressBar* progress_bar = nullptr;
    QLabel* status_label = nullptr;
    TransferBytesLabel* bytes_label = nullptr;
    QPushButton* start_button = nullptr;
    QPushButton* cancel_button = nullptr;

public slots:
    void refresh_ports();
    void start();
    void on_progress(int percent, const QString& message);
    void on_finished(bool success, const QString& message, const std::optional<kv8m::MessageStore>& result);

public:
    // Closing the dialog never stops a running transfer: it runs to its end and
    // its late signals no longer reach the dialog.
    void done(int result) override;

private:
    bool _is_write() const { return operation == QLatin1String("write"); }
    QPointer<MessageWorker> _worker;
    QString _worker_port;  // the port the running or last transfer was started on
};

}  // namespace kv8m
