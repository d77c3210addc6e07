// File > "Compare With...": the differences between the codeplug being edited and a
// file, one line per record as `kv8m diff` prints them, grouped by tab. Not modal,
// so the tabs stay at hand while reading it.
#pragma once
#include "kv8m_codeplug/codeplug_diff.h"

#include <QDialog>

class QLabel;
class QTreeWidget;

namespace kv8m {

class CompareDialog : public QDialog {
    Q_OBJECT
public:
    CompareDialog(QWidget* parent, const CodeplugDiff& diff, const QString& other_name);

    // The tab a difference belongs to: "Channels", "Contacts", ... "File".
    static QString tab_of(const DiffEntry& entry);

    QLabel* legend = nullptr;
    QTreeWidget* tree = nullptr;  // a top-level item per tab, a child per line
};

}  // namespace kv8m
