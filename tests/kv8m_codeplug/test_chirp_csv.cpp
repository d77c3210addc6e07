/*
 * Checks how CHIRP's CSV lists become channels of a codeplug and how channels are written back as
 * such a list. Most tests build CSV text with the helpers in the unnamed namespace, import it into
 * a fresh Codeplug, then compare the resulting channels, the counts and the exact wording of the
 * notes. Others cover the detection of the layout by its header, the refusal of unusable text,
 * appending with a new zone, and an export that is imported again. Two numberings run through the
 * expectations: a channel's position is its Location plus one, and a note's row number counts the
 * header as row 1. Frequencies in a Channel are whole multiples of 10 Hz, so 146.520000 MHz is
 * 14652000.
 */
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/errors.h"

#include <gtest/gtest.h>
#include <QMap>

using namespace kv8m;

namespace {

// Holds no line end, so each use adds its own; without it the first data row would run into the
// last header cell.
const QString HEADER_17 =
    "Location,Name,Frequency,Duplex,Offset,Tone,rToneFreq,cToneFreq,DtcsCode,DtcsPolarity,Mode,TStep,Skip,"
    "Comment,URCALL,RPT1CALL,RPT2CALL";

// One current-layout line: defaults of a simplex FM channel, with `cells` set over them.
QString line21(const QMap<QString, QString>& cells) {
    // Columns without a default here, such as Duplex, Tone and Skip, come out as empty cells,
    // because QMap::value gives an empty string for an absent key.
    QMap<QString, QString> v{{"Location", "0"},
                             {"Name", "CH"},
                             {"Frequency", "146.520000"},
                             {"Offset", "0.000000"},
                             {"rToneFreq", "88.5"},
                             {"cToneFreq", "88.5"},
                             {"DtcsCode", "023"},
                             {"DtcsPolarity", "NN"},
                             {"RxDtcsCode", "023"},
                             {"CrossMode", "Tone->Tone"},
                             {"Mode", "FM"},
                             {"TStep", "5.00"},
                             {"Power", "5.0W"}};
    // A key that is not a column name is stored too but never written out, so a misspelt column in
    // a test leaves the default in force without any error.
    for (auto it = cells.begin(); it != cells.end(); ++it) v[it.key()] = it.value();
    QStringList out;
    // Walking the header list, not the map, puts the cells in column order; QMap itself would give
    // them sorted by key.
    for (const QString& h : CHIRP_CSV_HEADERS()) out << v.value(h);
    return csv_record_line(out);
}

// The row at index i of the list is reported as row i + 2 in the notes, since the header comes
// first. No line ends are added here because csv_record_line supplies them.
QString file21(const QList<QMap<QString, QString>>& rows) {
    QString text = csv_record_line(CHIRP_CSV_HEADERS());
    for (const auto& r : rows) text += line21(r);
    return text;
}

// Imports a single row into an empty codeplug with default options. The counts and notes are
// handed over only when the caller passes a result pointer.
Codeplug import_one(const QMap<QString, QString>& cells, ChannelCsvImportResult* result = nullptr) {
    Codeplug cp;
    const ChannelCsvImportResult r = import_chirp_csv(cp, file21({cells}), ChirpCsvOptions{});
    if (result) *result = r;
    return cp;
}

// Turns an absent tone into a word that the case tables can hold as a plain string, so an absent
// tone and an empty tone string stay distinguishable.
QString tone_or_none(const std::optional<QString>& t) { return t ? *t : QStringLiteral("none"); }

}  // namespace

