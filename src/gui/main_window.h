#pragma once
#include "gui/tabs/editor_tabs.h"
#include "kv8m_transfer/radio_backups.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QSize>
#include <QString>
#include <optional>

class QAction;
class QCloseEvent;
class QMenu;
class QShowEvent;
class QStatusBar;
class QTabWidget;

namespace kv8m {

class CodeplugParser;
class CompareDialog;
class ProblemsDock;
class UpdateCheckWorker;

// The editor's one window: holds the document (the codeplug being edited, its file
// and its undo stack), hosts the ten tabs and runs the file and radio actions.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `factory` makes the tab widgets (not owned; only used during construction);
    // nullptr builds the real tabs.
    explicit MainWindow(QWidget* parent = nullptr, TabFactory* factory = nullptr);
    ~MainWindow() override;

    // Where the window opens: where it was closed last time (preference keys below),
    // else in the middle of the screen, as large as the screen's available area up
    // to DEFAULT_WINDOW_SIZE; always within that area.
    static constexpr const char* KEY_WINDOW_GEOMETRY = "window_geometry";
    static constexpr const char* KEY_WINDOW_MAXIMIZED = "window_maximized";
    static constexpr QSize DEFAULT_WINDOW_SIZE{1440, 960};

    // State, for the tabs and dialogs that need it.
    CodeplugPtr codeplug() const { return _document->codeplug(); }
    std::optional<QString> current_file() const { return _document->path(); }
    // Unsaved edits of the codeplug (the undo stack away from its clean step). The
    // address book and the messages are not saved with it and never count.
    bool is_modified() const { return _document->is_modified(); }
    // The document: the codeplug, its file and its undo stack.
    CodeplugDocument* document() const { return _document; }

    // Loads a codeplug file as Open does after its dialog; true when it was loaded.
    bool load_file(const QString& path);
    // Takes the file a read from the radio wrote: a full flash dump is only
    // reported, a codeplug image is loaded as Open does. True when loaded.
    // `regions` are the regions read (empty: all); after a read of fewer, the write
    // dialog ticks only those.
    bool load_backup_file(const QString& path, bool is_full_backup, const QStringList& regions = {});
    // Makes a codeplug made elsewhere (the demo) the window's codeplug, with no file.
    void load_codeplug(Codeplug codeplug, const QString& status);

    void update_title();
    void enable_actions(bool enabled);

    // Before something replaces the loaded codeplug (or its channels) while it has
    // unsaved changes: asks "Unsaved Changes" (Save / Discard / Cancel), `action`
    // completing "Do you want to save before ...?". True when the caller may go on:
    // nothing was unsaved, the save succeeded, or the user discarded the changes.
    // Cancel, or a save that failed or was cancelled, gives false and keeps the edits.
    bool maybe_save(const QString& action);
    // Before a CSV import replaces the channels while there are unsaved changes: the
    // replace discards nothing (it is one undo step, the edits stay), so the box offers
    // "Save" / "Replace Without Saving" / "Cancel". True when the import may go on.
    bool confirm_replace_channels();

    QTabWidget* tabs = nullptr;
    QStatusBar* status_bar = nullptr;

    QAction* action_open = nullptr;
    QAction* action_save = nullptr;
    QAction* action_save_as = nullptr;
    QAction* action_compare = nullptr;
    QAction* action_import_csv = nullptr;
    QAction* action_export_csv = nullptr;
    QAction* action_export_chirp_csv = nullptr;
    QAction* action_import_from = nullptr;
    QAction* action_exit = nullptr;
    QAction* action_undo = nullptr;
    QAction* action_redo = nullptr;
    QAction* action_replace_characters = nullptr;
    QAction* action_find_replace = nullptr;
    QAction* action_backup = nullptr;
    QAction* action_flash = nullptr;
    QAction* action_restore_backup = nullptr;
    QAction* action_flash_firmware = nullptr;
    QAction* action_preferences = nullptr;
    QAction* action_check_updates = nullptr;
    QAction* action_about = nullptr;

    EditorTab* channel_widget = nullptr;
    EditorTab* contact_widget = nullptr;
    EditorTab* grouplist_widget = nullptr;
    EditorTab* zone_widget = nullptr;
    EditorTab* encryption_widget = nullptr;
    EditorTab* dtmf_widget = nullptr;
    EditorTab* addressbook_widget = nullptr;
    EditorTab* message_widget = nullptr;
    EditorTab* fm_widget = nullptr;
    EditorTab* settings_widget = nullptr;
    // The ten tabs in window order.
    const QList<EditorTab*>& editor_tabs() const { return _tabs; }

