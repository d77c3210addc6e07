// CHIRP generic CSV: the reader into channels and the writer of the analog channels.
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/utils.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/record_layout.h"
#include "kv8m_codeplug/frequency.h"
#include "kv8m_codeplug/tones.h"

#include <QHash>
#include <QMap>
#include <QSaveFile>
#include <cmath>

namespace kv8m {
namespace {

constexpr int RX_ONLY = 1;  // RX_TX_VALUES: "RX Only"
constexpr int TX_ONLY = 2;  // RX_TX_VALUES: "TX Only"
// Above this distance between TX and RX the writer says "split" rather than + or -.
constexpr qint64 SPLIT_ABOVE_UNITS = 50 * FREQ_MULTIPLIER;

// Columns our own channel CSV has and CHIRP's has not: a header with any of them is ours.
const QStringList OWN_MARKERS{"Channel Number", "Rx Frequency", "Channel Type"};

// Splits the units into whole MHz and a remainder, then pads the remainder to six decimals. The
// factor of ten and the width of six fit 100000 units to a MHz: 14552500 gives 145 and 52500,
// hence "145.525000". Another FREQ_MULTIPLIER would need both changed.
QString format_mhz6(qint64 units) {
    const qint64 whole = units / FREQ_MULTIPLIER;
    const qint64 rest = units % FREQ_MULTIPLIER;
    return QStringLiteral("%1.%2").arg(whole).arg(rest * 10, 6, 10, QChar('0'));
}

// Zero passes here, because an Offset of 0 is legal with "+" and "-". Callers that need a real
// frequency must refuse 0 themselves. The limit is tested on the double, before the conversion to
// units, and the header name goes in only to word the error.
qint64 parse_mhz(const QString& header, const QString& text) {
    const std::optional<double> mhz = parse_mhz_text(text);
    if (!mhz || *mhz < 0 || *mhz * FREQ_MULTIPLIER > MAX_FREQ)
        throw Error(QStringLiteral("%1 '%2' is no frequency of 0-1000 MHz").arg(header, text_excerpt(text)));
    return mhz_to_units(*mhz);
}

// The cells of one data row by header name.
class Row {
public:
    // Keeps references, not copies: the column map and the cells must outlive the Row. The
    // importer builds one per record inside its loop, where both do.
    Row(const QHash<QString, int>& columns, const QStringList& cells) : _columns(columns), _cells(cells) {}
    bool has(const QString& header) const { return _columns.contains(header); }
    // The fallback stands in for a missing column or a row too short to reach it. A cell that is
    // there but blank comes back as an empty string, so callers must handle empty and absent as
    // two cases.
    QString value(const QString& header, const QString& fallback = QString()) const {
        const auto it = _columns.find(header);
        if (it == _columns.end() || *it >= _cells.size()) return fallback;
        return _cells.at(*it).trimmed();
    }

private:
    const QHash<QString, int>& _columns;
    const QStringList& _cells;
};

// ---- tones -------------------------------------------------------------------------

// Where one side of a channel takes its tone from.
enum class ToneSource { NONE, R_TONE, C_TONE, DTCS, RX_DTCS };

// Pairs the two sides so that one table lookup settles both. The table only says which cells to
// read; tone_of then fetches and checks their values.
struct ToneRule {
    ToneSource tx;
    ToneSource rx;
};

// Tone modes other than Cross.
const QHash<QString, ToneRule>& tone_rules() {
    static const QHash<QString, ToneRule> rules{
        {"", {ToneSource::NONE, ToneSource::NONE}},
        {"Tone", {ToneSource::R_TONE, ToneSource::NONE}},
        {"TSQL", {ToneSource::C_TONE, ToneSource::C_TONE}},
        {"DTCS", {ToneSource::DTCS, ToneSource::DTCS}},
    };
    return rules;
}

// CrossMode, TX side -> RX side.
const QHash<QString, ToneRule>& cross_rules() {
    // The receive side takes a CTCSS tone from cToneFreq and a DCS code from RxDtcsCode, the
    // transmit side from rToneFreq and DtcsCode. tone_cells builds these same key strings on
    // export, so a key renamed here must be renamed there too.
    static const QHash<QString, ToneRule> rules{
        {"Tone->Tone", {ToneSource::R_TONE, ToneSource::C_TONE}},
        {"Tone->DTCS", {ToneSource::R_TONE, ToneSource::RX_DTCS}},
        {"DTCS->Tone", {ToneSource::DTCS, ToneSource::C_TONE}},
        {"->Tone", {ToneSource::NONE, ToneSource::C_TONE}},
        {"->DTCS", {ToneSource::NONE, ToneSource::RX_DTCS}},
        {"DTCS->", {ToneSource::DTCS, ToneSource::NONE}},
        {"Tone->", {ToneSource::R_TONE, ToneSource::NONE}},
        {"DTCS->DTCS", {ToneSource::DTCS, ToneSource::RX_DTCS}},
    };
    return rules;
}

// Rounds to one decimal, then sends the text through the radio's encoding and back: only a tone
// that survives unchanged is accepted. "88.50" becomes "88.5" and is returned in that form, so
// equal tones compare equal as text later.
QString ctcss_text(const QString& header, const QString& cell) {
    bool ok = false;
    const double hz = cell.toDouble(&ok);
    const QString text = ok ? QString::number(hz, 'f', 1) : QString();
    // The tone as the radio stores it, to a tenth: "0.01" is no tone, though above 0.
    if (!ok || !(text.toDouble() > 0) || decode_subaudio(encode_subaudio(text)) != text)
        throw Error(QStringLiteral("%1 '%2' is no CTCSS tone").arg(header, text_excerpt(cell)));
    return text;
}

// Builds the codeplug's notation from CHIRP's code and polarity letter: "23" with N gives "D023N",
// "023" with R gives "D023I". Padding restores leading zeros a spreadsheet may have dropped. It
// does not shorten, so a longer cell such as "0023" fails the size test.
QString dcs_text(const QString& header, const QString& cell, QChar polarity) {
    const QString code = cell.rightJustified(3, '0');
    const QString text = QStringLiteral("D%1%2").arg(code, polarity == 'R' ? QStringLiteral("I") : QStringLiteral("N"));
    if (code.size() != 3 || decode_subaudio(encode_subaudio(text)) != text)
        throw Error(QStringLiteral("%1 '%2' is no DCS code").arg(header, text_excerpt(cell)));
    return text;
}

// Reads only the cells the chosen source names, so odd text in an unused tone column does not cost
// the row. The fallbacks apply when the column is absent from the file, and match the defaults
// ToneCells writes.
std::optional<QString> tone_of(const Row& row, ToneSource source, QChar polarity) {
    switch (source) {
        case ToneSource::NONE: return std::nullopt;
        case ToneSource::R_TONE: return ctcss_text("rToneFreq", row.value("rToneFreq", "88.5"));
        case ToneSource::C_TONE: return ctcss_text("cToneFreq", row.value("cToneFreq", "88.5"));
        case ToneSource::DTCS: return dcs_text("DtcsCode", row.value("DtcsCode", "023"), polarity);
        case ToneSource::RX_DTCS:
            // Older files have no RxDtcsCode: their one code serves both sides.
            return row.has("RxDtcsCode") ? dcs_text("RxDtcsCode", row.value("RxDtcsCode", "023"), polarity)
                                         : dcs_text("DtcsCode", row.value("DtcsCode", "023"), polarity);
    }
    return std::nullopt;
}

// Sets both tones of an analog channel: the mode picks a ToneRule, the polarity is checked, then
// tone_of resolves each side. An unknown mode, cross mode or polarity throws, which makes the
// importer skip the whole row rather than keep a channel with the wrong squelch.
void read_tones(Channel& c, const Row& row, QStringList& changes) {
    const QString mode = row.value("Tone");
    ToneRule rule;
    if (mode == "TSQL-R" || mode == "DTCS-R") {
        // Reverse squelch opens when the tone is absent; the radio has nothing like it,
        // and a normal squelch on the same tone would do the opposite.
        changes << QStringLiteral("Tone '%1' (reverse squelch) cannot be held by the radio: no tones used").arg(mode);
        c.rx_ctcss.reset();
        c.tx_ctcss.reset();
        return;
    }
    if (mode == "Cross") {
        const QString cross = row.value("CrossMode", "Tone->Tone");
        const auto it = cross_rules().find(cross);
        if (it == cross_rules().end()) throw Error(QStringLiteral("CrossMode '%1' is unknown").arg(cross));
        rule = *it;
    } else {
        const auto it = tone_rules().find(mode);
        if (it == tone_rules().end()) throw Error(QStringLiteral("Tone '%1' is unknown").arg(mode));
        rule = *it;
    }
    // The first letter belongs to transmit and the second to receive. With Tone "DTCS", DtcsCode
    // 023 and polarity "RN", transmit becomes D023I and receive D023N. The check runs for rows
    // without DCS too, since it comes before the sources are looked at.
    const QString polarity = row.value("DtcsPolarity", "NN");
    static const QString LETTERS = QStringLiteral("NR");
    if (polarity.size() != 2 || !LETTERS.contains(polarity[0]) || !LETTERS.contains(polarity[1]))
        throw Error(QStringLiteral("DtcsPolarity '%1' is not two of the letters N and R").arg(polarity));
    c.tx_ctcss = tone_of(row, rule.tx, polarity[0]);
    c.rx_ctcss = tone_of(row, rule.rx, polarity[1]);
}

// ---- one row -----------------------------------------------------------------------

// Watts from "5.0W", "50W", "0.5 W" or "5"; false when the text says no number.
bool parse_watts(const QString& text, double& watts) {
    QString number = text.trimmed();
    if (number.endsWith('W', Qt::CaseInsensitive)) number.chop(1);
    bool ok = false;
    watts = number.trimmed().toDouble(&ok);
    return ok && std::isfinite(watts) && watts >= 0;
}

// The channel of a row, without its position. Throws Error with the reason when the
// row cannot become a channel; notes what was taken other than as written.
Channel channel_of(const Row& row, const ChirpCsvOptions& options, QStringList& changes) {
    // Fields the row does not speak of keep the values a new Channel starts with. Entries added to
    // changes before a throw are lost with the row, as the caller reports only the error then.
    Channel c;
    const QString name = row.value("Name");
    // Cuts first and compares afterwards, so the note shows exactly what will be stored beside
    // what the file said.
    c.name = fit_encoded_text(name, channel_map::NAME_SIZE);
    if (c.name != name)
        changes << QStringLiteral("Name '%1' is longer than its %2 bytes: cut to '%3'")
                       .arg(text_excerpt(name))
                       .arg(channel_map::NAME_SIZE)
                       .arg(c.name);

    // A file without a Mode column and a row with a blank Mode cell both end as FM. The mode must
    // be settled before the tones below, because is_analog decides whether they are read at all.
    const QString mode = row.value("Mode", "FM");
    if (mode == "FM" || mode.isEmpty()) {
        c.bandwidth = 0;
    } else if (mode == "NFM") {
        c.bandwidth = 1;
    } else if (mode == "AM") {
        c.analog_modulation = AnalogModulation::AM;
    } else if (mode == "DMR") {
        c.mode = ChannelMode::DIGITAL;
        c.dmr_color_code = 1;
        // Slots count from 0 in this field, so 0 is the time slot 1 named in the note.
        c.dmr_time_slot = 0;
        changes << QStringLiteral("Mode 'DMR': a digital channel with colour code 1, time slot 1 and no contact");
    } else {
        throw Error(QStringLiteral("Mode '%1' cannot be held by the radio").arg(mode));
    }

    const QString frequency = row.value("Frequency");
    c.rx_freq = parse_mhz("Frequency", frequency);
    if (c.rx_freq == 0) throw Error(QStringLiteral("Frequency '%1' is no receive frequency").arg(frequency));
    const QString duplex = row.value("Duplex");
    const QString offset = row.value("Offset", "0");
    if (duplex.isEmpty()) {
        c.tx_freq = c.rx_freq;
    } else if (duplex == "+" || duplex == "-") {
        // The offset is a distance here: 145.6 with "-" and 0.6 transmits on 145.0. An offset as
        // large as the frequency itself would give zero or less, which the range test below turns
        // into a skipped row.
        const qint64 shift = parse_mhz("Offset", offset);
        c.tx_freq = duplex == "+" ? c.rx_freq + shift : c.rx_freq - shift;
        if (c.tx_freq <= 0 || c.tx_freq > MAX_FREQ)
            throw Error(QStringLiteral("Frequency %1 %2 Offset %3 is no frequency of 0-1000 MHz")
                            .arg(frequency, duplex, offset));
    } else if (duplex == "split") {
        // With "split" the Offset column carries the transmit frequency itself, not a distance, so
        // 0 has no meaning and is refused.
        c.tx_freq = parse_mhz("Offset", offset);
        if (c.tx_freq == 0) throw Error(QStringLiteral("Offset '%1' is no transmit frequency for split").arg(offset));
    } else if (duplex == "off") {
        // The transmit frequency is still filled in, equal to receive; it is rx_tx that makes the
        // channel receive only. The exporter turns this pair back into "off" without a note.
        c.tx_freq = c.rx_freq;
        c.rx_tx = RX_ONLY;
    } else {
        throw Error(QStringLiteral("Duplex '%1' is unknown").arg(duplex));
    }

    if (c.is_analog()) {
        read_tones(c, row, changes);
    } else if (!row.value("Tone").isEmpty()) {
        changes << QStringLiteral("Tone '%1' is not kept on a digital channel").arg(row.value("Tone"));
    }

    // Only "S" has a counterpart in the radio. Other marks leave the scan setting untouched, and
    // the note tells the user so.
    const QString skip = row.value("Skip");
    if (skip == "S") {
        c.scan = ScanMode::REMOVE;
    } else if (!skip.isEmpty()) {
        changes << QStringLiteral("Skip '%1' cannot be held by the radio: the channel is scanned").arg(skip);
    }

    // A blank or unreadable cell assigns nothing, so the power of a new Channel stands, and the
    // "High" in the note holds only while that default is High. The threshold itself counts as
    // low: at 2.0 watts, "2.0W" becomes LOW and "2.5W" HIGH.
    const QString power = row.value("Power");
    if (!power.isEmpty()) {
        double watts = 0;
        if (!parse_watts(power, watts)) {
            changes << QStringLiteral("Power '%1' is no number of watts: High used").arg(power);
        } else {
            c.power = watts <= options.low_power_max_watts ? PowerLevel::LOW : PowerLevel::HIGH;
        }
    }
    return c;
}

// A record with no cells at all counts as blank too.
bool is_blank(const QStringList& cells) {
    for (const QString& cell : cells)
        if (!cell.trimmed().isEmpty()) return false;
    return true;
}

bool is_comment(const QStringList& cells) { return !cells.isEmpty() && cells.first().trimmed().startsWith('#'); }

// A byte-order mark left in place would become part of the first header name, and that column,
// usually Location, would then not be found.
QList<QStringList> records_of(QString text) {
    if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    return parse_csv_records(text);
}

// The first record that is neither blank nor a comment, or -1.
qsizetype header_index(const QList<QStringList>& records) {
    for (qsizetype k = 0; k < records.size(); ++k)
        if (!is_blank(records.at(k)) && !is_comment(records.at(k))) return k;
    return -1;
}

QStringList trimmed(const QStringList& cells) {
    QStringList out;
    for (const QString& cell : cells) out << cell.trimmed();
    return out;
}

// A zone name not yet used: the name itself, else "Name 2", "Name 3" ... cut to fit.
QString free_zone_name(const Codeplug& codeplug, const QString& wanted) {
    // Erased zones do not block a name, just as their slots are free for reuse in the import.
    auto used = [&](const QString& name) {
        for (const ZonePtr& z : codeplug.zones)
            if (z && !z->is_empty() && z->name == name) return true;
        return false;
    };
    // A file name the field cannot store at all gives the zone a name of its own.
    QString base = fixed_text_read_back(wanted, zone_map::NAME_SIZE);
    // Names are compared in the form the field gives back, so two long names that differ only
    // beyond its end are seen as equal.
    if (base.isEmpty()) base = QStringLiteral("CHIRP import");
    if (!used(base)) return base;
    // The base is shortened by the length of the suffix, so the number is never what gets cut off.
    // The loop ends because every n gives a different name and the zones are finite: with "Club"
    // and "Club 2" taken it returns "Club 3".
    for (int n = 2;; ++n) {
        const QString suffix = QStringLiteral(" %1").arg(n);
        const QString name = fixed_text_read_back(base, zone_map::NAME_SIZE - suffix.size()) + suffix;
        if (!used(name)) return name;
    }
}

}  // namespace

// chirp_csv_export lists its cells by hand in this same order, so a header added, removed or moved
// here needs the same change there. is_chirp_csv_header also counts its matches against this list.
const QStringList& CHIRP_CSV_HEADERS() {
    static const QStringList headers{
        "Location",  "Name",     "Frequency",    "Duplex",     "Offset",    "Tone",     "rToneFreq",
        "cToneFreq", "DtcsCode", "DtcsPolarity", "RxDtcsCode", "CrossMode", "Mode",     "TStep",
        "Skip",      "Power",    "Comment",      "URCALL",     "RPT1CALL",  "RPT2CALL", "DVCODE",
    };
    return headers;
}

bool is_chirp_csv_header(const QStringList& cells) {
    const QStringList headers = trimmed(cells);
    if (!headers.contains("Frequency")) return false;
    for (const QString& own : OWN_MARKERS)
        if (headers.contains(own)) return false;
    // Frequency is in the list and counts itself, so a total of 2 asks for one further CHIRP
    // column.
    int known = 0;
    for (const QString& h : headers)
        if (CHIRP_CSV_HEADERS().contains(h)) ++known;
    return known >= 2;
}

bool is_chirp_csv(const QString& text) {
    // Only the header line is read: this runs before every channel CSV import, and a
    // header holds no line breaks.
    qsizetype start = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    // CR and LF each end a line, so a CR LF pair yields an extra empty line that is skipped like
    // other blank ones. The first line with content settles the answer, whichever way it goes.
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        const QStringView line = QStringView(text).mid(start, end - start);
        start = end + 1;
        if (line.trimmed().isEmpty() || line.trimmed().startsWith('#')) continue;
        try {
            const QList<QStringList> records = parse_csv_records(line.toString());
            return !records.isEmpty() && is_chirp_csv_header(records.first());
        } catch (const Error&) {
            return false;
        }
    }
    return false;
}