// Each case gives the cells of one row and the tones expected for transmit and receive. The
// default cells stay filled in beside them, so the cases also show which cells a tone mode
// ignores.
TEST(ChirpCsvTest, ToneModesGiveTheTonesOfBothSides) {
    struct Case {
        QMap<QString, QString> cells;
        QString tx, rx;
    };
    // Tone sends rToneFreq and leaves receive open; TSQL uses cToneFreq on both sides, and DTCS
    // uses DtcsCode on both, even where RxDtcsCode says 754. In Cross, the part before the arrow
    // rules transmit and takes rToneFreq or DtcsCode, while the part after it rules receive and
    // takes cToneFreq or RxDtcsCode. The first polarity letter belongs to transmit and the second
    // to receive, with R giving the suffix I: code 23 with NR becomes D023N and D023I. Values are
    // normalised on the way, 123 to 123.0 and 23 to D023.
    const QList<Case> cases{
        {{{"Tone", ""}}, "none", "none"},
        {{{"Tone", "Tone"}, {"rToneFreq", "100.0"}, {"cToneFreq", "123.0"}}, "100.0", "none"},
        {{{"Tone", "TSQL"}, {"rToneFreq", "100.0"}, {"cToneFreq", "123"}}, "123.0", "123.0"},
        {{{"Tone", "DTCS"}, {"DtcsCode", "023"}, {"DtcsPolarity", "NN"}, {"RxDtcsCode", "754"}}, "D023N", "D023N"},
        {{{"Tone", "DTCS"}, {"DtcsCode", "23"}, {"DtcsPolarity", "NR"}}, "D023N", "D023I"},
        {{{"Tone", "DTCS"}, {"DtcsCode", "754"}, {"DtcsPolarity", "RN"}}, "D754I", "D754N"},
        {{{"Tone", "TSQL-R"}, {"cToneFreq", "123.0"}}, "none", "none"},
        {{{"Tone", "DTCS-R"}, {"DtcsCode", "023"}}, "none", "none"},
        {{{"Tone", "Cross"}, {"CrossMode", "Tone->Tone"}, {"rToneFreq", "67.0"}, {"cToneFreq", "254.1"}},
         "67.0",
         "254.1"},
        {{{"Tone", "Cross"},
          {"CrossMode", "Tone->DTCS"},
          {"rToneFreq", "67.0"},
          {"RxDtcsCode", "131"},
          {"DtcsPolarity", "NR"}},
         "67.0",
         "D131I"},
        {{{"Tone", "Cross"},
          {"CrossMode", "DTCS->Tone"},
          {"DtcsCode", "411"},
          {"cToneFreq", "88.5"},
          {"DtcsPolarity", "RN"}},
         "D411I",
         "88.5"},
        {{{"Tone", "Cross"}, {"CrossMode", "->Tone"}, {"rToneFreq", "67.0"}, {"cToneFreq", "110.9"}}, "none", "110.9"},
        {{{"Tone", "Cross"}, {"CrossMode", "->DTCS"}, {"DtcsCode", "411"}, {"RxDtcsCode", "606"}}, "none", "D606N"},
        {{{"Tone", "Cross"}, {"CrossMode", "DTCS->"}, {"DtcsCode", "411"}, {"RxDtcsCode", "606"}}, "D411N", "none"},
        {{{"Tone", "Cross"}, {"CrossMode", "Tone->"}, {"rToneFreq", "77.0"}, {"cToneFreq", "110.9"}}, "77.0", "none"},
        {{{"Tone", "Cross"},
          {"CrossMode", "DTCS->DTCS"},
          {"DtcsCode", "411"},
          {"RxDtcsCode", "606"},
          {"DtcsPolarity", "RR"}},
         "D411I",
         "D606I"},
    };
    for (const Case& c : cases) {
        const Codeplug cp = import_one(c.cells);
        // Must be an ASSERT, because the lines below index channels[0], which would be out of
        // bounds if the row had been skipped.
        ASSERT_EQ(cp.channels.size(), 1u)
            << c.cells.value("Tone").toStdString() << c.cells.value("CrossMode").toStdString();
        EXPECT_EQ(tone_or_none(cp.channels[0]->tx_ctcss), c.tx) << c.cells.value("CrossMode").toStdString();
        EXPECT_EQ(tone_or_none(cp.channels[0]->rx_ctcss), c.rx) << c.cells.value("CrossMode").toStdString();
    }
    // The reverse modes lose their tones but not their channel, so the loss has to show up in the
    // notes. The only data row is row 2.
    ChannelCsvImportResult reverse;
    import_one({{"Tone", "TSQL-R"}}, &reverse);
    ASSERT_EQ(reverse.notes.size(), 1);
    EXPECT_EQ(reverse.notes[0], "Row 2: Tone 'TSQL-R' (reverse squelch) cannot be held by the radio: no tones used");
}

