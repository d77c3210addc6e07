/*
 * Shows the records of a source codeplug as tickable leaves, one branch per kind, and keeps a
 * merge report in step with the ticks and the conflict rule. A tick starts a zero-length timer;
 * its timeout gathers the ticked uuids, marks the records they pull in, asks the merge for a
 * report and decides whether Import is enabled. The tree items carry uuid, kind and plain details
 * text as item data, which the later steps read back. The final choice is read through selected()
 * and conflict_rule().
 */
#include "gui/dialogs/import_from_dialog.h"

#include "kv8m_codeplug/frequency.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace kv8m {
namespace {

// Leaves hold UUID_ROLE in column 0 and DETAILS_ROLE in column 1; top-level items hold KIND_ROLE
// in column 0. Item data is kept per column, so a reader must ask for the column that was written.
constexpr int UUID_ROLE = Qt::UserRole;
constexpr int KIND_ROLE = Qt::UserRole + 1;
constexpr int DETAILS_ROLE = Qt::UserRole + 2;  // the details column without the "comes along" note

QString contact_type_text(ContactType t) {
    switch (t) {
        case ContactType::PRIVATE: return QStringLiteral("Private");
        case ContactType::GROUP: return QStringLiteral("Group");
        case ContactType::ALL_CALL: return QStringLiteral("All call");
    }
    // Reached for a value outside the cases above; the details column then shows the id without a
    // type.
    return QString();
}

}  // namespace

// Target and source are kept as references, so both must outlive the dialog. The tree is filled
// before its signal is connected, and the timer must exist before the first _update_preview(),
// which stops it.
ImportFromDialog::ImportFromDialog(QWidget* parent, Codeplug& target, const MergeSource& source,
                                   const QString& file_name)
    : QDialog(parent), _target(target), _source(source) {
    setWindowTitle("Import From");
    auto* layout = new QVBoxLayout(this);
    // The label shows rich text, so the file name is escaped to keep characters such as < and & as
    // typed. Both values go into one arg() call, so a "%2" within the file name is not taken for a
    // placeholder.
    auto* intro = new QLabel(QStringLiteral("<b>%1</b> (%2). Tick what to bring in: a zone brings its channels, a "
                                            "channel its contact, group list and key, a group list its contacts.")
                                 .arg(file_name.toHtmlEscaped(), source.kind));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* splitter = new QSplitter(Qt::Vertical);
    _tree = new QTreeWidget;
    _tree->setObjectName("source_tree");
    _tree->setHeaderLabels({"Record", "Details"});
    _tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    splitter->addWidget(_tree);
    _preview_text = new QPlainTextEdit;
    _preview_text->setObjectName("preview_text");
    _preview_text->setReadOnly(true);
    _preview_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    splitter->addWidget(_preview_text);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter, 1);

    auto* form = new QFormLayout;
    _conflict = new QComboBox;
    _conflict->setObjectName("conflict_combo");
    // Each entry carries its MergeConflict as an int, which conflict_rule() casts back, so wording
    // and order can change without touching the rule. The first entry is the initial choice.
    _conflict->addItem("Keep the existing record and refer to it", int(MergeConflict::KEEP));
    _conflict->addItem("Replace the existing record", int(MergeConflict::REPLACE));
    _conflict->addItem("Add under a new name (\"Name 2\")", int(MergeConflict::RENAME));
    form->addRow("When a name already exists:", _conflict);
    layout->addLayout(form);

    _status = new QLabel;
    _status->setObjectName("status_label");
    _status->setWordWrap(true);
    layout->addWidget(_status);

    _buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    _buttons->setObjectName("buttons");
    _buttons->button(QDialogButtonBox::Ok)->setText("Import");
    connect(_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(_buttons);

    _fill_tree();
    // Ticking a kind's box ticks each of its records, every one a change of its own:
    // the preview is made once, after the last of them.
    _preview_timer = new QTimer(this);
    _preview_timer->setSingleShot(true);
    _preview_timer->setInterval(0);
    connect(_preview_timer, &QTimer::timeout, this, &ImportFromDialog::_update_preview);
    // The start() overload without arguments keeps the interval of 0: the timeout comes once the
    // event loop runs again, and changes before that only restart it.
    connect(_tree, &QTreeWidget::itemChanged, _preview_timer, qOverload<>(&QTimer::start));
    // Connected after the entries were added, as adding the first one changes the current index. A
    // new rule is a single change, so it needs no timer.
    connect(_conflict, &QComboBox::currentIndexChanged, this, [this] { _update_preview(); });
    // With nothing ticked yet, this first run sets the hint texts and turns Import off.
    _update_preview();
    resize(720, 640);
}

