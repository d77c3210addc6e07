#pragma once
#include <QDialog>
#include <QString>

class QCheckBox;
class QDoubleSpinBox;

namespace kv8m {

// Asked when a channel CSV turns out to be a CHIRP list: the power in watts at or
// below which a channel becomes Low (kept as a preference), and, when appending,
// whether a new zone named after the file should hold the imported channels.
class ChirpImportDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* KEY_LOW_POWER_MAX = "chirp_low_power_max_watts";

    ChirpImportDialog(QWidget* parent, const QString& file_path, bool append);

    double low_power_max_watts() const;
    // The new zone's name, or empty when none is wanted.
    QString zone_name() const;
    // The stored threshold (2 W until the user changes it).
    static double stored_low_power_max_watts();

    void accept() override;

private:
    QDoubleSpinBox* _power_spin = nullptr;
    QCheckBox* _zone_check = nullptr;
    QString _zone_name;
    bool _append;
};

}  // namespace kv8m
