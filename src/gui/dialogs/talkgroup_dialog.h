#pragma once
// "Add Talk Groups": the network's talk groups as a searchable table with check
// boxes; the ticked ones become group call contacts (and, when asked, a group list).
// Numbers the codeplug already has as group contacts are marked.
#include "kv8m_codeplug/talk_groups.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QSet>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace kv8m {

class TalkGroupModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NUMBER, COL_NAME, COLUMN_COUNT };
    TalkGroupModel(std::vector<TalkGroup> groups, QSet<qint64> present, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The ticked groups, by number.
    std::vector<TalkGroup> ticked() const;
    int ticked_count() const { return int(_ticked.size()); }

signals:
    void ticks_changed();

private:
    std::vector<TalkGroup> _groups;
    QSet<qint64> _present;
    QSet<int> _ticked;  // rows
};

class TalkGroupDialog : public QDialog {
    Q_OBJECT
public:
    // `present`: the numbers of the codeplug's group contacts; `source` says where the
    // list is from (its age).
    TalkGroupDialog(QWidget* parent, std::vector<TalkGroup> groups, QSet<qint64> present, const QString& source);

    std::vector<TalkGroup> chosen() const { return model->ticked(); }
    // The group list to make; empty when none is asked for.
    QString group_list_name() const;

    TalkGroupModel* model = nullptr;
    QSortFilterProxyModel* proxy = nullptr;
    QLineEdit* search_edit = nullptr;
    QTableView* table = nullptr;
    QLabel* count_label = nullptr;
    QCheckBox* group_list_check = nullptr;
    QLineEdit* group_list_edit = nullptr;
    QPushButton* add_button = nullptr;

private:
    void _update_count();
};

}  // namespace kv8m
