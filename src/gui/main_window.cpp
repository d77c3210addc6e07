/*
 * Ties one codeplug document to the menus, the tabs, the Problems panel and the file and radio
 * dialogs. A codeplug from a file, a radio read, a backup or a caller comes in through a single
 * install step, which resets the document, reloads the tabs and goes back to the previous codeplug
 * if a tab throws. Edits are committed to the document as undo steps, and its change signal then
 * refreshes the tabs, the title and the problem check. Saving, comparing and writing to the radio
 * flush the tabs first. What is known about a restored backup or a partial read belongs to the
 * installed codeplug, so it is cleared by the install and may only be set after it.
 */
#include "gui/main_window.h"

#include "gui/tabs/channel_table.h"
#include "gui/tabs/chirp_csv_import.h"
#include "gui/dialogs/compare_dialog.h"
#include "gui/dialogs/find_replace_dialog.h"
#include "gui/dialogs/import_from_dialog.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/preferences.h"
#include "gui/problems_dock.h"
#include "gui/record_usage.h"
#include "gui/prompts.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui/tab_helpers.h"
#include "gui/update_checker.h"
#include "kv8m_codeplug/codeplug_diff.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/radio_charset.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/utils.h"
#include "kv8m_codeplug/version.h"
#include "kv8m_transfer/radio_backups.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>

// Outside any namespace, as Qt's resource macro requires.
static void init_kv8m_resources() { Q_INIT_RESOURCE(resources); }

