#pragma once
#include "gui/codeplug_document.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The Group Lists tab's tables, read from the codeplug on demand. Both keep the
// records' pointers, never copies: the owner calls reload() / set_contacts() after
// the lists changed.
namespace kv8m {

// The listed group lists in list order: number (shaded), name (edited in the
// cell), count of members. A name edit applies the trimmed name that fits: an
// accepted change emits name_edited (the owner records the step), a blank one
// emits edit_refused with the reason and leaves the record as it was.
class GroupListTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NUMBER, COL_NAME, COL_CONTACTS, COLUMN_COUNT };
    // The role that gives a row's group list uuid (in every column).
    static constexpr int UUID_ROLE = Qt::UserRole;

    explicit GroupListTableModel(QObject* parent = nullptr);

    void set_codeplug(const CodeplugPtr& codeplug);
    const CodeplugPtr& codeplug() const { return _codeplug; }
    void reload();
    // Repaints the row of a group list whose fields changed.
    void group_list_changed(const QString& uuid);

    GroupListPtr group_list_at(int row) const;
    // Row of the group list with that uuid, or -1.
    int row_of(const QString& uuid) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void name_edited(const QString& uuid);
    void edit_refused(const QString& reason);

private:
    CodeplugPtr _codeplug;
    std::vector<GroupListPtr> _rows;
};

// A list of contacts (the ones that can join a group list, or its members): name
// and DMR ID, read-only.
class GroupContactsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NAME, COL_DMR_ID, COLUMN_COUNT };
    static constexpr int UUID_ROLE = Qt::UserRole;

    explicit GroupContactsModel(QObject* parent = nullptr);

    // Shows these contacts. The same contacts in the same rows (a contact renamed
    // elsewhere) only repaint the rows that differ, so two thousand rows are not
    // rebuilt and measured again;
    // returns whether the rows stayed.
    bool set_contacts(std::vector<ContactPtr> contacts);
    ContactPtr contact_at(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<ContactPtr> _rows;
    // What each row showed when it was last told, so a refresh repaints (and the
    // view measures again) only the rows whose texts differ.
    std::vector<std::pair<QString, qint64>> _shown;
};

}  // namespace kv8m
