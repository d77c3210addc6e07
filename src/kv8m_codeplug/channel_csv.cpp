// Channel CSV layout and the row <-> Channel mapping.
#include "kv8m_codeplug/channel_csv.h"

#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/csv_reader.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/dropdowns.h"
#include "kv8m_codeplug/errors.h"

#include <QHash>
#include <cmath>

namespace kv8m {
namespace {

constexpr int FREQ_MULTIPLIER = 100000;  // frequency units (10 Hz) per MHz
constexpr int NAME_MAX_LENGTH = 16;

// Headers read by the importer only.
const QString DCDM = QStringLiteral("DCDM");
const QString ANA_MUTE_CODE = QStringLiteral("ANA Mute Code");

QString label_of(const OptionTable& table, int value) {
    for (const auto& entry : table)
        if (entry.second == value) return entry.first;
    return QString();
}

int value_of(const OptionTable& table, const QString& label) {
    for (const auto& entry : table)
        if (entry.first == label) return entry.second;
    return 0;
}

QString format_mhz(qint64 units) { return QString::number(double(units) / FREQ_MULTIPLIER, 'f', 5); }

qint64 parse_mhz(const QString& header, const QString& text) {
    bool ok = false;
    const double mhz = text.toDouble(&ok);
    // Far beyond any radio band, but the limit keeps the conversion to units defined.
    if (!ok || !std::isfinite(mhz) || std::fabs(mhz) > 1e12)
        throw Error(QStringLiteral("%1 '%2' is not a frequency in MHz").arg(header, text));
    return qint64(std::nearbyint(mhz * FREQ_MULTIPLIER));
}

qint64 parse_whole(const QString& header, const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (!ok || value < INT32_MIN || value > INT32_MAX)
        throw Error(QStringLiteral("%1 '%2' is not a whole number").arg(header, text));
    return value;
}

qint64 parse_hex(const QString& header, const QString& text) {
    bool ok = false;
    const qulonglong value = text.toULongLong(&ok, 16);
    if (!ok || value > 0xFFFFFFFFull)
        throw Error(QStringLiteral("%1 '%2' is not a hexadecimal number").arg(header, text));
    return qint64(value);
}

// A row that holds nothing: a blank line, or only empty cells.
bool is_blank(const QStringList& cells) {
    for (const QString& cell : cells)
        if (!cell.isEmpty()) return false;
    return true;
}

}  // namespace

const QStringList& CHANNEL_CSV_HEADERS() {
    static const QStringList headers{
        "Channel Number", "Rx Frequency",    "Tx Frequency", "Channel Type",    "Power",
        "Scan Add",       "RX/TX",           "Channel Name", "TG List",         "Contact",
        "DMR Enrcypt",    "DMR Mode",        "Timeslot",     "Colour Code",     "DMR Politely TX",
        "DMR TOT",        "Promiscuos Mode", "Channel ID",   "ID Select",       "Alarm",
        "RX TONE",        "TX TONE",         "Bandwidth (kHz)", "Busy Lock",    "ANA TOT",
        "Tail Tone",      "Scrambler",       "DCS Type",     "ANA Mute Code 1", "ANA Mute Code 2",
        "ANA Mute Code 3", "AM_FM RX",
    };
    return headers;
}

QString csv_tot_label(int index) {
    if (index == 0) return "Off";
    const QString label = label_of(TOT_VALUES(), index);
    return label.isEmpty() ? QString::number(index) + "s" : label;
}

int csv_tot_value(const QString& text) {
    if (text.isEmpty() || text == "Off") return 0;
    for (const auto& entry : TOT_VALUES())
        if (entry.first == text) return entry.second;
    if (text.endsWith('s')) {
        bool ok = false;
        const int index = text.chopped(1).toInt(&ok);
        return ok ? index : 0;
    }
    return 0;
}

// ---- CSV text ----------------------------------------------------------------------

QList<QStringList> parse_csv_records(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    CsvReader reader(bytes.constData(), bytes.constData() + bytes.size());
    QList<QStringList> records;
    std::vector<QByteArrayView> cells;
    while (reader.next(cells)) {
        QStringList record;
        record.reserve(qsizetype(cells.size()));
        for (const QByteArrayView& cell : cells) record.append(QString::fromUtf8(cell));
        records.append(record);
    }
    return records;
}

QString csv_record_line(const QStringList& cells) {
    QString line;
    for (qsizetype k = 0; k < cells.size(); ++k) {
        if (k) line += ',';
        const QString& cell = cells.at(k);
        if (cell.contains(',') || cell.contains('"') || cell.contains('\n') || cell.contains('\r')) {
            QString quoted = cell;
            quoted.replace("\"", "\"\"");
            line += '"' + quoted + '"';
        } else {
            line += cell;
        }
    }
    return line + "\r\n";
}

// ---- export --------------------------------------------------------------------------

QStringList channel_to_csv_row(const Channel& c, const ChannelCsvReferences& refs) {
    const bool digital = c.is_digital();
    auto d = [digital](const QString& text) { return digital ? text : QString(); };
    auto a = [digital](const QString& text) { return digital ? QString() : text; };
    return {
        QString::number(c.position),
        format_mhz(c.rx_freq),
        format_mhz(c.tx_freq),
        digital ? "Digital" : "Analog",
        c.power == PowerLevel::HIGH ? "High" : "Low",
        c.scan == ScanMode::ADD ? "Add" : "Remove",
        label_of(RX_TX_VALUES(), c.rx_tx),
        c.name,
        digital ? refs.group_list_name(c.group_list_uuid) : QString(),
        digital ? refs.contact_name(c.contact_uuid) : QString(),
        digital ? refs.encryption_key_name(c.encrypt_uuid) : QString(),
        d(label_of(DMR_MODE_VALUES(), c.dmr_mode)),
        d(QString::number(c.dmr_time_slot + 1)),
        d(QString::number(c.dmr_color_code)),
        d(label_of(TX_PRIORITY_VALUES(), c.dmr_busy_lock)),
        d(csv_tot_label(c.tot)),
        d(label_of(DMR_MONITOR_VALUES(), c.dmr_monitor)),
        d(QString::number(c.dmr_id)),
        d(c.use_radio_id ? "Radio ID" : "Channel ID"),
        d(label_of(ALARM_VALUES(), c.alarm)),
        a(c.rx_ctcss.value_or(QString())),
        a(c.tx_ctcss.value_or(QString())),
        a(c.bandwidth == 1 ? "12.5" : "25"),
        a(label_of(TX_PRIORITY_VALUES(), c.ana_busy_lock)),
        a(csv_tot_label(c.tot_analog)),
        a(label_of(TAIL_TONE_VALUES(), c.tail_tone)),
        a(label_of(SCRAMBLER_VALUES(), c.scramble)),
        a(label_of(CTDCS_SELECT_VALUES(), c.ctdcs_select)),
        a(c.mute_code ? QStringLiteral("%1").arg(c.mute_code, 8, 16, QChar('0')).toUpper() : QString()),
        "0",
        "0",
        a(label_of(ANALOG_MODULATION_VALUES(), int(c.analog_modulation))),
    };
}

QByteArray channels_to_csv(const std::vector<ChannelPtr>& channels, const ChannelCsvReferences& refs) {
    QString text = csv_record_line(CHANNEL_CSV_HEADERS());
    for (const ChannelPtr& channel : channels)
        if (channel && !channel->is_empty()) text += csv_record_line(channel_to_csv_row(*channel, refs));
    return text.toUtf8();
}

// ---- import --------------------------------------------------------------------------

ChannelCsvRow::ChannelCsvRow(const QStringList& headers, const QStringList& cells)
    : _headers(headers), _cells(cells) {}

bool ChannelCsvRow::has(const QString& header) const {
    const qsizetype k = _headers.indexOf(header);
    return k >= 0 && k < _cells.size();
}

QString ChannelCsvRow::value(const QString& header, const QString& fallback) const {
    const qsizetype k = _headers.indexOf(header);
    return (k >= 0 && k < _cells.size()) ? _cells.at(k) : fallback;
}

void apply_csv_row(Channel& c, const ChannelCsvRow& row, const ChannelCsvReferences& refs) {
    c.name = row.value("Channel Name", QString()).left(NAME_MAX_LENGTH);
    c.rx_freq = parse_mhz("Rx Frequency", row.value("Rx Frequency", "0"));
    c.tx_freq = parse_mhz("Tx Frequency", row.value("Tx Frequency", "0"));
    c.mode = row.value("Channel Type", "Analog") == "Digital" ? ChannelMode::DIGITAL : ChannelMode::ANALOG;
    c.power = row.value("Power", "High") == "High" ? PowerLevel::HIGH : PowerLevel::LOW;
    c.scan = row.value("Scan Add", "Add") == "Add" ? ScanMode::ADD : ScanMode::REMOVE;
    c.rx_tx = value_of(RX_TX_VALUES(), row.value("RX/TX", "RX+TX"));

    if (c.is_digital()) {
        c.group_list_uuid = refs.group_list_uuid(row.value("TG List", "None"));
        c.contact_uuid = refs.contact_uuid(row.value("Contact", "None"));
        c.encrypt_uuid = refs.encryption_key_uuid(row.value("DMR Enrcypt", "None"));
        const QString slot = row.value("Timeslot", "1");
        c.dmr_time_slot = slot.isEmpty() ? 0 : int(parse_whole("Timeslot", slot) - 1);
        const QString color = row.value("Colour Code", "1");
        c.dmr_color_code = color.isEmpty() ? 1 : int(parse_whole("Colour Code", color));
        c.dmr_busy_lock = value_of(TX_PRIORITY_VALUES(), row.value("DMR Politely TX", "No Restriction"));
        c.tot = csv_tot_value(row.value("DMR TOT", "Off"));
        c.dmr_monitor = value_of(DMR_MONITOR_VALUES(), row.value("Promiscuos Mode", "Off"));
        const QString id = row.value("Channel ID", "0");
        c.dmr_id = id.isEmpty() ? 0 : parse_whole("Channel ID", id);
        c.use_radio_id = row.value("ID Select", "Radio ID") == "Radio ID";
        c.alarm = value_of(ALARM_VALUES(), row.value("Alarm", "Disabled"));
        c.dmr_mode = value_of(DMR_MODE_VALUES(), row.value(DCDM, "Off"));
    } else {
        const QString rx_tone = row.value("RX TONE", QString());
        const QString tx_tone = row.value("TX TONE", QString());
        c.rx_ctcss = rx_tone.isEmpty() ? std::nullopt : std::optional<QString>(rx_tone);
        c.tx_ctcss = tx_tone.isEmpty() ? std::nullopt : std::optional<QString>(tx_tone);
        c.bandwidth = row.value("Bandwidth (kHz)", "25") == "12.5" ? 1 : 0;
        c.ana_busy_lock = value_of(TX_PRIORITY_VALUES(), row.value("Busy Lock", "No Restriction"));
        c.tot_analog = csv_tot_value(row.value("ANA TOT", "Off"));
        c.tail_tone = value_of(TAIL_TONE_VALUES(), row.value("Tail Tone", "Off"));
        c.scramble = value_of(SCRAMBLER_VALUES(), row.value("Scrambler", "Off"));
        c.ctdcs_select = value_of(CTDCS_SELECT_VALUES(), row.value("DCS Type", "Normal Sub-tone"));
        const QString mute = row.value(ANA_MUTE_CODE, QString());
        c.mute_code = mute.isEmpty() ? 0 : parse_hex(ANA_MUTE_CODE, mute);
        c.analog_modulation = AnalogModulation(value_of(ANALOG_MODULATION_VALUES(), row.value("AM_FM RX", "FM")));
    }
}

ChannelCsvImportResult import_channel_csv(Codeplug& codeplug, const QString& text, ChannelCsvMode mode,
                                          const ChannelCsvReferences& refs) {
    // The whole text is read before the codeplug changes, so a broken file leaves the
    // channels as they were.
    QList<QStringList> records = parse_csv_records(text);
    ChannelCsvImportResult result;
    if (records.isEmpty()) {
        if (mode == ChannelCsvMode::REPLACE) codeplug.channels.clear();
        return result;
    }
    const QStringList headers = records.takeFirst();

    int next_position = 1;
    if (mode == ChannelCsvMode::REPLACE) {
        codeplug.channels.clear();
    } else {
        for (const ChannelPtr& c : codeplug.channels)
            if (c && !c->is_empty()) next_position = std::max(next_position, c->position + 1);
    }

    // Replace mode: channels made by this import, by position (a later row with the
    // same number fills the same channel).
    QHash<int, ChannelPtr> made;
    for (const QStringList& cells : records) {
        if (is_blank(cells)) continue;
        const ChannelCsvRow row(headers, cells);
        const QString number = row.has("Channel Number") ? row.value("Channel Number", QString()) : QStringLiteral("?");
        try {
            int position;
            if (mode == ChannelCsvMode::APPEND) {
                if (next_position > MAX_CHANNELS) {
                    ++result.skipped_over_limit;
                    continue;
                }
                position = next_position++;
            } else {
                const qint64 value = parse_whole("Channel Number", row.value("Channel Number", "0"));
                if (value < 1 || value > MAX_CHANNELS) {
                    diag_line(QStringLiteral("Warning: Invalid channel position %1, skipping").arg(value));
                    continue;
                }
                position = int(value);
            }
            const ChannelPtr existing = made.value(position);
            Channel channel = existing ? *existing : Channel{};
            channel.position = position;
            apply_csv_row(channel, row, refs);
            if (existing) {
                *existing = std::move(channel);
            } else {
                ChannelPtr added = codeplug.add_channel(std::move(channel));
                if (mode == ChannelCsvMode::REPLACE) made.insert(position, added);
            }
            ++result.imported;
        } catch (const Error& e) {
            diag_line(QStringLiteral("Warning: Skipping invalid row at channel %1: %2").arg(number, e.message()));
        }
    }
    return result;
}

}  // namespace kv8m
