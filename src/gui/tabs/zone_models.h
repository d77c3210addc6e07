#pragma once
#include "gui/codeplug_document.h"

#include <QAbstractTableModel>
#include <QString>
#include <vector>

// The Zones tab's tables, read from the codeplug on demand. Both keep the records'
// pointers, never copies: the owner tells them after the records changed.
namespace kv8m {

// The listed zones in list order: number, name (also its tooltip, for names wider
// than the column), count of the members that name an existing channel.
class ZoneTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NUMBER, COL_NAME, COL_CHANNELS, COLUMN_COUNT };
    // The role that gives a row's zone uuid (in every column).
    static constexpr int UUID_ROLE = Qt::UserRole;

    explicit ZoneTableModel(QObject* parent = nullptr);

    // Shows the zones of this codeplug from scratch (null: none).
    void set_codeplug(const CodeplugPtr& codeplug);
    const CodeplugPtr& codeplug() const { return _codeplug; }
    // Follows the codeplug's zones: the same zones in the same order only repaint the
    // rows whose name or count differ, anything else is shown from scratch. Returns
    // whether the rows stayed.
    bool refresh();

    ZonePtr zone_at(int row) const;
    // Row of the zone with that uuid, or -1.
    int row_of(const QString& uuid) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct Shown {
        QString name;
        int members = 0;       // the resolving ones
        QStringList channels;  // the zone's member list they were counted over (shared)
    };
    // What the rows show now; `previous` (the rows as shown, the same zones) lends
    // the counts of zones whose member list is the one they were counted over, as
    // long as the codeplug holds the same channel records.
    std::vector<Shown> _shown_rows(const std::vector<Shown>* previous = nullptr);

    CodeplugPtr _codeplug;
    std::vector<ZonePtr> _rows;
    // What each row shows: the member counts need the whole channel list, so they
    // are counted when the rows are told, not at every paint.
    std::vector<Shown> _shown;
    // The channel records the counts were made over: a rename keeps them, so a
    // keystroke in a channel name counts nothing again.
    std::vector<const Channel*> _counted_over;
};

// Channels of the zone being edited: the ones that can still join it, or its
// members (then with their scan flags, read from the zone and set in the cell).
// Pos, name and time slot (for digital channels) are read-only.
class ZoneChannelsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_POS, COL_NAME, COL_TS, COL_SCAN };
    // Every column gives the row's channel uuid and its place in the zone's member
    // list (-1 for a channel that is no member).
    static constexpr int UUID_ROLE = Qt::UserRole;
    static constexpr int PLACE_ROLE = Qt::UserRole + 1;

    struct Row {
        ChannelPtr channel;
        int place = -1;
        bool operator==(const Row&) const = default;
    };

    // `with_scan`: the member table, with the Scan column.
    explicit ZoneChannelsModel(bool with_scan, QObject* parent = nullptr);

    // Shows these rows of this zone (whose scan flags the Scan column shows). The same
    // rows of the same zone only repaint the rows whose cells differ, so a channel
    // renamed elsewhere does not rebuild a thousand rows; returns whether the rows
    // stayed.
    bool set_rows(const ZonePtr& zone, std::vector<Row> rows);
    const ZonePtr& zone() const { return _zone; }
    ChannelPtr channel_at(int row) const;
    // Row showing the channel with that uuid, or -1.
    int row_of(const QString& uuid) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A scan box set or cleared sets its member's flag (the flags missing up to the
    // members filled in as set) and emits scan_edited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void scan_edited();

private:
    struct Shown {
        int position = 0;
        QString name;
        int time_slot = -1;  // -1: analog
        bool scan = true;
        bool operator==(const Shown&) const = default;
    };
    Shown _shown_of(const Row& row) const;
    bool _scan_flag(int place) const;

    bool _with_scan;
    ZonePtr _zone;
    std::vector<Row> _rows;
    // What each row showed when it was last told (see set_rows).
    std::vector<Shown> _shown;
};

}  // namespace kv8m
