/*
 * Turns what where_used() and check() find in a codeplug into sentences, and puts the questions
 * that follow from them to the user through prompts(). Nothing here changes the codeplug: the
 * functions read it and hand back a text, a record to go to, or whether the caller may go on. The
 * two confirm functions ask only when there is something to ask about, and both preselect No. The
 * one thing kept between calls is the caller's own list of accepted problems.
 */
#include "gui/record_usage.h"

#include "gui/prompts.h"
#include "kv8m_codeplug/codeplug_check.h"

#include <QAction>
#include <QWidget>

namespace kv8m {
namespace {
// Problems listed in the question before a save or a write; the rest are counted.
constexpr int LISTED_PROBLEMS = 5;

// Works on its own copy of the text. An empty text has no first character to index, so it is
// passed through.
QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}
}  // namespace

QString usage_note(const Codeplug& cp, RecordKind kind, const QString& uuid) {
    const QString summary = usage_summary(where_used(cp, kind, uuid));
    return summary.isEmpty() ? QString() : QStringLiteral(" It is used by %1.").arg(summary);
}

QAction* add_where_used_action(QWidget* view, std::function<void()> show) {
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* action = new QAction(QStringLiteral("Show Where Used"), view);
    // With `view` as the context object, the connection ends when the view is destroyed, so `show`
    // is not called after that.
    QObject::connect(action, &QAction::triggered, view, std::move(show));
    view->addAction(action);
    return action;
}

std::optional<RecordRef> pick_where_used(QWidget* parent, const Codeplug& cp, const RecordRef& record) {
    const std::vector<RecordRef> users = where_used(cp, record.kind, record.uuid);
    if (users.empty()) {
        prompts().information(
            parent, "Where Used",
            QStringLiteral("%1 is not used by any other record.").arg(capitalised(record.describe())));
        return std::nullopt;
    }
    QStringList items;
    for (const RecordRef& user : users) items << capitalised(user.describe());
    const std::optional<QString> picked = prompts().get_item(
        parent, "Where Used",
        QStringLiteral("%1 is used by %2. Go to:").arg(capitalised(record.describe()), usage_summary(users)), items);
    if (!picked) return std::nullopt;
    // `items` was filled in the order of `users`, so a position in one is the position in the
    // other. Sorting or filtering either list alone would send the user to the wrong record.
    const qsizetype index = items.indexOf(*picked);
    if (index < 0) return std::nullopt;
    return users[size_t(index)];
}

QStringList problem_lines(const Codeplug& cp) {
    QStringList lines;
    for (const Finding& f : check(cp))
        if (f.severity == Severity::ERROR) lines << QStringLiteral("%1: %2").arg(f.record.describe(), f.message);
    return lines;
}

bool confirm_problems(QWidget* parent, const Codeplug& cp, QStringList& accepted) {
    const QStringList problems = problem_lines(cp);
    // The lists are compared whole, so one problem more, one fewer or another order asks again.
    if (problems.isEmpty() || problems == accepted) return true;
    QStringList text{
        problems.size() == 1
            ? QStringLiteral("The codeplug has 1 problem the radio may not accept.")
            : QStringLiteral("The codeplug has %1 problems the radio may not accept.").arg(problems.size()),
        QString()};
    for (const QString& line : problems.mid(0, LISTED_PROBLEMS)) text << QStringLiteral("- ") + line;
    // With 7 problems, five are listed and the last line says "... and 2 more".
    if (problems.size() > LISTED_PROBLEMS)
        text << QStringLiteral("... and %1 more (View > Problems lists them all)")
                    .arg(problems.size() - LISTED_PROBLEMS);
    text << QString() << QStringLiteral("Continue?");
    const auto answer = prompts().question(parent, "Problems Found", text.join('\n'),
                                           QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer != QMessageBox::Yes) return false;
    // Stored only after a Yes: after a No, the next attempt with the same problems asks again.
    accepted = problems;
    return true;
}

bool confirm_plausible(QWidget* parent, const QByteArray& image) {
    const Plausibility p = assess_image(image);
    if (p.plausible) return true;
    return prompts().question(
               parent, "Warning",
               QStringLiteral("This file does not look like a KV-8M codeplug: %1.\n\nOpen it anyway?").arg(p.reason),
               QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

}  // namespace kv8m