namespace kv8m {

// The static is initialised once, on the first call, so calling this again costs nothing. The
// comma expression is there to give the void call a value to store.
void init_gui_resources() {
    static const bool done = (init_kv8m_resources(), true);
    (void)done;
}

namespace {

const char* const CODEPLUG_FILTER = "KV-8M Codeplug (*.8kvcp);;All Files (*)";
const char* const CSV_FILTER = "CSV Files (*.csv);;All Files (*)";

QString version_text() { return QString::fromLatin1(VERSION); }

// The message of any failure that reaches an action.
QString reason_of(const std::exception& e) {
    // The program's own errors carry a QString message. Any other exception only has the bytes of
    // what(), which are read in the local encoding.
    if (const auto* error = dynamic_cast<const Error*>(&e)) return error->message();
    return QString::fromLocal8Bit(e.what());
}

}  // namespace

// The order of the steps matters: the menus take their undo actions from the document's stack, the
// toolbar reuses the menus' actions, each tab is handed the document, and the Problems panel adds
// its toggle to the View menu.
MainWindow::MainWindow(QWidget* parent, TabFactory* factory) : QMainWindow(parent) {
    init_gui_resources();
    setWindowTitle(QStringLiteral("KV-8M Editor v%1").arg(version_text()));
    _document = new CodeplugDocument(this);
    connect(_document, &CodeplugDocument::records_changed, this, &MainWindow::on_document_changed);
    connect(_document->undo_stack(), &QUndoStack::cleanChanged, this, &MainWindow::update_title);
    _create_menus();
    _create_toolbar();
    _create_tabs(factory);
    _create_problems_dock();
    status_bar = statusBar();
    status_bar->showMessage("No file loaded");
    _place_window();
}

// Puts the window back on the screen that holds the centre of its saved rectangle. If that screen
// is gone, or nothing was saved, the primary screen is used, and without a saved rectangle the
// default size is centred on it. With no screen at all only the size is set.
void MainWindow::_place_window() {
    Preferences prefs;
    const QRect saved = prefs.value(KEY_WINDOW_GEOMETRY).toRect();
    QScreen* screen = saved.isValid() ? QGuiApplication::screenAt(saved.center()) : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(DEFAULT_WINDOW_SIZE);
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect wanted = saved;
    if (!wanted.isValid()) {
        wanted = QRect(QPoint(), DEFAULT_WINDOW_SIZE);
        wanted.moveCenter(available.center());
    }
    setGeometry(fit_to_screen(wanted, available));
    // Maximizing comes after the geometry is set, so that leaving the maximized state has a normal
    // rectangle to return to.
    if (prefs.value(KEY_WINDOW_MAXIMIZED, false).toBool()) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::_remember_place() const {
    Preferences prefs;
    prefs.setValue(KEY_WINDOW_MAXIMIZED, isMaximized());
    // While maximized, geometry() would be the whole screen. The normal rectangle is stored
    // instead, so the next start can maximize and still know the size to go back to.
    prefs.setValue(KEY_WINDOW_GEOMETRY, isMaximized() ? normalGeometry() : geometry());
}

MainWindow::~MainWindow() {
    // The document is a child, destroyed after this class's part of the object is
    // gone; its undo stack's last signals must not reach this window's slots then.
    disconnect(_document->undo_stack(), nullptr, this, nullptr);
    disconnect(_document, nullptr, this, nullptr);
    // A release check still running gives up its request; its results have nobody
    // to go to any more.
    if (_update_worker) {
        disconnect(_update_worker, nullptr, this, nullptr);
        _update_worker->requestInterruption();
        // The interruption request only sets a flag for the worker to notice, so this blocks until
        // its thread has ended.
        _update_worker->wait();
    }
}

// ---- construction ---------------------------------------------------------------

void MainWindow::_create_menus() {
    // All actions are made first and then placed in the menus, since the toolbar shares some of
    // them. As children of the window they are destroyed with it.
    QStyle* st = style();
    auto make = [this](const QString& text) { return new QAction(text, this); };

    action_open = make("&Open...");
    action_open->setShortcut(QKeySequence("Ctrl+O"));
    action_open->setIcon(st->standardIcon(QStyle::SP_DialogOpenButton));
    action_open->setToolTip("Open codeplug file (Ctrl+O)");
    action_open->setStatusTip("Open a .8kvcp codeplug file");
    connect(action_open, &QAction::triggered, this, &MainWindow::open_file);

    action_save = make("&Save");
    action_save->setShortcut(QKeySequence("Ctrl+S"));
    action_save->setIcon(st->standardIcon(QStyle::SP_DialogSaveButton));
    action_save->setToolTip("Save codeplug file (Ctrl+S)");
    action_save->setStatusTip("Save changes to the current file");
    connect(action_save, &QAction::triggered, this, &MainWindow::save_file);

    action_save_as = make("Save &As...");
    action_save_as->setShortcut(QKeySequence("Ctrl+Shift+S"));
    connect(action_save_as, &QAction::triggered, this, &MainWindow::save_file_as);

    action_compare = make("Compare &With...");
    action_compare->setStatusTip("Show what differs between this codeplug and a file or the last radio backup");
    connect(action_compare, &QAction::triggered, this, &MainWindow::compare_with);

    action_import_csv = make("&Import CSV...");
    connect(action_import_csv, &QAction::triggered, this, &MainWindow::import_csv);

    action_export_csv = make("&Export CSV...");
    connect(action_export_csv, &QAction::triggered, this, &MainWindow::export_csv);

    action_import_from = make("Import &From...");
    action_import_from->setStatusTip("Bring channels, contacts, group lists, zones and keys in from another "
                                     "codeplug or a qdmr YAML file");
    connect(action_import_from, &QAction::triggered, this, &MainWindow::import_from);

    action_export_chirp_csv = make("Export C&HIRP CSV...");
    action_export_chirp_csv->setStatusTip("Write the analog channels as a CHIRP channel list");
    connect(action_export_chirp_csv, &QAction::triggered, this, [this] {
        if (codeplug()) run_chirp_csv_export(this, *codeplug());
    });

    action_exit = make("E&xit");
    action_exit->setShortcut(QKeySequence("Ctrl+Q"));
    connect(action_exit, &QAction::triggered, this, &QWidget::close);

    // Undo and Redo name the step they take back or do again ("Undo Delete 3 Channels").
    action_undo = _document->undo_stack()->createUndoAction(this, "&Undo");
    action_undo->setShortcut(QKeySequence::Undo);
    action_redo = _document->undo_stack()->createRedoAction(this, "&Redo");
    action_redo->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    // The actions keep their texts and enabled state from the stack, but a step is
    // taken through undo_edit/redo_edit, which first commit the field being edited.
    disconnect(action_undo, &QAction::triggered, _document->undo_stack(), &QUndoStack::undo);
    disconnect(action_redo, &QAction::triggered, _document->undo_stack(), &QUndoStack::redo);
    connect(action_undo, &QAction::triggered, this, &MainWindow::undo_edit);
    connect(action_redo, &QAction::triggered, this, &MainWindow::redo_edit);
    // Installed on the application, so the filter sees a key before the focused field does. It
    // also runs while the window is still being built, which is why _tab_of checks that the tabs
    // exist.
    qApp->installEventFilter(this);

    action_find_replace = make("Find and &Replace in Names...");
    action_find_replace->setShortcut(QKeySequence("Ctrl+H"));
    action_find_replace->setStatusTip("Replace a text in the names of channels, contacts, group lists and zones");
    connect(action_find_replace, &QAction::triggered, this, &MainWindow::find_replace_names);

    action_replace_characters = make("Replace Characters the Radio &Lacks");
    action_replace_characters->setStatusTip(
        "Replace the letters the radio's character set lacks with the nearest it shows (ä → ae, ß → ss)");
    connect(action_replace_characters, &QAction::triggered, this, &MainWindow::replace_unsupported_characters);

    action_backup = make("&Read from radio...");
    action_backup->setIcon(st->standardIcon(QStyle::SP_ArrowDown));
    action_backup->setToolTip("Read codeplug from radio");
    action_backup->setStatusTip("Read codeplug data from connected radio via serial");
    connect(action_backup, &QAction::triggered, this, &MainWindow::backup_from_radio);

    action_flash = make("&Write to Radio...");
    action_flash->setIcon(st->standardIcon(QStyle::SP_ArrowUp));
    action_flash->setToolTip("Flash codeplug to radio");
    action_flash->setStatusTip("Write codeplug data to connected radio via serial");
    connect(action_flash, &QAction::triggered, this, &MainWindow::flash_to_radio);

    action_restore_backup = make("Restore from &Backup...");
    action_restore_backup->setToolTip("Load a backup taken before a write, to write it back");
    action_restore_backup->setStatusTip("Load a backup of the radio taken before a write, ready to be written back");
    connect(action_restore_backup, &QAction::triggered, this, &MainWindow::restore_from_backup);

    action_flash_firmware = make("Flash &Firmware...");
    action_flash_firmware->setIcon(st->standardIcon(QStyle::SP_DialogApplyButton));
    action_flash_firmware->setToolTip("Flash device firmware");
    action_flash_firmware->setStatusTip("Update radio firmware via bootloader");
    connect(action_flash_firmware, &QAction::triggered, this, &MainWindow::flash_firmware);

    action_preferences = make("&Preferences...");
    action_preferences->setToolTip("Configure application options");
    action_preferences->setStatusTip("Configure repeater frequency shifts and other options");
    connect(action_preferences, &QAction::triggered, this, &MainWindow::show_options);

    action_check_updates = make("Check for &Updates...");
    connect(action_check_updates, &QAction::triggered, this, &MainWindow::check_for_updates);

    action_about = make("&About");
    connect(action_about, &QAction::triggered, this, &MainWindow::show_about);

    QMenu* file_menu = menuBar()->addMenu("&File");
    file_menu->addAction(action_open);
    file_menu->addAction(action_save);
    file_menu->addAction(action_save_as);
    file_menu->addAction(action_compare);
    file_menu->addAction(action_import_from);
    file_menu->addSeparator();
    file_menu->addAction(action_import_csv);
    file_menu->addAction(action_export_csv);
    file_menu->addAction(action_export_chirp_csv);
    file_menu->addSeparator();
    file_menu->addAction(action_exit);

    QMenu* edit_menu = menuBar()->addMenu("&Edit");
    edit_menu->addAction(action_undo);
    edit_menu->addAction(action_redo);
    edit_menu->addSeparator();
    edit_menu->addAction(action_find_replace);
    edit_menu->addAction(action_replace_characters);

    QMenu* radio_menu = menuBar()->addMenu("&Radio");
    radio_menu->addAction(action_backup);
    radio_menu->addAction(action_flash);
    radio_menu->addAction(action_restore_backup);
    radio_menu->addSeparator();
    radio_menu->addAction(action_flash_firmware);

    // Kept in a member because _create_problems_dock adds the panel's toggle to it later.
    view_menu = menuBar()->addMenu("&View");

    QMenu* options_menu = menuBar()->addMenu("&Options");
    options_menu->addAction(action_preferences);

    QMenu* help_menu = menuBar()->addMenu("&Help");
    help_menu->addAction(action_check_updates);
    help_menu->addSeparator();
    help_menu->addAction(action_about);

    // There is no codeplug yet. Open, Read from radio, Restore from Backup and the firmware action
    // stay enabled, as they need none.
    enable_actions(false);
}

void MainWindow::_create_toolbar() {
    QToolBar* toolbar = addToolBar("Main Toolbar");
    toolbar->setObjectName("main_toolbar");
    toolbar->setMovable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->setIconSize(QSize(24, 24));
    toolbar->addAction(action_open);
    toolbar->addAction(action_save);
    toolbar->addSeparator();
    toolbar->addAction(action_backup);
    toolbar->addAction(action_flash);
}

// Makes one tab, hands it the document and records it both in building order and by id. The order
// of the calls in _create_tabs is therefore the order in the window and the order in which tabs
// are loaded, flushed and refreshed.
EditorTab* MainWindow::_add_tab(TabFactory& factory, TabId id, const QString& title) {
    EditorTab* tab = factory.create_tab(id, tabs);
    // A factory that returns null gets a plain EditorTab in that place, so the later tabs keep
    // their positions and every id still leads to a tab.
    if (!tab) tab = new EditorTab(tabs);
    tabs->addTab(tab, title);
    tab->set_document(_document);
    tab->set_default_edit_text("Edit " + title);
    _tabs.append(tab);
    _tab_by_id.insert(int(id), tab);
    connect(tab, &EditorTab::show_record, this, &MainWindow::go_to_record);
    switch (id) {
        // The address book and the messages are not codeplug data: their changes
        // are no undo steps and leave the codeplug's modified state alone.
        case TabId::ADDRESS_BOOK:
        case TabId::MESSAGES: break;
        default: connect(tab, &EditorTab::modified, this, [this, tab] { _on_tab_modified(tab); }); break;
    }
    return tab;
}

void MainWindow::_create_tabs(TabFactory* factory) {
    TabFactory& f = factory ? *factory : default_tab_factory();
    tabs = new QTabWidget(this);
    setCentralWidget(tabs);

    channel_widget = _add_tab(f, TabId::CHANNELS, "Channels");
    contact_widget = _add_tab(f, TabId::CONTACTS, "Contacts");
    grouplist_widget = _add_tab(f, TabId::GROUP_LISTS, "Group Lists");
    zone_widget = _add_tab(f, TabId::ZONES, "Zones");
    encryption_widget = _add_tab(f, TabId::ENCRYPTION, "Encryption");
    dtmf_widget = _add_tab(f, TabId::DTMF, "DTMF");
    addressbook_widget = _add_tab(f, TabId::ADDRESS_BOOK, "Address Book");
    message_widget = _add_tab(f, TabId::MESSAGES, "Messages");
    fm_widget = _add_tab(f, TabId::FM_RADIO, "FM Radio");
    settings_widget = _add_tab(f, TabId::SETTINGS, "Settings");

    // A factory may supply another kind of widget for the channels. The cast then gives null and
    // the question is simply not hooked up.
    if (auto* channels = qobject_cast<ChannelTableWidget*>(channel_widget))
        channels->confirm_replace = [this] { return confirm_replace_channels(); };
}

void MainWindow::_create_problems_dock() {
    problems_dock = new ProblemsDock(this);
    addDockWidget(Qt::BottomDockWidgetArea, problems_dock);
    problems_dock->hide();
    // The panel starts hidden, and this action is how the user brings it up. Qt keeps its check
    // mark in step with the panel's visibility.
    view_menu->addAction(problems_dock->toggleViewAction());
    connect(problems_dock, &ProblemsDock::record_activated, this, &MainWindow::go_to_record);
}

// ---- state -----------------------------------------------------------------------

void MainWindow::update_title() {
    // Built afresh from the document's path and modified state, so it can be called at any time: a
    // changed file club.8kvcp ends the title with " - club.8kvcp *", and a codeplug without a path
    // shows no name.
    QString title = QStringLiteral("KV-8M Editor v%1").arg(version_text());
    if (current_file()) title += " - " + QFileInfo(*current_file()).fileName();
    if (is_modified()) title += " *";
    setWindowTitle(title);
}

// Covers the actions that need a codeplug. Undo and Redo are left out because the undo stack sets
// their enabled state.
void MainWindow::enable_actions(bool enabled) {
    for (QAction* action :
         {action_save, action_save_as, action_compare, action_import_csv, action_export_csv, action_export_chirp_csv,
          action_import_from, action_flash, action_replace_characters, action_find_replace})
        action->setEnabled(enabled);
}

void MainWindow::_load_tabs() {
    for (EditorTab* tab : _tabs) tab->load_document();
}

// Lets every tab write out what it still holds before the codeplug is serialized, compared or
// merged. Reading the records without this could miss such data. Does nothing when no codeplug is
// loaded.
void MainWindow::_collect_tab_data() {
    if (!codeplug()) return;
    for (EditorTab* tab : _tabs) tab->flush();
}

void MainWindow::_load_from_path(const QString& path) {
    // Parsing is finished before the install begins, so a file that cannot be parsed throws while
    // the current codeplug is still untouched. The parser stays alive through the call because
    // _install checks the read with it.
    CodeplugParser parser = CodeplugParser::from_file(path);
    _install(std::make_shared<Codeplug>(parser.parse()), path, &parser);
}

// Swaps in a codeplug completely or puts the previous one back and rethrows, so callers have to
// catch and report. A null path leaves the document without a file, and a null read_by means there
// are no findings from a read to show. It does not ask about unsaved changes; that has to happen
// before.
void MainWindow::_install(const CodeplugPtr& loaded, const std::optional<QString>& path,
                          const CodeplugParser* read_by) {
    const CodeplugPtr previous = codeplug();
    const std::optional<QString> previous_file = current_file();
    const bool previous_modified = _document->is_modified();
    // Every codeplug read from an image has its settings record; one made
    // elsewhere gets the defaults so that the settings tabs have a record to edit.
    if (!loaded->settings) loaded->settings = RadioSettings{};
    _document->reset(loaded, path);
    // The notes on restored regions and backups describe the previous codeplug. Left in place they
    // would restrict a later radio write of the new one, so they are cleared here and kept aside
    // only for the rollback.
    const std::optional<QStringList> previous_restored = std::exchange(_restored_regions, std::nullopt);
    std::optional<RestoredBackup> previous_backup = std::exchange(_restored_backup, std::nullopt);
    try {
        _load_tabs();
    } catch (...) {
        // A tab that refused the new codeplug must not leave the window pointing at
        // a half-loaded one: go back to what was there. Its undo steps are gone, but
        // unsaved edits stay unsaved.
        _document->reset(previous, previous_file);
        if (previous_modified) _document->mark_unsaved();
        _restored_regions = previous_restored;
        _restored_backup = std::move(previous_backup);
        if (previous) {
            // A second failure while the old codeplug is shown again is swallowed, so that the
            // throw below passes on the first one, which is the one the user needs to read.
            try {
                _load_tabs();
            } catch (const std::exception&) {
            }
        }
        update_title();
        throw;
    }
    // Reached only when every tab has taken the new codeplug, so the panel needs no rollback.
    problems_dock->set_codeplug(loaded, read_by ? check_read(*loaded, *read_by) : std::vector<Finding>{});
    update_title();
    enable_actions(true);
}

// Returns false when the user declines an implausible image or when opening fails; a failure is
// reported here, so callers need no message of their own. Unsaved changes are the caller's
// concern: open_file asks about them first.
bool MainWindow::load_file(const QString& path) {
    status_bar->showMessage(QStringLiteral("Loading %1...").arg(path));
    try {
        CodeplugParser parser = CodeplugParser::from_file(path);
        // Asked on the raw bytes before anything is parsed or installed, so a "no" leaves the
        // current codeplug as it was.
        if (!confirm_plausible(this, parser.data)) {
            status_bar->showMessage(QStringLiteral("%1 was not opened").arg(QFileInfo(path).fileName()));
            return false;
        }
        _install(std::make_shared<Codeplug>(parser.parse()), path, &parser);
        // A file that a read of some regions saved (here or by kv8m) says which it
        // holds: the write dialog ticks only those and asks before writing others, as
        // right after that read.
        if (QFileInfo::exists(backup_regions_path(path))) {
            const QStringList held = backup_regions(path, parser.data);
            // Set after _install, which clears it. A file that holds every region leaves it empty,
            // and the write dialog is then not restricted.
            if (held.size() < codeplug_regions().size()) _restored_regions = held;
        }
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", "Failed to open file:\n" + reason_of(e));
        status_bar->showMessage("Failed to load file");
        return false;
    }
    status_bar->showMessage(QStringLiteral("Loaded %1").arg(path));
    return true;
}

// Handles the file a radio read has just saved. Every way out that returns false leaves that file
// on disk: a full backup is only announced, unsaved changes can keep the codeplug from being
// loaded, and a failed load is reported.
bool MainWindow::load_backup_file(const QString& path, bool is_full_backup, const QStringList& regions) {
    if (is_full_backup) {
        status_bar->showMessage(QStringLiteral("Full SPI backup saved to %1").arg(QFileInfo(path).fileName()));
        return false;
    }
    if (!maybe_save("loading the codeplug read from the radio")) {
        status_bar->showMessage(
            QStringLiteral("Codeplug read from the radio saved to %1, not loaded").arg(QFileInfo(path).fileName()));
        return false;
    }
    try {
        _load_from_path(path);
    } catch (const std::exception& e) {
        // The transfer itself succeeded and the file is on disk; say why it could
        // not be opened, in the log and to the user.
        diag_line(QStringLiteral("Failed to load backup file %1: %2").arg(path, reason_of(e)));
        prompts().critical(this, "Error", "Failed to open file:\n" + reason_of(e));
        return false;
    }
    // Only a read of some regions restricts a later write: with regions A, B and C on offer and A
    // and B read, the flag ends false and those two are remembered. A list that is empty or
    // complete sets no restriction.
    bool every_region = true;
    for (const auto& [name, text] : codeplug_region_boxes()) every_region = every_region && regions.contains(name);
    if (!regions.isEmpty() && !every_region) _restored_regions = regions;
    status_bar->showMessage("Loaded backup from radio");
    return true;
}

void MainWindow::load_codeplug(Codeplug codeplug, const QString& status) {
    // Installed without a path, so the first Save asks for a place.
    _install(std::make_shared<Codeplug>(std::move(codeplug)), std::nullopt);
    status_bar->showMessage(status);
}

// ---- file actions ----------------------------------------------------------------

void MainWindow::open_file() {
    // Asked before the file picker opens. Cancel, or a save that fails, ends the action here.
    if (!maybe_save("opening another file")) return;
    const QString path = prompts().open_file_name(this, "Open Codeplug File", QString(), CODEPLUG_FILTER);
    if (path.isEmpty()) return;
    load_file(path);
}

// Throws on failure, and _save_and_report turns that into a message. It does not change the
// document's path; save_file_as does so itself once the write has succeeded.
void MainWindow::save_to_file(const QString& path) {
    status_bar->showMessage(QStringLiteral("Saving %1...").arg(path));
    if (!codeplug()) throw Error("No codeplug loaded");
    _collect_tab_data();
    CodeplugSerializer::to_file(*codeplug(), path);
    // Comes after the write, so a save that throws leaves the codeplug marked as modified.
    _document->mark_saved();
    problems_dock->forget_read_findings();
    update_title();
    // Remembered so that on_document_changed can tell whether the status bar still shows this text
    // and take it away at the next edit.
    _saved_message = QStringLiteral("Saved %1").arg(path);
    status_bar->showMessage(_saved_message);
}

// Both questions come before the file is touched, and a refusal at either one stops the save
// without an error. The lists passed in remember what was accepted for saving, separately from
// what was accepted for writing to the radio.
bool MainWindow::_save_and_report(const QString& path) {
    if (codeplug() && !confirm_problems(this, *codeplug(), _accepted_save_problems)) return false;
    if (codeplug() && !_confirm_characters(_accepted_save_characters)) return false;
    try {
        save_to_file(path);
        return true;
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", "Failed to save file:\n" + reason_of(e));
        return false;
    }
}

bool MainWindow::save_file() {
    // A codeplug that was restored, or handed in by a caller, has no path and takes the Save As
    // route.
    if (!current_file()) return save_file_as();
    return _save_and_report(*current_file());
}

bool MainWindow::save_file_as() {
    const QString path = prompts().save_file_name(this, "Save Codeplug File", QString(), CODEPLUG_FILTER);
    if (path.isEmpty()) return false;
    if (!_save_and_report(path)) return false;
    // Set only after a successful write: a cancelled or failed Save As leaves the document tied to
    // its earlier file.
    _document->set_path(path);
    update_title();
    return true;
}

void MainWindow::import_csv() {
    if (!codeplug()) return;
    // The same flow as the Channels tab's button; the window records the step itself,
    // whichever tab shows the channels.
    run_channel_csv_import(
        this, [this] { return confirm_replace_channels(); },
        [this](const QString& path, const QString& mode) {
            const ChannelCsvImportResult result = import_channel_csv_file(*codeplug(), path, mode, this);
            // Committed after the import has changed the records, so the whole import becomes one
            // undo step. If the import throws, this line is not reached.
            _document->commit(channel_csv_import_text(mode));
            return result;
        });
}

void MainWindow::import_from() {
    if (!codeplug()) return;
    const QString path = prompts().open_file_name(
        this, "Import From", QString(),
        "Codeplugs (*.8kvcp *.yaml *.yml);;KV-8M Codeplug Files (*.8kvcp);;qdmr YAML Files (*.yaml *.yml);;All Files (*)");
    if (path.isEmpty()) return;
    MergeSource source;
    try {
        source = read_merge_source(path);
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", "Failed to open file:\n" + reason_of(e));
        return;
    }
    // Flushed before the dialog is built, so that both the dialog and the merge work on the tabs'
    // latest state.
    _collect_tab_data();
    const QString name = QFileInfo(path).fileName();
    ImportFromDialog dialog(this, *codeplug(), source, name);
    if (prompts().run(dialog) != QDialog::Accepted) return;
    const MergeReport report =
        merge_codeplug(*codeplug(), source.codeplug, dialog.selected(), dialog.conflict_rule(), true, source.notes);
    // A merge that was not applied only shows its report, and no undo step is recorded for it.
    if (!report.applied) {
        prompts().warning(this, "Import From", merge_report_text(report, 30));
        return;
    }
    _document->commit(QStringLiteral("Import From %1").arg(name));
    prompts().information(this, "Import From",
                          QStringLiteral("Imported from %1\n\n%2").arg(name, merge_report_text(report, 30)));
}

void MainWindow::compare_with() {
    if (!codeplug()) return;
    QString path;
    const QStringList backups = list_all_radio_backups();
    if (!backups.isEmpty()) {
        // The answer is the index of the button: 0 picks a file, 1 takes the first backup of the
        // list, and anything else gives up. Without backups the question is skipped and the file
        // picker opens at once.
        const int answer =
            prompts().choice(this, "Compare With", "Compare the codeplug with:",
                             {{"A File...", QMessageBox::AcceptRole},
                              {QStringLiteral("Last Radio Backup (%1)").arg(QFileInfo(backups.first()).fileName()),
                               QMessageBox::ActionRole},
                              {"Cancel", QMessageBox::RejectRole}});
        if (answer == 1)
            path = backups.first();
        else if (answer != 0)
            return;
    }
    // The path is still empty here when a file was asked for or when there are no backups.
    if (path.isEmpty()) path = prompts().open_file_name(this, "Compare With", QString(), CODEPLUG_FILTER);
    if (path.isEmpty()) return;
    CodeplugDiff diff;
    try {
        const Codeplug other = CodeplugParser::from_file(path).parse();
        _collect_tab_data();
        // The dialog is given the finished differences, not the two codeplugs. It shows the state
        // at this moment, and later edits are not followed.
        diff = diff_codeplugs(*codeplug(), other);
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", "Failed to open file:\n" + reason_of(e));
        return;
    }
    // Only one comparison is kept open: the earlier dialog is closed, and deletes itself on
    // closing, before the new one takes its place.
    if (_compare_dialog) _compare_dialog->close();
    _compare_dialog = new CompareDialog(this, diff, QFileInfo(path).fileName());
    _compare_dialog->setAttribute(Qt::WA_DeleteOnClose);
    _compare_dialog->show();
}

CompareDialog* MainWindow::compare_dialog() const { return _compare_dialog; }

// Shared by the tabs' links and the Problems panel. A kind that has no tab is ignored, and an
// empty uuid only brings the tab to the front without selecting a record.
void MainWindow::go_to_record(int kind, const QString& uuid) {
    const std::optional<TabId> id = tab_of(RecordKind(kind));
    EditorTab* tab = id ? _tab_by_id.value(int(*id)) : nullptr;
    if (!tab) return;
    tabs->setCurrentWidget(tab);
    if (!uuid.isEmpty()) tab->select_record(uuid);
}

void MainWindow::export_csv() {
    if (!codeplug()) return;
    const QString path = prompts().save_file_name(this, "Export CSV", QString(), CSV_FILTER);
    if (path.isEmpty()) return;
    try {
        export_channel_csv_file(*codeplug(), path);
        prompts().information(this, "Success", QStringLiteral("Exported to %1").arg(path));
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", "Failed to export CSV:\n" + reason_of(e));
    }
}

// ---- radio actions ----------------------------------------------------------------

void MainWindow::backup_from_radio() {
    RadioBackupDialog dialog(this);
    // The file is proposed under the name of the radio the open codeplug came from.
    if (codeplug() && codeplug()->settings && !codeplug()->settings->radio_name.trimmed().isEmpty())
        dialog.propose_file(codeplug()->settings->radio_name);
    if (prompts().run(dialog) != QDialog::Accepted) return;
    // Accepting the dialog does not have to mean there is a file to load. When there is one,
    // load_backup_file decides whether it becomes the open codeplug.
    if (const std::optional<QString> file = dialog.get_backup_file())
        load_backup_file(*file, dialog.is_full_backup(), dialog.regions_read);
}

void MainWindow::flash_to_radio() {
    if (!codeplug()) {
        prompts().warning(this, "Warning", "No codeplug loaded");
        return;
    }
    // The resync after the write must not take in an edit no step recorded.
    _document->commit("Edit");
    // Flushing comes before the two questions, so that they judge the same data the write will
    // use.
    _collect_tab_data();
    if (!confirm_problems(this, *codeplug(), _accepted_write_problems)) return;
    if (!_confirm_characters(_accepted_write_characters)) return;
    // The dialog works on the document's own codeplug through a plain pointer, which stays valid
    // because the document holds a share of it while the dialog runs.
    RadioFlashDialog dialog(this, codeplug().get());
    // After a partial read or a restore, only the regions that were really held start out ticked.
    if (_restored_regions) dialog.tick_only(*_restored_regions);
    if (_restored_backup) dialog.set_restore(*_restored_backup);
    // The result is not looked at: the resync below runs after a cancelled or failed write too, as
    // records may have been renumbered by then.
    prompts().run(dialog);
    // The writer renumbered the records it wrote; that is no edit.
    _document->resync();
}

void MainWindow::restore_from_backup() {
    const QString path = prompts().open_file_name(this, "Restore from Backup", backup_dir_to_browse(), CODEPLUG_FILTER);
    // The file is picked first, so cancelling the picker raises no question about unsaved changes.
    if (path.isEmpty() || !maybe_save("restoring the backup")) return;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) throw Error(file.errorString());
        const QByteArray bytes = file.readAll();
        // A second byte array, because the layout marker may be written into it below. The bytes
        // as read are kept unchanged for the RestoredBackup record.
        QByteArray image = bytes;
        // Determined before the marker is patched in, so the patch cannot influence which regions
        // count as held.
        const QStringList held = backup_regions(path, image);
        // A backup taken before a write of other regions holds no configuration block,
        // and so no layout marker: its records are in the layout this program writes.
        if (!regions_held_by_image(image).contains(QLatin1String("main_settings")) && image.size() == TOTAL_SIZE)
            image.replace(BETA41_MAGIC_OFFSET, 4, BETA41_MAGIC);
        // Not tied to the backup file: saving asks for a place, so the backup stays as taken.
        CodeplugParser parser(image);
        _install(std::make_shared<Codeplug>(parser.parse()), std::nullopt, &parser);
        // This and the backup record further down must follow _install, which clears both.
        _restored_regions = held;
        // How the editor encodes the backup as opened (the tabs' blocks included):
        // a region still encoded so at the write was not edited, and goes with the
        // backup's own bytes.
        RestoredBackup restored{path, bytes, held, QByteArray()};
        // The reference encoding has to be taken after the tabs have flushed. Otherwise the flush
        // before the write could change bytes by itself, and a region nobody edited would look
        // edited.
        _collect_tab_data();
        try {
            restored.as_opened = CodeplugSerializer::serialize(*codeplug());
        } catch (const std::exception&) {
            // Not writable as records: every region counts as edited, and the
            // write reports why.
        }
        _document->resync();  // the writer renumbered the records: no edit
        _restored_backup = std::move(restored);
    } catch (const std::exception& e) {
        prompts().critical(this, "Error", "Failed to open file:\n" + reason_of(e));
        return;
    }
    status_bar->showMessage(QStringLiteral("Restored backup %1; write it to the radio with Write to Radio")
                                .arg(QFileInfo(path).fileName()));
}

