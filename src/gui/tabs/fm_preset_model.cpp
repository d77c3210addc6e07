/*
 * Turns the presets of an FM settings object held by the caller into table cells, and writes cell
 * edits straight back into that object. Cell values are read from the settings whenever the view
 * asks, while a remembered copy of each row's texts gives the row count and tells which rows need
 * repainting. An edit in the table passes through setData, which stores the value, repaints and
 * then signals. A change made directly in the settings is announced to the view only by a
 * following refresh or set_settings.
 */
#include "gui/tabs/fm_preset_model.h"

#include "kv8m_codeplug/codecs.h"

#include <QApplication>
#include <QLocale>
#include <QPalette>
#include <utility>

namespace kv8m {

QString fm_frequency_text(double mhz) {
    // Written as a negated comparison so that NaN, which fails any ordering test, also gives "-".
    if (!(mhz > 0.0)) return "-";
    return QString::number(mhz, 'f', 1);
}

std::optional<double> read_fm_frequency(const QString& text) {
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == "-") return 0.0;
    const QString point = QLocale().decimalPoint();
    if (point != ".") trimmed.replace(point, ".");
    bool ok = false;
    const double mhz = trimmed.toDouble(&ok);
    // The comparison is written so that "nan" (which reads as a number) is refused too.
    if (!ok || !(mhz >= FM_FREQ_MIN && mhz <= FM_FREQ_MAX)) return std::nullopt;
    return mhz;
}

FmPresetModel::FmPresetModel(QObject* parent) : QAbstractTableModel(parent) {}

QStringList FmPresetModel::_texts(int row) const {
    const FMPreset& preset = _settings->presets[row];
    QStringList texts{preset.name};
    for (int slot = 0; slot < FM_FREQ_COUNT; ++slot) texts << fm_frequency_text(preset.frequencies.value(slot));
    return texts;
}

void FmPresetModel::set_settings(FMSettings* settings) {
    // Null never takes this shortcut: it goes through the reset below, which leaves the table
    // without rows.
    if (settings == _settings && settings && int(_shown.size()) == settings->presets.size()) {
        refresh();
        return;
    }
    beginResetModel();
    _settings = settings;
    _shown.clear();
    if (_settings)
        for (int row = 0; row < _settings->presets.size(); ++row) _shown.push_back(_texts(row));
    endResetModel();
}

void FmPresetModel::refresh() {
    // Another number of presets needs a full reset. set_settings does not call back here in that
    // case, because its shortcut requires the very conditions that just failed.
    if (!_settings || int(_shown.size()) != _settings->presets.size()) {
        set_settings(_settings);
        return;
    }
    for (int row = 0; row < int(_shown.size()); ++row) {
        QStringList now = _texts(row);
        if (now == _shown[size_t(row)]) continue;
        _shown[size_t(row)] = std::move(now);
        // The number column is left out, as its text depends only on the row's position.
        emit dataChanged(index(row, COL_NAME), index(row, COLUMN_COUNT - 1));
    }
}

// Counts the remembered rows rather than the live presets, so the count changes only inside a
// model reset, as Qt's views require.
int FmPresetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(_shown.size()); }

int FmPresetModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant FmPresetModel::data(const QModelIndex& index, int role) const {
    // Checked against the live list, which can be shorter than the remembered rows until the next
    // refresh.
    if (!index.isValid() || !_settings || index.row() >= _settings->presets.size()) return QVariant();
    const int row = index.row();
    const int column = index.column();
    const FMPreset& preset = _settings->presets[row];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (column == COL_NUMBER) return QString::number(row + 1);
            if (column == COL_NAME) return preset.name;
            // With two columns before the frequencies, column 4 is slot 2, headed FM3. A slot
            // missing from the list reads as 0.0 and shows "-".
            return fm_frequency_text(preset.frequencies.value(column - COL_FIRST_FREQ));
        case Qt::TextAlignmentRole:
            if (column >= COL_FIRST_FREQ) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            return QVariant();
        case Qt::BackgroundRole:
            // The number column is shaded, in the colour of the theme of the moment.
            if (column == COL_NUMBER) return QApplication::palette().brush(QPalette::AlternateBase);
            return QVariant();
        case PRESET_ROLE:
            if (column == COL_NUMBER) return row;
            return QVariant();
        default: return QVariant();
    }
}

QVariant FmPresetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    if (section == COL_NUMBER) return QStringLiteral("#");
    if (section == COL_NAME) return QStringLiteral("Name");
    if (section >= COL_FIRST_FREQ && section < COLUMN_COUNT)
        return QStringLiteral("FM%1").arg(section - COL_FIRST_FREQ + 1);
    return QVariant();
}

Qt::ItemFlags FmPresetModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || !_settings || index.row() >= _settings->presets.size()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    if (index.column() != COL_NUMBER) flags |= Qt::ItemIsEditable;
    return flags;
}

bool FmPresetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags() already turns down an invalid index, absent settings, a row past the presets and the
    // number column, so the preset reference below is taken only for an existing row.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const int row = index.row();
    FMPreset& preset = _settings->presets[row];
    if (index.column() == COL_NAME) {
        // The cell shows what is stored: the name as it fits its field.
        const QString name = fit_encoded_text(value.toString(), FM_NAME_SIZE);
        // Confirming an unchanged cell succeeds without a signal, so no edit is committed for it.
        if (name == preset.name) return true;
        preset.name = name;
    } else {
        const int slot = index.column() - COL_FIRST_FREQ;
        const std::optional<double> mhz = read_fm_frequency(value.toString());
        if (!mhz) {
            // Refused as the box refuses it; the cell goes on showing the stored value.
            emit edit_refused();
            return false;
        }
        if (*mhz == preset.frequencies.value(slot)) return true;
        while (preset.frequencies.size() < FM_FREQ_COUNT) preset.frequencies.append(0.0);
        preset.frequencies[slot] = *mhz;
    }
    // Repainting comes before the signal, so the remembered texts already match the settings when
    // the receiver commits the change.
    refresh();
    emit preset_edited(row);
    return true;
}

}  // namespace kv8m
