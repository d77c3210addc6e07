#pragma once
#include "gui/tabs/editor_tabs.h"
#include "gui/tabs/fm_preset_model.h"
#include "kv8m_codeplug/fm_radio.h"

#include <QWidget>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QTableView;

// The FM Radio tab: the FM receiver settings and the 16 preset areas of 16
// frequencies each.
//
// Unlike the other codeplug tabs it does not edit the codeplug: load_fm_data
// decodes the raw FM block into fm_settings, which is the one copy of the FM data
// while the codeplug is open, and get_fm_data encodes it again when the window
// saves or writes to the radio. The preset table is a view over a model that reads
// fm_settings on demand (fm_preset_model.h). While the tab fills its own controls (_loading)
// their change notifications are ignored; before the first load edits change
// nothing.
namespace kv8m {

class FMWidget : public EditorTab {
    Q_OBJECT
public:
    enum Column {
        COL_NUMBER = FmPresetModel::COL_NUMBER,
        COL_NAME = FmPresetModel::COL_NAME,
        COL_FIRST_FREQ = FmPresetModel::COL_FIRST_FREQ,
        COLUMN_COUNT = FmPresetModel::COLUMN_COUNT,
    };

    explicit FMWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    // The block as the tab shows it goes into the codeplug, edited or not.
    void flush() override;
    void load_fm_data(const QByteArray& fm_data);
    QByteArray get_fm_data() const;

    const std::optional<FMSettings>& fm_settings() const { return _fm_settings; }

    // "-" for no frequency (0.0 or less), otherwise one decimal ("107.5").
    static QString format_frequency(double mhz);
    // The frequency a text stands for: 0.0 (no frequency) for an empty text or "-";
    // absent for anything that is not a number from 76.0 to 108.0. The decimal
    // separator is the point or the locale's.
    static std::optional<double> read_frequency(const QString& text);
    // The same with anything refused read as 0.0.
    static double parse_frequency(const QString& text);

    void refresh_settings();
    void refresh_table();

    // ---- preset list ----
    int row_count() const;
    // Makes the row current and the only selected one, as a click does (-1: none).
    void set_current_row(int row);

public slots:
    void on_settings_changed();
    // A cell edit was taken into fm_settings (row), or a frequency refused.
    void on_preset_edited(int row);
    void on_frequency_refused();
    void on_cell_double_clicked(int row, int column);
    void clear_preset();
    void clear_all();

private:
    void _build_ui();
    // Puts the tab's FM block into the document's codeplug and commits it.
    void _commit(const QString& text);

    QComboBox* mode_combo = nullptr;
    QCheckBox* standby_check = nullptr;
    QComboBox* scan_mode_combo = nullptr;
    QComboBox* area_combo = nullptr;
    QComboBox* channel_combo = nullptr;
    QTableView* preset_table = nullptr;
    FmPresetModel* _preset_model = nullptr;
    QPushButton* clear_preset_button = nullptr;
    QPushButton* clear_all_button = nullptr;

    std::optional<FMSettings> _fm_settings;
    bool _loading = false;
};

}  // namespace kv8m