// Used from the menu and from _confirm_characters. A run that replaces nothing records no undo
// step; otherwise all the replacements together form one step.
void MainWindow::replace_unsupported_characters() {
    if (!codeplug()) return;
    const int replaced = replace_unsupported_texts(*codeplug());
    if (replaced == 0) {
        status_bar->showMessage("No text has characters the radio lacks");
        return;
    }
    _document->commit("Replace Characters the Radio Lacks");
    status_bar->showMessage(replaced == 1
                                ? QStringLiteral("Replaced the characters the radio lacks in 1 text")
                                : QStringLiteral("Replaced the characters the radio lacks in %1 texts").arg(replaced));
}

// Returns true when the save or write may go on. The accepted list belongs to the caller, so a
// "Keep As Typed" for saving does not count for writing to the radio.
bool MainWindow::_confirm_characters(QStringList& accepted) {
    QStringList lines;
    for (const UnsupportedText& t : unsupported_texts(*codeplug())) lines << t.describe();
    // Agreed once, the same list is not asked about again. Any difference brings the question
    // back: after two texts were accepted, typing a third unsupported one shows all three.
    if (lines.isEmpty() || lines == accepted) return true;
    const int answer =
        prompts().choice(this, "Characters the Radio Lacks",
                         radio_lacks_question(lines, 8, QStringLiteral("View > Problems lists them all")),
                         {{"Replace", QMessageBox::AcceptRole},
                          {"Keep As Typed", QMessageBox::DestructiveRole},
                          {"Cancel", QMessageBox::RejectRole}},
                         QMessageBox::Warning);
    // Replacing goes through the same function as the menu action, so the change can be undone
    // even though it was made in the middle of a save or write.
    if (answer == 0) {
        replace_unsupported_characters();
        return true;
    }
    // Every answer other than Replace and Keep As Typed stops the action, and the accepted list
    // stays as it was.
    if (answer != 1) return false;
    accepted = lines;
    return true;
}

