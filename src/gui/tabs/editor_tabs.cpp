/*
 * Gives editor tabs their common way to report an edit, and maps tabs to record kinds and back.
 * The two mappings are plain switches without state, while commit_edit works on the document the
 * window gave the tab.
 */
#include "gui/tabs/editor_tabs.h"

namespace kv8m {

EditorTab::EditorTab(QWidget* parent) : QWidget(parent) {}

// The undo step is recorded before modified() goes out, so listeners find it in place. Without a
// document only the signal is sent.
void EditorTab::commit_edit(const QString& text, const QString& merge_key) {
    if (_document) _document->commit(text.isEmpty() ? _default_edit_text : text, merge_key, this);
    emit modified();
}

std::optional<RecordKind> record_kind_of(TabId id) {
    switch (id) {
        case TabId::CHANNELS: return RecordKind::CHANNEL;
        case TabId::CONTACTS: return RecordKind::CONTACT;
        case TabId::GROUP_LISTS: return RecordKind::GROUP_LIST;
        case TabId::ZONES: return RecordKind::ZONE;
        case TabId::ENCRYPTION: return RecordKind::ENCRYPTION_KEY;
        case TabId::DTMF: return RecordKind::DTMF_CODE;
        case TabId::FM_RADIO: return RecordKind::FM;
        case TabId::SETTINGS: return RecordKind::SETTINGS;
        case TabId::ADDRESS_BOOK:
        case TabId::MESSAGES: break;
    }
    return std::nullopt;
}

// Not a strict inverse of record_kind_of: FM_PRESET leads to FM_RADIO, which leads back to FM.
std::optional<TabId> tab_of(RecordKind kind) {
    switch (kind) {
        case RecordKind::CHANNEL: return TabId::CHANNELS;
        case RecordKind::CONTACT: return TabId::CONTACTS;
        case RecordKind::GROUP_LIST: return TabId::GROUP_LISTS;
        case RecordKind::ZONE: return TabId::ZONES;
        case RecordKind::ENCRYPTION_KEY: return TabId::ENCRYPTION;
        case RecordKind::DTMF_CODE: return TabId::DTMF;
        case RecordKind::FM:
        case RecordKind::FM_PRESET: return TabId::FM_RADIO;
        case RecordKind::SETTINGS: return TabId::SETTINGS;
        case RecordKind::FILE: break;
    }
    return std::nullopt;
}

}  // namespace kv8m
