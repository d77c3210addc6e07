#pragma once
#include "kv8m_codeplug/fm_radio.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The FM Radio tab's preset table: the 16 preset areas of the FM settings the tab
// holds, read from them on demand and edited in them.
namespace kv8m {

// "-" for no frequency (0.0 or less), otherwise one decimal ("107.5").
QString fm_frequency_text(double mhz);
// The frequency a text stands for: 0.0 (no frequency) for an empty text or "-";
// absent for anything that is not a number from 76.0 to 108.0. The decimal
// separator is the point or the locale's.
std::optional<double> read_fm_frequency(const QString& text);

class FmPresetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NUMBER, COL_NAME, COL_FIRST_FREQ, COLUMN_COUNT = COL_FIRST_FREQ + FM_FREQ_COUNT };
    // The number column gives the row's place in the preset list.
    static constexpr int PRESET_ROLE = Qt::UserRole;

    explicit FmPresetModel(QObject* parent = nullptr);

    // Shows these settings' presets (null: no rows). The same settings with as many
    // presets only repaint the rows whose texts differ, so the row chosen stays.
    void set_settings(FMSettings* settings);
    // Repaints the rows whose texts differ from what they showed.
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A name is taken as it fits its field; a frequency as read_fm_frequency reads it,
    // or refused (edit_refused, the preset keeps its frequency). A changed value
    // emits preset_edited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void preset_edited(int row);
    void edit_refused();

private:
    QStringList _texts(int row) const;

    FMSettings* _settings = nullptr;
    // What each row showed when it was last told: its name and frequency texts.
    std::vector<QStringList> _shown;
};

}  // namespace kv8m