void MainWindow::flash_firmware() {
    FirmwareFlashDialog dialog(this);
    prompts().run(dialog);
}

// ---- options, about, release check ---------------------------------------------------

void MainWindow::show_options() {
    OptionsDialog dialog(this);
    prompts().run(dialog);
}

void MainWindow::show_about() {
    prompts().about(this, "About KV-8M Editor",
                    QStringLiteral("KV-8M Channel Editor & Flasher\n"
                                   "Version %1\n"
                                   "\n"
                                   "A desktop application for editing KV-8M zelk codeplugs.\n"
                                   "\n"
                                   "Thanks to the author of the ZELK custom firmware, whose work\n"
                                   "this editor's codeplug format follows.\n"
                                   "Written by the KV-8M Editor developers.")
                        .arg(version_text()));
}

// Started by the user, so every outcome is reported, including "up to date" and a failure.
void MainWindow::check_for_updates() { _start_update_check(true); }

UpdateCheckWorker* MainWindow::update_worker() const { return _update_worker; }

// The manual flag is shared by all checks and describes the newest one. That fits, because an
// earlier check is cut off from this window below and can no longer report under the wrong flag.
void MainWindow::_start_update_check(bool manual) {
    _update_manual = manual;
    // An earlier check still running finishes on its own, but only the newest
    // check's result is reported.
    if (_update_worker) disconnect(_update_worker, nullptr, this, nullptr);
    // Created without a parent, as the thread may still be running when a newer check replaces it.
    // It deletes itself once finished.
    auto* worker = new UpdateCheckWorker();
    _update_worker = worker;
    connect(worker, &UpdateCheckWorker::update_available, this, &MainWindow::on_update_available);
    connect(worker, &UpdateCheckWorker::no_update, this, &MainWindow::on_no_update);
    connect(worker, &UpdateCheckWorker::check_failed, this, &MainWindow::on_update_check_failed);
    // The receiver here is the worker itself, so disconnecting the worker from the window does not
    // remove this clean-up.
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void MainWindow::on_update_available(const QString& version, const QString& notes, const QString& download_url,
                                     const QString& release_url) {
    // A version the user chose to skip stays quiet in the automatic check only. A check asked for
    // from the menu shows it again.
    if (!_update_manual && version == get_skipped_version()) return;
    UpdateDialog dialog(this, version, notes, download_url, release_url);
    prompts().run(dialog);
}

void MainWindow::on_no_update() {
    // The automatic check at the start is silent unless it finds something; the failure handler
    // below follows the same rule.
    if (!_update_manual) return;
    prompts().information(this, "Up to Date",
                          QStringLiteral("You are running the latest version (%1).").arg(version_text()));
}

void MainWindow::on_update_check_failed(const QString& error) {
    if (!_update_manual) return;
    prompts().warning(this, "Update Check Failed", "Could not check for updates:\n" + error);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (_first_show) {
        // Cleared before the preference is looked at, so hiding and showing the window again
        // starts no check, even if the option was switched on in between.
        _first_show = false;
        if (is_update_check_enabled()) _start_update_check(false);
    }
}

// Returns true when the caller may go on and replace or close the codeplug: nothing was modified,
// the save succeeded, or the user chose Discard. It discards nothing itself; that happens only
// through what the caller does next.
bool MainWindow::maybe_save(const QString& action) {
    if (!is_modified()) return true;
    const auto answer = prompts().question(
        this, "Unsaved Changes", QStringLiteral("You have unsaved changes. Do you want to save before %1?").arg(action),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    // A failed or cancelled save keeps the changes where they are; the failure has
    // shown its own box.
    if (answer == QMessageBox::Save) return save_file();
    return answer == QMessageBox::Discard;
}

// Unlike maybe_save, this guards a change that stays within the open codeplug and can be undone,
// hence its own wording. Choosing Save and then failing or cancelling the save stops the import.
bool MainWindow::confirm_replace_channels() {
    if (!is_modified()) return true;
    const int answer = prompts().choice(
        this, "Unsaved Changes",
        QStringLiteral("You have unsaved changes. Do you want to save them before replacing the channels?\n\n"
                       "Nothing is discarded either way: the unsaved changes stay, and Undo takes the "
                       "replace back."),
        {{QStringLiteral("Save"), QMessageBox::AcceptRole},
         {QStringLiteral("Replace Without Saving"), QMessageBox::DestructiveRole},
         {QStringLiteral("Cancel"), QMessageBox::RejectRole}});
    if (answer == 0) return save_file();
    return answer == 1;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!maybe_save("closing")) {
        event->ignore();
        return;
    }
    // The place is stored only once the close is certain to go ahead, not when the user cancels
    // it.
    _remember_place();
    event->accept();
}

// ---- undo and redo from the keyboard --------------------------------------------------

EditorTab* MainWindow::_tab_of(const QWidget* widget) const {
    // Finds the tab a widget lies in by walking up its parents. Widgets of other windows, such as
    // dialogs, belong to no tab, and neither do the menu bar, the toolbar and the Problems panel.
    if (!widget || !tabs || widget->window() != this) return nullptr;
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        // A widget inside a page meets its tab before it gets this far up. Reaching the tab widget
        // itself means the focus was outside the pages, so the current tab counts.
        if (w == tabs) return qobject_cast<EditorTab*>(tabs->currentWidget());  // the tab bar
        for (EditorTab* tab : _tabs)
            if (tab == w) return tab;
    }
    return nullptr;
}

