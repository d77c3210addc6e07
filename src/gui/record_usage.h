// Where-used and problem questions shared by the tabs and the window: what a
// delete question adds about a record's users, the "Show Where Used" list with
// go-to, and the questions asked before saving a codeplug with problems or opening
// a file that does not look like one.
#pragma once
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/where_used.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace kv8m {

// " It is used by 2 channels and 1 group list." or "" when nothing uses the record.
QString usage_note(const Codeplug& cp, RecordKind kind, const QString& uuid);

// Adds "Show Where Used" to the context menu of `view` (which shows its actions as
// its context menu) and runs `show` when it is chosen.
QAction* add_where_used_action(QWidget* view, std::function<void()> show);

// Lists the records that use `record` ("Show Where Used") and returns the one the
// user picked to go to; nothing when nothing uses it (the user is told) or the
// list was cancelled.
std::optional<RecordRef> pick_where_used(QWidget* parent, const Codeplug& cp, const RecordRef& record);

// The errors of `cp` as text lines ("channel 12 "DMR Local": ..."), in check order.
QStringList problem_lines(const Codeplug& cp);

// Before a save or a write: with errors in the codeplug, asks once whether to go on
// ("The codeplug has N problems the radio may not accept. ..."). `accepted` holds
// the problems the user went on with last time; the same problems are not asked
// about again. True when the caller may go on.
bool confirm_problems(QWidget* parent, const Codeplug& cp, QStringList& accepted);

// Before opening an image: asks whether to open one that does not look like a
// codeplug. True when the caller may go on.
bool confirm_plausible(QWidget* parent, const QByteArray& image);

}  // namespace kv8m
