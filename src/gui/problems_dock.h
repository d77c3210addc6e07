// The "Problems" panel: what the check finds in the codeplug being edited, kept up
// to date while the user edits (debounced), with a double-click going to the record.
#pragma once
#include "gui/codeplug_document.h"
#include "kv8m_codeplug/codeplug_check.h"

#include <QDockWidget>
#include <QStringList>
#include <vector>

class QLabel;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace kv8m {

class ProblemsDock : public QDockWidget {
    Q_OBJECT
public:
    // Time the check waits after an edit, so that typing checks once.
    static constexpr int DEBOUNCE_MS = 300;
    enum Column { COL_SEVERITY, COL_RECORD, COL_PROBLEM, COLUMN_COUNT };

    explicit ProblemsDock(QWidget* parent = nullptr);

    // The codeplug to check (none: the list empties); checks at once. `read_findings`
    // are what reading its image dropped or changed (check_read): they are listed
    // with the check's until another codeplug comes or this one is saved.
    void set_codeplug(const CodeplugPtr& codeplug, std::vector<Finding> read_findings = {});
    // After a save: the file no longer holds what reading it had to change.
    void forget_read_findings();
    // After an edit: checks once the edits pause.
    void schedule_check();
    // After a change: checks once the edits pause when the change touches what the
    // check reads (the records and the settings record; not the raw blocks).
    void schedule_check(const CodeplugChange& change);
    // Checks now (also what the timer runs). Shows the panel when errors appear.
    void check_now();

    bool check_pending() const;
    const std::vector<Finding>& findings() const { return _findings; }

    QTreeWidget* list = nullptr;
    QLabel* summary = nullptr;

signals:
    // A finding was double-clicked: go to that record (kind is a RecordKind).
    void record_activated(int kind, const QString& uuid);

private:
    void _fill();
    void _on_item_activated(QTreeWidgetItem* item);

    CodeplugPtr _codeplug;
    QTimer* _timer = nullptr;
    std::vector<Finding> _findings;
    std::vector<Finding> _read_findings;
    QStringList _shown;  // texts of the findings the list shows
    int _errors = 0;
};

}  // namespace kv8m
