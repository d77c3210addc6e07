#pragma once
#include "gui/codeplug_document.h"

#include <QString>
#include <QWidget>
#include <optional>

// The editor-tab contract: every tab of the main window is an EditorTab.
//
// The window gives each tab the one document (set_document) and then calls
// load_document after every load, refresh_records when the codeplug changed
// elsewhere (another tab's edit, an undo or a redo; see CodeplugChange), and flush
// before it saves or writes. A tab edits the document's codeplug in place and then calls commit_edit,
// which records the edit as one undo step and emits `modified`.
//
// Tabs are built without a codeplug and must stay usable, showing nothing to edit,
// until they are loaded. A tab built without a document (in a test) edits the
// codeplug it was given and only emits `modified`.
namespace kv8m {

class EditorTab : public QWidget {
    Q_OBJECT
public:
    explicit EditorTab(QWidget* parent = nullptr);

    // Called once by the window.
    void set_document(CodeplugDocument* document) { _document = document; }
    CodeplugDocument* document() const { return _document; }
    // Name of an edit that does not name itself ("Edit DTMF").
    void set_default_edit_text(const QString& text) { _default_edit_text = text; }

    // A new codeplug is in the document: show it from scratch.
    virtual void load_document() {}
    // These parts of the document's codeplug changed elsewhere: show them again,
    // keeping the record shown where it still exists.
    virtual void refresh(CodeplugParts parts) { Q_UNUSED(parts); }
    // The document's codeplug changed elsewhere as `change` describes. Tabs that can
    // show again less (or more exactly) than the parts say take this; by default it
    // is refresh(change.parts()).
    virtual void refresh_records(const CodeplugChange& change) { refresh(change.parts()); }
    // Before a save, a write or a compare: anything the tab still holds goes into
    // the codeplug.
    virtual void flush() {}
    // Tabs that list records select the record's row; false when not listed.
    virtual bool select_record(const QString& uuid) {
        Q_UNUSED(uuid);
        return false;
    }

signals:
    // The tab changed what it edits (for codeplug tabs: after the undo step was recorded).
    void modified();
    // Asks the window to show a record of another tab (kind: a RecordKind).
    void show_record(int kind, const QString& uuid);

protected:
    // Records the edit just made to the codeplug as one undo step named `text` (the
    // default text when empty); consecutive edits with the same non-empty
    // `merge_key` become one step. Then emits modified().
    void commit_edit(const QString& text = QString(), const QString& merge_key = QString());

private:
    CodeplugDocument* _document = nullptr;
    QString _default_edit_text = QStringLiteral("Edit");
};

// The ten tabs, in their order in the window.
enum class TabId {
    CHANNELS,
    CONTACTS,
    GROUP_LISTS,
    ZONES,
    ENCRYPTION,
    DTMF,
    ADDRESS_BOOK,
    MESSAGES,
    FM_RADIO,
    SETTINGS,
};

// The record kind each tab shows (none for the address book and the messages), and
// the tab that shows a kind: the one place tabs and record kinds meet.
std::optional<RecordKind> record_kind_of(TabId id);
std::optional<TabId> tab_of(RecordKind kind);

// Makes the tab widgets. The default factory builds the real tabs; tests pass one
// that builds doubles.
class TabFactory {
public:
    virtual ~TabFactory() = default;
    virtual EditorTab* create_tab(TabId id, QWidget* parent) = 0;
};

// The factory of the real tabs (tab_factory.cpp).
TabFactory& default_tab_factory();

}  // namespace kv8m