// Works in stages: map the columns, stage each row as a Channel, refuse a hopeless file, then
// write to the codeplug and make the zone. A data row ends as imported or skipped, except that a
// row replaced by a later one with the same Location is in neither count.
ChannelCsvImportResult import_chirp_csv(Codeplug& codeplug, const QString& text, const ChirpCsvOptions& options) {
    // A CHIRP list has no identities to match channels by: only these two modes apply.
    if (options.mode != ChannelCsvMode::REPLACE && options.mode != ChannelCsvMode::APPEND)
        throw Error(QStringLiteral("a CHIRP list is imported by replacing the channels or appending to them"));
    const QList<QStringList> records = records_of(text);
    const qsizetype head = header_index(records);
    if (head < 0) throw Error(QStringLiteral("the file holds no CSV header line"));
    const QStringList headers = trimmed(records.at(head));
    QHash<QString, int> columns;
    // When a header name occurs twice, the first column of that name is the one read.
    for (qsizetype k = 0; k < headers.size(); ++k)
        if (!columns.contains(headers.at(k))) columns.insert(headers.at(k), int(k));
    if (!columns.contains("Frequency"))
        throw Error(QStringLiteral("the header names no Frequency column: the file is no CHIRP channel list"));
    // Fixed for the whole run, so only one of the two staging containers below is ever filled.
    const bool by_location = options.mode == ChannelCsvMode::REPLACE && columns.contains("Location");

    ChannelCsvImportResult result;
    result.chirp = true;
    // Everything is read before the codeplug changes: a file that gives no channel at
    // all is refused with the codeplug as it was.
    struct Staged {
        int row;
        Channel channel;
    };
    QMap<int, Staged> by_position;  // replace: a later row with the same Location wins
    std::vector<Staged> in_order;   // append, or replace without Location
    // Does not touch unreadable; the reading loop raises that itself. Channels dropped later for
    // lack of a position are skipped too, but must not count as rows that could not be read.
    auto skip = [&](int row_number, const QString& reason) {
        ++result.skipped;
        result.notes << QStringLiteral("Row %1: skipped: %2").arg(row_number).arg(reason);
    };
    // Columns the radio has no field for: named once for the file when they hold text.
    static const QStringList UNHELD{"Comment", "URCALL", "RPT1CALL", "RPT2CALL", "DVCODE"};
    // Keyed by place in UNHELD rather than by name, so the note lists the columns in that order.
    // Rows are counted before they are read as channels, so a row skipped afterwards is included.
    QMap<int, int> unheld_rows;  // place in UNHELD -> rows with text there
    int rows = 0;
    int unreadable = 0;
    for (qsizetype k = head + 1; k < records.size(); ++k) {
        const QStringList& cells = records.at(k);
        // Counts parsed records, not text lines: with the header as the first record, the first
        // data row is Row 2.
        const int row_number = int(k) + 1;
        if (is_blank(cells) || is_comment(cells)) continue;
        ++rows;
        // Surplus cells are accepted and ignored; only a row with too few is refused.
        if (cells.size() < headers.size()) {
            // A known writer leaves cells off some rows; reading the rest by place
            // would give them the wrong meaning.
            ++unreadable;
            skip(row_number,
                 QStringLiteral("the row has %1 of the header's %2 cells").arg(cells.size()).arg(headers.size()));
            continue;
        }
        const Row row(columns, cells);
        for (int u = 0; u < UNHELD.size(); ++u)
            if (!row.value(UNHELD[u]).isEmpty()) ++unheld_rows[u];
        // Fresh for each row, so remarks from a row that throws never reach the notes; the reason
        // for skipping it stands alone.
        QStringList changes;
        try {
            Channel channel = channel_of(row, options, changes);
            if (by_location) {
                bool ok = false;
                const QString location = row.value("Location");
                const int place = location.toInt(&ok);
                if (!ok || place < 0 || place >= MAX_CHANNELS)
                    throw Error(QStringLiteral("Location '%1' is outside 0-%2").arg(location).arg(MAX_CHANNELS - 1));
                // CHIRP counts from 0 and the codeplug from 1: Location 0 becomes position 1, and
                // MAX_CHANNELS - 1 the last position.
                channel.position = place + 1;
                if (by_position.contains(channel.position)) {
                    changes << QStringLiteral("Location %1 repeats row %2: this row replaces it")
                                   .arg(place)
                                   .arg(by_position.value(channel.position).row);
                    // Takes back the count of the earlier row, since the increment below counts
                    // this one. If rows 3 and 7 both name Location 5, imported goes up by one in
                    // all and row 7's channel stays. A later row that cannot be read throws before
                    // this point and leaves the earlier one in place.
                    --result.imported;
                }
                by_position.insert(channel.position, Staged{row_number, channel});
            } else {
                in_order.push_back(Staged{row_number, channel});
            }
            // Comes after everything that can reject the row, so a thrown Error never leaves it
            // counted as both imported and skipped.
            ++result.imported;
            if (!changes.isEmpty()) {
                ++result.changed;
                result.notes << QStringLiteral("Row %1: %2").arg(row_number).arg(changes.join(QStringLiteral("; ")));
            }
        } catch (const Error& e) {
            ++unreadable;
            skip(row_number, e.message());
        }
    }
    if (rows == 0) throw Error(QStringLiteral("the file holds no channel rows"));
    if (!unheld_rows.isEmpty()) {
        QStringList parts;
        for (auto it = unheld_rows.begin(); it != unheld_rows.end(); ++it)
            parts << QStringLiteral("%1 (%2 row(s))").arg(UNHELD[it.key()]).arg(it.value());
        result.notes.prepend(
            QStringLiteral("Columns the radio has no field for, not imported: %1").arg(parts.join(", ")));
    }
    // Past this test at least one row has been staged, so replacing never empties the channel list
    // for nothing. The message carries at most three notes to stay readable.
    if (unreadable == rows) {
        QString reasons = result.notes.mid(0, 3).join('\n');
        throw Error(QStringLiteral("not one row of the file could be read as a channel:\n%1").arg(reasons));
    }

    // Now change the codeplug.
    std::vector<ChannelPtr> added;
    if (options.mode == ChannelCsvMode::REPLACE) {
        codeplug.channels.clear();
        int next = 1;
        // The map runs in key order, so channels are added by ascending position, whatever their
        // order in the file.
        for (const Staged& s : by_position) added.push_back(codeplug.add_channel(s.channel));
        for (Staged& s : in_order) {
            if (next > MAX_CHANNELS) {
                // The row was counted as imported while being staged, so it moves over to skipped
                // here. skipped_over_limit is a part of skipped, not an addition to it.
                --result.imported;
                ++result.skipped_over_limit;
                skip(s.row, QStringLiteral("no channel position is left after %1").arg(MAX_CHANNELS));
                continue;
            }
            s.channel.position = next++;
            added.push_back(codeplug.add_channel(s.channel));
        }
    } else {
        // Starts after the highest position in use and leaves gaps alone: with channels at 1, 2
        // and 9 the first new one gets 10. Erased entries do not push the start up.
        int next = 1;
        for (const ChannelPtr& c : codeplug.channels)
            if (c && !c->is_empty()) next = std::max(next, c->position + 1);
        for (Staged& s : in_order) {
            if (next > MAX_CHANNELS) {
                --result.imported;
                ++result.skipped_over_limit;
                skip(s.row, QStringLiteral("no channel position is left after %1").arg(MAX_CHANNELS));
                continue;
            }
            s.channel.position = next++;
            added.push_back(codeplug.add_channel(s.channel));
        }
    }

    // Uses added rather than the staged rows, so channels that found no position cannot end up in
    // the zone, and no empty zone is made when nothing was added.
    if (options.mode == ChannelCsvMode::APPEND && !options.zone_name.trimmed().isEmpty() && !added.empty()) {
        if (int(codeplug.get_active_zones().size()) >= MAX_ZONES) {
            result.notes << QStringLiteral("No zone was made: the codeplug holds %1 zones already").arg(MAX_ZONES);
        } else {
            Zone zone;
            zone.name = free_zone_name(codeplug, options.zone_name.trimmed());
            for (const ChannelPtr& c : added) {
                if (zone.channels.size() >= MAX_ZONE_CHANNELS) break;
                zone.add_channel(c->uuid);
            }
            // A zone takes the first free slot: erased zones in the list are reused.
            int index = 0;
            QSet<int> used;
            // With active zones at 0, 1 and 3, the loop below stops at 2.
            for (const ZonePtr& z : codeplug.zones)
                if (z && !z->is_empty()) used.insert(z->index);
            while (used.contains(index)) ++index;
            zone.index = index;
            QString line = QStringLiteral("Zone '%1' made with %2 channel(s)").arg(zone.name).arg(zone.channels.size());
            if (qsizetype(added.size()) > zone.channels.size())
                line += QStringLiteral("; the other %1 do not fit its %2 places")
                            .arg(qsizetype(added.size()) - zone.channels.size())
                            .arg(MAX_ZONE_CHANNELS);
            result.notes.prepend(line);
            // Must stay last: the zone is moved from here, and the line above still reads its name
            // and channel count.
            codeplug.add_zone(std::move(zone));
        }
    }
    return result;
}

