#pragma once
#include "gui/codeplug_document.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <vector>

// The rows of the channel table, read from the codeplug on demand: one row per listed
// channel (RX frequency set) in position order, only those whose name holds the
// filter text when one is set. The model keeps the channels' pointers, never copies:
// after the list changed (add, delete, sort, undo) the owner calls reload(); after one
// channel's fields changed, channel_changed() repaints its row alone.
// A cell edit (setData) applies the text to the record with the table's checks: an
// accepted one emits cell_edited (the owner records the step), a refused one
// emits edit_refused with the reason and leaves the record as it was.
namespace kv8m {

// The channel table's columns, shared by the model and the Channels tab.
struct ChannelColumns {
    enum Column {
        COL_POS,
        COL_NAME,
        COL_RX_FREQ,
        COL_TX_FREQ,
        COL_MODE,
        COL_POWER,
        COL_SCAN,
        COL_COLOR_CODE,
        COL_TIME_SLOT,
        COL_TX_TONE,
        COLUMN_COUNT,
    };
};

class ChannelTableModel : public QAbstractTableModel, public ChannelColumns {
    Q_OBJECT
public:
    // The role that gives a row's channel uuid (in every column).
    static constexpr int UUID_ROLE = Qt::UserRole;
    // True for cells the channel's mode does not use (shaded, read-only).
    static constexpr int UNUSED_ROLE = Qt::UserRole + 1;

    explicit ChannelTableModel(QObject* parent = nullptr);

    void set_codeplug(const CodeplugPtr& codeplug);
    const CodeplugPtr& codeplug() const { return _codeplug; }
    // Lower-cased, trimmed text a listed name must hold ("" lists all).
    void set_filter(const QString& text);
    void reload();
    void channel_changed(const QString& uuid);
    // Repaints the rows of these channels, whose fields changed, when that leaves
    // every row where it is (listed, passing the filter, in position order); false,
    // and nothing done, when the rows are to be read again (reload()).
    bool repaint_channels(const QStringList& uuids);

    ChannelPtr channel_at(int row) const;
    // Row of the channel with that uuid, or -1.
    int row_of(const QString& uuid) const;

    // Applies one cell's text to the channel; throws Error with the refusal reason.
    static void apply_cell(const Codeplug& codeplug, Channel& channel, int column, const QString& text);

    // What a cell shows, and whether it can be edited or is unused for the mode.
    static QString cell_text(const Channel& channel, int column);
    static bool cell_editable(const Channel& channel, int column);
    static bool cell_unused(const Channel& channel, int column);
    static Qt::Alignment cell_alignment(int column);
    // The column headers ("Pos", "Name", ...).
    static const QStringList& column_headers();
    // "433.50000" (frequencies are kept in units of 10 Hz).
    static QString mhz_text(qint64 units);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Rows are dragged within the table only; the view reports the drop and the owner
    // moves the records.
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

signals:
    void cell_edited(const QString& uuid, int column);
    void edit_refused(const QString& reason);

private:
    CodeplugPtr _codeplug;
    QString _filter;
    std::vector<ChannelPtr> _rows;
};

}  // namespace kv8m
