/*
 * Lets the user narrow a contact database by filter fields and sends the result to the radio from
 * a worker thread. A change in a choice field restarts a short timer, whose timeout calls
 * update_selection(); that rebuilds _selection, saves the fields and rewrites the texts.
 * start_write() brings a pending change in first, asks for consent and hands _selection to the
 * worker, whose signals come back to on_progress(), on_log() and on_finished(). _writing keeps
 * reject() from closing the dialog in the meantime. A capacity the radio reports is stored and
 * goes into the next update_selection().
 */
#include "gui/dialogs/radio_addressbook_dialog.h"

#include "gui/preferences.h"
#include "gui/prompts.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui/theme.h"
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QComboBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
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
    // A null book is replaced by an empty one, since update_selection() uses database without a
    // check.
    if (!database) database = std::make_shared<GlobalContactDatabase>();
    setWindowTitle("Write Address Book to Radio");
    setModal(true);
    setMinimumSize(500, 400);
    auto* layout = new QVBoxLayout(this);

    heading_label = bold_label(QString(), this);  // filled with the selection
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
    baud_combo->addItems({QString::number(DEFAULT_BAUDRATE), QString::number(HIGH_SPEED_BAUDRATE)});
    baud_row->addWidget(baud_combo, 1);
    layout->addLayout(baud_row);

    high_speed_warning = bold_label(QStringLiteral("⚠️ High-speed mode: Hold # key during radio boot"), this);
    set_themed_style(high_speed_warning, [] { return colour_style(error_color()); });
    layout->addWidget(high_speed_warning);
    connect(baud_combo, &QComboBox::currentIndexChanged, this, &RadioAddressBookDialog::on_baud_changed);

    // What goes into the radio: several values per field, comma-separated.
    auto* choice = choice_group = new QGroupBox(QStringLiteral("Contacts to write"), this);
    auto* form = new QFormLayout(choice);
    const Preferences prefs;
    auto field = [&](const QString& label, const char* key, const QString& example) {
        auto* edit = new QLineEdit(prefs.value(QLatin1String(key)).toString(), choice);
        edit->setPlaceholderText(example);
        edit->setClearButtonEnabled(true);
        form->addRow(label, edit);
        return edit;
    };
    country_edit =
        field(QStringLiteral("Country:"), PREF_COUNTRIES, QStringLiteral("all (for example: Germany, Austria)"));
    state_edit = field(QStringLiteral("State or region:"), PREF_STATES, QStringLiteral("all"));
    callsign_edit =
        field(QStringLiteral("Call sign prefix:"), PREF_CALLSIGNS, QStringLiteral("all (for example: DL, DO)"));
    id_edit = field(QStringLiteral("DMR ID prefix:"), PREF_IDS, QStringLiteral("all (for example: 262, 263)"));
    max_spin = new QSpinBox(choice);
    // The range has to come before setValue(): a QSpinBox starts with 0 to 99, and a stored 5000
    // would be cut to 99.
    max_spin->setRange(0, 9999999);
    max_spin->setSpecialValueText(QStringLiteral("No maximum"));
    max_spin->setGroupSeparatorShown(true);
    max_spin->setValue(prefs.value(QLatin1String(PREF_MAX), 0).toInt());
    form->addRow(QStringLiteral("Maximum entries:"), max_spin);
    order_combo = new QComboBox(choice);
    order_combo->setObjectName("order_combo");
    order_combo->addItem(QStringLiteral("Lowest DMR IDs first"), QStringLiteral("id"));
    order_combo->addItem(QStringLiteral("Closest to my DMR ID first"), QStringLiteral("closest"));
    // findData() gives -1 for a stored value that matches no entry; max(0, -1) then falls back to
    // the first entry, lowest IDs first.
    order_combo->setCurrentIndex(std::max(0, order_combo->findData(prefs.value(QLatin1String(PREF_ORDER), "id"))));
    order_combo->setToolTip(
        QStringLiteral("Which entries are kept when more are chosen than the maximum or than fit "
                       "the radio: closest first keeps your own region before the rest of the world"));
    form->addRow(QStringLiteral("Keep:"), order_combo);
    near_spin = new QSpinBox(choice);
    near_spin->setObjectName("near_spin");
    near_spin->setRange(0, 16777215);
    near_spin->setSpecialValueText(QStringLiteral("Not set (lowest IDs first)"));
    near_spin->setValue(prefs.value(QLatin1String(PREF_NEAR_ID), 0).toInt());
    form->addRow(QStringLiteral("My DMR ID:"), near_spin);
    layout->addWidget(choice);
    // A choice left from an earlier time says so, or a user who forgot it would
    // wonder why far fewer contacts go out than the book holds.
    if (!AddressBookFilter::values(prefs.value(QLatin1String(PREF_COUNTRIES)).toString()).isEmpty() ||
        !AddressBookFilter::values(prefs.value(QLatin1String(PREF_STATES)).toString()).isEmpty() ||
        !AddressBookFilter::values(prefs.value(QLatin1String(PREF_CALLSIGNS)).toString()).isEmpty() ||
        !AddressBookFilter::values(prefs.value(QLatin1String(PREF_IDS)).toString()).isEmpty() || max_spin->value() > 0)
        _remembered_choice = _choice_text();
    selection_label = new QLabel(this);
    selection_label->setWordWrap(true);
    layout->addWidget(selection_label);
    // Choosing among 500,000 entries takes a moment: once typing pauses.
    _selection_timer = new QTimer(this);
    // start() on a running timer begins the 250 ms anew, so five keystrokes 100 ms apart cause one
    // update, 250 ms after the last.
    _selection_timer->setSingleShot(true);
    _selection_timer->setInterval(250);
    connect(_selection_timer, &QTimer::timeout, this, &RadioAddressBookDialog::update_selection);
    for (QLineEdit* edit : {country_edit, state_edit, callsign_edit, id_edit})
        connect(edit, &QLineEdit::textChanged, _selection_timer, qOverload<>(&QTimer::start));
    // qOverload<>() picks start() without arguments. With start(int) the new spin box value would
    // be taken as the interval: a maximum of 5000 would delay the update by five seconds.
    connect(max_spin, &QSpinBox::valueChanged, _selection_timer, qOverload<>(&QTimer::start));
    connect(near_spin, &QSpinBox::valueChanged, _selection_timer, qOverload<>(&QTimer::start));
    connect(order_combo, &QComboBox::currentIndexChanged, this, [this] {
        near_spin->setEnabled(order_combo->currentData().toString() == QLatin1String("closest"));
        _selection_timer->start();
    });
    // The stored order was set before the connection above existed, so the first state of
    // near_spin is set by hand.
    near_spin->setEnabled(order_combo->currentData().toString() == QLatin1String("closest"));

    progress_bar = new QProgressBar(this);
    progress_bar->setRange(0, 100);
    progress_bar->setValue(0);
    layout->addWidget(progress_bar);

    layout->addWidget(new QLabel("Log:", this));
    // A line per frame: a plain text box takes tens of thousands of them cheaply.
    log_text = new QPlainTextEdit(this);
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

    // These calls come last because they use the widgets created above. update_selection() also
    // needs _selection_timer, and it fills _selection for the first time, before any field is
    // touched.
    refresh_ports();
    on_baud_changed();
    update_selection();
}

