/*
 * Shows talk groups as a searchable table with tick boxes and hands back the ticked ones. The
 * model owns the groups and keeps the ticks by its own row numbers, while the view sees it through
 * a filter proxy, so a search can hide a ticked row without losing its tick. Ticks and changes of
 * the visible rows both lead to one count update, which also decides whether Add can be pressed.
 * The codeplug is not touched here: the result is read from the dialog afterwards.
 */
#include "gui/dialogs/talkgroup_dialog.h"

#include "gui/tab_helpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

namespace kv8m {

// The groups are fixed from here on. No method adds, removes or reorders them, which is what lets
// the ticks be stored as plain row numbers.
TalkGroupModel::TalkGroupModel(std::vector<TalkGroup> groups, QSet<qint64> present, QObject* parent)
    : QAbstractTableModel(parent), _groups(std::move(groups)), _present(std::move(present)) {}

// A valid parent is a cell of this flat table, and cells have no children, so both counts are 0
// for it.
int TalkGroupModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_groups.size()); }
int TalkGroupModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant TalkGroupModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_groups.size())) return {};
    const TalkGroup& g = _groups[size_t(index.row())];
    // Looked up by number alone, so a group is marked even when the codeplug's contact has another
    // name.
    const bool present = _present.contains(g.number);
    if (role == Qt::DisplayRole) return index.column() == COL_NUMBER ? QVariant(g.number) : QVariant(g.name);
    if (role == Qt::CheckStateRole && index.column() == COL_NUMBER)
        return _ticked.contains(index.row()) ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::ToolTipRole && present) return QStringLiteral("Already a group contact of this codeplug");
    if (role == Qt::FontRole && present) {
        QFont f;
        f.setItalic(true);
        return f;
    }
    return {};
}

// Only the tick box of the number column can be changed. Anything but Checked removes the tick,
// and a refused edit returns false without a signal.
bool TalkGroupModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::CheckStateRole || index.column() != COL_NUMBER) return false;
    if (Qt::CheckState(value.toInt()) == Qt::Checked)
        _ticked.insert(index.row());
    else
        _ticked.remove(index.row());
    // The first signal redraws the box. The second is for the dialog, whose count a tick changes
    // although no row appears or disappears.
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit ticks_changed();
    return true;
}

Qt::ItemFlags TalkGroupModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.column() == COL_NUMBER) f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TalkGroupModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    return section == COL_NUMBER ? QStringLiteral("Number") : QStringLiteral("Name");
}

// The set of rows has no order, so the rows are sorted first: ticking row 7 and then row 2 gives
// row 2 before row 7. Ticked rows that a search hides are included.
std::vector<TalkGroup> TalkGroupModel::ticked() const {
    QList<int> rows = _ticked.values();
    std::sort(rows.begin(), rows.end());
    std::vector<TalkGroup> out;
    for (int row : rows) out.push_back(_groups[size_t(row)]);
    return out;
}

TalkGroupDialog::TalkGroupDialog(QWidget* parent, std::vector<TalkGroup> groups, QSet<qint64> present,
                                 const QString& source)
    : QDialog(parent) {
    setWindowTitle("Add Talk Groups");
    setModal(true);
    setMinimumSize(520, 480);
    auto* layout = new QVBoxLayout(this);
    auto* from = new QLabel(source, this);
    from->setObjectName("source_label");
    from->setWordWrap(true);
    layout->addWidget(from);

    auto* search_row = new QHBoxLayout;
    search_row->addWidget(new QLabel("Search:", this));
    search_edit = new QLineEdit(this);
    search_edit->setObjectName("search_edit");
    search_edit->setPlaceholderText("Number or name...");
    search_edit->setClearButtonEnabled(true);
    search_row->addWidget(search_edit, 1);
    layout->addLayout(search_row);

    model = new TalkGroupModel(std::move(groups), std::move(present), this);
    proxy = new QSortFilterProxyModel(this);
    proxy->setSourceModel(model);
    // Column -1 makes the filter look in both columns, the number being matched as text: "31"
    // finds 310 as well as 2631.
    proxy->setFilterKeyColumn(-1);
    proxy->setFilterCaseSensitivity(Qt::CaseInsensitive);
    table = new QTableView(this);
    table->setObjectName("talkgroup_table");
    table->setModel(proxy);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setColumnWidth(TalkGroupModel::COL_NUMBER, 110);
    layout->addWidget(table, 1);
    // Typed text is matched literally, so characters such as "." or "*" have no special meaning.
    connect(search_edit, &QLineEdit::textChanged, proxy, &QSortFilterProxyModel::setFilterFixedString);

    count_label = new QLabel(this);
    count_label->setObjectName("count_label");
    layout->addWidget(count_label);

    auto* list_row = new QHBoxLayout;
    group_list_check = new QCheckBox("Also make a group list named:", this);
    group_list_check->setObjectName("group_list_check");
    group_list_edit = new QLineEdit(this);
    group_list_edit->setObjectName("group_list_edit");
    group_list_edit->setPlaceholderText("Talk groups");
    group_list_edit->setEnabled(false);
    connect(group_list_check, &QCheckBox::toggled, group_list_edit, &QWidget::setEnabled);
    list_row->addWidget(group_list_check);
    list_row->addWidget(group_list_edit, 1);
    layout->addLayout(list_row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    add_button = new QPushButton("Add", this);
    add_button->setObjectName("add_button");
    add_button->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    connect(add_button, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(add_button);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(model, &TalkGroupModel::ticks_changed, this, &TalkGroupDialog::_update_count);
    // A changed search text reaches the dialog as rows inserted into or removed from the proxy.
    connect(proxy, &QSortFilterProxyModel::rowsInserted, this, &TalkGroupDialog::_update_count);
    connect(proxy, &QSortFilterProxyModel::rowsRemoved, this, &TalkGroupDialog::_update_count);
    connect(proxy, &QSortFilterProxyModel::modelReset, this, &TalkGroupDialog::_update_count);
    connect(proxy, &QSortFilterProxyModel::layoutChanged, this, &TalkGroupDialog::_update_count);
    // Sets the first count, and disables Add while nothing is ticked.
    _update_count();
}

// With the box ticked and the name blank or only spaces, the placeholder text becomes the name, so
// an empty result always means that no list is wanted.
QString TalkGroupDialog::group_list_name() const {
    if (!group_list_check->isChecked()) return QString();
    const QString name = group_list_edit->text().trimmed();
    return name.isEmpty() ? group_list_edit->placeholderText() : name;
}

// The first number comes from the proxy, the other two from the model, so more groups can be
// ticked than shown. The English locale groups digits with commas, as in "1,500".
void TalkGroupDialog::_update_count() {
    const QLocale en(QLocale::English);
    count_label->setText(
        QStringLiteral("%1 of %2 talk groups shown, %3 ticked")
            .arg(en.toString(proxy->rowCount()), en.toString(model->rowCount()), en.toString(model->ticked_count())));
    add_button->setEnabled(model->ticked_count() > 0);
}

}  // namespace kv8m
