/*
 * Two table models, one for the list of active zones and one for the channels of a zone. Each
 * keeps its rows next to a snapshot, _shown, of what the cells displayed. When new data arrives
 * with the same rows, the snapshot is compared and just the changed cells are announced, so views
 * keep selection and scroll position; with other rows the model is reset. The update methods
 * return true in the first case and false in the second. _rows and _shown must stay equally long,
 * because both are indexed by the table row.
 */
#include "gui/tabs/zone_models.h"

#include <QSet>
#include <QStringList>
#include <algorithm>
#include <utility>

namespace kv8m {

// ---- zone list -----------------------------------------------------------------------

ZoneTableModel::ZoneTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The snapshot is built after the rows, since _shown_rows walks over _rows. Both are replaced
// inside the reset, so a view never sees one without the other.
void ZoneTableModel::set_codeplug(const CodeplugPtr& codeplug) {
    beginResetModel();
    _codeplug = codeplug;
    _rows.clear();
    if (_codeplug) _rows = _codeplug->get_active_zones();
    _shown = _shown_rows();
    endResetModel();
}

// Builds the snapshot for the current rows. Counting members is the costly part, so a count from
// the previous snapshot is reused if the codeplug holds the same channel objects in the same order
// and the zone's member list is unchanged. This takes it that a channel object keeps its uuid.
// Passing no previous snapshot forces a full count.
std::vector<ZoneTableModel::Shown> ZoneTableModel::_shown_rows(const std::vector<Shown>* previous) {
    std::vector<Shown> shown;
    std::vector<const Channel*> channels;
    if (_codeplug) {
        channels.reserve(_codeplug->channels.size());
        for (const ChannelPtr& channel : _codeplug->channels) channels.push_back(channel.get());
    }
    // Compared before _counted_over is replaced on the next line. It records the channels behind
    // the latest counts, also when the function returns early.
    const bool same_channels = previous && channels == _counted_over;
    _counted_over = std::move(channels);
    if (!_codeplug || _rows.empty()) return shown;
    QSet<QString> channel_uuids;  // made only when a zone must be counted
    shown.reserve(_rows.size());
    for (size_t row = 0; row < _rows.size(); ++row) {
        const Zone& zone = *_rows[row];
        // Rows are matched by number, which holds because refresh passes a snapshot only after
        // finding the zones unchanged.
        if (same_channels && row < previous->size() && (*previous)[row].channels == zone.channels) {
            shown.push_back({zone.name, (*previous)[row].members, zone.channels});
            continue;
        }
        if (channel_uuids.isEmpty()) {
            channel_uuids.reserve(qsizetype(_codeplug->channels.size()));
            for (const ChannelPtr& channel : _codeplug->channels) channel_uuids.insert(channel->uuid);
        }
        // Only members that exist in the codeplug count: a zone with three entries, one of them
        // without a channel, shows 2.
        const auto members = std::count_if(zone.channels.begin(), zone.channels.end(),
                                           [&](const QString& uuid) { return channel_uuids.contains(uuid); });
        shown.push_back({zone.name, int(members), zone.channels});
    }
    return shown;
}

bool ZoneTableModel::refresh() {
    std::vector<ZonePtr> zones = _codeplug ? _codeplug->get_active_zones() : std::vector<ZonePtr>();
    // Compares the zone pointers and their order, not their contents. A renamed zone therefore
    // keeps its row, while an added, removed or moved one leads to a reset.
    if (zones != _rows) {
        beginResetModel();
        _rows = std::move(zones);
        _shown = _shown_rows();
        endResetModel();
        return false;
    }
    const std::vector<Shown> shown = _shown_rows(&_shown);
    for (int row = 0; row < int(_rows.size()); ++row) {
        Shown& was = _shown[size_t(row)];
        const Shown& now = shown[size_t(row)];
        // Taken over without a signal, because the member list is not a cell. It must stay paired
        // with the count: if the old list stayed here beside a new count, a zone that got its old
        // members back would match it and reuse the wrong number.
        was.channels = now.channels;
        // Cell by cell: a changed cell of a column that fits its contents measures
        // the whole column again.
        if (was.name != now.name) {
            was.name = now.name;
            emit dataChanged(index(row, COL_NAME), index(row, COL_NAME));
        }
        if (was.members != now.members) {
            was.members = now.members;
            emit dataChanged(index(row, COL_CHANNELS), index(row, COL_CHANNELS));
        }
    }
    return true;
}

ZonePtr ZoneTableModel::zone_at(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)] : nullptr;
}

// Returns -1 for an empty or unknown uuid.
int ZoneTableModel::row_of(const QString& uuid) const {
    if (uuid.isEmpty()) return -1;
    for (int row = 0; row < int(_rows.size()); ++row)
        if (_rows[size_t(row)]->uuid == uuid) return row;
    return -1;
}

// A valid parent means a cell, and cells of a table have no children.
int ZoneTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ZoneTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant ZoneTableModel::data(const QModelIndex& index, int role) const {
    const ZonePtr zone = index.isValid() ? zone_at(index.row()) : nullptr;
    if (!zone) return QVariant();
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case COL_NUMBER: return QString::number(index.row() + 1);
                case COL_NAME: return zone->name;
                // The count comes from the snapshot, so painting does not count again. The name is
                // read from the zone directly.
                case COL_CHANNELS: return QString::number(_shown[size_t(index.row())].members);
                default: return QVariant();
            }
        case Qt::ToolTipRole:
            if (index.column() == COL_NAME) return zone->name;
            return QVariant();
        case UUID_ROLE: return zone->uuid;
        default: return QVariant();
    }
}