    QMenu* view_menu = nullptr;
    ProblemsDock* problems_dock = nullptr;
    // The last "Compare With..." window while it is open.
    CompareDialog* compare_dialog() const;

public slots:
    void open_file();
    // Both give true when the codeplug was written.
    bool save_file();
    bool save_file_as();
    // Shows the differences between the codeplug and a file or the newest radio backup.
    void compare_with();
    // File > Import From...: records of another codeplug or a qdmr YAML file, chosen
    // in a tree, merged in with their references as one undo step.
    void import_from();
    // Shows a record in its tab (kind is a RecordKind): the Problems panel and the
    // tabs' where-used lists go through here.
    void go_to_record(int kind, const QString& uuid);
    void import_csv();
    void export_csv();
    void backup_from_radio();
    void flash_to_radio();
    // Loads a backup taken before a write (from the backups folder) as the codeplug,
    // ready to be written back.
    void restore_from_backup();
    // Replaces the letters the radio's character set lacks, in every text of the
    // codeplug, with the nearest it shows: one undo step.
    void replace_unsupported_characters();
    void flash_firmware();
    void show_options();
    void show_about();
    void check_for_updates();

    // The codeplug changed (an edit of `source`, or an undo or redo): every other
    // tab shows what changed again, the title and the Problems panel follow.
    void on_document_changed(const kv8m::CodeplugChange& change, QObject* source);

    // Results of the release check.
    void on_update_available(const QString& version, const QString& notes, const QString& download_url,
                             const QString& release_url);
    void on_no_update();
    void on_update_check_failed(const QString& error);

    // Edit > Undo and Redo, from the menu and from the keys anywhere in a codeplug
    // tab: the field being typed in first hands its text to the codeplug, so the
    // step taken back is the whole edit.
    void undo_edit();
    void redo_edit();
    // Find and replace in the names of channels, contacts, group lists and zones, as
    // one step; refused while a new name would not fit its field.
    void find_replace_names();

public:
    // The worker of the last release check while it exists.
    UpdateCheckWorker* update_worker() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    // Routes the undo and redo keys (see undo_edit) before the focused field takes
    // them for its own undo.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void _create_menus();
    void _create_toolbar();
    void _create_tabs(TabFactory* factory);
    // Sizes and places the window (see KEY_WINDOW_GEOMETRY); remembers it on close.
    void _place_window();
    void _remember_place() const;
    EditorTab* _add_tab(TabFactory& factory, TabId id, const QString& title);
    // A tab said it changed the codeplug: anything it did not record yet becomes a step.
    void _on_tab_modified(EditorTab* tab);
    void _create_problems_dock();
    // The tab a widget of this window belongs to (the tab bar: the current tab);
    // null outside the tabs.
    EditorTab* _tab_of(const QWidget* widget) const;
    // Where the focus is in a codeplug tab, it leaves the field (which commits what
    // was typed); gives the field to focus again afterwards.
    QWidget* _commit_pending_field();
    void _step(bool redo);

    // Parses a file and makes it the window's codeplug; throws on failure and then
    // leaves the window as it was.
    void _load_from_path(const QString& path);
    // Makes a parsed codeplug the window's, belonging to `path` (none: no file);
    // throws, leaving the window as it was, when a tab refuses it. `read_by`, the
    // parser that read it, tells the Problems panel what reading dropped or changed.
    void _install(const CodeplugPtr& loaded, const std::optional<QString>& path,
                  const CodeplugParser* read_by = nullptr);
    // Gives the codeplug to every codeplug tab, in the contract's order.
    void _load_tabs();
    // Hands the FM block and the channel tab's last edits to the codeplug.
    void _collect_tab_data();
    // Saves to a path; failures reach the caller as exceptions.
    void save_to_file(const QString& path);
    // Saves to a path and shows a failure; true on success.
    bool _save_and_report(const QString& path);
    void _start_update_check(bool manual);

    CodeplugDocument* _document = nullptr;
    QList<EditorTab*> _tabs;
    QHash<int, EditorTab*> _tab_by_id;  // by TabId
    // Set while the codeplug holds only some regions of a radio (a partial read, a
    // restored backup): those regions.
    std::optional<QStringList> _restored_regions;
    // Set while the codeplug is a backup opened by Restore from Backup: its bytes,
    // written back as they are.
    std::optional<RestoredBackup> _restored_backup;
    bool _first_show = true;
    // A look at the title is due once the input being handled is done (an edit no
    // step recorded shows as unsaved then).
    bool _title_check_posted = false;
    // Problems the user chose to save or write with; not asked about again.
    QStringList _accepted_save_problems, _accepted_write_problems;
    // Before a save or write: the question about texts with characters the radio
    // lacks (Replace / Keep As Typed / Cancel); false on Cancel. Not asked again for
    // the texts the user chose to keep.
    bool _confirm_characters(QStringList& accepted);
    QStringList _accepted_save_characters, _accepted_write_characters;
    QPointer<CompareDialog> _compare_dialog;
    bool _update_manual = false;
    // The status message that said the file was saved; it goes with the next edit.
    QString _saved_message;
    QPointer<UpdateCheckWorker> _update_worker;
};

// Makes the Qt resources of the editor library (the icon) available; the
// executable and tests call it once before building windows.
void init_gui_resources();

}  // namespace kv8m