// The receive frequency stays at the default 146.520000 throughout. With + and - the Offset is a
// difference: 146.52 + 0.6 gives 14712000. With split it is the transmit frequency itself, and off
// keeps transmit equal to receive but sets rx_tx to 1, the receive-only mark.
TEST(ChirpCsvTest, DuplexGivesTheTransmitFrequencyAndPermission) {
    struct Case {
        QString duplex, offset;
        qint64 tx;
        int rx_tx;
    };
    const QList<Case> cases{
        {"", "0.000000", 14652000, 0},        {"+", "0.600000", 14712000, 0},   {"-", "0.600000", 14592000, 0},
        {"split", "446.006250", 44600625, 0}, {"off", "0.000000", 14652000, 1},
    };
    for (const Case& c : cases) {
        const Codeplug cp = import_one({{"Duplex", c.duplex}, {"Offset", c.offset}});
        ASSERT_EQ(cp.channels.size(), 1u) << c.duplex.toStdString();
        EXPECT_EQ(cp.channels[0]->rx_freq, 14652000);
        EXPECT_EQ(cp.channels[0]->tx_freq, c.tx) << c.duplex.toStdString();
        EXPECT_EQ(cp.channels[0]->rx_tx, c.rx_tx) << c.duplex.toStdString();
    }
}

TEST(ChirpCsvTest, ModeSkipPowerAndName) {
    ChirpCsvOptions options;
    Codeplug cp;
    // Locations 4 and 5 carry modes that are skipped, which leaves positions 5 and 6 empty.
    // Location 6 still lands on position 7, as rows are not moved up to fill the gap.
    const QString text = file21({
        {{"Location", "0"}, {"Mode", "FM"}, {"Power", "5.0W"}},
        {{"Location", "1"}, {"Mode", "NFM"}, {"Power", "2.0W"}, {"Skip", "S"}},
        {{"Location", "2"}, {"Mode", "AM"}, {"Power", "0.5W"}},
        {{"Location", "3"}, {"Mode", "DMR"}, {"Power", ""}},
        {{"Location", "4"}, {"Mode", "WFM"}},
        {{"Location", "5"}, {"Mode", "DV"}},
        {{"Location", "6"}, {"Name", "A NAME OF TWENTY CHR"}, {"Power", "2.5W"}},
    });
    const ChannelCsvImportResult r = import_chirp_csv(cp, text, options);
    ASSERT_EQ(cp.channels.size(), 5u);
    EXPECT_EQ(r.imported, 5);
    EXPECT_EQ(r.skipped, 2);
    const Channel& fm = *cp.get_channel_by_position(1);
    EXPECT_TRUE(fm.is_analog());
    EXPECT_EQ(fm.bandwidth, 0);
    EXPECT_EQ(fm.power, PowerLevel::HIGH);
    const Channel& nfm = *cp.get_channel_by_position(2);
    EXPECT_EQ(nfm.bandwidth, 1);
    EXPECT_EQ(nfm.power, PowerLevel::LOW);  // 2 W and below is Low
    EXPECT_EQ(nfm.scan, ScanMode::REMOVE);
    EXPECT_EQ(cp.get_channel_by_position(3)->analog_modulation, AnalogModulation::AM);
    const Channel& dmr = *cp.get_channel_by_position(4);
    EXPECT_TRUE(dmr.is_digital());
    EXPECT_EQ(dmr.dmr_color_code, 1);
    // Counted from zero: the value 0 is what the note below calls time slot 1.
    EXPECT_EQ(dmr.dmr_time_slot, 0);
    EXPECT_EQ(dmr.contact_uuid, "");
    EXPECT_EQ(dmr.power, PowerLevel::HIGH);
    const Channel& cut = *cp.get_channel_by_position(7);
    // The limit is 16 bytes, and "A NAME OF TWENTY" fills it exactly, so the cut drops the blank
    // and "CHR".
    EXPECT_EQ(cut.name, "A NAME OF TWENTY");
    EXPECT_EQ(cut.power, PowerLevel::HIGH);
    EXPECT_EQ(r.notes, (QStringList{
                           "Row 5: Mode 'DMR': a digital channel with colour code 1, time slot 1 and no contact",
                           "Row 6: skipped: Mode 'WFM' cannot be held by the radio",
                           "Row 7: skipped: Mode 'DV' cannot be held by the radio",
                           "Row 8: Name 'A NAME OF TWENTY CHR' is longer than its 16 bytes: cut to 'A NAME OF TWENTY'",
                       }));

    // The threshold is the caller's.
    Codeplug high;
    // Position 3 has 0.5 W, which is above 0.4 and so turns High. With the limit at 3, the 2.5 W
    // of position 7 turns Low. Both imports go into the same codeplug, so the last check also
    // shows that a repeated import takes effect at positions already filled.
    options.low_power_max_watts = 0.4;
    import_chirp_csv(high, text, options);
    EXPECT_EQ(high.get_channel_by_position(3)->power, PowerLevel::HIGH);
    options.low_power_max_watts = 3;
    import_chirp_csv(high, text, options);
    EXPECT_EQ(high.get_channel_by_position(7)->power, PowerLevel::LOW);
}

