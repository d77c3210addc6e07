#pragma once
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

class QWidget;

// The editor-tab contract: what the main window calls on its tabs.
//
// Each tab is a QWidget that also implements the interface of its kind below; the
// window finds the interface with dynamic_cast, so a tab that is still a plain
// QWidget simply receives no calls. The change signals are ordinary Qt signals of
// the tab widget (see TabSignal); the window connects them by name.
//
// Tabs are built without a codeplug and must stay usable, showing nothing to edit,
// until load_codeplug gives them one. They keep the shared pointer and edit the
// records in place; the window never asks them for data at save time except for
// the FM block and the channel tab's save_to_codeplug.
namespace kv8m {

using CodeplugPtr = std::shared_ptr<Codeplug>;

// Contacts, Group Lists, Encryption (and the base of the channel, zone and
// settings tabs).
class CodeplugEditorTab {
public:
    virtual ~CodeplugEditorTab() = default;
    virtual void load_codeplug(const CodeplugPtr& codeplug) = 0;
};

// Tabs that list records (channels, contacts, group lists, zones, keys): the window
// shows one of their records by uuid (from the Problems panel or a where-used
// list). Such a tab may also emit `show_record(int kind, QString uuid)` to have the
// window show a record of another tab (kind is a RecordKind).
class RecordListTab {
public:
    virtual ~RecordListTab() = default;
    // Selects the record's row; false when the tab does not list it.
    virtual bool select_record(const QString& uuid) = 0;
};

class ChannelEditorTab : public CodeplugEditorTab {
public:
    // Nothing is left to write (edits are already in the records); kept as the hook
    // before a save or a write to the radio.
    virtual void save_to_codeplug(Codeplug& codeplug) = 0;
    virtual void populate_contact_dropdown() = 0;
    virtual void populate_group_list_dropdown() = 0;
    virtual void populate_encryption_dropdown() = 0;
    virtual void reload_current_channel_details() = 0;
    // mode is "replace" or "append"; both throw kv8m::Error on failure. The import
    // gives what it did to the file's rows.
    virtual ChannelCsvImportResult import_csv(const QString& path, const QString& mode) = 0;
    virtual void export_csv(const QString& path) = 0;

    // Asked by the tab's own "Import CSV" before a replace import; false stops the
    // import. The window sets it to its unsaved-changes question.
    std::function<bool()> confirm_replace;
};

class ZoneEditorTab : public CodeplugEditorTab {
public:
    virtual void refresh_table() = 0;
    virtual void refresh_details() = 0;
};

class SettingsEditorTab : public CodeplugEditorTab {
public:
    virtual void load_settings(RadioSettings& settings) = 0;
    virtual void refresh_channel_combos() = 0;
    virtual void refresh_zone_combos() = 0;
};

class DtmfEditorTab {
public:
    virtual ~DtmfEditorTab() = default;
    virtual void load_settings(RadioSettings& settings) = 0;
};

class FmEditorTab {
public:
    virtual ~FmEditorTab() = default;
    virtual void load_fm_data(const QByteArray& fm_data) = 0;
    // The 1,024-byte FM block built from the tab's state (all 0xFF if nothing was loaded).
    virtual QByteArray get_fm_data() const = 0;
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
inline constexpr int TAB_COUNT = 10;

// Makes the tab widgets. The default factory builds the real tabs; tests pass one
// that builds doubles.
class TabFactory {
public:
    virtual ~TabFactory() = default;
    virtual QWidget* create_tab(TabId id, QWidget* parent) = 0;
};

}  // namespace kv8m

namespace kv8m {

// The factory of the real tabs (tab_factory.cpp). A tab whose editor does not
// exist yet is an empty QWidget at its place.
TabFactory& default_tab_factory();

}  // namespace kv8m