// Returns the field that lost the focus, so the caller can give it back, or null when nothing was
// committed. Fields of the message and address book tabs are left alone because their contents are
// not codeplug data.
QWidget* MainWindow::_commit_pending_field() {
    QWidget* focus = QApplication::focusWidget();
    EditorTab* tab = _tab_of(focus);
    if (!tab || tab == message_widget || tab == addressbook_widget) return nullptr;
    // Leaving a field commits it: a line edit or spin box finishes its edit, a cell
    // editor hands its text to the table, a searchable list takes the entry typed
    // (once the completer's list of matches, which would keep the typing, is gone).
    if (QWidget* popup = QApplication::activePopupWidget()) popup->hide();
    focus->clearFocus();
    return focus;
}

void MainWindow::_step(bool redo) {
    // A guarded pointer, because taking the focus away can destroy a cell editor. It then turns
    // null, and the check at the end skips handing the focus back.
    QPointer<QWidget> field = _commit_pending_field();
    // An edit that reached the codeplug without a step becomes one first, so the
    // undo takes it back rather than writing over it (a redo then has nothing left
    // to do: the edit is kept, not the history after it).
    _document->commit("Edit");
    QUndoStack* stack = _document->undo_stack();
    if (redo)
        stack->redo();
    else
        stack->undo();
    // A cell editor is gone by now; any other field gets the focus back.
    if (field && field->isVisible() && field->isEnabled()) field->setFocus(Qt::OtherFocusReason);
}

