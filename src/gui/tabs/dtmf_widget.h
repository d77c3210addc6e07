#pragma once
#include "gui/tabs/dtmf_code_model.h"
#include "gui/tabs/editor_tabs.h"

#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;

// The DTMF tab: the sending and decoding options, the 20 DTMF codes and the names
// of the 16 preset codes of the codeplug's settings record.
//
// The tab edits the record it was last loaded with, in place: every accepted change
// writes all controls into the record at once and commits the change as one undo step. While the
// tab fills its own controls (_updating) their change notifications are ignored.
// The code table is a view over a model that reads the record on demand
// (dtmf_code_model.h). Before the first load the controls work but nothing is stored.
namespace kv8m {

class DTMFWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr int CODE_COUNT = DtmfCodeModel::CODE_COUNT;
    static constexpr int PRESET_COUNT = DtmfCodeModel::PRESET_COUNT;  // rows with names of their own
    static constexpr int MAX_CODE_LENGTH = DtmfCodeModel::MAX_CODE_LENGTH;
    static constexpr int MAX_NAME_LENGTH = DtmfCodeModel::MAX_NAME_LENGTH;
    static const QString VALID_DTMF_CHARS;
    static const QStringList PRESET_NAMES;

    enum Column {
        COL_NUMBER = DtmfCodeModel::COL_NUMBER,
        COL_NAME = DtmfCodeModel::COL_NAME,
        COL_CODE = DtmfCodeModel::COL_CODE,
        COLUMN_COUNT = DtmfCodeModel::COLUMN_COUNT,
    };

    explicit DTMFWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void load_settings(RadioSettings& settings);

    // Writes every control into `target`; does nothing before the first load.
    void save_settings(RadioSettings& target) const;
    // The record the tab edits (null before the first load).
    RadioSettings* settings() const { return _settings; }

    // True when every character is one of VALID_DTMF_CHARS (the empty code is valid).
    static bool is_valid_code(const QString& code);

public slots:
    // A code or name typed into the table was taken (row), or a code refused.
    void on_code_edited(int row);
    void on_name_edited(int row);
    void on_code_refused();
    void clear_all_codes();

private:
    void _build_ui();
    void _on_option_changed();
    void _update_send_select_names();
    // Stores every control and reports the change (when a record is bound).
    void _store_and_emit();

    QComboBox* send_delay_combo = nullptr;
    QComboBox* send_duration_combo = nullptr;
    QComboBox* send_interval_combo = nullptr;
    QComboBox* send_mode_combo = nullptr;
    QComboBox* send_select_combo = nullptr;
    QSpinBox* gain_spin = nullptr;
    QSpinBox* decode_threshold_spin = nullptr;
    QCheckBox* remote_control_check = nullptr;
    QCheckBox* remote_cal_time_check = nullptr;
    QCheckBox* display_enable_check = nullptr;
    QLabel* hint_label = nullptr;
    QTableView* code_table = nullptr;
    DtmfCodeModel* _code_model = nullptr;
    QPushButton* clear_button = nullptr;

    RadioSettings* _settings = nullptr;
    bool _updating = false;
};

}  // namespace kv8m