AddressBookFilter RadioAddressBookDialog::filter() const {
    AddressBookFilter f;
    f.countries = AddressBookFilter::values(country_edit->text());
    f.states = AddressBookFilter::values(state_edit->text());
    f.callsign_prefixes = AddressBookFilter::values(callsign_edit->text());
    f.id_prefixes = AddressBookFilter::values(id_edit->text());
    f.max_entries = max_spin->value();
    // Closest-first needs an ID to measure from. With near_spin at 0 the filter keeps its default
    // order, as the spin box's text for 0 announces.
    if (order_combo->currentData().toString() == QLatin1String("closest") && near_spin->value() > 0) {
        f.order = AddressBookFilter::Order::CLOSEST;
        f.near_id = near_spin->value();
    }
    return f;
}

// Values outside 1 to 16777215 are dropped and the remembered ID stays; the test is made on the
// 64-bit value, before the cast to int could change it. A valid ID replaces the one in the
// preferences too, through update_selection(), which also cancels the timer setValue() may have
// started.
void RadioAddressBookDialog::set_radio_id(qint64 id) {
    if (id <= 0 || id > near_spin->maximum()) return;
    near_spin->setValue(int(id));
    update_selection();
}

void RadioAddressBookDialog::_save_filter() const {
    Preferences prefs;
    prefs.setValue(QLatin1String(PREF_COUNTRIES), country_edit->text());
    prefs.setValue(QLatin1String(PREF_STATES), state_edit->text());
    prefs.setValue(QLatin1String(PREF_CALLSIGNS), callsign_edit->text());
    prefs.setValue(QLatin1String(PREF_IDS), id_edit->text());
    prefs.setValue(QLatin1String(PREF_MAX), max_spin->value());
    prefs.setValue(QLatin1String(PREF_ORDER), order_combo->currentData().toString());
    prefs.setValue(QLatin1String(PREF_NEAR_ID), near_spin->value());
}

