#pragma once
#include "gui/codeplug_document.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

// The rows of the Encryption tab, read from the codeplug on demand: one row per
// listed key in list order (number, alias, type, value), read-only: the tab's form
// edits the keys. The model keeps the keys' pointers, never copies: after the list
// changed (initialize, delete, undo) the owner calls reload(); after one key's fields
// changed, key_changed() repaints its row alone. Rows 1, 3, 5 ... (counting from 1)
// are shaded.
namespace kv8m {

class EncryptionKeyModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NUMBER, COL_ALIAS, COL_TYPE, COL_VALUE, COLUMN_COUNT };
    // The role that gives a row's key uuid (in every column).
    static constexpr int UUID_ROLE = Qt::UserRole;

    explicit EncryptionKeyModel(QObject* parent = nullptr);

    void set_codeplug(const CodeplugPtr& codeplug);
    const CodeplugPtr& codeplug() const { return _codeplug; }
    void reload();
    void key_changed(const QString& uuid);

    EncryptionKeyPtr key_at(int row) const;
    // Row of the key with that uuid, or -1.
    int row_of(const QString& uuid) const;

    // "ARC", "AES-128", "AES-256" or "Unknown".
    static QString type_name(int enc_type);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CodeplugPtr _codeplug;
    std::vector<EncryptionKeyPtr> _rows;
};

}  // namespace kv8m