TEST(ChirpCsvTest, OlderHeaderBomCommentsAndAnyColumnOrder) {
    // 17 columns: no RxDtcsCode, CrossMode, Power or DVCODE; a byte-order mark and comments.
    const QString text = QString(QChar(0xFEFF)) + "# exported list\n" + HEADER_17 +
                         "\n"
                         "0,Rep,145.600000,-,0.600000,Tone,88.5,88.5,023,NN,FM,12.50,,Note,,,\n"
                         "# a comment row\n"
                         "\n"
                         "5,Dcs,433.500000,,0.000000,DTCS,88.5,88.5,047,RN,NFM,12.50,S,,,,\n";
    // The byte-order mark and the comment line both precede the header, so detection has to pass
    // over them before it looks at column names.
    EXPECT_TRUE(is_chirp_csv(text));
    Codeplug cp;
    const ChannelCsvImportResult r = import_chirp_csv(cp, text, ChirpCsvOptions{});
    EXPECT_EQ(r.imported, 2);
    // Only rows with text in the column are counted: the first row has "Note" there and the second
    // has nothing, which makes 1.
    EXPECT_EQ(r.notes, QStringList{"Columns the radio has no field for, not imported: Comment (1 row(s))"});
    EXPECT_EQ(r.changed, 0);
    const Channel& rep = *cp.get_channel_by_position(1);
    EXPECT_EQ(rep.name, "Rep");
    EXPECT_EQ(rep.tx_freq, 14500000);
    EXPECT_EQ(rep.tx_ctcss, "88.5");
    // With no Power column the level falls back to High, just as an empty Power cell does.
    EXPECT_EQ(rep.power, PowerLevel::HIGH);
    const Channel& dcs = *cp.get_channel_by_position(6);
    EXPECT_EQ(dcs.tx_ctcss, "D047I");
    EXPECT_EQ(dcs.rx_ctcss, "D047N");

    // Columns in another order, a subset, unknown columns ignored.
    Codeplug other;
    // Without a Location column the row goes to position 1. The transmit frequency is 439.0 - 7.6
    // = 431.4 MHz. Lines end in CRLF here and in a bare LF above, and both are accepted.
    import_chirp_csv(other, "Frequency,Extra,Name,Duplex,Offset\r\n439.000000,x,Hot,-,7.600000\r\n", ChirpCsvOptions{});
    ASSERT_EQ(other.channels.size(), 1u);
    EXPECT_EQ(other.channels[0]->position, 1);
    EXPECT_EQ(other.channels[0]->tx_freq, 43140000);
}