// Each field has its own line, so the same word in another field gives another text: DL stands on
// the first line as a country, on the third as a call sign prefix. The order and the own DMR ID
// are not part of it, so changing them leaves the remembered title.
QString RadioAddressBookDialog::_choice_text() const {
    return QStringList{country_edit->text(), state_edit->text(), callsign_edit->text(), id_edit->text(),
                       QString::number(max_spin->value())}
        .join(QLatin1Char('\n'));
}

// Stopping the timer first saves a second run when this is called directly with a change still
// pending. The capacity is read fresh from the preferences, so on_finished() has to store a
// reported one before calling this.
void RadioAddressBookDialog::update_selection() {
    _selection_timer->stop();
    qint64 matched = 0;
    _selection = select_contacts(database->contacts(), filter(), &matched);
    _save_filter();
    std::optional<qint64> capacity;
    const QVariant stored = Preferences().value(QLatin1String(PREF_CAPACITY));
    if (stored.isValid()) capacity = stored.toLongLong();
    QByteArray image = GlobalContactCSVParser::export_for_radio(_selection);
    // The size is taken before image goes to the calls below, so the line reports the full export
    // of the selection.
    const qsizetype bytes = image.size();
    // Four bytes of a reported capacity are not counted as room for contacts: 1,000,000 leaves
    // 999,996.
    const qint64 room = capacity ? *capacity - 4 : qint64(ADDRESSBOOK_MAX_DATA);
    selection_label->setText(upload_summary(qsizetype(_selection.size()), database->size(), bytes, capacity) +
                             left_out_text(matched, qint64(_selection.size()), contacts_within(image, room)));
    // The heading counts what goes out: the selection, cut to whole contacts where an
    // upload cannot carry it all.
    qsizetype sent = qsizetype(_selection.size());
    // A negative result leaves sent at the full selection. The limit here is ADDRESSBOOK_MAX_DATA,
    // while the line above the log also takes a reported capacity into account.
    const qsizetype kept = AddressBookWriteThread::fit_image(image, ADDRESSBOOK_MAX_DATA);
    if (kept >= 0) sent = kept;
    heading_label->setText(
        sent == database->size()
            ? QStringLiteral("Upload %1 to radio").arg(count_text_thousands(sent, QStringLiteral("contact")))
            : QStringLiteral("Upload %1 of %2 contacts").arg(thousands(sent), thousands(database->size())));
    // Compared by content, not by a flag that an edit would clear: typing the stored choice again
    // brings the remembered title back.
    const bool remembered = !_remembered_choice.isEmpty() && _choice_text() == _remembered_choice;
    choice_group->setTitle(remembered ? QStringLiteral("Contacts to write (remembered from last time)")
                                      : QStringLiteral("Contacts to write"));
}

void RadioAddressBookDialog::refresh_ports() {
    _populate_port_combo(port_combo);
    _preselect_last_port(port_combo);
}

void RadioAddressBookDialog::on_baud_changed() {
    high_speed_warning->setVisible(baud_combo->currentText().toInt() == HIGH_SPEED_BAUDRATE);
}

// _writing changes together with the buttons, so the lock in reject() and the greyed controls
// start and end at the same moment.
void RadioAddressBookDialog::_set_controls_enabled(bool enabled) {
    _writing = !enabled;
    write_button->setEnabled(enabled);
    port_combo->setEnabled(enabled);
    baud_combo->setEnabled(enabled);
    close_button->setEnabled(enabled);
    for (QWidget* w : std::initializer_list<QWidget*>{country_edit, state_edit, callsign_edit, id_edit, max_spin})
        w->setEnabled(enabled);
}

