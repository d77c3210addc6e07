#pragma once
#include "gui/codeplug_document.h"
#include "kv8m_codeplug/dropdowns.h"

#include <QList>
#include <QScrollArea>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace kv8m {

// The Channels tab's details panel: every field of one channel. It shows the channel
// it was loaded with and writes its values into a record when asked; it never picks
// a channel itself. Each change of a control is reported with `edited(control)`
// after the rules between fields were applied: the RX frequency sets the TX one
// until TX is typed, a mode switch keeps the basics of the shown channel, "Use
// Radio DMR ID" disables the channel's own ID.
class ChannelDetailsPanel : public QScrollArea {
    Q_OBJECT
public:
    explicit ChannelDetailsPanel(QWidget* parent = nullptr);

    // The codeplug the reference lists and the zones line are read from.
    void set_codeplug(const CodeplugPtr& codeplug);
    void populate_contact_dropdown();
    void populate_group_list_dropdown();
    void populate_encryption_dropdown();
    // Follows `change` in the reference lists: records edited in place get their
    // entries' new texts, a list whose records came, went, moved or became listed
    // or unlisted is filled again. True when one was filled (the shown channel's
    // choice is then to be shown again).
    bool refresh_references(const CodeplugChange& change);
    // The zones line reads the zones' names and members.
    static bool zones_line_changed(const CodeplugChange& change);

    void load(const Channel& channel);
    void write(Channel& channel) const;
    // Disabled, the panel shows no channel at all (and forgets which it showed).
    void set_enabled(bool enabled);
    bool is_enabled() const;
    // uuid of the channel the panel shows ("" when none).
    const QString& uuid() const { return _uuid; }
    bool tx_manually_edited() const { return _tx_manually_edited; }

    // The panel has a control for each field of channel_field_table(), made from the
    // table's entry (its kind, label and choices). These names are places in that
    // table, for callers that name a field (the ChannelDetailsPanelFields test holds them
    // to it).
    enum class Field {
        NAME,
        RX_FREQ,
        TX_FREQ,
        MODE,
        POWER,
        SCAN,
        RX_TX,
        TIME_SLOT,
        COLOR_CODE,
        DMR_MODE,
        DMR_MONITOR,
        GROUP_LIST,
        CONTACT,
        ENCRYPTION,
        DMR_BUSY_LOCK,
        TOT,
        ALARM,
        USE_RADIO_ID,
        DMR_ID,
        RX_CTCSS,
        TX_CTCSS,
        SCRAMBLE,
        MODULATION,
        BANDWIDTH,
        ANA_BUSY_LOCK,
        TOT_ANALOG,
        CTDCS_SELECT,
        TAIL_TONE,
        MUTE_CODE
    };
    // The field as shown: a text field's text, a number field's text, a list's
    // current entry, "true"/"false" for the check box.
    QString field_text(Field field) const;
    // Sets the field as the user does: a list picks the entry with exactly that text,
    // or (when it takes typed text) gets the text typed; a number field takes the
    // number; the check box is checked by "true".
    void set_field_text(Field field, const QString& text);
    // The data of a list's current entry (the record uuid, the option value).
    QVariant field_data(Field field) const;
    // A list's entries, in order.
    QStringList field_entries(Field field) const;
    bool field_enabled(Field field) const;
    // Parts of the panel shown only for some channels: the DMR fields, the analog
    // fields, the "In zones: ..." line.
    enum class Section { DMR, ANALOG, ZONES };
    bool section_shown(Section section) const;
    // The zones line: "In zones: Analog, Club", "In no zone", "" without a channel.
    QString zones_text() const;
    // The control of a field, for callers that work it as keyboard and mouse do
    // (keystrokes, focus, size, tool tips); null when the field is no `Control`.
    template <typename Control>
    Control* field_control(Field field) const {
        return qobject_cast<Control*>(_detail_controls().at(static_cast<int>(field)));
    }

signals:
    void edited(QObject* control);

private:
    QWidget* content = nullptr;
    QLabel* hint = nullptr;  // shown while no channel is being edited
    QGroupBox* basic_group = nullptr;
    QGroupBox* dmr_group = nullptr;
    QGroupBox* analog_group = nullptr;

    // The controls of the table's fields, in its order; those with rules of their own
    // are also named.
    std::vector<QWidget*> _controls;
    QLineEdit* name_edit = nullptr;
    QDoubleSpinBox* rx_freq_spin = nullptr;
    QDoubleSpinBox* tx_freq_spin = nullptr;
    QComboBox* mode_combo = nullptr;
    QComboBox* power_combo = nullptr;
    QComboBox* scan_combo = nullptr;
    QLabel* zones_label = nullptr;  // "In zones: Analog, Club"

    QComboBox* time_slot_combo = nullptr;
    QComboBox* contact_combo = nullptr;
    QComboBox* group_list_combo = nullptr;
    QComboBox* encryption_combo = nullptr;
    QComboBox* tot_combo = nullptr;
    QComboBox* alarm_combo = nullptr;
    QSpinBox* dmr_id_spin = nullptr;
    QCheckBox* use_radio_id_check = nullptr;

    QComboBox* modulation_combo = nullptr;
    QComboBox* tot_analog_combo = nullptr;
    QLineEdit* mute_code_edit = nullptr;

    void _on_mode_changed();
    void _on_rx_freq_changed();
    void _on_tx_freq_changed();
    void _on_use_radio_id_changed();
    void _show_mode_group(bool digital);
    QList<QWidget*> _detail_controls() const;
    static void _fill_option_combo(QComboBox* combo, const OptionTable& table);
    static void _select_data(QComboBox* combo, const QVariant& data);
    static std::optional<QString> _tone_from_combo(const QComboBox* combo);
    static void _show_tone(QComboBox* combo, const std::optional<QString>& tone);

    CodeplugPtr _codeplug;
    bool _tx_manually_edited = false;
    QString _uuid;
    bool _enabled = false;
};

}  // namespace kv8m
