/*
 * Shows the findings of the codeplug check in a tree under a summary line. The list is refreshed
 * by check_now, which runs at once for a new codeplug or after read findings are dropped, and from
 * a single-shot timer after edits. It joins the findings kept from reading with those of a fresh
 * check, sorts and counts them, then refills the tree. Rows carry the kind and uuid of their
 * record, so activating one can emit them without searching the findings.
 */
#include "gui/problems_dock.h"

#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace kv8m {
namespace {
// Both roles are stored on the COL_SEVERITY cell of a row, whichever cell was activated; reading
// them from another column would give nothing.
constexpr int ROLE_KIND = Qt::UserRole;
constexpr int ROLE_UUID = Qt::UserRole + 1;

QString capitalised(QString text) {
    if (!text.isEmpty()) text[0] = text[0].toUpper();
    return text;
}

// The list asks for the room of a few findings, so that the panel, when it comes up,
// leaves the tab above it most of the window; the user may drag it larger.
class ProblemList : public QTreeWidget {
public:
    static constexpr int ROWS_ASKED = 5;
    using QTreeWidget::QTreeWidget;
    QSize sizeHint() const override {
        // The icon size is not positive until one is set, hence the fallback of 16. With a font
        // height of 17 a row takes max(17, 16) + 4 = 21 pixels, so five rows ask for 105 plus
        // header and frame.
        const int row = std::max(fontMetrics().height(), iconSize().height() > 0 ? iconSize().height() : 16) + 4;
        return {QTreeWidget::sizeHint().width(), header()->sizeHint().height() + ROWS_ASKED * row + frameWidth() * 2};
    }
};
}  // namespace

ProblemsDock::ProblemsDock(QWidget* parent) : QDockWidget(QStringLiteral("Problems"), parent) {
    // QMainWindow tells docks apart by object name when it saves and restores its layout.
    setObjectName("problems_dock");
    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    summary = new QLabel(QStringLiteral("No codeplug loaded"), content);
    layout->addWidget(summary);
    list = new ProblemList(content);
    list->setColumnCount(COLUMN_COUNT);
    list->setHeaderLabels({"Severity", "Record", "Problem"});
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    list->setAlternatingRowColors(true);
    list->header()->setSectionResizeMode(COL_SEVERITY, QHeaderView::ResizeToContents);
    list->header()->setSectionResizeMode(COL_RECORD, QHeaderView::Interactive);
    list->header()->setStretchLastSection(true);
    list->setColumnWidth(COL_RECORD, 220);
    list->setToolTip(QStringLiteral("Double-click a problem to go to its record"));
    layout->addWidget(list);
    setWidget(content);

    _timer = new QTimer(this);
    _timer->setSingleShot(true);
    _timer->setInterval(DEBOUNCE_MS);
    connect(_timer, &QTimer::timeout, this, &ProblemsDock::check_now);
    connect(list, &QTreeWidget::itemActivated, this, &ProblemsDock::_on_item_activated);
}

void ProblemsDock::set_codeplug(const CodeplugPtr& codeplug, std::vector<Finding> read_findings) {
    _codeplug = codeplug;
    // Without a codeplug the read findings go too, so that check_now ends with an empty list.
    _read_findings = codeplug ? std::move(read_findings) : std::vector<Finding>{};
    // Counting from zero makes the new codeplug's errors count as new: after one with 3 errors, a
    // codeplug with 1 still brings the panel up.
    _errors = 0;
    check_now();
}

void ProblemsDock::forget_read_findings() {
    if (_read_findings.empty()) return;
    _read_findings.clear();
    check_now();
}

// Starting a running timer restarts it, so each edit pushes the check back by the full interval.
void ProblemsDock::schedule_check() { _timer->start(); }

void ProblemsDock::schedule_check(const CodeplugChange& change) {
    // The FM block, the raw configuration and the DTMF names block are never checked.
    const bool checked = !change.records.empty() || !change.settings_fields.empty() ||
                         (change.whole & ~CodeplugParts(CodeplugPart::FM));
    // A change that is not checked leaves the timer alone: a check already pending still runs.
    if (checked) schedule_check();
}

bool ProblemsDock::check_pending() const { return _timer->isActive(); }

void ProblemsDock::check_now() {
    // A check made directly also covers the one the timer was waiting to run.
    _timer->stop();
    const int errors_before = _errors;
    _findings = _read_findings;
    if (_codeplug)
        for (Finding& f : check(*_codeplug)) _findings.push_back(std::move(f));
    // Lower severity values come first. The sort is stable, so within one severity the read
    // findings stay ahead of the check's.
    std::stable_sort(_findings.begin(), _findings.end(),
                     [](const Finding& a, const Finding& b) { return int(a.severity) < int(b.severity); });
    const FindingCounts counts = count_findings(_findings);
    _errors = counts.errors;
    summary->setText(_codeplug ? counts_text(counts) : QStringLiteral("No codeplug loaded"));
    _fill();
    // Errors that were not there before bring the panel up; closing it is respected
    // until new ones come.
    if (_errors > errors_before) show();
}

void ProblemsDock::_fill() {
    QStringList texts;
    texts.reserve(qsizetype(_findings.size()));
    for (const Finding& f : _findings) texts << f.text();
    if (texts == _shown) return;  // most edits change nothing here: keep the list and its selection
    _shown = texts;
    // Indexed by the severity's number, so the order here must match the enum's.
    const QIcon icons[] = {style()->standardIcon(QStyle::SP_MessageBoxCritical),
                           style()->standardIcon(QStyle::SP_MessageBoxWarning),
                           style()->standardIcon(QStyle::SP_MessageBoxInformation)};
    list->setUpdatesEnabled(false);
    list->clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(qsizetype(_findings.size()));
    for (const Finding& f : _findings) {
        // Made without a parent; addTopLevelItems hands the items to the tree, whose clear()
        // deletes them at the next refill.
        auto* item =
            new QTreeWidgetItem({capitalised(severity_text(f.severity)), capitalised(f.record.describe()), f.message});
        item->setIcon(COL_SEVERITY, icons[int(f.severity)]);
        item->setToolTip(COL_PROBLEM, f.message);
        item->setData(COL_SEVERITY, ROLE_KIND, int(f.record.kind));
        item->setData(COL_SEVERITY, ROLE_UUID, f.record.uuid);
        items << item;
    }
    list->addTopLevelItems(items);
    list->setUpdatesEnabled(true);
}

void ProblemsDock::_on_item_activated(QTreeWidgetItem* item) {
    if (!item) return;
    emit record_activated(item->data(COL_SEVERITY, ROLE_KIND).toInt(), item->data(COL_SEVERITY, ROLE_UUID).toString());
}

}  // namespace kv8m