void MainWindow::undo_edit() { _step(false); }

void MainWindow::find_replace_names() {
    if (!codeplug()) return;
    // A name still being typed is committed first, so that the search sees it.
    _commit_pending_field();
    FindReplaceDialog dialog(this, *codeplug());
    if (prompts().run(dialog) != QDialog::Accepted) return;
    // Worked out again from the dialog's final texts and case setting after it was accepted. An
    // empty result ends the action without an undo step.
    const std::vector<NameReplacement> changes =
        find_name_replacements(*codeplug(), dialog.find_text(), dialog.replace_text(), dialog.case_sensitivity());
    if (changes.empty()) return;
    // All or nothing: one name that does not fit is enough for none to be replaced. The refused
    // names come back with their reasons, and no step is recorded.
    const std::vector<NameReplacement> refused = apply_name_replacements(*codeplug(), changes);
    if (!refused.empty()) {
        QStringList lines;
        for (const NameReplacement& r : refused)
            lines << QStringLiteral("%1: \"%2\": %3").arg(r.record.describe(), r.after, r.problem);
        // Keeps the message box short: 13 refused names give ten lines and "... and 3 more".
        if (lines.size() > 10) lines = lines.mid(0, 10) << QStringLiteral("... and %1 more").arg(refused.size() - 10);
        prompts().warning(this, "Find and Replace",
                          "Nothing was replaced: these names would not fit their field.\n" + lines.join('\n'));
        return;
    }
    // Every tab shows the new names: the step is recorded for no tab in particular.
    _document->commit(QStringLiteral("Replace \"%1\" in %2 Name(s)").arg(dialog.find_text()).arg(changes.size()));
    status_bar->showMessage(QStringLiteral("Replaced \"%1\" with \"%2\" in %3 name(s)")
                                .arg(dialog.find_text(), dialog.replace_text())
                                .arg(changes.size()),
                            4000);
}
void MainWindow::redo_edit() { _step(true); }

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // One check is posted at a time. One release can pass this filter several times, for different
    // objects, and the flag turns those into a single title update.
    if ((type == QEvent::KeyRelease || type == QEvent::MouseButtonRelease) && !_title_check_posted) {
        // Whatever the input did is done by the time the posted call runs.
        _title_check_posted = true;
        QTimer::singleShot(0, this, [this] {
            _title_check_posted = false;
            update_title();
        });
    }
    // The filter is called for every object of the application, not just widgets. The widget test
    // is what makes the cast to QWidget further down valid.
    if ((type != QEvent::ShortcutOverride && type != QEvent::KeyPress) || !watched->isWidgetType())
        return QMainWindow::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const QKeySequence pressed(key->keyCombination());
    // Compared with all the shortcuts of each action, so both Ctrl+Shift+Z and Ctrl+Y count as
    // redo.
    const bool is_undo = action_undo->shortcuts().contains(pressed);
    const bool is_redo = action_redo->shortcuts().contains(pressed);
    if (!is_undo && !is_redo) return QMainWindow::eventFilter(watched, event);
    EditorTab* tab = _tab_of(static_cast<QWidget*>(watched));
    // Outside the tabs nothing is intercepted, and the menu's shortcuts work in the usual way.
    if (!tab) return QMainWindow::eventFilter(watched, event);
    if (tab == message_widget || tab == addressbook_widget) {
        // Nothing there is a codeplug edit: the keys stay with the tab's own fields
        // (a text field's own undo) and never reach the Edit menu, which still says
        // what it would undo when chosen.
        if (type == QEvent::ShortcutOverride) {
            key->accept();
            return true;
        }
        // The key press itself goes on to the field, which can then run its own undo.
        return QMainWindow::eventFilter(watched, event);
    }
    if (type == QEvent::ShortcutOverride) {
        // Keep the field from taking the keys for its own undo, and the shortcut
        // from firing as well: the key press below takes the step.
        key->accept();
        return true;
    }
    // Qt first sends a ShortcutOverride and, when that is accepted, delivers the key as a normal
    // press. Ctrl+Z in a channel field thus arrives here as its second event and takes exactly one
    // step. Returning true keeps the press from the field.
    if (is_undo)
        undo_edit();
    else
        redo_edit();
    return true;
}

// ---- change signals ------------------------------------------------------------------

void MainWindow::_on_tab_modified(EditorTab* tab) {
    // Tabs record their own steps; this catches an edit a tab reported without one.
    _document->commit(QString("Edit ") + tabs->tabText(tabs->indexOf(tab)), QString(), tab);
}

// Runs after each change the document reports, undo and redo included. The tab named as source
// already shows its own edit and is skipped; a source that is not a tab leaves every tab to be
// refreshed.
void MainWindow::on_document_changed(const CodeplugChange& change, QObject* source) {
    for (EditorTab* tab : _tabs)
        if (tab != source) tab->refresh_records(change);
    update_title();
    // "Saved ..." is no longer true once the codeplug changes again.
    if (!_saved_message.isEmpty() && status_bar->currentMessage() == _saved_message) status_bar->clearMessage();
    // Forgotten even when another message has replaced it on the status bar, so the comparison
    // above happens once per save. The other message is left standing.
    _saved_message.clear();
    problems_dock->schedule_check(change);
}

}  // namespace kv8m
