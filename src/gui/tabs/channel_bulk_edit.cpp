/*
 * Builds a form for editing many channels at once and writes the values it returns into them. One
 * static table of field descriptions drives it: the dialog makes a control per entry, starting
 * from the value the channels share, and marks a control as changed when it leaves its starting
 * state. values() collects the changed controls, and apply_channel_values() takes such a map and
 * works through each channel's copy, mode before the other fields. The channels themselves are
 * written in a last pass, which is reached when no field and no channel was refused, so an edit
 * lands whole or not at all.
 */
#include "gui/tabs/channel_bulk_edit.h"

#include "gui/tab_helpers.h"
#include "gui/tabs/channel_table.h"
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/dropdowns.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/frequency.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cmath>
#include <map>

namespace kv8m {

namespace {

using F = ChannelPanelField;

// Decides both the group box a field sits in and the channels it applies to: BASIC applies to
// every channel, the other two depend on whether the channel is digital.
enum class Section { BASIC, DMR, ANALOG };
// Picks the control: CHOICE, REFERENCE and TONE become combo boxes filled by choices(), the rest
// line edits, where the kind also selects the typing pattern.
enum class Kind {
    TEXT,       // the name
    FREQ,       // MHz typed
    NUMBER,     // a whole number typed
    HEX,        // the mute code
    CHOICE,     // a list of (text, value)
    REFERENCE,  // contacts, group lists, keys: (text, uuid)
    TONE,       // CTCSS/DCS texts
};

// One row of the form. Both limits are inclusive and are read by number_of() alone, so for other
// kinds they stay 0 and mean nothing.
struct FieldSpec {
    F field;
    const char* label;
    Section section;
    Kind kind;
    qint64 minimum = 0, maximum = 0;  // NUMBER
};

// The fields of the form in the details panel's order. The alarm is left out: the
// channel record does not store it.
const std::vector<FieldSpec>& field_specs() {
    // Built on first use and kept for the whole run, so pointers from spec_of() stay valid. The
    // order here is also the order in which values are applied (mode excepted) and in which
    // skipped and changed fields are listed. A new field needs a case in value_of() and
    // set_value() too, and in choices() if it is a list.
    static const std::vector<FieldSpec> specs = {
        {F::NAME, "Name", Section::BASIC, Kind::TEXT},
        {F::RX_FREQ, "RX Frequency", Section::BASIC, Kind::FREQ},
        {F::TX_FREQ, "TX Frequency", Section::BASIC, Kind::FREQ},
        {F::MODE, "Mode", Section::BASIC, Kind::CHOICE},
        {F::POWER, "Power", Section::BASIC, Kind::CHOICE},
        {F::SCAN, "Scan", Section::BASIC, Kind::CHOICE},
        {F::RX_TX, "RX/TX Permission", Section::BASIC, Kind::CHOICE},
        {F::TIME_SLOT, "Time Slot", Section::DMR, Kind::CHOICE},
        {F::COLOR_CODE, "Color Code", Section::DMR, Kind::NUMBER, 0, 15},
        {F::DMR_MODE, "DCDM", Section::DMR, Kind::CHOICE},
        {F::DMR_MONITOR, "Monitor (Promiscuous)", Section::DMR, Kind::CHOICE},
        {F::CONTACT, "Contact", Section::DMR, Kind::REFERENCE},
        {F::GROUP_LIST, "Group List", Section::DMR, Kind::REFERENCE},
        {F::ENCRYPTION, "Encryption", Section::DMR, Kind::REFERENCE},
        {F::DMR_BUSY_LOCK, "TX Priority (DMR)", Section::DMR, Kind::CHOICE},
        {F::TOT, "Timeout (TOT)", Section::DMR, Kind::CHOICE},
        {F::DMR_ID, "DMR ID", Section::DMR, Kind::NUMBER, 0, 16777215},
        {F::USE_RADIO_ID, "Use Radio DMR ID", Section::DMR, Kind::CHOICE},
        {F::RX_CTCSS, "RX CTCSS/DCS", Section::ANALOG, Kind::TONE},
        {F::TX_CTCSS, "TX CTCSS/DCS", Section::ANALOG, Kind::TONE},
        {F::SCRAMBLE, "Scrambler", Section::ANALOG, Kind::CHOICE},
        {F::MODULATION, "Modulation", Section::ANALOG, Kind::CHOICE},
        {F::BANDWIDTH, "Bandwidth", Section::ANALOG, Kind::CHOICE},
        {F::ANA_BUSY_LOCK, "TX Priority (Analog)", Section::ANALOG, Kind::CHOICE},
        {F::TOT_ANALOG, "TOT (Analog)", Section::ANALOG, Kind::CHOICE},
        {F::CTDCS_SELECT, "CT/DCS Select", Section::ANALOG, Kind::CHOICE},
        {F::TAIL_TONE, "Tail Tone", Section::ANALOG, Kind::CHOICE},
        {F::MUTE_CODE, "Mute Code", Section::ANALOG, Kind::HEX},
    };
    return specs;
}

// Null for a field the table does not have. Callers that accept any field test for this;
// set_value() dereferences the result at once and must be given a field from the table.
const FieldSpec* spec_of(F field) {
    for (const FieldSpec& spec : field_specs())
        if (spec.field == field) return &spec;
    return nullptr;
}

// The values go in as int variants. value_of() returns the same type for these fields, because the
// dialog finds the current entry by comparing the two.
QList<std::pair<QString, QVariant>> pairs(std::initializer_list<std::pair<const char*, int>> entries) {
    QList<std::pair<QString, QVariant>> out;
    for (const auto& [text, value] : entries) out.append({QString::fromLatin1(text), value});
    return out;
}

QList<std::pair<QString, QVariant>> pairs(const OptionTable& table) {
    QList<std::pair<QString, QVariant>> out;
    for (const auto& entry : table) out.append({entry.first, entry.second});
    return out;
}

// The entries of a list field.
QList<std::pair<QString, QVariant>> choices(F field, const Codeplug& codeplug) {
    // Each value listed here must have the type and meaning that value_of() reads and set_value()
    // writes. The text is for display, except that set_field_text() finds an entry by it.
    switch (field) {
        case F::MODE: return pairs({{"Analog", int(ChannelMode::ANALOG)}, {"Digital", int(ChannelMode::DIGITAL)}});
        case F::POWER: return pairs({{"High", int(PowerLevel::HIGH)}, {"Low", int(PowerLevel::LOW)}});
        case F::SCAN: return pairs({{"Add", int(ScanMode::ADD)}, {"Remove", int(ScanMode::REMOVE)}});
        case F::RX_TX: return pairs(RX_TX_VALUES());
        case F::TIME_SLOT: return pairs({{"Slot 1", 0}, {"Slot 2", 1}});
        case F::DMR_MODE: return pairs(DMR_MODE_VALUES());
        case F::DMR_MONITOR: return pairs(DMR_MONITOR_VALUES());
        case F::DMR_BUSY_LOCK:
        case F::ANA_BUSY_LOCK: return pairs(TX_PRIORITY_VALUES());
        case F::TOT:
        case F::TOT_ANALOG: return pairs(TOT_VALUES());
        case F::USE_RADIO_ID: return pairs({{"Yes", 1}, {"No", 0}});
        case F::SCRAMBLE: return pairs(SCRAMBLER_VALUES());
        case F::MODULATION: return pairs(ANALOG_MODULATION_VALUES());
        case F::BANDWIDTH: return pairs(BANDWIDTH_VALUES());
        case F::CTDCS_SELECT: return pairs(CTDCS_SELECT_VALUES());
        case F::TAIL_TONE: return pairs(TAIL_TONE_VALUES());
        case F::CONTACT: {
            // "None" carries an empty uuid, which is how a channel without a reference is stored.
            // It is still a valid variant, unlike the data of the mixed entry, so clearing a
            // reference counts as a real choice.
            QList<std::pair<QString, QVariant>> out{{"None", QString()}};
            for (const ContactPtr& c : codeplug.get_active_contacts())
                out.append(
                    {QStringLiteral("%1: %2 [%3]").arg(QString::number(c->index), c->name, QString::number(c->dmr_id)),
                     c->uuid});
            return out;
        }
        case F::GROUP_LIST: {
            QList<std::pair<QString, QVariant>> out{{"None", QString()}};
            for (const GroupListPtr& g : codeplug.get_active_group_lists())
                out.append({QStringLiteral("%1: %2").arg(QString::number(g->index), g->name), g->uuid});
            return out;
        }
        case F::ENCRYPTION: {
            QList<std::pair<QString, QVariant>> out{{"None", QString()}};
            // Keys are shown one higher than their index: index 0 appears as "1: ...". Contacts
            // and group lists above show their index unchanged. The uuid is what gets stored, so
            // the shown number has no effect on the edit.
            for (const EncryptionKeyPtr& k : codeplug.get_active_encryption_keys())
                out.append({QStringLiteral("%1: %2").arg(QString::number(k->index + 1), k->alias), k->uuid});
            return out;
        }
        case F::RX_CTCSS:
        case F::TX_CTCSS: {
            QList<std::pair<QString, QVariant>> out;
            // "None" is held as an empty string, matching what value_of() gives for a channel
            // without a tone and what set_value() turns back into an absent one.
            for (const QString& tone : CTCSS_DCS_VALUES()) out.append({tone, tone == "None" ? QString() : tone});
            return out;
        }
        default: return {};
    }
}

// A field's value in a channel, as the form holds it (see ChannelFieldValues).
QVariant value_of(const Channel& c, F field) {
    // Whether channels share a value is decided by comparing these results. Typed fields are
    // returned as text, so they are compared in the form the line edit shows; list fields return
    // the data of their combo entry.
    switch (field) {
        case F::NAME: return c.name;
        case F::RX_FREQ: return format_mhz(c.rx_freq);
        case F::TX_FREQ: return format_mhz(c.tx_freq);
        case F::MODE: return int(c.mode);
        case F::POWER: return int(c.power);
        case F::SCAN: return int(c.scan);
        case F::RX_TX: return c.rx_tx;
        case F::TIME_SLOT: return c.dmr_time_slot;
        case F::COLOR_CODE: return QString::number(c.dmr_color_code);
        case F::DMR_MODE: return c.dmr_mode;
        case F::DMR_MONITOR: return c.dmr_monitor;
        case F::CONTACT: return c.contact_uuid;
        case F::GROUP_LIST: return c.group_list_uuid;
        case F::ENCRYPTION: return c.encrypt_uuid;
        case F::DMR_BUSY_LOCK: return c.dmr_busy_lock;
        case F::TOT: return c.tot;
        case F::DMR_ID: return QString::number(c.dmr_id);
        case F::USE_RADIO_ID: return c.use_radio_id ? 1 : 0;
        case F::RX_CTCSS: return c.rx_ctcss.value_or(QString());
        case F::TX_CTCSS: return c.tx_ctcss.value_or(QString());
        case F::SCRAMBLE: return c.scramble;
        case F::MODULATION: return int(c.analog_modulation);
        case F::BANDWIDTH: return c.bandwidth;
        case F::ANA_BUSY_LOCK: return c.ana_busy_lock;
        case F::TOT_ANALOG: return c.analog_timeout();
        case F::CTDCS_SELECT: return c.ctdcs_select;
        case F::TAIL_TONE: return c.tail_tone;
        // The low 32 bits as eight upper-case hex digits, zero-padded: 0x1A2B becomes "00001A2B".
        case F::MUTE_CODE: return QStringLiteral("%1").arg(c.mute_code & 0xFFFFFFFF, 8, 16, QChar('0')).toUpper();
        default: return {};
    }
}

// Turns typed MHz into the channel's stored unit. Both ends of the range are accepted, so 0 passes
// here and the RX frequency needs its own check in set_value().
qint64 frequency_of(const QString& text) {
    const std::optional<double> value = parse_mhz_text(text);
    if (!value) throw Error(QStringLiteral("'%1' is not a frequency").arg(text));
    if (*value < 0.0 || *value > 1000.0) throw Error("Frequency must be 0-1000 MHz");
    return mhz_to_units(*value);
}

// Empty text fails the conversion and is refused like an out-of-range number. A color code of 16,
// for example, throws "Color Code must be 0-15".
qint64 number_of(const FieldSpec& spec, const QString& text) {
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    if (!ok || value < spec.minimum || value > spec.maximum)
        throw Error(QStringLiteral("%1 must be %2-%3").arg(spec.label).arg(spec.minimum).arg(spec.maximum));
    return value;
}

// Writes a value into a channel; throws Error where it does not fit.
void set_value(Channel& c, F field, const QVariant& v) {
    // The entry is needed for the limits of the NUMBER fields. Fields that come from a combo box
    // are converted without a range check, since their values were taken from the list.
    const FieldSpec& spec = *spec_of(field);
    switch (field) {
        case F::NAME: c.name = fit_encoded_text(v.toString(), ChannelTableWidget::NAME_MAX_LENGTH); break;
        case F::RX_FREQ:
            // The frequency is already stored when the zero check throws, so the channel passed in
            // may be left half edited. apply_channel_values() therefore passes a copy and drops it
            // when anything was refused.
            c.rx_freq = frequency_of(v.toString());
            // A channel without RX frequency is an empty slot: it would be dropped.
            if (c.rx_freq == 0) throw Error("an RX frequency of 0 would delete the channel");
            break;
        case F::TX_FREQ: c.tx_freq = frequency_of(v.toString()); break;
        case F::MODE: c.mode = ChannelMode(v.toInt()); break;
        case F::POWER: c.power = PowerLevel(v.toInt()); break;
        case F::SCAN: c.scan = ScanMode(v.toInt()); break;
        case F::RX_TX: c.rx_tx = v.toInt(); break;
        case F::TIME_SLOT: c.dmr_time_slot = v.toInt(); break;
        case F::COLOR_CODE: c.dmr_color_code = int(number_of(spec, v.toString())); break;
        case F::DMR_MODE: c.dmr_mode = v.toInt(); break;
        case F::DMR_MONITOR: c.dmr_monitor = v.toInt(); break;
        case F::CONTACT: c.contact_uuid = v.toString(); break;
        case F::GROUP_LIST: c.group_list_uuid = v.toString(); break;
        case F::ENCRYPTION: c.encrypt_uuid = v.toString(); break;
        case F::DMR_BUSY_LOCK: c.dmr_busy_lock = v.toInt(); break;
        case F::TOT: c.tot = v.toInt(); break;
        case F::DMR_ID: c.dmr_id = number_of(spec, v.toString()); break;
        case F::USE_RADIO_ID: c.use_radio_id = v.toInt() != 0; break;
        case F::RX_CTCSS:
            // An empty string is the list's "None" and becomes an absent tone rather than a tone
            // with empty text.
            c.rx_ctcss = v.toString().isEmpty() ? std::nullopt : std::optional<QString>(v.toString());
            break;
        case F::TX_CTCSS:
            c.tx_ctcss = v.toString().isEmpty() ? std::nullopt : std::optional<QString>(v.toString());
            break;
        case F::SCRAMBLE: c.scramble = v.toInt(); break;
        case F::MODULATION: c.analog_modulation = AnalogModulation(v.toInt()); break;
        case F::BANDWIDTH: c.bandwidth = v.toInt(); break;
        case F::ANA_BUSY_LOCK: c.ana_busy_lock = v.toInt(); break;
        case F::TOT_ANALOG: c.set_analog_timeout(v.toInt()); break;
        case F::CTDCS_SELECT: c.ctdcs_select = v.toInt(); break;
        case F::TAIL_TONE: c.tail_tone = v.toInt(); break;
        case F::MUTE_CODE: {
            bool ok = false;
            // Parsed as 64-bit because the highest code, FFFFFFFF (4294967295), does not fit a
            // signed 32-bit int. Fewer digits are fine: "1A" gives 26. Empty text is refused.
            const qint64 code = v.toString().toLongLong(&ok, 16);
            if (!ok || code < 0 || code > 0xFFFFFFFFLL) throw Error("Mute code must be up to 8 hex digits");
            c.mute_code = code;
            break;
        }
        default: break;
    }
}

}  // namespace

QString channel_field_label(ChannelPanelField field) {
    const FieldSpec* spec = spec_of(field);
    return spec ? QString::fromLatin1(spec->label) : QString();
}

// A field outside the table applies to no channel. The caller passes the mode to test against,
// which lets apply_channel_values() ask about the mode a channel is about to have.
bool channel_field_applies(ChannelPanelField field, bool digital) {
    const FieldSpec* spec = spec_of(field);
    if (!spec) return false;
    switch (spec->section) {
        case Section::BASIC: return true;
        case Section::DMR: return digital;
        case Section::ANALOG: return !digital;
    }
    return false;
}

// Works in two passes: all edits are made on copies while refusals are collected, then the copies
// are written back if there were none. A bad value in the last channel thus leaves the first one
// untouched.
ChannelBulkEditResult apply_channel_values(const std::vector<ChannelPtr>& channels, const ChannelFieldValues& values) {
    ChannelBulkEditResult result;
    // Per field, the number of channels it did not apply to. Such a skip is reported but does not
    // stop the edit.
    std::map<int, int> skipped;
    std::vector<Channel> edited;
    edited.reserve(channels.size());
    for (const ChannelPtr& channel : channels) {
        Channel copy = *channel;
        // Taken from the original, so a message names the channel as the user knows it even when
        // the edit renames it.
        const QString who = QStringLiteral("Channel %1 \"%2\"").arg(QString::number(channel->position), channel->name);
        // Becomes true once a value has been accepted for this channel, even one equal to what it
        // already had.
        bool given = false;
        // The mode first: it decides which of the other fields apply.
        if (values.contains(int(F::MODE))) {
            // Setting the mode is a plain conversion that throws no Error, so it stands outside
            // the try block. If the mode becomes analog and a color code is also given, a formerly
            // digital channel skips the color code.
            set_value(copy, F::MODE, values.value(int(F::MODE)));
            given = true;
        }
        for (const FieldSpec& spec : field_specs()) {
            if (spec.field == F::MODE || !values.contains(int(spec.field))) continue;
            // Tested against the copy, whose mode may just have changed, not against the channel
            // as it was.
            if (!channel_field_applies(spec.field, copy.is_digital())) {
                ++skipped[int(spec.field)];
                continue;
            }
            // Caught per field so that the loop goes on and one run reports every bad value, for
            // example: Channel 5 "Relay": Color Code: Color Code must be 0-15.
            try {
                set_value(copy, spec.field, values.value(int(spec.field)));
                given = true;
            } catch (const Error& e) {
                result.refused << QStringLiteral("%1: %2: %3").arg(who, QString::fromLatin1(spec.label), e.message());
            }
        }
        try {
            // Runs after all fields are set, so the channel is judged as a whole and not in a
            // half-edited state. If it throws, the copy keeps its previous content and the refusal
            // blocks the write below.
            copy = Channel::make(copy);
        } catch (const Error& e) {
            result.refused << QStringLiteral("%1: %2").arg(who, e.message());
        }
        if (given) ++result.channels;
        // Added even when refused: the write-back pairs copies and channels by position, so both
        // lists must stay the same length and order.
        edited.push_back(std::move(copy));
    }
    // Walks the table instead of the map, so the skipped fields come out in form order rather than
    // by enum number.
    for (const FieldSpec& spec : field_specs())
        if (auto it = skipped.find(int(spec.field)); it != skipped.end())
            result.skipped.append({QString::fromLatin1(spec.label), it->second});
    // Resets the count, since channels were counted while their copies were edited and none of
    // them is written. The skipped fields stay in the result.
    if (!result.refused.isEmpty()) {
        result.channels = 0;
        return result;
    }
    // Assigns into the existing objects instead of swapping pointers, so everyone holding one of
    // these channels sees the edit.
    for (size_t i = 0; i < channels.size(); ++i) *channels[i] = edited[i];
    return result;
}

// ---- the form ------------------------------------------------------------------------

ChannelBulkEditDialog::ChannelBulkEditDialog(QWidget* parent, const Codeplug& codeplug,
                                             const std::vector<ChannelPtr>& channels)
    : QDialog(parent), _count(int(channels.size())) {
    // Counted once, from the modes at opening. _update_summary() relies on it as long as the mode
    // field is unchanged.
    for (const ChannelPtr& c : channels) _digital += c->is_digital() ? 1 : 0;
    setWindowTitle(QStringLiteral("Edit %1").arg(count_text(qint64(channels.size()), QStringLiteral("Channel"))));
    setObjectName("channel_bulk_edit");
    auto* layout = new QVBoxLayout(this);
    const int digital = _digital;
    auto* intro = new QLabel(
        QStringLiteral("Editing %1 (%2 digital, %3 analog). Each field shows the value the channels share, "
                       "or %4 where they differ; only the fields you change are applied. Digital (DMR) fields "
                       "apply to digital channels only, analog fields to analog channels only.")
            .arg(channels.size())
            .arg(digital)
            .arg(int(channels.size()) - digital)
            .arg(MIXED_TEXT),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* columns = new QHBoxLayout;
    layout->addLayout(columns);
    std::map<Section, QFormLayout*> forms;
    // This list sets the left-to-right order of the boxes, and its keys must cover every Section,
    // since the loop below looks up each field's form by section.
    for (auto [section, title] :
         {std::pair{Section::BASIC, "Basic Settings"}, std::pair{Section::DMR, "Digital (DMR) Settings"},
          std::pair{Section::ANALOG, "Analog (FM) Settings"}}) {
        auto* group = new QGroupBox(QString::fromLatin1(title), this);
        forms[section] = new QFormLayout(group);
        columns->addWidget(group, 1, Qt::AlignTop);
    }

    for (const FieldSpec& spec : field_specs()) {
        FieldControl control;
        // The value shared by the channels the field applies to (all of them when it
        // applies to none), or none.
        std::vector<ChannelPtr> using_it;
        // Channels the field does not apply to are left out so their unused values cannot make it
        // look mixed. With three digital channels on color code 1 and two analog ones holding 0,
        // the field shows 1.
        for (const ChannelPtr& c : channels)
            if (channel_field_applies(spec.field, c->is_digital())) using_it.push_back(c);
        // For a selection of analog channels the DMR fields still show their stored values; they
        // come into use if the form switches the mode to digital.
        if (using_it.empty()) using_it = channels;
        // With no channels at all there is no first one to read, so the shared value stays an
        // invalid variant.
        QVariant shared = using_it.empty() ? QVariant() : value_of(*using_it.front(), spec.field);
        for (const ChannelPtr& c : using_it)
            if (value_of(*c, spec.field) != shared) control.mixed = true;
        const QString name = QStringLiteral("bulk_%1").arg(int(spec.field));
        QWidget* widget = nullptr;
        if (spec.kind == Kind::CHOICE || spec.kind == Kind::REFERENCE || spec.kind == Kind::TONE) {
            auto* combo = new QComboBox(this);
            for (const auto& [text, value] : choices(spec.field, codeplug)) combo->addItem(text, value);
            if (control.mixed) {
                // The mixed entry holds an invalid variant, which _mark_changed() can tell apart
                // from every real choice, "None" included.
                combo->insertItem(0, MIXED_TEXT, QVariant());
                // Needed because inserting above the current entry moves the selection down with
                // it, which would leave the first real value selected.
                combo->setCurrentIndex(0);
            } else {
                int index = combo->findData(shared);
                if (index < 0) {
                    // A value the list lacks (from a file) is shown as it is, so the
                    // edit of another field keeps it.
                    combo->addItem(QStringLiteral("Other (%1)").arg(shared.toString()), shared);
                    index = combo->count() - 1;
                }
                combo->setCurrentIndex(index);
            }
            // The starting index is the reference for "changed", so it is taken after the mixed or
            // "Other" entry has been added and selected.
            combo->setProperty("kv8m_initial", combo->currentIndex());
            // The width follows the minimum length set below instead of the longest entry, so one
            // long contact text does not widen the whole column.
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            // Wide enough for a record name (16 characters), which most lists hold.
            combo->setMinimumContentsLength(ChannelTableWidget::NAME_MAX_LENGTH);
            show_full_texts(combo);
            // Connected after the starting selection is made: _mark_changed() works on the entry
            // in _fields, which is inserted at the end of this pass.
            connect(combo, &QComboBox::currentIndexChanged, this, [this, field = spec.field] { _mark_changed(field); });
            control.combo = combo;
            widget = combo;
        } else {
            auto* edit = new QLineEdit(this);
            if (spec.kind == Kind::TEXT) {
                edit->setMaxLength(ChannelTableWidget::NAME_MAX_LENGTH);
                watch_text_field(edit, ChannelTableWidget::NAME_MAX_LENGTH);
            } else {
                // These patterns limit typing, not range. "446.00625" can be typed and a sixth
                // decimal cannot, while "9999" passes here and is refused by frequency_of(). Eight
                // digits are enough for the largest DMR ID, 16777215. All three allow an empty
                // field.
                const char* pattern = spec.kind == Kind::FREQ  ? "[0-9]{0,4}([.][0-9]{0,5})?"
                                      : spec.kind == Kind::HEX ? "[0-9A-Fa-f]{0,8}"
                                                               : "[0-9]{0,8}";
                edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
            }
            // A mixed field keeps an empty text and shows the marker as a placeholder, so the
            // marker can never be read back as a value.
            if (control.mixed)
                edit->setPlaceholderText(MIXED_TEXT);
            else
                edit->setText(shared.toString());
            // Read back from the control rather than from the shared value, because a line edit
            // with a maximum length may have shortened the text. Otherwise the comparison in
            // _mark_changed() would see a change nobody made.
            edit->setProperty("kv8m_initial", edit->text());
            connect(edit, &QLineEdit::textChanged, this, [this, field = spec.field] { _mark_changed(field); });
            control.edit = edit;
            widget = edit;
        }
        widget->setObjectName(name);
        control.label = new QLabel(QString::fromLatin1(spec.label) + ":", this);
        control.label->setBuddy(widget);
        forms[spec.section]->addRow(control.label, widget);
        // The stored copy holds pointers to widgets owned by the dialog, so _mark_changed() can
        // later reach the label to set it bold.
        _fields.insert(int(spec.field), control);
    }

    _summary = new QLabel(this);
    _summary->setObjectName("summary_label");
    _summary->setWordWrap(true);
    layout->addWidget(_summary);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // The button reads "Apply" but just accepts the dialog. The channels are untouched at that
    // point; the changes are available from values().
    buttons->button(QDialogButtonBox::Ok)->setText("Apply");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    guard_wheel(this);
    _update_summary();
}

// Works out the state afresh on each signal instead of latching it, so going back to the starting
// value clears the mark and takes the field out of values().
void ChannelBulkEditDialog::_mark_changed(ChannelPanelField field) {
    FieldControl& control = _fields[int(field)];
    if (control.combo) {
        // The second test rules out the mixed entry and an empty selection, both of which have
        // invalid data. "None" passes it, as an empty string is still a valid variant.
        control.changed = control.combo->currentIndex() != control.combo->property("kv8m_initial").toInt() &&
                          control.combo->currentData().isValid();
    } else {
        // Compares text, not numbers: a color code "1" retyped as "01" counts as changed. Emptying
        // a field that had a shared value is a change as well, and a number or frequency left that
        // way is refused when applied.
        const QString text = control.edit->text();
        // Emptying a mixed field leaves it mixed.
        control.changed = text != control.edit->property("kv8m_initial").toString() &&
                          !(control.mixed && text.isEmpty());
    }
    QFont font = control.label->font();
    font.setBold(control.changed);
    control.label->setFont(font);
    _update_summary();
}

void ChannelBulkEditDialog::_update_summary() {
    // Which channels each changed field reaches, as the channels' modes are now (a
    // mode changed in the form moves them all).
    QStringList changed;
    // An unknown field gives a default entry that is not changed, and the combo box is looked at
    // after that test, so no null pointer is followed.
    const bool mode_set = _fields.value(int(F::MODE)).changed;
    const bool to_digital = mode_set &&
                            _fields.value(int(F::MODE)).combo->currentData().toInt() == int(ChannelMode::DIGITAL);
    for (const FieldSpec& spec : field_specs()) {
        if (!_fields.value(int(spec.field)).changed) continue;
        int reached = _count;
        // Mirrors apply_channel_values(), where the new mode is set first. Of 10 channels, 4 of
        // them digital, a DMR field reaches 4 and an analog field 6; once the mode is changed to
        // Digital the counts are 10 and 0.
        if (spec.section == Section::DMR) reached = mode_set ? (to_digital ? _count : 0) : _digital;
        if (spec.section == Section::ANALOG) reached = mode_set ? (to_digital ? 0 : _count) : _count - _digital;
        changed << QStringLiteral("%1 (%2 of %3)").arg(QString::fromLatin1(spec.label)).arg(reached).arg(_count);
    }
    _summary->setText(changed.isEmpty() ? QStringLiteral("Nothing changed yet.")
                                        : QStringLiteral("To apply: %1.").arg(changed.join(QStringLiteral(", "))));
}

// For a mixed field a combo box returns the marker text, since that is its selected entry, while a
// line edit returns an empty string because its marker is a placeholder.
QString ChannelBulkEditDialog::field_text(ChannelPanelField field) const {
    const FieldControl control = _fields.value(int(field));
    if (control.combo) return control.combo->currentText();
    if (control.edit) return control.edit->text();
    return {};
}

// Describes the channels as they were at opening: it stays true after the user has chosen a new
// value.
bool ChannelBulkEditDialog::is_mixed(ChannelPanelField field) const { return _fields.value(int(field)).mixed; }
bool ChannelBulkEditDialog::is_changed(ChannelPanelField field) const { return _fields.value(int(field)).changed; }

// Takes the same path as user input, because the controls' signals update the changed mark and the
// summary. A text the list does not have is ignored. A line edit takes the text without asking its
// validator, so the checks in set_value() still matter.
void ChannelBulkEditDialog::set_field_text(ChannelPanelField field, const QString& text) {
    const FieldControl control = _fields.value(int(field));
    if (control.combo) {
        const int index = control.combo->findText(text);
        if (index >= 0) control.combo->setCurrentIndex(index);
    } else if (control.edit) {
        control.edit->setText(text);
    }
}

// Holds the changed fields alone, keyed by field number, so untouched and still mixed fields keep
// their separate values in each channel.
ChannelFieldValues ChannelBulkEditDialog::values() const {
    ChannelFieldValues out;
    for (auto it = _fields.begin(); it != _fields.end(); ++it) {
        if (!it->changed) continue;
        // Combo boxes give the entry's data and line edits the raw text, the forms set_value()
        // expects. Typed numbers are not checked until they are applied.
        out.insert(it.key(), it->combo ? it->combo->currentData() : QVariant(it->edit->text()));
    }
    return out;
}

}  // namespace kv8m
