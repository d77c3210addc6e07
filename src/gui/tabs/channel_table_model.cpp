/*
 * Turns the codeplug's channels into table cells, and typed text back into channel fields.
 * reload() builds _rows, the filtered list in position order, and look-ups, repaints and edits by
 * row go through it. Cell texts are read from the live records in data(), so a changed field needs
 * only a dataChanged signal, while a change in which channels are listed, or in their order, needs
 * a reload. Edits enter through setData(), which passes the text to apply_cell() and signals
 * either acceptance or refusal.
 */
#include "gui/tabs/channel_table_model.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/frequency.h"

#include <QApplication>
#include <QPalette>
#include <cmath>

namespace kv8m {

ChannelTableModel::ChannelTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ChannelTableModel::set_codeplug(const CodeplugPtr& codeplug) {
    _codeplug = codeplug;
    reload();
}

void ChannelTableModel::set_filter(const QString& text) {
    // Names are lower-cased in the comparison too, so the match ignores case: " Club A " is kept
    // as "club a" and finds "My CLUB Alpha".
    _filter = text.trimmed().toLower();
    reload();
}

void ChannelTableModel::reload() {
    // Each change to _rows has to stay between the begin and end calls. The reset makes attached
    // views drop their selection and current index, so the owner has to restore them afterwards.
    // Without a codeplug the table ends up empty.
    beginResetModel();
    _rows.clear();
    if (_codeplug)
        for (const ChannelPtr& channel : _codeplug->get_channels_sorted_by_position())
            if (_filter.isEmpty() || channel->name.toLower().contains(_filter)) _rows.push_back(channel);
    endResetModel();
}

void ChannelTableModel::channel_changed(const QString& uuid) {
    const int row = row_of(uuid);
    // The filter and the row order are not checked again here; a changed name or position needs
    // repaint_channels() or reload(). A channel without a row is ignored.
    if (row >= 0) emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
}

// Works in two passes: the first only decides whether all rows can stay and collects them, the
// second emits. That way a false result has signalled nothing, and the caller can reload without a
// half-done repaint before it.
bool ChannelTableModel::repaint_channels(const QStringList& uuids) {
    // Each look-up walks the rows: many channels at once are read again instead.
    constexpr qsizetype MOST_REPAINTED = 64;
    bool same_rows = _codeplug && uuids.size() <= MOST_REPAINTED;
    QList<int> rows;
    for (const QString& uuid : uuids) {
        if (!same_rows) break;
        const ChannelPtr channel = _codeplug->get_channel(uuid);
        const int row = row_of(uuid);
        // Has to agree with the filter test in reload(), or a row could stay that a reload would
        // remove.
        const bool listed = channel && !channel->is_empty() &&
                            (_filter.isEmpty() || channel->name.toLower().contains(_filter));
        if (!listed) {
            // A channel that should not be listed is no obstacle while it has no row. If it still
            // has one, that row must disappear, which takes a reload.
            same_rows = row < 0;
            continue;
        }
        // A listed channel stays in its row while its position stays strictly between
        // its neighbours' (equal positions keep the list's order, which may differ).
        same_rows = row >= 0 && (row == 0 || _rows[size_t(row - 1)]->position < channel->position) &&
                    (row + 1 == int(_rows.size()) || channel->position < _rows[size_t(row + 1)]->position);
        // With neighbours at positions 4 and 9, a channel moved to 5 through 8 keeps its row,
        // while 4 or 9 asks for a reload. A newly listed channel has row -1 and also fails the
        // test; the -1 added here is never used, because the function returns before the emitting
        // loop.
        rows << row;
    }
    if (!same_rows) return false;
    for (int row : rows) emit dataChanged(index(row, 0), index(row, COLUMN_COUNT - 1));
    return true;
}

ChannelPtr ChannelTableModel::channel_at(int row) const {
    // The bounds test comes before the cast, since -1, used for "no row", would become a huge
    // index.
    return row >= 0 && row < int(_rows.size()) ? _rows[size_t(row)] : nullptr;
}

int ChannelTableModel::row_of(const QString& uuid) const {
    if (uuid.isEmpty()) return -1;
    for (int row = 0; row < int(_rows.size()); ++row)
        if (_rows[size_t(row)]->uuid == uuid) return row;
    return -1;
}

const QStringList& ChannelTableModel::column_headers() {
    // The order must match the Column enum, because headerData() indexes this list by section.
    static const QStringList list{"Pos",   "Name", "RX Freq",    "TX Freq",   "Mode",
                                  "Power", "Scan", "Color Code", "Time Slot", "TX Tone"};
    return list;
}

QString ChannelTableModel::mhz_text(qint64 units) { return format_mhz(units); }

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
        // Slots are stored from 0 and shown from 1: a stored 1 reads "2", and apply_cell()
        // subtracts the 1 again.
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
    // The tone column is shown but not editable, and apply_cell() has no case for it.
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

// A valid parent is a cell, and cells of a flat table have no children, so both counts are 0
// there.
int ChannelTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_rows.size()); }

int ChannelTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant ChannelTableModel::data(const QModelIndex& index, int role) const {
    const ChannelPtr channel = index.isValid() ? channel_at(index.row()) : nullptr;
    if (!channel) return QVariant();
    const int column = index.column();
    switch (role) {
        case Qt::DisplayRole:
        // The editor opens with the same text the cell shows, so apply_cell() must accept each
        // form that cell_text() produces for an editable column.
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
    // This is the row's number on screen, not the channel's position: under a filter, row 1 may
    // hold position 57.
    if (orientation == Qt::Vertical) return section + 1;
    return section >= 0 && section < COLUMN_COUNT ? QVariant(column_headers()[section]) : QVariant();
}

Qt::ItemFlags ChannelTableModel::flags(const QModelIndex& index) const {
    const ChannelPtr channel = index.isValid() ? channel_at(index.row()) : nullptr;
    if (!channel) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (cell_editable(*channel, index.column())) flags |= Qt::ItemIsEditable;
    return flags;
}

namespace {

constexpr int NAME_MAX_LENGTH = 16;

int whole_number(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    // Empty text and "12.5" both end here, as toInt() accepts neither.
    if (!ok) throw Error(QStringLiteral("'%1' is not a whole number").arg(text));
    return value;
}

qint64 frequency_units(const QString& text) {
    const std::optional<double> mhz = parse_mhz_text(text);
    if (!mhz) throw Error(QStringLiteral("'%1' is not a number").arg(text));
    // The image holds 0 to 1000 MHz; anything else would be written corrupted.
    if (*mhz < 0.0 || *mhz > 1000.0) throw Error("Frequency must be 0-1000 MHz");
    // Both limits are accepted. In units of 10 Hz, 433.5 MHz becomes 43350000.
    return mhz_to_units(*mhz);
}

}  // namespace

// Each case finishes its checks before it assigns, so a thrown Error leaves the channel unchanged.
void ChannelTableModel::apply_cell(const Codeplug& codeplug, Channel& channel, int column, const QString& text) {
    const QString lower = text.toLower();
    switch (column) {
        case COL_POS: {
            const int position = whole_number(text);
            if (position < 1 || position > MAX_CHANNELS) throw Error("Position must be 1-1024");
            // Searches the whole codeplug rather than the listed rows, so a position held by a
            // filtered-out channel is refused too. Skipping the channel's own uuid lets its
            // present position be typed again.
            for (const ChannelPtr& other : codeplug.channels)
                if (other->uuid != channel.uuid && other->position == position)
                    throw Error(QStringLiteral("Position %1 already used by '%2'").arg(position).arg(other->name));
            channel.position = position;
            break;
        }
        case COL_NAME: channel.name = fit_encoded_text(text, NAME_MAX_LENGTH); break;
        case COL_RX_FREQ: channel.rx_freq = frequency_units(text); break;
        case COL_TX_FREQ: channel.tx_freq = frequency_units(text); break;
        case COL_MODE:
            // Mode, power and scan texts are never refused: whatever lacks the keyword takes the
            // other value, so "DMR" gives digital, while "FM" or empty text gives analog.
            channel.mode = (lower.contains("digital") || lower.contains("dmr")) ? ChannelMode::DIGITAL
                                                                                : ChannelMode::ANALOG;
            break;
        case COL_POWER: channel.power = lower.contains("high") ? PowerLevel::HIGH : PowerLevel::LOW; break;
        case COL_SCAN: channel.scan = lower.contains("add") ? ScanMode::ADD : ScanMode::REMOVE; break;
        case COL_COLOR_CODE: {
            // Ignored without an error on an analog channel. setData() does not get this far,
            // since flags() withholds editing, but a direct caller can.
            if (!channel.is_digital()) break;
            const int code = whole_number(text);
            if (code < 0 || code > 15) throw Error("Color code must be 0-15");
            channel.dmr_color_code = code;
            break;
        }
        case COL_TIME_SLOT: {
            if (!channel.is_digital()) break;
            const int slot = whole_number(text);
            if (slot < 1 || slot > 2) throw Error("Time slot must be 1 or 2");
            channel.dmr_time_slot = slot - 1;
            break;
        }
        default: break;
    }
}

bool ChannelTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // The flags() test also rejects invalid indexes and rows without a channel, so the pointer
    // fetched next is not null.
    if (role != Qt::EditRole || !_codeplug || !(flags(index) & Qt::ItemIsEditable)) return false;
    const ChannelPtr channel = channel_at(index.row());
    try {
        apply_cell(*_codeplug, *channel, index.column(), value.toString());
    } catch (const Error& e) {
        emit edit_refused(e.message());
        return false;
    }
    const QString uuid = channel->uuid;
    // The whole row is repainted because one edit can alter other cells: a new mode blanks or
    // fills the color code, time slot and tone. An edited position does not move the row here.
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), COLUMN_COUNT - 1));
    // Emitted last, once the record holds the new value, so a receiver may reload the rows without
    // upsetting any step that follows.
    emit cell_edited(uuid, index.column());
    return true;
}

}  // namespace kv8m
