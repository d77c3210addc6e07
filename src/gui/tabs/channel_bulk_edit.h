#pragma once
#include "gui/codeplug_document.h"
#include "gui/tabs/channel_details_panel.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

// Editing many channels at once: "Edit Selected..." of the Channels tab.
//
// The form has every field of the details panel. Each starts unchanged: it shows the
// value the selected channels share, or "(mixed)" where they differ; only the fields
// the user changes are applied, each to the channels it applies to (a DMR field to
// the digital channels, an analog field to the analog ones, after a mode the edit
// sets). A value that does not fit a channel refuses the whole edit.
namespace kv8m {

using ChannelPanelField = ChannelDetailsPanel::Field;

// What the form holds for a field: a value of the field's kind (text for names and
// tones, an option's stored number, a uuid, a number of frequency units, a bool), or
// for the fields typed as text (numbers, frequencies, the mute code) the text typed.
using ChannelFieldValues = QHash<int, QVariant>;

struct ChannelBulkEditResult {
    int channels = 0;  // channels that were given at least one value
    // Per field label, the channels it was not applied to because it does not apply
    // to their mode ("Color Code" -> 3).
    QList<std::pair<QString, int>> skipped;
    // Filled when the edit was refused (and nothing was changed): one line per
    // channel and value, 'Channel 3 "Marine 16": Color code must be 0-15'.
    QStringList refused;
};

// Applies the values to the channels: all of them, or (when any value does not fit
// a channel) none.
ChannelBulkEditResult apply_channel_values(const std::vector<ChannelPtr>& channels, const ChannelFieldValues& values);

// The label of a field in the forms ("Color Code").
QString channel_field_label(ChannelPanelField field);
// Whether a field applies to a channel of that mode.
bool channel_field_applies(ChannelPanelField field, bool digital);

class ChannelBulkEditDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* MIXED_TEXT = "(mixed)";

    ChannelBulkEditDialog(QWidget* parent, const Codeplug& codeplug, const std::vector<ChannelPtr>& channels);

    // The field as shown: a list's entry, a text field's text ("" while mixed).
    QString field_text(ChannelPanelField field) const;
    bool is_mixed(ChannelPanelField field) const;
    bool is_changed(ChannelPanelField field) const;
    // Sets a field as the user does: a list picks the entry with that text, a text
    // field takes the text. The field counts as changed.
    void set_field_text(ChannelPanelField field, const QString& text);
    // The changed fields and their values.
    ChannelFieldValues values() const;

private:
    struct FieldControl {
        QComboBox* combo = nullptr;
        QLineEdit* edit = nullptr;
        QLabel* label = nullptr;
        bool mixed = false;
        bool changed = false;
    };
    void _mark_changed(ChannelPanelField field);
    void _update_summary();

    QHash<int, FieldControl> _fields;
    QLabel* _summary = nullptr;
    int _count = 0;
    int _digital = 0;
};

}  // namespace kv8m
