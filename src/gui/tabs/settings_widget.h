#pragma once
#include "gui/dialogs/settings_dialog.h"
#include "gui/tabs/editor_tabs.h"

#include <QList>
#include <QWidget>

class QLineEdit;
class QPushButton;
class QCheckBox;

namespace kv8m {

// The "Settings" tab.
class SettingsWidget : public EditorTab {
    Q_OBJECT
public:
    static constexpr int MODE_VFO = 0;
    static constexpr int MODE_CHANNEL = 1;
    static constexpr int MODE_ZONE = 2;

    explicit SettingsWidget(QWidget* parent = nullptr);

    // ---- editor-tab contract ----
    void load_document() override;
    void refresh(CodeplugParts parts) override;
    void refresh_records(const CodeplugChange& change) override;
    void load_codeplug(const CodeplugPtr& codeplug);
    void load_settings(RadioSettings& settings) { load_settings(&settings); }
    // nullptr disables the tab (the controls keep what they show).
    void load_settings(RadioSettings* settings);
    void refresh_channel_combos();
    void refresh_zone_combos();

    void set_enabled(bool enabled);

    RadioSettings* settings() const { return _settings; }
    CodeplugPtr codeplug() const { return _codeplug; }

    // Stores every control into the record and commits it.
    void on_settings_changed();
    // The buttons: run the dialog on the record; nothing without a record.
    void open_advanced_settings();
    void open_custom_firmware_settings();

private:
    // The start position of one band (0 = A, 1 = B).
    struct Band {
        QGroupBox* group = nullptr;
        QComboBox* mode_combo = nullptr;
        QLabel* zone_label = nullptr;
        QComboBox* zone_combo = nullptr;
        QLabel* channel_label = nullptr;
        QComboBox* channel_combo = nullptr;
    };

    void _build_band(int band, QWidget* parent);
    void _on_password_toggled(bool checked);
    void _on_show_password_toggled(bool shown);
    void _on_work_mode_changed(int band);
    void _on_zone_changed(int band);
    // After a refill: the channel list shows the record's channel for the band's mode.
    void _select_stored_channel(int band);
    // Stores the bands' modes, zones and channels; true when the record changed.
    bool _store_bands();
    int _mode(int band) const;
    ZonePtr _selected_zone(int band) const;
    void _refill_zone_combo(QComboBox* combo);
    void _refill_channel_combo(QComboBox* combo, const QList<QPair<QString, int>>& items);
    QList<QPair<QString, int>> _all_channel_items() const;
    QList<QPair<QString, int>> _zone_channel_items(const Zone& zone) const;
    QList<QWidget*> _all_controls() const;

    QLabel* title_label = nullptr;
    QPushButton* advanced_button = nullptr;
    QPushButton* custom_firmware_button = nullptr;
    QLineEdit* radio_name_edit = nullptr;
    QSpinBox* radio_id_spin = nullptr;
    QLineEdit* startup_message_edit = nullptr;
    QCheckBox* password_check = nullptr;
    QLineEdit* password_edit = nullptr;
    QPushButton* show_password_button = nullptr;
    SettingsFieldForm form;  // the lists and the power save spin box, named after their fields
    std::array<Band, 2> bands;

    RadioSettings* _settings = nullptr;
    CodeplugPtr _codeplug;
};

}  // namespace kv8m
