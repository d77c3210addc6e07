#pragma once
#include "kv8m_transfer/radio_worker.h"

#include <QDialog>
#include <QMap>
#include <QString>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace kv8m {

struct AutoShiftSettings {
    bool enabled = false;
    double vhf_shift = 0.6;
    double uhf_shift = 5.0;
};

// Application preferences: theme, release check at start-up, and the automatic
// repeater shift that the channel editors apply to new channels.
class OptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* KEY_AUTO_SHIFT_ENABLED = "auto_shift_enabled";
    static constexpr const char* KEY_VHF_SHIFT = "vhf_shift_mhz";
    static constexpr const char* KEY_UHF_SHIFT = "uhf_shift_mhz";
    static constexpr double DEFAULT_VHF_SHIFT = 0.6;
    static constexpr double DEFAULT_UHF_SHIFT = 5.0;
    static constexpr double VHF_MIN = 136.0;
    static constexpr double VHF_MAX = 174.0;
    static constexpr double UHF_MIN = 400.0;
    static constexpr double UHF_MAX = 520.0;
    // Codeplug writes: a backup of what they replace before, a read-back after.
    static constexpr const char* KEY_BACKUP_BEFORE_WRITE = "backup_before_write";
    static constexpr const char* KEY_VERIFY_AFTER_WRITE = "verify_after_write";
    static constexpr const char* KEY_BACKUPS_TO_KEEP = "backups_to_keep";

    // Theme mode -> label, and back.
    static const QMap<QString, QString>& theme_labels();
    static const QMap<QString, QString>& theme_modes();

    explicit OptionsDialog(QWidget* parent = nullptr);

    // Transmit frequency (MHz) for a receive frequency (MHz) under the stored shift
    // preferences, read afresh on every call.
    static double calculate_tx_freq(double rx_freq_mhz);
    static AutoShiftSettings get_auto_shift_settings();
    // The guards of a radio write as stored (both on, 20 backups kept, in the default folder).
    static WriteSafety get_write_safety();

    void accept() override;

    QComboBox* theme_combo() const { return _theme_combo; }
    QCheckBox* update_check() const { return _update_check; }
    QCheckBox* shift_check() const { return _shift_check; }
    QDoubleSpinBox* vhf_spin() const { return _vhf_spin; }
    QDoubleSpinBox* uhf_spin() const { return _uhf_spin; }
    QCheckBox* backup_check() const { return _backup_check; }
    QCheckBox* verify_check() const { return _verify_check; }
    QSpinBox* keep_spin() const { return _keep_spin; }
    QLineEdit* userlist_url_edit() const { return _userlist_url_edit; }
    QCheckBox* userlist_startup_check() const { return _userlist_startup_check; }
    QLineEdit* talkgroups_url_edit() const { return _talkgroups_url_edit; }

private slots:
    void _on_theme_changed(const QString& label);

private:
    void _build();
    void _load();

    QComboBox* _theme_combo = nullptr;
    QCheckBox* _update_check = nullptr;
    QCheckBox* _shift_check = nullptr;
    QDoubleSpinBox* _vhf_spin = nullptr;
    QDoubleSpinBox* _uhf_spin = nullptr;
    QCheckBox* _backup_check = nullptr;
    QCheckBox* _verify_check = nullptr;
    QSpinBox* _keep_spin = nullptr;
    QLineEdit* _userlist_url_edit = nullptr;
    QCheckBox* _userlist_startup_check = nullptr;
    QLineEdit* _talkgroups_url_edit = nullptr;
};

}  // namespace kv8m
