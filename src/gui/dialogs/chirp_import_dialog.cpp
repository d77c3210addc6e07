/*
 * Asks how a CHIRP CSV is to be brought in and keeps the answers for the caller. The constructor
 * fills the power box from the stored preference, and Import writes it back in accept() before the
 * dialog closes. The caller then reads low_power_max_watts() and zone_name().
 */
#include "gui/dialogs/chirp_import_dialog.h"

#include "gui/preferences.h"
#include "kv8m_codeplug/chirp_csv.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kv8m {

// completeBaseName() drops only the last suffix, so "site.north.csv" offers a zone named
// "site.north".
ChirpImportDialog::ChirpImportDialog(QWidget* parent, const QString& file_path, bool append)
    : QDialog(parent), _zone_name(QFileInfo(file_path).completeBaseName()), _append(append) {
    setWindowTitle("Import CHIRP CSV");
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(QStringLiteral("%1 is a CHIRP channel list. Its analog channels come in as they are; "
                                            "DMR rows become digital channels with colour code 1 and time slot 1, "
                                            "other modes are left out. Every row skipped or changed is reported.")
                                 .arg(QFileInfo(file_path).fileName()));
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* form = new QFormLayout;
    _power_spin = new QDoubleSpinBox;
    _power_spin->setObjectName("low_power_spin");
    _power_spin->setRange(0.0, 100.0);
    _power_spin->setDecimals(1);
    _power_spin->setSingleStep(0.5);
    _power_spin->setSuffix(" W");
    // The spin box fits the value to the range and decimals set above: a stored 120 becomes 100.0,
    // a stored 2.26 becomes 2.3.
    _power_spin->setValue(stored_low_power_max_watts());
    form->addRow("Low power at or below:", _power_spin);
    layout->addLayout(form);

    _zone_check = new QCheckBox(QStringLiteral("Put the imported channels in a new zone \"%1\"").arg(_zone_name));
    _zone_check->setObjectName("new_zone_check");
    // The box starts unchecked, so a zone is made only on request.
    _zone_check->setVisible(append);
    layout->addWidget(_zone_check);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText("Import");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

double ChirpImportDialog::low_power_max_watts() const { return _power_spin->value(); }

QString ChirpImportDialog::zone_name() const { return _append && _zone_check->isChecked() ? _zone_name : QString(); }

double ChirpImportDialog::stored_low_power_max_watts() {
    return Preferences().value(KEY_LOW_POWER_MAX, CHIRP_LOW_POWER_MAX_WATTS).toDouble();
}

// QDialog::accept is virtual, so the Import button connected to it lands here. Cancel goes to
// reject() instead and leaves the preference as it was.
void ChirpImportDialog::accept() {
    Preferences().setValue(KEY_LOW_POWER_MAX, _power_spin->value());
    QDialog::accept();
}

}  // namespace kv8m
