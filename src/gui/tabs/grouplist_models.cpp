#include "gui/tabs/grouplist_models.h"

#include "gui/tab_helpers.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/record_layout.h"

#include <QApplication>
#include <QPalette>

namespace kv8m {

GroupListTableModel::GroupListTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void GroupListTableModel::set_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    reload();
}

void GroupListTableModel::reload() {
    beginResetModel();
    _rows.clear();
    if (_codeplug) _rows = _codeplug->get_active_group_lists();
    endResetModel();
}

void GroupListTableModel::group_list_changed(const QString& uuid) {
    const int row = row_of(uuid);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

GroupListPtr GroupListTableModel::group_list_at(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)] : nullptr;
}

int GroupListTableModel::row_of(const QString& uuid) const {
    if (uuid.isEmpty()) return -1;
    for (int row = 0; row < int(_rows.size()); ++row)
        if (_rows[size_t(row)]->uuid == uuid) return row;
    return -1;
}

int GroupListTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int GroupListTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant GroupListTableModel::data(const QModelIndex& index, int role) const {
    const GroupListPtr group_list = index.isValid() ? group_list_at(index.row()) : nullptr;
    if (!group_list) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case COL_NUMBER: return QString::number(index.row() + 1);
                case COL_NAME: return group_list->name;
                case COL_CONTACTS: return QString::number(group_list->contacts.size());
                default: return QVariant();
            }
        case Qt::BackgroundRole:
            // Read when the cell is painted, so a theme change repaints it in the new colour.
            if (index.column() == COL_NUMBER) return QApplication::palette().brush(QPalette::AlternateBase);
            return QVariant();
        case UUID_ROLE: return group_list->uuid;
        default: return QVariant();
    }
}

QVariant GroupListTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    static const QStringList headers{"#", "Name", "Contacts"};
    return section >= 0 && section < COLUMN_COUNT ? QVariant(headers[section]) : QVariant();
}

Qt::ItemFlags GroupListTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !group_list_at(index.row())) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() == COL_NAME) flags |= Qt::ItemIsEditable;
    return flags;
}

bool GroupListTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const GroupListPtr group_list = group_list_at(index.row());
    const QString name = fit_encoded_text(value.toString().trimmed(), group_list_map::NAME_SIZE);
    if (is_blank_text(name, group_list_map::NAME_SIZE)) {
        // A nameless group list is an empty slot: the next save would drop it and
        // every channel's reference to it.
        emit edit_refused("Name cannot be empty");
        return false;
    }
    if (name == group_list->name) return true;
    group_list->name = name;
    emit dataChanged(index, index);
    emit name_edited(group_list->uuid);
    return true;
}

GroupContactsModel::GroupContactsModel(QObject* parent) : QAbstractTableModel(parent) {}

bool GroupContactsModel::set_contacts(std::vector<ContactPtr> contacts) {
    if (contacts == _rows) {
        for (int row = 0; row < int(_rows.size()); ++row) {
            const Contact& contact = *_rows[size_t(row)];
            auto& shown = _shown[size_t(row)];
            if (shown.first == contact.name && shown.second == contact.dmr_id) continue;
            shown = {contact.name, contact.dmr_id};
            emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
        }
        return true;
    }
    beginResetModel();
    _rows = std::move(contacts);
    _shown.clear();
    for (const ContactPtr& contact : _rows) _shown.emplace_back(contact->name, contact->dmr_id);
    endResetModel();
    return false;
}

ContactPtr GroupContactsModel::contact_at(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)] : nullptr;
}

int GroupContactsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int GroupContactsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant GroupContactsModel::data(const QModelIndex& index, int role) const {
    const ContactPtr contact = index.isValid() ? contact_at(index.row()) : nullptr;
    if (!contact) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (index.column() == COL_NAME) return contact->name;
            if (index.column() == COL_DMR_ID) return QString::number(contact->dmr_id);
            return QVariant();
        case Qt::TextAlignmentRole:
            if (index.column() == COL_DMR_ID)
                return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
            return QVariant();
        case UUID_ROLE: return contact->uuid;
        default: return QVariant();
    }
}

QVariant GroupContactsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    static const QStringList headers{"Name", "DMR ID"};
    return section >= 0 && section < COLUMN_COUNT ? QVariant(headers[section]) : QVariant();
}

Qt::ItemFlags GroupContactsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !contact_at(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

}  // namespace kv8m