// One good row is enough for the import to go ahead; each bad row costs only itself and yields one
// note that names the cell at fault. The notes follow the order of the rows.
TEST(ChirpCsvTest, BadRowsAreReportedAndTheOthersImported) {
    Codeplug cp;
    // Cells are checked even where they would have no effect: the NX polarity is refused although
    // that row's Tone is empty. The 200 MHz offset fails because 146.52 - 200 is below zero.
    QString text = file21({
        {{"Location", "0"}, {"Name", "Good"}},
        {{"Location", "1"}, {"Frequency", "abc"}},
        {{"Location", "2"}, {"Duplex", "sideways"}},
        {{"Location", "3"}, {"Tone", "Cross"}, {"CrossMode", "Tone=>X"}},
        {{"Location", "4"}, {"Tone", "DTCS"}, {"DtcsCode", "999"}},
        {{"Location", "5"}, {"Tone", "Tone"}, {"rToneFreq", "tone"}},
        {{"Location", "5000"}},
        {{"Location", "7"}, {"Duplex", "-"}, {"Offset", "200.000000"}},
        {{"Location", "8"}, {"DtcsPolarity", "NX"}},
        {{"Location", "9"}, {"Tone", "Tone"}, {"rToneFreq", "0.010"}},  // a tenth of 0: no tone
    });
    // Added by hand, since line21 writes a cell for each column. It has 13 cells, and the number
    // of cells is judged before their content: the note speaks of the count, not of the mode DV,
    // which would also have been refused.
    text += "9,Short,146.000000,,0.000000,,88.5,88.5,023,NN,023,Tone->Tone,DV\r\n";
    const ChannelCsvImportResult r = import_chirp_csv(cp, text, ChirpCsvOptions{});
    EXPECT_EQ(cp.channels.size(), 1u);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.skipped, 10);
    EXPECT_EQ(r.notes, (QStringList{
                           "Row 3: skipped: Frequency 'abc' is no frequency of 0-1000 MHz",
                           "Row 4: skipped: Duplex 'sideways' is unknown",
                           "Row 5: skipped: CrossMode 'Tone=>X' is unknown",
                           "Row 6: skipped: DtcsCode '999' is no DCS code",
                           "Row 7: skipped: rToneFreq 'tone' is no CTCSS tone",
                           "Row 8: skipped: Location '5000' is outside 0-1023",
                           "Row 9: skipped: Frequency 146.520000 - Offset 200.000000 is no frequency of 0-1000 MHz",
                           "Row 10: skipped: DtcsPolarity 'NX' is not two of the letters N and R",
                           "Row 11: skipped: rToneFreq '0.010' is no CTCSS tone",
                           "Row 12: skipped: the row has 13 of the header's 21 cells",
                       }));
}

// The import must settle whether any row is usable before it touches the codeplug. Were existing
// channels cleared first, the exception would leave the user with an emptied codeplug.
TEST(ChirpCsvTest, FilesNobodyUnderstandsAreRefusedWithTheCodeplugUnchanged) {
    Codeplug cp;
    Channel keep;
    keep.position = 3;
    keep.rx_freq = keep.tx_freq = 43000000;
    cp.add_channel(keep);
    const QList<QString> texts{
        "Location,Name,Mode\r\n0,A,FM\r\n",                 // no Frequency column
        csv_record_line(CHIRP_CSV_HEADERS()),               // no rows
        file21({{{"Mode", "WFM"}}, {{"Frequency", "x"}}}),  // no row readable
        "Location,Name,Frequency\r\n\"0,A,146.5\r\n",       // quote left open
    };
    for (const QString& text : texts) {
        EXPECT_THROW(import_chirp_csv(cp, text, ChirpCsvOptions{}), Error) << text.toStdString();
        ASSERT_EQ(cp.channels.size(), 1u);
        // Compares the whole channel, so a change to its fields is caught as well as its removal.
        EXPECT_EQ(*cp.channels[0], keep);
    }
}

// Name and Frequency together are enough, in any order and after comment lines, while Frequency
// alone is not. The other channel CSV layout, CHANNEL_CSV_HEADERS, must give false, or its files
// would be read by the wrong importer.
TEST(ChirpCsvTest, DetectsTheLayoutByHeader) {
    EXPECT_TRUE(is_chirp_csv(csv_record_line(CHIRP_CSV_HEADERS())));
    EXPECT_TRUE(is_chirp_csv(HEADER_17 + "\n"));
    EXPECT_TRUE(is_chirp_csv("# note\r\nName,Frequency\r\n"));
    EXPECT_FALSE(is_chirp_csv(csv_record_line(CHANNEL_CSV_HEADERS())));
    EXPECT_FALSE(is_chirp_csv("Frequency\r\n1\r\n"));
    EXPECT_FALSE(is_chirp_csv("a,b\r\n"));
    EXPECT_FALSE(is_chirp_csv(""));
}

