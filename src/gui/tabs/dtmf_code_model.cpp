/*
 * Presents a fixed table of CODE_COUNT DTMF codes whose names and codes are read from the settings
 * record on demand. _shown holds the texts last announced to the views; refresh() compares it with
 * the record and signals only the cells that differ. An edit passes through setData(), which
 * checks it, stores it, calls refresh() and then emits a signal for the row. Code that changes the
 * record elsewhere has to call refresh() itself.
 */
#include "gui/tabs/dtmf_code_model.h"

#include "gui/tabs/dtmf_widget.h"

namespace kv8m {

// Filled with the texts as they are before a record is bound, so the first refresh() signals only
// real differences.
DtmfCodeModel::DtmfCodeModel(QObject* parent) : QAbstractTableModel(parent) {
    for (int row = 0; row < CODE_COUNT; ++row) _shown.emplace_back(name(row), code(row));
}

void DtmfCodeModel::set_settings(RadioSettings* settings) {
    _settings = settings;
    refresh();
}

void DtmfCodeModel::refresh() {
    for (int row = 0; row < CODE_COUNT; ++row) {
        auto& [shown_name, shown_code] = _shown[size_t(row)];
        // Cell by cell: a changed name measures the name column again.
        if (const QString now = name(row); now != shown_name) {
            shown_name = now;
            emit dataChanged(index(row, COL_NAME), index(row, COL_NAME));
        }
        if (const QString now = code(row); now != shown_code) {
            shown_code = now;
            emit dataChanged(index(row, COL_CODE), index(row, COL_CODE));
        }
    }
}

// value() gives an empty text past the end, so a record with fewer than CODE_COUNT codes reads as
// blank rows.
QString DtmfCodeModel::code(int row) const { return _record().dtmf_codes.value(row); }

QString DtmfCodeModel::name(int row) const {
    // The range check also protects PRESET_NAMES, which is indexed directly below.
    if (row < 0 || row >= CODE_COUNT) return QString();
    // Before a record is bound the names are the default ones.
    const QString stored = row < PRESET_COUNT && _settings ? _settings->dtmf_names.value(row) : QString();
    return stored.isEmpty() ? DTMFWidget::PRESET_NAMES[row] : stored;
}

void DtmfCodeModel::clear_codes() {
    // Only the codes are replaced; the names stay, and rows that were already empty send no
    // signal.
    _record().dtmf_codes = QStringList(CODE_COUNT, QString());
    refresh();
}

int DtmfCodeModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : CODE_COUNT; }

int DtmfCodeModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : COLUMN_COUNT; }

QVariant DtmfCodeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= CODE_COUNT) return QVariant();
    const int row = index.row();
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            switch (index.column()) {
                case COL_NUMBER: return QString::number(row + 1);
                case COL_NAME: return name(row);
                case COL_CODE: return code(row);
                default: return QVariant();
            }
        case Qt::TextAlignmentRole:
            if (index.column() == COL_NUMBER) return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
            return QVariant();
        default: return QVariant();
    }
}

QVariant DtmfCodeModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    static const QStringList headers{"#", "Name", "DTMF Code"};
    return section >= 0 && section < COLUMN_COUNT ? QVariant(headers[section]) : QVariant();
}

Qt::ItemFlags DtmfCodeModel::flags(const QModelIndex& index) const {
    if (!index.isValid() || index.row() >= CODE_COUNT) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    // Names can be edited once a record is bound, and only those of the presets.
    if (index.column() == COL_CODE || (index.column() == COL_NAME && _settings && index.row() < PRESET_COUNT))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool DtmfCodeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // flags() returns no flags for an invalid index, so this check covers the row range as well.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    const int row = index.row();
    RadioSettings& record = _record();
    const QString typed = value.toString();
    // Text the cell already shows is no edit.
    if (typed == index.data(Qt::EditRole).toString()) return true;
    if (index.column() == COL_NAME) {
        // A default name is stored as an empty text, which name() turns back into the default.
        // Clearing the cell therefore also restores the default name.
        const QString text = typed.left(MAX_NAME_LENGTH);
        while (record.dtmf_names.size() < PRESET_COUNT) record.dtmf_names.append(QString());
        record.dtmf_names[row] = text == DTMFWidget::PRESET_NAMES[row] ? QString() : text;
        refresh();
        emit name_edited(row);
        return true;
    }
    // Raised to capitals before the check, so "12a" is tested and stored as "12A".
    const QString code = typed.toUpper();
    if (!DTMFWidget::is_valid_code(code)) {
        emit edit_refused();
        return false;
    }
    while (record.dtmf_codes.size() < CODE_COUNT) record.dtmf_codes.append(QString());
    // The text is checked in full but cut to MAX_CODE_LENGTH here, so a bad character beyond the
    // limit still refuses the edit.
    record.dtmf_codes[row] = code.left(MAX_CODE_LENGTH);
    // Comes before the signal, so that receivers of code_edited() find the views already told.
    refresh();
    emit code_edited(row);
    return true;
}

}  // namespace kv8m