// Checks and questions come first, so a refusal leaves the controls usable; after them the
// controls are locked and the worker is created. on_finished() undoes the lock, whatever the
// result.
void RadioAddressBookDialog::start_write() {
    const QString port_name = _chosen_port(port_combo);
    if (port_name.isEmpty()) {
        prompts().warning(this, "Error", "Please select a valid serial port.");
        return;
    }
    const int baudrate = baud_combo->currentText().toInt();
    // A click within 250 ms of the last keystroke would otherwise send the entries of the earlier
    // choice.
    if (_selection_timer->isActive()) update_selection();
    if (_selection.empty()) {
        // Nothing chosen (or nothing in the book): the upload would empty the radio's address book.
        const auto answer = prompts().question(
            this, "Empty Address Book",
            QStringLiteral("No contacts are selected. Writing will clear the address book on the radio.\n\nContinue?"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    } else {
        const auto answer = prompts().question(
            this, "Confirm Write",
            QStringLiteral("Write %1 to radio via %2?\n\nThis will overwrite the existing address book on the radio.")
                .arg(count_text_thousands(qsizetype(_selection.size()), QStringLiteral("contact")), port_name),
            QMessageBox::Yes | QMessageBox::No);
        if (answer != QMessageBox::Yes) return;
    }

    // A worker of an earlier attempt may still be closing the port it used.
    if (_write_thread) _write_thread->wait();
    _set_controls_enabled(false);
    log_text->clear();
    progress_bar->setValue(0);

    auto* worker = new AddressBookWriteThread(port_name, baudrate, _selection);
    // An empty factory leaves the worker with its own way of opening the port.
    if (const KV8MUART::PortFactory factory = transfer_port_factory()) worker->set_port_factory(factory);
    _write_thread = worker;
    _port_name = port_name;
    // The signals are connected before start(), so none is missed. The dialog lives in the GUI
    // thread, so signals emitted in the worker's thread are queued and the slots may touch
    // widgets.
    connect(worker, &AddressBookWriteThread::progress_updated, this, &RadioAddressBookDialog::on_progress);
    connect(worker, &AddressBookWriteThread::write_finished, this, &RadioAddressBookDialog::on_finished);
    connect(worker, &AddressBookWriteThread::log_message, this, &RadioAddressBookDialog::on_log);
    // Nobody owns the thread: it deletes itself once it has ended, so closing the
    // dialog never destroys a running thread.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void RadioAddressBookDialog::on_progress(int current, int total) {
    // A total of 0 would divide by zero and is skipped. The division is done in double: 30 of 400
    // gives 7.5, shown as 7, where integers would give 0.
    if (total > 0) progress_bar->setValue(int(double(current) / total * 100));
}

void RadioAddressBookDialog::on_log(const QString& text) { log_text->appendPlainText(text); }

// Unlocks first, so the dialog can be closed after a failure. The reported capacity is read before
// a message box opens, as the worker may end and delete itself while the box waits; it is stored
// on success and on failure alike.
void RadioAddressBookDialog::on_finished(bool success, const QString& message) {
    _set_controls_enabled(true);
    log_text->appendPlainText(message);
    if (_write_thread && _write_thread->reported_capacity()) {
        Preferences().setValue(QLatin1String(PREF_CAPACITY), *_write_thread->reported_capacity());
        update_selection();  // the line now measures against what the radio holds
    }
    if (success) {
        _save_last_port(_port_name);
        prompts().information(this, "Success", message);
        accept();
    } else {
        prompts().critical(this, "Error", message);
    }
}

// accept() does not come through here, so a successful upload closes the dialog on its own path,
// by done().
void RadioAddressBookDialog::reject() {
    if (_writing) {
        prompts().warning(this, "Upload Running",
                          "The address book is being written to the radio. Please wait until the upload has ended.");
        return;
    }
    QDialog::reject();
}

// Both accept() and reject() end here. Cutting the signals to the dialog leaves the worker's
// connection to its own deleteLater() alone, so it still cleans up after itself.
void RadioAddressBookDialog::done(int result) {
    if (_write_thread) disconnect(_write_thread, nullptr, this, nullptr);
    QDialog::done(result);
}

}  // namespace kv8m
