#pragma once
#include "gui/codeplug_document.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

// The rows of the Contacts tab, read from the codeplug on demand (the address book
// has a model of its own, ContactTableModel): one row per listed contact in list order. The model keeps the contacts' pointers, never copies: after
// the list changed (add, delete, undo) the owner calls reload(); after one contact's
// fields changed, contact_changed() repaints its row alone. The list is read-only:
// the tab's form edits the records.
//
// The number column is always shaded, the first row (the radio's all-call entry)
// entirely.
namespace kv8m {

class ContactListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NUMBER, COL_NAME, COL_TYPE, COL_DMR_ID, COLUMN_COUNT };
    // The role that gives a row's contact uuid (in every column).
    static constexpr int UUID_ROLE = Qt::UserRole;

    explicit ContactListModel(QObject* parent = nullptr);

    void set_codeplug(const CodeplugPtr& codeplug);
    const CodeplugPtr& codeplug() const { return _codeplug; }
    void reload();
    void contact_changed(const QString& uuid);

    ContactPtr contact_at(int row) const;
    // Row of the contact with that uuid, or -1.
    int row_of(const QString& uuid) const;

    // What a cell shows, and whether it is shaded.
    static QString cell_text(const Contact& contact, int row, int column);
    static bool cell_shaded(int row, int column) { return column == COL_NUMBER || row == 0; }
    // "Private", "Group" or "All Call".
    static QString type_text(ContactType type);
    // The column headers ("#", "Name", "Type", "DMR ID").
    static const QStringList& column_headers();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    CodeplugPtr _codeplug;
    std::vector<ContactPtr> _rows;
};

}  // namespace kv8m