// ---- export ------------------------------------------------------------------------

namespace {

// Cells that play no part in a channel's tone mode keep these defaults rather than going out
// blank, because the importer refuses an empty DtcsPolarity and never falls back on a blank cell.
struct ToneCells {
    QString tone, r_tone = "88.5", c_tone = "88.5", dtcs = "023", polarity = "NN", rx_dtcs = "023",
                  cross = "Tone->Tone";
};

enum class Kind { NONE, CTCSS, DCS };
// Tells the two kinds apart by the leading "D" of the DCS notation. An empty string counts as no
// tone, the same as an unset optional.
Kind kind_of(const std::optional<QString>& tone) {
    if (!tone || tone->isEmpty()) return Kind::NONE;
    return tone->startsWith('D') ? Kind::DCS : Kind::CTCSS;
}
// With dcs_polarity this undoes dcs_text: "D023I" splits into "023" and R.
QString dcs_code(const QString& tone) { return tone.mid(1, 3); }
QChar dcs_polarity(const QString& tone) { return tone.endsWith('I') ? QChar('R') : QChar('N'); }

// Picks the simplest mode that says the same. Transmit 100.0 alone is "Tone", 100.0 on both sides
// "TSQL", 100.0 against 123.0 "Cross" with "Tone->Tone". D023N against D023I is still "DTCS",
// since the codes match and the polarity "NR" carries the difference.
ToneCells tone_cells(const Channel& c) {
    ToneCells t;
    const Kind tx = kind_of(c.tx_ctcss);
    const Kind rx = kind_of(c.rx_ctcss);
    QChar tx_pol = 'N', rx_pol = 'N';
    if (tx == Kind::CTCSS) t.r_tone = *c.tx_ctcss;
    if (tx == Kind::DCS) {
        t.dtcs = dcs_code(*c.tx_ctcss);
        tx_pol = dcs_polarity(*c.tx_ctcss);
    }
    if (rx == Kind::CTCSS) t.c_tone = *c.rx_ctcss;
    if (rx == Kind::DCS) {
        t.rx_dtcs = dcs_code(*c.rx_ctcss);
        rx_pol = dcs_polarity(*c.rx_ctcss);
    }
    if (tx == Kind::NONE && rx == Kind::NONE) return t;
    if (tx == Kind::CTCSS && rx == Kind::NONE) {
        t.tone = "Tone";
    } else if (tx == Kind::CTCSS && rx == Kind::CTCSS && *c.tx_ctcss == *c.rx_ctcss) {
        t.tone = "TSQL";
    } else if (tx == Kind::DCS && rx == Kind::DCS && t.dtcs == t.rx_dtcs) {
        t.tone = "DTCS";
    } else {
        t.tone = "Cross";
        auto side = [](Kind k) {
            return k == Kind::NONE ? QString() : k == Kind::CTCSS ? QStringLiteral("Tone") : QStringLiteral("DTCS");
        };
        // A side without a tone gives an empty half, so receive-only 88.5 reads "->Tone". Each
        // string that can arise here is a key of cross_rules, which lets the importer read it
        // back.
        t.cross = side(tx) + "->" + side(rx);
        // Tone->DTCS keeps its receive code in RxDtcsCode only.
        if (tx == Kind::CTCSS && rx == Kind::DCS) t.dtcs = "023";
    }
    t.polarity = QString(tx_pol) + rx_pol;
    return t;
}

}  // namespace

