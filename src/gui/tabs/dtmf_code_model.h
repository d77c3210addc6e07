#pragma once
#include "kv8m_codeplug/radio_settings.h"

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The DTMF tab's code table: the 20 codes of a settings record and the names of its
// 16 preset codes, read from the record on demand and edited in it.
namespace kv8m {

class DtmfCodeModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { COL_NUMBER, COL_NAME, COL_CODE, COLUMN_COUNT };
    static constexpr int CODE_COUNT = 20;
    static constexpr int PRESET_COUNT = 16;  // rows with names of their own
    static constexpr int MAX_CODE_LENGTH = 14;
    static constexpr int MAX_NAME_LENGTH = 16;

    explicit DtmfCodeModel(QObject* parent = nullptr);

    // The record whose codes and names the table shows and edits; null: a record of
    // the model's own, whose codes can be edited (and are kept nowhere else) and
    // whose names are the fixed default ones. Repaints the rows that differ.
    void set_settings(RadioSettings* settings);
    RadioSettings* settings() const { return _settings; }
    // Repaints the rows whose texts differ from what they showed (the record
    // changed elsewhere).
    void refresh();

    // The texts a row shows: its code, and its name (the stored one, or the row's
    // default name when none is stored).
    QString code(int row) const;
    QString name(int row) const;
    // Every code empty.
    void clear_codes();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A code is taken in upper case and cut to 14 characters; one with a character
    // DTMF lacks is refused (edit_refused) and the record keeps its code. A name is
    // cut to 16 characters; the row's default name is stored as no name, so that
    // the radio shows its own. Text other than the cell shows emits code_edited or
    // name_edited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void code_edited(int row);
    void name_edited(int row);
    void edit_refused();

private:
    const RadioSettings& _record() const { return _settings ? *_settings : _own; }
    RadioSettings& _record() { return _settings ? *_settings : _own; }

    RadioSettings* _settings = nullptr;
    RadioSettings _own;
    // What each row showed when it was last told: name and code.
    std::vector<std::pair<QString, QString>> _shown;
};

}  // namespace kv8m
