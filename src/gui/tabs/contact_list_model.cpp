/*
 * Feeds a table view with one row per active contact. The rows are a snapshot: set_codeplug() and
 * reload() fill _rows, and lookups by row or by uuid read that vector, not the codeplug. Field
 * values are read through the kept pointers when a cell is asked for, so an edited record needs
 * only contact_changed(), while an added or removed one needs reload(). data() and flags() both go
 * through contact_at(), whose null for a bad row gives an empty, disabled cell.
 */
#include "gui/tabs/contact_list_model.h"

#include <QApplication>
#include <QPalette>

namespace kv8m {

ContactListModel::ContactListModel(QObject* parent) : QAbstractTableModel(parent) {}

void ContactListModel::set_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    reload();
}

void ContactListModel::reload() {
    // _rows may change only between the begin and end calls. Views drop their selection at the
    // reset, so a caller that wants it back has to restore it afterwards.
    beginResetModel();
    _rows.clear();
    if (_codeplug) _rows = _codeplug->get_active_contacts();
    endResetModel();
}

void ContactListModel::contact_changed(const QString& uuid) {
    const int row = row_of(uuid);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

ContactPtr ContactListModel::contact_at(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)] : nullptr;
}

int ContactListModel::row_of(const QString& uuid) const {
    // An empty uuid is no key: without this check it would match a contact whose own uuid is
    // empty.
    if (uuid.isEmpty()) return -1;
    for (int row = 0; row < int(_rows.size()); ++row)
        if (_rows[size_t(row)]->uuid == uuid) return row;
    return -1;
}

const QStringList& ContactListModel::column_headers() {
    // Static because a reference is returned. The order must follow the Column enum, whose values
    // index this list in headerData().
    static const QStringList list{"#", "Name", "Type", "DMR ID"};
    return list;
}

QString ContactListModel::type_text(ContactType type) {
    switch (type) {
        case ContactType::PRIVATE: return "Private";
        case ContactType::GROUP: return "Group";
        case ContactType::ALL_CALL: return "All Call";
    }
    return QString();
}

QString ContactListModel::cell_text(const Contact& contact, int row, int column) {
    switch (column) {
        case COL_NUMBER: return QString::number(row + 1);
        case COL_NAME: return contact.name;
        case COL_TYPE: return type_text(contact.contact_type);
        case COL_DMR_ID: return QString::number(contact.dmr_id);
        default: return QString();
    }
}

// The table is flat: a valid parent is a cell, and cells have no children.
int ContactListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ContactListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant ContactListModel::data(const QModelIndex& index, int role) const {
    const ContactPtr contact = index.isValid() ? contact_at(index.row()) : nullptr;
    if (!contact) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return cell_text(*contact, index.row(), index.column());
        case Qt::BackgroundRole:
            // Read when the cell is painted, so a theme change repaints it in the new colour.
            if (cell_shaded(index.row(), index.column())) return QApplication::palette().brush(QPalette::AlternateBase);
            return QVariant();
        case UUID_ROLE: return contact->uuid;
        default: return QVariant();
    }
}

QVariant ContactListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < COLUMN_COUNT ? QVariant(column_headers()[section]) : QVariant();
}

Qt::ItemFlags ContactListModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !contact_at(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

}  // namespace kv8m