// In append mode Location does not decide the position. New channels follow the highest one in
// use, in row order: after position 50, Location 7 goes to 51 and Location 3 to 52.
TEST(ChirpCsvTest, AppendPlacesAfterTheLastChannelAndCanMakeAZone) {
    Codeplug cp;
    Channel first;
    first.position = 50;
    first.rx_freq = first.tx_freq = 43000000;
    cp.add_channel(first);
    Zone existing;
    existing.name = "calls";
    cp.add_zone(existing);
    ChirpCsvOptions options;
    options.mode = ChannelCsvMode::APPEND;
    options.zone_name = "calls";
    const ChannelCsvImportResult r =
        import_chirp_csv(cp, file21({{{"Location", "7"}, {"Name", "A"}}, {{"Location", "3"}, {"Name", "B"}}}), options);
    EXPECT_EQ(r.imported, 2);
    ASSERT_EQ(cp.channels.size(), 3u);
    EXPECT_EQ(cp.get_channel_by_position(51)->name, "A");
    EXPECT_EQ(cp.get_channel_by_position(52)->name, "B");
    ASSERT_EQ(cp.zones.size(), 2u);
    const Zone& zone = *cp.zones[1];
    // A zone named "calls" exists already, so the new one gets a number instead of merging with it
    // or sharing its name.
    EXPECT_EQ(zone.name, "calls 2");
    EXPECT_EQ(zone.index, 1);
    // The zone refers to channels by uuid, in the order in which they were imported.
    EXPECT_EQ(zone.channels, (QStringList{cp.get_channel_by_position(51)->uuid, cp.get_channel_by_position(52)->uuid}));
    // QList::value gives an empty string when there is no note, so a missing note fails the
    // comparison instead of indexing past the end.
    EXPECT_EQ(r.notes.value(0), "Zone 'calls 2' made with 2 channel(s)");

    // A file name the zone's field cannot store gives a name of its own.
    Codeplug emoji;
    // These four bytes are the UTF-8 form of a single emoji. The options still hold append mode
    // from above.
    options.zone_name = QString::fromUtf8("\xF0\x9F\x98\x80");
    import_chirp_csv(emoji, file21({{}}), options);
    ASSERT_EQ(emoji.zones.size(), 1u);
    EXPECT_EQ(emoji.zones[0]->name, "CHIRP import");

    // Beyond the last position rows are counted and reported.
    Codeplug full;
    // With the last position taken, append has no room for either row. Unlike a text without a
    // readable row, this does not throw: the rows are sound and are only counted as over the
    // limit.
    Channel last;
    last.position = MAX_CHANNELS;
    last.rx_freq = last.tx_freq = 43000000;
    full.add_channel(last);
    options.zone_name.clear();
    const ChannelCsvImportResult over = import_chirp_csv(full, file21({{}, {}}), options);
    EXPECT_EQ(over.imported, 0);
    EXPECT_EQ(over.skipped_over_limit, 2);
}

