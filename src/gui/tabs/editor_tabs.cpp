/*
 * Gives the tabs their shared last step: commit the edit when there is a document, then announce
 * it.
 */
#include "gui/tabs/editor_tabs.h"

namespace kv8m {

EditorTab::EditorTab(QWidget* parent) : QWidget(parent) {}

void EditorTab::commit_edit(const QString& text, const QString& merge_key) {
    if (_document) _document->commit(text.isEmpty() ? _default_edit_text : text, merge_key, this);
    emit modified();
}

}  // namespace kv8m
