/*
 * Turns a finished codeplug diff into a legend and a tree of lines grouped by tab. The constructor
 * does all the work once: it words the legend from the number of entries, then sorts each entry
 * under the heading tab_of() gives it. The dialog keeps no reference to the diff, only the texts
 * made from it.
 */
#include "gui/dialogs/compare_dialog.h"

#include "gui/tab_helpers.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv8m {

QString CompareDialog::tab_of(const DiffEntry& entry) {
    // Tested before the kind, so an entry about bytes goes under File whatever record it carries.
    if (entry.bytes) return QStringLiteral("File");
    switch (entry.record.kind) {
        case RecordKind::CHANNEL: return QStringLiteral("Channels");
        case RecordKind::CONTACT: return QStringLiteral("Contacts");
        case RecordKind::GROUP_LIST: return QStringLiteral("Group Lists");
        case RecordKind::ZONE: return QStringLiteral("Zones");
        case RecordKind::ENCRYPTION_KEY: return QStringLiteral("Encryption");
        case RecordKind::DTMF_CODE: return QStringLiteral("DTMF");
        case RecordKind::FM:
        case RecordKind::FM_PRESET: return QStringLiteral("FM Radio");
        case RecordKind::SETTINGS: return QStringLiteral("Settings");
        case RecordKind::FILE: break;
    }
    // Reached by RecordKind::FILE. The switch has no default, so a compiler can warn when a new
    // kind gets no tab.
    return QStringLiteral("File");
}

CompareDialog::CompareDialog(QWidget* parent, const CodeplugDiff& diff, const QString& other_name) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Compare With %1").arg(other_name));
    auto* layout = new QVBoxLayout(this);
    legend = new QLabel(this);
    legend->setWordWrap(true);
    // Each arg() call fills the lowest-numbered marker left, so the count must come before the
    // name; the second call then fills both "%2". Three entries begin the text with "3
    // differences."
    legend->setText(diff.equal()
                        ? QStringLiteral("No differences: the codeplug and %1 hold the same.").arg(other_name)
                        : QStringLiteral("%1. \"-\" only in this codeplug, \"+\" only in %2, \"~\" changed "
                                         "(this codeplug -> %2).")
                              .arg(diff.entries.size() == 1 ? QStringLiteral("1 difference")
                                                            : QStringLiteral("%1 differences").arg(diff.entries.size()))
                              .arg(other_name));
    layout->addWidget(legend);

    tree = new QTreeWidget(this);
    tree->setHeaderHidden(true);
    tree->setUniformRowHeights(true);
    tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Tabs in the window's order, the file (layout, bytes) last.
    const QStringList order{"Channels", "Contacts", "Group Lists", "Zones", "Encryption",
                            "DTMF",     "FM Radio", "Settings",    "File"};
    // The strings must match those of tab_of() exactly, as a tab missing from the list would show
    // none of its lines. Going through all entries once per tab keeps the diff's order within a
    // group.
    for (const QString& tab : order) {
        QList<QTreeWidgetItem*> lines;
        for (const DiffEntry& e : diff.entries)
            if (tab_of(e) == tab) lines << new QTreeWidgetItem({e.text()});
        if (lines.isEmpty()) continue;
        auto* group = new QTreeWidgetItem({QStringLiteral("%1 (%2)").arg(tab).arg(lines.size())});
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        group->addChildren(lines);
        tree->addTopLevelItem(group);
        // An item can be expanded only once it is in a tree, so this follows addTopLevelItem().
        group->setExpanded(true);
    }
    tree->setVisible(!diff.equal());
    layout->addWidget(tree, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so rejected is the signal it raises.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    place_on_screen(this, QSize(900, 560));
}

}  // namespace kv8m
