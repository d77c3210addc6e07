#pragma once
#include "kv8m_codeplug/codeplug_merge.h"

#include <QDialog>
#include <QSet>
#include <QString>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv8m {

// File > Import From...: what another codeplug holds, as a tree of check boxes by kind
// (channels, contacts, group lists, zones, keys), the rule for names that exist, and
// a preview of the merge (what comes in, what is referred to instead, renamed, left
// out, and whether it fits) that follows every tick. Import is only offered when
// something is ticked and everything fits. The dialog changes nothing itself.
class ImportFromDialog : public QDialog {
    Q_OBJECT
public:
    ImportFromDialog(QWidget* parent, Codeplug& target, const MergeSource& source, const QString& file_name);

    // The ticked source records (uuids); what they refer to is added by the merge.
    QSet<QString> selected() const;
    MergeConflict conflict_rule() const;
    // The preview's report of the current choice.
    const MergeReport& preview() const { return _preview; }
    // Ticks or clears every record of a kind (tests and the kind's own box).
    void set_kind_checked(MergeKind kind, bool checked);

private:
    void _fill_tree();
    void _update_preview();

    Codeplug& _target;
    const MergeSource& _source;
    QTreeWidget* _tree = nullptr;
    QComboBox* _conflict = nullptr;
    QPlainTextEdit* _preview_text = nullptr;
    QLabel* _status = nullptr;
    QDialogButtonBox* _buttons = nullptr;
    MergeReport _preview;
    QTimer* _preview_timer = nullptr;  // one preview after a burst of tick changes
};

}  // namespace kv8m
