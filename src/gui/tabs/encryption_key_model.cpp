/*
 * Feeds the key table from a row list of pointers to the codeplug's keys. set_codeplug and reload
 * rebuild that list under a model reset; key_changed only announces new texts for a row that is
 * already there. Cell texts are read from the key whenever the view asks, and key_at is the range
 * check that data and flags rely on.
 */
#include "gui/tabs/encryption_key_model.h"

#include <QApplication>
#include <QPalette>
#include <QStringList>

namespace kv8m {

EncryptionKeyModel::EncryptionKeyModel(QObject* parent) : QAbstractTableModel(parent) {}

void EncryptionKeyModel::set_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    reload();
}

// The row list may change only between the begin and end calls, since views drop their indexes,
// selection and current row on a reset. Without a codeplug the table ends up empty.
void EncryptionKeyModel::reload() {
    beginResetModel();
    _rows.clear();
    if (_codeplug) _rows = _codeplug->get_active_encryption_keys();
    endResetModel();
}

// Enough when a key's fields changed but the list did not; the selection survives, unlike after
// reload(). An unlisted uuid is ignored.
void EncryptionKeyModel::key_changed(const QString& uuid) {
    const int row = row_of(uuid);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

EncryptionKeyPtr EncryptionKeyModel::key_at(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)] : nullptr;
}

int EncryptionKeyModel::row_of(const QString& uuid) const {
    // An empty uuid stands for no key and must not match a row.
    if (uuid.isEmpty()) return -1;
    for (int row = 0; row < int(_rows.size()); ++row)
        if (_rows[size_t(row)]->uuid == uuid) return row;
    return -1;
}

QString EncryptionKeyModel::type_name(int enc_type) {
    switch (enc_type) {
        case int(EncryptionType::ARC): return "ARC";
        case int(EncryptionType::AES_128): return "AES-128";
        case int(EncryptionType::AES_256): return "AES-256";
        default: return "Unknown";
    }
}

// A table has no child rows, so a valid parent gets 0.
int EncryptionKeyModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int EncryptionKeyModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant EncryptionKeyModel::data(const QModelIndex& index, int role) const {
    const EncryptionKeyPtr key = index.isValid() ? key_at(index.row()) : nullptr;
    if (!key) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case COL_NUMBER: return QString::number(index.row() + 1);
                case COL_ALIAS: return key->alias;
                case COL_TYPE: return type_name(int(key->enc_type));
                case COL_VALUE: return key->value;
                default: return QVariant();
            }
        case Qt::BackgroundRole:
            // Read when the cell is painted, so a theme change repaints it in the new colour.
            if (index.row() % 2 == 0) return QApplication::palette().brush(QPalette::AlternateBase);
            return QVariant();
        case UUID_ROLE: return key->uuid;
        default: return QVariant();
    }
}

QVariant EncryptionKeyModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    static const QStringList headers{"No.", "Key Alias", "Type", "Key Value"};
    return section >= 0 && section < COLUMN_COUNT ? QVariant(headers[section]) : QVariant();
}

Qt::ItemFlags EncryptionKeyModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !key_at(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

}  // namespace kv8m