void ImportFromDialog::_fill_tree() {
    const QSignalBlocker block(_tree);
    auto group = [this](MergeKind kind, const QString& title) {
        auto* item = new QTreeWidgetItem(_tree, {title});
        // With ItemIsAutoTristate the kind's box follows its leaves (some ticked shows as partly
        // checked), and ticking the box sets all of them.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, KIND_ROLE, int(kind));
        return item;
    };
    auto leaf = [](QTreeWidgetItem* parent, const QString& uuid, const QString& name, const QString& details) {
        auto* item = new QTreeWidgetItem(parent, {name, details});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, UUID_ROLE, uuid);
        // Kept apart from the shown text, because _update_preview() rewrites column 1 on each run.
        item->setData(1, DETAILS_ROLE, details);
    };
    const Codeplug& cp = _source.codeplug;
    QTreeWidgetItem* channels = group(MergeKind::CHANNELS, "Channels");
    // By position; channels read from another tool's file have none and keep their order.
    for (const ChannelPtr& c : cp.get_channels_sorted_by_position())
        leaf(channels, c->uuid, c->name,
             QStringLiteral("%1 MHz, %2").arg(format_mhz(c->rx_freq), c->is_digital() ? "DMR" : "FM"));
    QTreeWidgetItem* contacts = group(MergeKind::CONTACTS, "Contacts");
    for (const ContactPtr& c : cp.get_active_contacts())
        leaf(contacts, c->uuid, c->name,
             QStringLiteral("%1 %2").arg(contact_type_text(c->contact_type)).arg(c->dmr_id));
    QTreeWidgetItem* groups = group(MergeKind::GROUP_LISTS, "Group lists");
    for (const GroupListPtr& g : cp.get_active_group_lists())
        leaf(groups, g->uuid, g->name, QStringLiteral("%1 contact(s)").arg(g->contacts.size()));
    QTreeWidgetItem* zones = group(MergeKind::ZONES, "Zones");
    for (const ZonePtr& z : cp.get_active_zones())
        leaf(zones, z->uuid, z->name, QStringLiteral("%1 channel(s)").arg(z->channels.size()));
    QTreeWidgetItem* keys = group(MergeKind::KEYS, "Encryption keys");
    for (const EncryptionKeyPtr& k : cp.get_active_encryption_keys()) leaf(keys, k->uuid, k->alias, QString());
    // Counts are taken once all branches are filled. An empty kind shows 0 and is disabled, so its
    // box cannot be ticked.
    for (int k = 0; k < _tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* top = _tree->topLevelItem(k);
        top->setText(1, QStringLiteral("%1").arg(top->childCount()));
        if (top->childCount() == 0) top->setDisabled(true);
    }
    _tree->expandAll();
}

// Reads the leaves only: a kind's box has no uuid, and its state follows from its leaves.
QSet<QString> ImportFromDialog::selected() const {
    QSet<QString> out;
    for (int k = 0; k < _tree->topLevelItemCount(); ++k) {
        const QTreeWidgetItem* top = _tree->topLevelItem(k);
        for (int j = 0; j < top->childCount(); ++j)
            if (top->child(j)->checkState(0) == Qt::Checked) out.insert(top->child(j)->data(0, UUID_ROLE).toString());
    }
    return out;
}

MergeConflict ImportFromDialog::conflict_rule() const { return MergeConflict(_conflict->currentData().toInt()); }

// Setting the kind's box passes the state on to its leaves; a kind without leaves is passed over.
// The preview is made directly, not by the timer, so preview() is up to date on return.
void ImportFromDialog::set_kind_checked(MergeKind kind, bool checked) {
    for (int k = 0; k < _tree->topLevelItemCount(); ++k) {
        QTreeWidgetItem* top = _tree->topLevelItem(k);
        if (top->data(0, KIND_ROLE).toInt() == int(kind) && top->childCount() > 0)
            top->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    _update_preview();
}

// Works everything out afresh from the current ticks. Stopping the timer first drops a pending
// timeout, so a direct call is not followed by a second run over the same ticks.
void ImportFromDialog::_update_preview() {
    _preview_timer->stop();
    const QSet<QString> ticked = selected();
    // What a ticked record brings along is marked, so the tree shows all that comes in.
    const QSet<QString> along = merge_closure(_source.codeplug, ticked);
    {
        // The texts and fonts set below would emit itemChanged and so start the timer for another
        // preview. The block ends with this scope.
        const QSignalBlocker block(_tree);
        for (int k = 0; k < _tree->topLevelItemCount(); ++k) {
            QTreeWidgetItem* top = _tree->topLevelItem(k);
            for (int j = 0; j < top->childCount(); ++j) {
                QTreeWidgetItem* item = top->child(j);
                // A record ticked itself is not marked, even if another one brings it too. With
                // only a zone ticked its channels are marked; ticking one of those channels clears
                // that channel's mark.
                const bool comes = item->checkState(0) != Qt::Checked &&
                                   along.contains(item->data(0, UUID_ROLE).toString());
                const QString details = item->data(1, DETAILS_ROLE).toString();
                // Built from the stored details, so the note cannot pile up over several runs.
                item->setText(1, comes ? details + QStringLiteral("  (comes along)") : details);
                QFont font = item->font(0);
                font.setItalic(comes);
                item->setFont(0, font);
                item->setFont(1, font);
            }
        }
    }
    _preview = merge_codeplug(_target, _source.codeplug, ticked, conflict_rule(), false, _source.notes);
    _preview_text->setPlainText(ticked.isEmpty() ? QStringLiteral("Nothing is ticked.") : merge_report_text(_preview));
    QPushButton* ok = _buttons->button(QDialogButtonBox::Ok);
    // The order matters: no ticks, then no room, then a merge that fits. Even one that fits leaves
    // Import off when its total is 0.
    if (ticked.isEmpty()) {
        _status->setText("Tick the records to bring in.");
        ok->setEnabled(false);
    } else if (!_preview.fits()) {
        _status->setText("<b>Nothing can be imported:</b> " + _preview.no_room.join("; ").toHtmlEscaped());
        ok->setEnabled(false);
    } else {
        _status->setText(QStringLiteral("%1 record(s) will come in or be replaced.").arg(_preview.total()));
        ok->setEnabled(_preview.total() > 0);
    }
}

}  // namespace kv8m
