#include "gui/tabs/channel_table_model.h"

#include <QApplication>
#include <QPalette>

namespace kv8m {

ChannelTableModel::ChannelTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ChannelTableModel::set_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    reload();
}

void ChannelTableModel::set_filter(const QString& text) {
    _filter = text.trimmed().toLower();
    reload();
}

void ChannelTableModel::reload() {
    beginResetModel();
    _rows.clear();
    if (_codeplug)
        for (const ChannelPtr& channel : _codeplug->get_channels_sorted_by_position())
            if (_filter.isEmpty() || channel->name.toLower().contains(_filter)) _rows.push_back(channel);
    endResetModel();
}

void ChannelTableModel::channel_changed(const QString& uuid) {
    const int row = row_of(uuid);
    if (row >= 0) emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

ChannelPtr ChannelTableModel::channel_at(int row) const {
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)] : nullptr;
}

int ChannelTableModel::row_of(const QString& uuid) const {
    if (uuid.isEmpty()) return -1;
    for (int row = 0; row < int(_rows.size()); ++row)
        if (_rows[size_t(row)]->uuid == uuid) return row;
    return -1;
}

const QStringList& ChannelTableModel::column_headers() {
    static const QStringList list{"Pos",        "Name",      "RX Freq", "TX Freq", "Mode", "Power", "Scan",
                                  "Color Code", "Time Slot", "TX Tone"};
    return list;
}

QString ChannelTableModel::mhz_text(qint64 units) { return QString::number(double(units) / 100000, 'f', 5); }

QString ChannelTableModel::cell_text(const Channel& channel, int column) {
    const bool digital = channel.is_digital();
    switch (column) {
        case COL_POS: return QString::number(channel.position);
        case COL_NAME: return channel.name;
        case COL_RX_FREQ: return mhz_text(channel.rx_freq);
        case COL_TX_FREQ: return mhz_text(channel.tx_freq);
        case COL_MODE: return digital ? "Digital" : "Analog";
        case COL_POWER: return channel.power == PowerLevel::HIGH ? "High" : "Low";
        case COL_SCAN: return channel.scan == ScanMode::ADD ? "Add" : "Remove";
        case COL_COLOR_CODE: return digital ? QString::number(channel.dmr_color_code) : QString();
        case COL_TIME_SLOT: return digital ? QString::number(channel.dmr_time_slot + 1) : QString();
        case COL_TX_TONE: return digital ? QString() : channel.tx_ctcss.value_or("None");
        default: return QString();
    }
}

bool ChannelTableModel::cell_unused(const Channel& channel, int column) {
    const bool digital = channel.is_digital();
    if (column == COL_COLOR_CODE || column == COL_TIME_SLOT) return !digital;
    if (column == COL_TX_TONE) return digital;
    return false;
}

bool ChannelTableModel::cell_editable(const Channel& channel, int column) {
    return column >= 0 && column < COLUMN_COUNT && column != COL_TX_TONE && !cell_unused(channel, column);
}

Qt::Alignment ChannelTableModel::cell_alignment(int column) {
    switch (column) {
        case COL_POS:
        case COL_RX_FREQ:
        case COL_TX_FREQ: return Qt::AlignRight | Qt::AlignVCenter;
        case COL_COLOR_CODE:
        case COL_TIME_SLOT: return Qt::AlignCenter;
        default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

int ChannelTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(_rows.size());
}

int ChannelTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant ChannelTableModel::data(const QModelIndex& index, int role) const {
    const ChannelPtr channel = index.isValid() ? channel_at(index.row()) : nullptr;
    if (!channel) return QVariant();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole: return cell_text(*channel, column);
        case Qt::TextAlignmentRole: return QVariant::fromValue(cell_alignment(column));
        case Qt::BackgroundRole:
            if (cell_unused(*channel, column)) return QApplication::palette().brush(QPalette::AlternateBase);
            return QVariant();
        case UUID_ROLE: return channel->uuid;
        case UNUSED_ROLE: return cell_unused(*channel, column);
        default: return QVariant();
    }
}

QVariant ChannelTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < COLUMN_COUNT ? QVariant(column_headers()[section]) : QVariant();
}

Qt::ItemFlags ChannelTableModel::flags(const QModelIndex& index) const {
    const ChannelPtr channel = index.isValid() ? channel_at(index.row()) : nullptr;
    if (!channel) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled;
    if (cell_editable(*channel, index.column())) flags |= Qt::ItemIsEditable;
    return flags;
}

}  // namespace kv8m