ChirpCsvExport chirp_csv_export(const Codeplug& codeplug) {
    ChirpCsvExport out;
    QString text = csv_record_line(CHIRP_CSV_HEADERS());
    for (const ChannelPtr& cp : codeplug.get_channels_sorted_by_position()) {
        const Channel& c = *cp;
        const QString label = QStringLiteral("Channel %1 '%2'").arg(c.position).arg(c.name);
        if (c.is_digital()) {
            // Digital channels are only counted, since one total says enough; the analog ones left
            // out below get a note each.
            ++out.digital_left_out;
            continue;
        }
        if (c.analog_modulation == AnalogModulation::SSB) {
            out.notes << label + QStringLiteral(": left out: SSB reception has no CHIRP mode here");
            continue;
        }
        // Keeps Location, written as position minus 1, inside the range the importer accepts.
        if (c.position < 1 || c.position > MAX_CHANNELS) {
            out.notes << label + QStringLiteral(": left out: it has no channel position");
            continue;
        }
        QString duplex, offset = "0.000000";
        // Tested first, because a transmit frequency of 0 would otherwise look like a very large
        // distance and be written as a split.
        if (c.tx_freq == 0) {
            duplex = "off";
            if (c.rx_tx != RX_ONLY) out.notes << label + QStringLiteral(": no TX frequency: written as receive only");
        } else if (c.rx_tx == RX_ONLY) {
            duplex = "off";
            if (c.tx_freq != c.rx_freq)
                out.notes << label + QStringLiteral(": receive only, its TX frequency is not written");
        } else if (c.tx_freq == c.rx_freq) {
        } else if (std::llabs(c.tx_freq - c.rx_freq) > SPLIT_ABOVE_UNITS) {
            // Receiving on 145.0 and transmitting on 439.0 is 294 MHz apart, so the offset cell
            // holds 439.000000. A distance of exactly 50 MHz still goes out as "+" or "-".
            duplex = "split";
            offset = format_mhz6(c.tx_freq);
        } else {
            // Receiving on 145.6 and transmitting on 145.0 gives "-" with 0.600000.
            duplex = c.tx_freq > c.rx_freq ? "+" : "-";
            offset = format_mhz6(std::llabs(c.tx_freq - c.rx_freq));
        }
        if (c.rx_tx == TX_ONLY) out.notes << label + QStringLiteral(": TX Only cannot be written: written as RX+TX");
        const ToneCells t = tone_cells(c);
        // AM wins over the bandwidth, so a narrow AM channel is written as plain AM.
        const QString mode = c.analog_modulation == AnalogModulation::AM ? "AM" : c.bandwidth == 1 ? "NFM" : "FM";
        // The order is that of CHIRP_CSV_HEADERS. The tuning step is a fixed 5.00, and the power
        // texts lie on either side of the importer's default 2.0 watt limit, so High and Low
        // survive a round trip.
        text += csv_record_line({
            QString::number(c.position - 1),
            c.name,
            format_mhz6(c.rx_freq),
            duplex,
            offset,
            t.tone,
            t.r_tone,
            t.c_tone,
            t.dtcs,
            t.polarity,
            t.rx_dtcs,
            t.cross,
            mode,
            "5.00",
            c.scan == ScanMode::REMOVE ? "S" : "",
            c.power == PowerLevel::HIGH ? "5.0W" : "1.0W",
            "",
            "",
            "",
            "",
            "",
        });
        ++out.exported;
    }
    out.bytes = text.toUtf8();
    return out;
}

ChirpCsvExport write_chirp_csv_file(const Codeplug& codeplug, const QString& path) {
    ChirpCsvExport out = chirp_csv_export(codeplug);
    // QSaveFile writes to a temporary file and replaces the target only on commit. Leaving by an
    // exception before that discards the new data and keeps a file already at the path.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    // A short write skips the commit, so a truncated list never takes the place of the old file.
    if (file.write(out.bytes) != out.bytes.size() || !file.commit())
        throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    return out;
}

QString chirp_csv_export_summary(const ChirpCsvExport& result, const QString& path) {
    QString text = QStringLiteral("Exported %1 channel(s) to %2").arg(result.exported).arg(path);
    if (result.digital_left_out > 0)
        text += QStringLiteral("\n%1 digital channel(s) left out: CHIRP's CSV holds analog channels only.")
                    .arg(result.digital_left_out);
    // Shows ten notes at most: with 12 the text ends in "... and 2 more". The full list stays in
    // the result.
    if (!result.notes.isEmpty()) text += "\n\n" + result.notes.mid(0, 10).join('\n');
    if (result.notes.size() > 10) text += QStringLiteral("\n... and %1 more").arg(result.notes.size() - 10);
    return text;
}

}  // namespace kv8m