QVariant ZoneTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    static const QStringList headers{"#", "Name", "Channels"};
    return section >= 0 && section < COLUMN_COUNT ? QVariant(headers[section]) : QVariant();
}

Qt::ItemFlags ZoneTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !zone_at(index.row())) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

// ---- channel tables ------------------------------------------------------------------

ZoneChannelsModel::ZoneChannelsModel(bool with_scan, QObject* parent)
    : QAbstractTableModel(parent), _with_scan(with_scan) {}

bool ZoneChannelsModel::_scan_flag(int place) const {
    // A missing flag counts as set.
    return !_zone || place < 0 || place >= _zone->scan_list.size() || _zone->scan_list[place];
}

ZoneChannelsModel::Shown ZoneChannelsModel::_shown_of(const Row& row) const {
    const Channel& channel = *row.channel;
    // A channel that is not digital gets -1 as its time slot, so it differs from a digital one in
    // slot 0 and a switch between the two marks that cell as changed. Without a scan column the
    // flag is fixed at false.
    return {channel.position, channel.name, channel.is_digital() ? channel.dmr_time_slot : -1,
            _with_scan && _scan_flag(row.place)};
}

// Takes the rows to show for a zone. The same zone with equal rows gives a cell by cell update and
// true; anything else resets the model and gives false.
bool ZoneChannelsModel::set_rows(const ZonePtr& zone, std::vector<Row> rows) {
    if (zone == _zone && rows == _rows) {
        for (int row = 0; row < int(_rows.size()); ++row) {
            Shown now = _shown_of(_rows[size_t(row)]);
            Shown& was = _shown[size_t(row)];
            if (now == was) continue;
            // Cell by cell: a changed cell of a column that fits its contents
            // measures the whole column again.
            const bool changed[] = {now.position != was.position, now.name != was.name, now.time_slot != was.time_slot,
                                    now.scan != was.scan};
            // Replaced only after the comparison above, which still needs the old values.
            was = std::move(now);
            // The order of the flags above must match the column order. Without the scan column
            // the loop stops after three columns and the last flag is not looked at.
            for (int column = 0; column < columnCount(); ++column)
                if (changed[column]) emit dataChanged(index(row, column), index(row, column));
        }
        return true;
    }
    beginResetModel();
    _zone = zone;
    _rows = std::move(rows);
    _shown.clear();
    _shown.reserve(_rows.size());
    for (const Row& row : _rows) _shown.push_back(_shown_of(row));
    endResetModel();
    return false;
}

ChannelPtr ZoneChannelsModel::channel_at(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)].channel : nullptr;
}

int ZoneChannelsModel::row_of(const QString& uuid) const {
    for (int row = 0; row < int(_rows.size()); ++row)
        if (_rows[size_t(row)].channel->uuid == uuid) return row;
    return -1;
}

int ZoneChannelsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ZoneChannelsModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    // Scan is the last column, so its number equals the count of the columns before it.
    return _with_scan ? COL_SCAN + 1 : COL_SCAN;
}

QVariant ZoneChannelsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return QVariant();
    const Row& row = _rows[size_t(index.row())];
    const Channel& channel = *row.channel;
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case COL_POS: return QString::number(channel.position);
                case COL_NAME: return channel.name;
                // The slot is stored from zero: 0 is shown as "1" and 1 as "2". Channels that are
                // not digital get an empty cell.
                case COL_TS: return channel.is_digital() ? QString::number(channel.dmr_time_slot + 1) : QString();
                default: return QVariant();
            }
        case Qt::CheckStateRole:
            if (index.column() == COL_SCAN) return _scan_flag(row.place) ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        case UUID_ROLE: return channel.uuid;
        case PLACE_ROLE: return row.place;
        default: return QVariant();
    }
}

QVariant ZoneChannelsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    static const QStringList headers{"Pos", "Name", "TS", "Scan"};
    return section >= 0 && section < columnCount() ? QVariant(headers[section]) : QVariant();
}

Qt::ItemFlags ZoneChannelsModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= int(_rows.size())) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // This flag is also what setData checks, so cells of other columns refuse edits.
    if (index.column() == COL_SCAN) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

// Sets a member's scan flag in the zone itself. Returns false for another role, no zone, a cell
// that cannot be checked or a place outside the zone's members.
bool ZoneChannelsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !_zone || !(flags(index) & Qt::ItemIsUserCheckable)) return false;
    const int row = index.row();
    // The place indexes the zone's own lists and need not equal the table row.
    const int place = _rows[size_t(row)].place;
    if (place < 0 || place >= int(_zone->channels.size())) return false;
    const bool scan = value.toInt() == Qt::Checked;
    // Nothing to change counts as success, without a signal and without growing the flag list.
    if (scan == _scan_flag(place)) return true;
    // Fill the flag list up to the members so that every member's flag can be set.
    while (_zone->scan_list.size() < _zone->channels.size()) _zone->scan_list.append(true);
    _zone->set_channel_scan(place, scan);
    // The snapshot is updated along with the zone, so the next set_rows does not announce this
    // cell again. It happens before the signals, because a slot may call set_rows at once.
    _shown[size_t(row)].scan = scan;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    emit scan_edited();
    return true;
}

}  // namespace kv8m
