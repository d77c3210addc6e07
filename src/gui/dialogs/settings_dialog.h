#pragma once
#include "gui/codeplug_document.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/dropdowns.h"
#include "kv8m_codeplug/radio_settings.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QCheckBox;
class QSpinBox;

namespace kv8m {
class FormColumns;
}

// The Settings tab and its two dialogs (radio settings, custom firmware settings).
//
// Most controls are plain "one field, one control" rows: a list filled from an
// option table or a spin box with a range. These are described by FieldRow tables
// and built, shown and stored by SettingsFieldForm, which ties each control to its
// RadioSettings field through the configuration block's field table. Only the
// identity rows, the password row and the band start positions are built by hand.
//
// The tab writes every change into the record at once and commits it as one undo step; the
// dialogs work on the record they are given and write it only on "OK".
namespace kv8m {

// One form row. A row with a table is a list filled from it (label as text, stored
// number as item data); a row without one is a spin box over [minimum, maximum].
struct FieldRow {
    const char* label;
    const char* field;  // RadioSettings member name
    const OptionTable& (*table)() = nullptr;
    int minimum = 0;
    int maximum = 0;
    const char* suffix = "";
};

struct FieldGroup {
    const char* title;
    std::vector<FieldRow> rows;
};

// The controls built from FieldRow tables, with their fields.
class SettingsFieldForm {
public:
    // Builds a group box holding a form of the rows; the caller places the box.
    QGroupBox* add_group(const FieldGroup& group, QWidget* parent = nullptr);
    // Adds one row to an existing form.
    void add_row(QFormLayout* form, const FieldRow& row, QWidget* parent);

    // Shows the record: lists select the first item whose data equals the field,
    // spin boxes take the value clamped to their range. A value a list does not
    // offer gets an item of its own; a value outside a spin box's range is noted
    // in its tooltip.
    void load(const RadioSettings& settings);
    // Writes every control's value into its field; a value a spin box could not show
    // is written back as it was unless the user changed the box.
    void store(RadioSettings& settings) const;

    // The control of a field, or nullptr.
    QComboBox* combo(const QString& field) const;
    QSpinBox* spin(const QString& field) const;
    // Every control, in building order.
    QList<QWidget*> controls() const;
    // The boxes add_group built, in building order.
    const QList<QGroupBox*>& groups() const { return _groups; }

private:
    struct Entry {
        const SettingField* field;
        QComboBox* combo;  // exactly one of combo and spin is set
        QSpinBox* spin;
        std::optional<qint64> beyond_range = std::nullopt;  // loaded value the spin box could not show
    };
    std::vector<Entry> _entries;
    QList<QGroupBox*> _groups;
};

// Fills a list from an option table (label as text, stored number as item data).
void fill_option_combo(QComboBox* combo, const OptionTable& table);
// Selects the first item whose data equals the value; when none does, nothing changes.
void set_combo_value(QComboBox* combo, qint64 value);

// A dialog over a form of settings fields, in columns that scroll, with OK and
// Cancel. Writes the record on "OK" only.
class SettingsFormDialog : public QDialog {
    Q_OBJECT
public:
    void load_settings();
    RadioSettings& save_settings();
    void accept() override;

    RadioSettings& settings() { return *_settings; }

    SettingsFieldForm form;
    FormColumns* columns = nullptr;
    QPushButton* ok_button = nullptr;
    QPushButton* cancel_button = nullptr;

protected:
    // settings == nullptr edits a record of defaults held by the dialog.
    SettingsFormDialog(RadioSettings* settings, QWidget* parent);
    // Lays out `above` (may be null), the groups' fields with `heading` (may be null)
    // at the top of the scrolling part, and the buttons; then loads the record and
    // sizes the dialog to the screen.
    void build(QWidget* above, const std::vector<FieldGroup>& groups, QLabel* heading);

private:
    RadioSettings _own;
    RadioSettings* _settings;
};

// "Radio Settings": the settings the tab does not show.
class SettingsDialog : public SettingsFormDialog {
    Q_OBJECT
public:
    explicit SettingsDialog(RadioSettings* settings = nullptr, QWidget* parent = nullptr);
    static const std::vector<FieldGroup>& groups();
};

// "ZELK Custom Firmware Settings".
class CustomFirmwareDialog : public SettingsFormDialog {
    Q_OBJECT
public:
    explicit CustomFirmwareDialog(RadioSettings* settings = nullptr, QWidget* parent = nullptr);
    static const std::vector<FieldGroup>& groups();

    QLabel* info_label = nullptr;
};

}  // namespace kv8m