TEST(ChirpCsvTest, ExportReadBackGivesTheSameChannels) {
    Codeplug cp;
    // Returns the pointer to the channel stored in cp, so the calls below can set a further field
    // after adding and still have it exported.
    auto add = [&](int position, qint64 rx, qint64 tx, std::optional<QString> tx_tone, std::optional<QString> rx_tone) {
        Channel c;
        c.position = position;
        c.name = QStringLiteral("C%1").arg(position);
        c.rx_freq = rx;
        c.tx_freq = tx;
        c.tx_ctcss = tx_tone;
        c.rx_ctcss = rx_tone;
        return cp.add_channel(c);
    };
    // The tone pairs cover the ways the list can state them: none, transmit only, the same tone on
    // both sides, one DCS code with differing polarity, and the mixed or one-sided pairs that need
    // Cross. Position 1000 leaves a wide gap, so a lost Location would show up as a moved channel.
    add(1, 14652000, 14652000, std::nullopt, std::nullopt);
    add(2, 14560000, 14500000, "88.5", std::nullopt);
    add(3, 43900000, 43140000, "67.0", "67.0");
    add(4, 43900000, 44400000, "D023N", "D023I");
    add(5, 43900000, 43900000, "67.0", "254.1");
    add(6, 43900000, 43900000, "67.0", "D754I");
    add(7, 43900000, 43900000, "D411I", "88.5");
    add(8, 43900000, 43900000, std::nullopt, "110.9");
    add(9, 43900000, 43900000, std::nullopt, "D606N");
    add(10, 43900000, 43900000, "D411N", std::nullopt);
    add(11, 43900000, 43900000, "D411N", "D606I");
    add(12, 14652000, 44600625, std::nullopt, std::nullopt);  // split
    add(13, 14652000, 14652000, std::nullopt, std::nullopt)->rx_tx = 1;
    add(14, 14652000, 14652000, std::nullopt, std::nullopt)->bandwidth = 1;
    add(15, 12150000, 12150000, std::nullopt, std::nullopt)->analog_modulation = AnalogModulation::AM;
    add(16, 14652000, 14652000, std::nullopt, std::nullopt)->power = PowerLevel::LOW;
    add(17, 14652000, 14652000, std::nullopt, std::nullopt)->scan = ScanMode::REMOVE;
    add(1000, 14652000, 14652000, std::nullopt, std::nullopt);
    Channel digital;
    digital.position = 20;
    digital.mode = ChannelMode::DIGITAL;
    digital.rx_freq = digital.tx_freq = 43900000;
    cp.add_channel(digital);

    const ChirpCsvExport out = chirp_csv_export(cp);
    // Positions 1 to 17 and 1000 make 18 analog channels; the digital one at position 20 is
    // counted separately.
    EXPECT_EQ(out.exported, 18);
    EXPECT_EQ(out.digital_left_out, 1);
    const QString text = QString::fromUtf8(out.bytes);
    EXPECT_TRUE(text.startsWith(csv_record_line(CHIRP_CSV_HEADERS())));
    // The line ends on both sides pin the complete record, not a part of one. Position 2 is
    // written as Location 1, and 145.0 against 145.6 MHz becomes "-" with 0.600000.
    EXPECT_TRUE(
        text.contains("\r\n1,C2,145.600000,-,0.600000,Tone,88.5,88.5,023,NN,023,Tone->Tone,FM,5.00,,5.0W,,,,,\r\n"))
        << text.toStdString();

    Codeplug back;
    const ChannelCsvImportResult r = import_chirp_csv(back, text, ChirpCsvOptions{});
    EXPECT_TRUE(r.clean()) << r.notes.join('\n').toStdString();
    ASSERT_EQ(back.channels.size(), 18u);
    for (const ChannelPtr& c : cp.channels) {
        if (c->is_digital()) continue;
        const ChannelPtr b = back.get_channel_by_position(c->position);
        ASSERT_TRUE(b) << c->position;
        Channel expected = *c;
        // The imported channel has a uuid of its own, so it is copied over before comparing; the
        // remaining fields must match what was exported.
        expected.uuid = b->uuid;
        EXPECT_EQ(*b, expected) << c->position;
    }
    // What CHIRP's list cannot say is noted, and still reads back.
    Codeplug odd;
    // The transmit frequency is deliberately left unset. This case does not come back identical:
    // the export writes it as receive only, so the channel read back has rx_tx set to 1.
    Channel no_tx;
    no_tx.position = 2;
    no_tx.name = "NoTx";
    no_tx.rx_freq = 14652000;
    odd.add_channel(no_tx);
    const ChirpCsvExport odd_out = chirp_csv_export(odd);
    EXPECT_EQ(odd_out.notes, QStringList{"Channel 2 'NoTx': no TX frequency: written as receive only"});
    Codeplug odd_back;
    import_chirp_csv(odd_back, QString::fromUtf8(odd_out.bytes), ChirpCsvOptions{});
    ASSERT_EQ(odd_back.channels.size(), 1u);
    EXPECT_EQ(odd_back.channels[0]->rx_tx, 1);

    // The summary is built from the first export's counts and the given file name, and the line
    // about digital channels appears here because one was left out.
    EXPECT_EQ(
        chirp_csv_export_summary(out, "x.csv"),
        "Exported 18 channel(s) to x.csv\n1 digital channel(s) left out: CHIRP's CSV holds analog channels only.");
}
