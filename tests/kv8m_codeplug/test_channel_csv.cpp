/*
 * Exercises the CSV form of a codeplug's channels in both directions. The text tests cover
 * splitting into records and quoting, the export tests compare the cells written for a digital and
 * an analog channel, and the import tests feed text through import_channel_csv in replace, append
 * and update mode. Contacts, group lists and keys appear in the text by name and in the channels
 * by uuid, so the look-ups built from the codeplug are passed along with each export or import.
 * Import results are judged by the channels left in the codeplug, the counts and notes returned,
 * and the warnings captured meanwhile.
 */
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/serializer.h"

#include <gtest/gtest.h>
#include <functional>

using namespace kv8m;

namespace {

// The format library's own look-ups over the codeplug.
ChannelCsvReferences refs_of(const Codeplug& cp) { return channel_csv_references(cp); }

// Fits records whose label is the field called name. An EncryptionKey is labelled by alias
// instead, so the tests fill that one in by hand.
template <typename Record>
Record named(const QString& name) {
    Record r;
    r.name = name;
    return r;
}

// Frequencies are whole numbers in steps of 10 Hz, so the default 14550000 is 145.5 MHz. Passing 0
// for rx gives a channel that counts as unlisted. The mode is left at its default, which is
// analog, and digital tests set it afterwards.
Channel analog(int position, const QString& name, qint64 rx = 14550000) {
    Channel c;
    c.position = position;
    c.name = name;
    c.rx_freq = rx;
    c.tx_freq = rx;
    return c;
}

// Follows the order of the codeplug's list, not of the positions, and includes unlisted channels.
// That lets one comparison show what was added, where, and what was left alone.
QStringList positions_and_names(const Codeplug& cp) {
    QStringList out;
    for (const ChannelPtr& c : cp.channels) out << QStringLiteral("%1:%2").arg(c->position).arg(c->name);
    return out;
}

// Holds the two columns that replace mode insists on, plus name and type. It has no line end, so a
// test can append further columns before closing the header line.
const QString HEADER = "Channel Number,Rx Frequency,Channel Name,Channel Type";

}  // namespace

// Going from uuid to name, an empty or unknown uuid gives the text "None"; going from name to
// uuid, "None" and unknown names give an empty uuid. A missing reference therefore survives a trip
// through the file as no reference.
TEST(ChannelCsvReferencesTest, LookupsBetweenRecordsAndTexts) {
    Codeplug empty;
    EXPECT_EQ(channel_csv_references(empty).contact_name("x"), "None");
    Codeplug cp;
    Contact contact;
    contact.name = "Local";
    contact.dmr_id = 9;
    const ContactPtr local = cp.add_contact(contact);
    Contact second = contact;
    // The copy still carries the first contact's uuid; it needs its own to be a separate record
    // with the same name.
    second.uuid = new_uuid();
    cp.add_contact(second);  // same name: the first wins
    EncryptionKey key;
    key.alias = "Club";
    const EncryptionKeyPtr club = cp.add_encryption_key(key);
    const ChannelCsvReferences refs = channel_csv_references(cp);

    EXPECT_EQ(refs.contact_name(local->uuid), "Local");
    EXPECT_EQ(refs.contact_name(""), "None");
    EXPECT_EQ(refs.contact_name("missing"), "None");
    EXPECT_EQ(refs.encryption_key_name(club->uuid), "Club");
    EXPECT_EQ(refs.contact_uuid("Local"), local->uuid);
    // Names are matched with case, so "local" does not find "Local".
    EXPECT_EQ(refs.contact_uuid("local"), "");
    EXPECT_EQ(refs.contact_uuid("None"), "");
    EXPECT_EQ(refs.encryption_key_uuid("Club"), club->uuid);
    EXPECT_EQ(refs.group_list_uuid(""), "");
}

TEST(ChannelCsvText, ReadsRfc4180Records) {
    // CR LF, LF and a lone CR each end a record, and a missing line end after the last record adds
    // nothing. An empty line stays as a record without cells, which keeps row numbers in step with
    // the file. A quote opens a quoted cell just at the cell's start: in a"b it is an ordinary
    // character, and text after a closing quote is joined on, so "ab"cd reads as abcd.
    struct Case {
        const char* text;
        QList<QStringList> records;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a\rb\r", {{"a"}, {"b"}}},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", {{"x,y", "say \"hi\""}}},
        {"\"line1\r\nline2\",z\n", {{"line1\r\nline2", "z"}}},
        {"a,,\n\nb\n", {{"a", "", ""}, {}, {"b"}}},
        {"\"ab\"cd,e\n", {{"abcd", "e"}}},
        {"a\"b,c\n", {{"a\"b", "c"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_csv_records(QString::fromUtf8(c.text)), c.records) << c.text;

    try {
        // The open cell runs on over the next line to the end of the text; the error names row 2,
        // where the record with the quote begins.
        parse_csv_records("a,b\n\"open,\nnever closed\n");
        FAIL() << "an unclosed quote was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("row 2")) << e.message().toStdString();
    }
}

namespace {
// Goes through the index access on purpose, since that is the path on which a record is cut into
// cells.
QList<QStringList> all_of(CsvRecords records) {
    QList<QStringList> out;
    for (qsizetype k = 0; k < records.size(); ++k) out << records.at(k);
    return out;
}
}  // namespace

// The import keeps where each record starts and cuts a record into cells when it
// comes to it; the records are those of the whole text, also where a record crosses
// the stretch of text read at a time, or is longer than it.
TEST(ChannelCsvText, RecordsCutIntoCellsWhenAskedFor) {
    QStringList texts{"a,b\r\nc,d\r\n", "\"x,y\",\"say \"\"hi\"\"\"\n", "a,,\n\nb\n", "\"ab\"cd,e\n", "", "x"};
    // Long texts, so that records cross every boundary the reader may use: a long
    // quoted cell with line breaks, a character outside the basic plane, a line of
    // a megabyte, CR LF pairs.
    QString many;
    // The name cell is 0 to 6 characters long in turn, so record lengths keep shifting and a
    // boundary of any fixed size meets different parts of a record. Each record also holds a line
    // break inside quotes, so it covers two lines of text.
    for (int i = 0; i < 30000; ++i)
        many += QStringLiteral("%1,\"q\r\n%2\"\"\",%3\U0001F600,中文ä\r\n").arg(i).arg(QString(i % 7, 'y')).arg(i * 3);
    // Plus binds tighter than the shift operator, so three texts are added: the long one alone, a
    // line of 1,048,576 letters followed by the long one, and the long one with a last record that
    // has no line end.
    texts << many << QString(1 << 20, 'L') + ",end\n" + many << many + "tail,\"no line end\"";
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(20).toStdString());
        // The parser of whole texts serves as the yardstick, so the long texts need no expected
        // records written out.
        const QList<QStringList> expected = parse_csv_records(text);
        EXPECT_EQ(all_of(CsvRecords(text)), expected);
        CsvRecords records(text);
        // The empty text has no records, and takeFirst needs one to take.
        if (expected.isEmpty()) continue;
        EXPECT_EQ(records.takeFirst(), expected.first());
        EXPECT_EQ(records.size(), expected.size() - 1);
        // After the first record is taken the indexes move down by one, yet the last index must
        // still lead to the last record. The text "x" has a single record, so nothing is left to
        // look at.
        if (!records.isEmpty()) {
            EXPECT_EQ(records.at(records.size() - 1), expected.last());
        }
    }
    // An unclosed quote is refused as a whole text is, naming its row.
    const std::pair<QString, QString> open[] = {{"a,b\n\"open,\nnever closed\n", "row 2:"},
                                                {many + "\"open", "row 30001:"}};
    // Rows are counted in records, not lines: the 30,000 records before the open quote span 60,000
    // lines, yet the error must say row 30001. The colon in the expected part keeps "row 2:" from
    // matching a longer number such as 20.
    for (const auto& [text, row] : open) {
        try {
            // The constructor itself must throw. A caller can then rely on the whole text being
            // well formed before it takes the first record.
            CsvRecords records(text);
            FAIL() << "an unclosed quote was accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().contains(row)) << e.message().toStdString();
        }
    }
}

TEST(ChannelCsvText, QuotesOnlyWhereNeeded) {
    // A comma, a quote or a line break brings on the quotes, and inner quotes are doubled. The
    // empty cell stays bare, so the line ends in a comma followed by CR LF.
    EXPECT_EQ(csv_record_line({"plain", "a,b", "say \"x\"", "two\nlines", ""}),
              "plain,\"a,b\",\"say \"\"x\"\"\",\"two\nlines\",\r\n");
    // What is written reads back unchanged.
    const QStringList cells{"1", "x,\"y\"\r\nz", "°µ", ""};
    EXPECT_EQ(parse_csv_records(csv_record_line(cells)), QList<QStringList>{cells});
}

// Both rows have the full set of 32 columns. The cells belonging to the other mode are left blank
// rather than filled from the channel, so stale values in those fields never reach the file.
TEST(ChannelCsvExport, WritesDigitalAndAnalogColumns) {
    Codeplug cp;
    const ContactPtr contact = cp.add_contact(named<Contact>("Local 9"));
    const GroupListPtr tg = cp.add_group_list(named<GroupList>("TGs, all"));
    EncryptionKey key;
    key.alias = "Key1";
    const EncryptionKeyPtr k = cp.add_encryption_key(key);

    Channel d = analog(7, "DMR \"one\"", 43812500);
    d.tx_freq = 43012500;
    d.mode = ChannelMode::DIGITAL;
    d.power = PowerLevel::LOW;
    d.scan = ScanMode::REMOVE;
    d.rx_tx = 1;
    d.contact_uuid = contact->uuid;
    d.group_list_uuid = tg->uuid;
    // No key has this uuid, so the cell must read "None" instead of showing the dangling uuid.
    d.encrypt_uuid = "gone";
    d.dmr_mode = 1;
    // Stored from zero but written from one: 1 becomes "2" in the row. The colour code below is
    // written as it is.
    d.dmr_time_slot = 1;
    d.dmr_color_code = 3;
    d.dmr_busy_lock = 2;
    d.tot = 90;
    d.dmr_monitor = 1;
    d.dmr_id = 1234567;
    d.use_radio_id = false;
    d.alarm = 1;
    d.mute_code = 0xAB;  // belongs to the analog columns: not written
    (void)k;

    Channel a = analog(3, "FM", 14652000);
    a.rx_ctcss = "67.0";
    a.tx_ctcss = "D023N";
    a.bandwidth = 1;
    a.ana_busy_lock = 1;
    // This is an index into a list of labels, not a number of seconds: 10 is written as "2m".
    a.tot_analog = 10;
    a.tail_tone = 2;
    a.scramble = 8;
    a.ctdcs_select = 4;
    // Written as eight upper-case hex digits with leading zeros, here "00ABCDEF".
    a.mute_code = 0xABCDEF;
    a.analog_modulation = AnalogModulation::AM;
    a.dmr_color_code = 9;  // belongs to the digital columns: not written

    EXPECT_EQ(channel_to_csv_row(d, refs_of(cp)), QStringList({"7",
                                                               "438.12500",
                                                               "430.12500",
                                                               "Digital",
                                                               "Low",
                                                               "Remove",
                                                               "RX Only",
                                                               "DMR \"one\"",
                                                               "TGs, all",
                                                               "Local 9",
                                                               "None",
                                                               "On",
                                                               "2",
                                                               "3",
                                                               "Sub-tone Match Prohibit",
                                                               "90s",
                                                               "On",
                                                               "1234567",
                                                               "Channel ID",
                                                               "Enabled",
                                                               "",
                                                               "",
                                                               "",
                                                               "",
                                                               "",
                                                               "",
                                                               "",
                                                               "",
                                                               "",
                                                               "0",
                                                               "0",
                                                               ""}));
    EXPECT_EQ(channel_to_csv_row(a, refs_of(cp)), QStringList({"3",         "146.52000",
                                                               "146.52000", "Analog",
                                                               "High",      "Add",
                                                               "RX+TX",     "FM",
                                                               "",          "",
                                                               "",          "",
                                                               "",          "",
                                                               "",          "",
                                                               "",          "",
                                                               "",          "",
                                                               "67.0",      "D023N",
                                                               "12.5",      "Carrier Match Prohibit",
                                                               "2m",        QString::fromUtf8("120° Phase Shift"),
                                                               "8",         "Decode Sub-tone",
                                                               "00ABCDEF",  "0",
                                                               "0",         "AM"}));
    a.mute_code = 0;
    // Cells 28 to 30, counted from zero, are the mute code and two columns that hold "0" in both
    // rows above. A mute code of 0 is written as a blank cell, not as eight zeros.
    EXPECT_EQ(channel_to_csv_row(a, refs_of(cp)).mid(28, 3), QStringList({"", "0", "0"}));

    // Listed channels only, in list order; header first; CR LF ends; UTF-8 without mark.
    cp.add_channel(d);
    // A receive frequency of 0 makes this channel unlisted. It is put between the two others to
    // show that the export passes over it without disturbing their order.
    cp.add_channel(analog(1, "unlisted", 0));
    cp.add_channel(a);
    const QByteArray file = channels_to_csv(cp.channels, refs_of(cp));
    EXPECT_FALSE(file.startsWith("\xEF\xBB\xBF"));
    // Reading the file back with the parser makes the row count independent of how cells were
    // quoted.
    const QList<QStringList> rows = parse_csv_records(QString::fromUtf8(file));
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], CHANNEL_CSV_HEADERS());
    EXPECT_EQ(rows[0].size(), 32);
    EXPECT_EQ(rows[1][0], "7");
    EXPECT_EQ(rows[2][0], "3");
    EXPECT_TRUE(file.endsWith("AM\r\n"));
    // One line end for the header and one for each of the two channels; no cell here contains a
    // line break that would add to the count.
    EXPECT_EQ(file.count("\r\n"), 3);
}

// Writes two channels, imports the text over the same codeplug and compares. Fields of the
// channel's own mode must return unchanged, while fields of the other mode come back as defaults
// because their cells were blank in the file.
TEST(ChannelCsvImport, RoundTripKeepsEachChannelsOwnMode) {
    Codeplug cp;
    const ContactPtr contact = cp.add_contact(named<Contact>("Local 9"));
    const GroupListPtr tg = cp.add_group_list(named<GroupList>("TG, list"));
    EncryptionKey key;
    key.alias = "K";
    const EncryptionKeyPtr k = cp.add_encryption_key(key);

    Channel d = analog(12, "Dig, \"q\"", 43812500);
    d.mode = ChannelMode::DIGITAL;
    d.power = PowerLevel::LOW;
    d.rx_tx = 2;
    d.contact_uuid = contact->uuid;
    d.group_list_uuid = tg->uuid;
    d.encrypt_uuid = k->uuid;
    d.dmr_mode = 1;  // read back from the exporter's "DMR Mode" column
    d.dmr_time_slot = 1;
    d.dmr_color_code = 15;
    d.dmr_busy_lock = 1;
    d.tot = 33;
    d.dmr_monitor = 1;
    // This is 2 to the power of 24 minus 1, the largest value that fits in 24 bits.
    d.dmr_id = 16777215;
    d.use_radio_id = false;
    d.alarm = 1;
    d.rx_ctcss = "88.5";  // the other mode's field: comes back as the default
    // The line break in the name makes this record span two lines of the file, so the import has
    // to respect the quotes to see two channels and not three rows.
    Channel a = analog(2, "Ana\nlog", 14652000);
    a.scan = ScanMode::REMOVE;
    a.rx_ctcss = "D754I";
    a.bandwidth = 1;
    a.ana_busy_lock = 2;
    a.tot_analog = 1;
    a.tail_tone = 4;
    a.scramble = 3;
    a.ctdcs_select = 2;
    a.mute_code = 0x1234;  // read back from the exporter's "ANA Mute Code 1" column
    a.analog_modulation = AnalogModulation::SSB;
    a.dmr_color_code = 5;  // the other mode's field
    cp.add_channel(d);
    cp.add_channel(a);
    // Noted before the import, because replace mode builds new channels and the old ones are gone
    // afterwards.
    const QStringList old_uuids{cp.channels[0]->uuid, cp.channels[1]->uuid};

    const QString text = QString::fromUtf8(channels_to_csv(cp.channels, refs_of(cp)));
    const auto result = import_channel_csv(cp, text, ChannelCsvMode::REPLACE, refs_of(cp));
    EXPECT_EQ(result.imported, 2);
    ASSERT_EQ(cp.channels.size(), 2u);

    // The expected channels start as copies of the originals and differ just in the field that
    // cannot survive: the digital channel loses its tone, and the analog one gets colour code 1,
    // the default, in place of 5.
    Channel want_d = d;
    want_d.rx_ctcss = std::nullopt;
    Channel want_a = a;
    want_a.dmr_color_code = 1;
    for (int i = 0; i < 2; ++i) {
        const Channel& got = *cp.channels[i];
        Channel want = i == 0 ? want_d : want_a;
        EXPECT_FALSE(old_uuids.contains(got.uuid));
        want.uuid = got.uuid;
        EXPECT_EQ(got.position, want.position);
        EXPECT_EQ(got.name, want.name);
        // Comparing exported rows covers many fields at once but is blind to the other mode's
        // fields, which are written as blanks. The direct comparisons below fill that gap, for
        // example for the tone of the digital channel.
        EXPECT_EQ(channel_to_csv_row(got, refs_of(cp)), channel_to_csv_row(want, refs_of(cp)));
        EXPECT_EQ(got.dmr_mode, want.dmr_mode);
        EXPECT_EQ(got.mute_code, want.mute_code);
        EXPECT_EQ(got.rx_ctcss, want.rx_ctcss);
        EXPECT_EQ(got.dmr_color_code, want.dmr_color_code);
        EXPECT_EQ(got.contact_uuid, want.contact_uuid);
        EXPECT_EQ(got.encrypt_uuid, want.encrypt_uuid);
    }
}

// One row over a header: what a single field becomes.
TEST(ChannelCsvImport, NotesQuoteTheTextAsItStands) {
    // A name holding "%3" is quoted as it is, not filled in by the numbers after it.
    const QStringList headers{"Channel Name", "Rx Frequency", "Tx Frequency"};
    // The name is 19 bytes long: 14 letters, "%3" and three more. Cutting at 16 bytes keeps the
    // "%3" at the very end, where a careless text substitution would replace it.
    const QStringList cells{"ABCDEFGHIJKLMN%3XYZ", "145.5", "145.5"};
    Channel c;
    QStringList changes;
    apply_csv_row(c, ChannelCsvRow(headers, cells), ChannelCsvReferences{}, &changes);
    EXPECT_EQ(changes, QStringList({"Channel Name 'ABCDEFGHIJKLMN%3XYZ' is longer than its 16 bytes: cut to "
                                    "'ABCDEFGHIJKLMN%3'"}));

    // A cell of a megabyte is quoted by its start and its length, not whole.
    const QString huge = QString(1000000, u'N');
    // The leading x makes the frequency unreadable and the cell 1,000,001 characters long. The
    // message quotes the first 250 characters, which are the x and 249 times N.
    const QStringList long_cells{huge, "x" + huge, "145.5"};
    changes.clear();
    // The name is handled before the frequency fails, so its note is already in the list when the
    // error is thrown.
    EXPECT_THROW(apply_csv_row(c, ChannelCsvRow(headers, long_cells), ChannelCsvReferences{}, &changes), Error);
    try {
        // Passing no list for the notes is allowed; the error is still thrown, and the single note
        // from the call above stays the only one.
        apply_csv_row(c, ChannelCsvRow(headers, long_cells), ChannelCsvReferences{}, nullptr);
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  "Rx Frequency 'x" + QString(249, u'N') + "... (1,000,001 characters)' is not a frequency in MHz");
    }
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0], "Channel Name '" + QString(250, u'N') +
                              "... (1,000,000 characters)' is longer than its 16 bytes: "
                              "cut to '" +
                              QString(16, u'N') + "'");
}

TEST(ChannelCsvImport, ReadsFieldValues) {
    Codeplug cp;
    // Two contacts share this name. The Contact case below expects the uuid of the first, the same
    // rule as in the look-up test.
    const ContactPtr first = cp.add_contact(named<Contact>("Twin"));
    cp.add_contact(named<Contact>("Twin"));
    EncryptionKey key;
    key.alias = "Secret";
    const EncryptionKeyPtr k = cp.add_encryption_key(key);
    const GroupListPtr tg = cp.add_group_list(named<GroupList>("TG"));

    // Labels must match exactly: "add" is not "Add" and reads as REMOVE, "high" reads as LOW, and
    // "12.50" is not the label "12.5" and gives 0. Time-out cells try the labels first, so "2m"
    // gives 10, and then a number, so "50s" gives 50; text that is neither gives 0. Cells of the
    // other mode are ignored, as with a contact on an analog channel.
    struct Case {
        QString header;  // added to "Channel Number,Rx Frequency,Channel Type"
        QString type;
        QString cell;
        std::function<void(const Channel&)> check;
    } cases[] = {
        {"Scan Add", "Analog", "add", [](const Channel& c) { EXPECT_EQ(c.scan, ScanMode::REMOVE); }},
        {"Scan Add", "Analog", "Add", [](const Channel& c) { EXPECT_EQ(c.scan, ScanMode::ADD); }},
        {"Power", "Analog", "high", [](const Channel& c) { EXPECT_EQ(c.power, PowerLevel::LOW); }},
        {"Channel Name", "Analog", "ABCDEFGHIJKLMNOPQRST",
         [](const Channel& c) { EXPECT_EQ(c.name, "ABCDEFGHIJKLMNOP"); }},
        {"DMR TOT", "Digital", "2m", [](const Channel& c) { EXPECT_EQ(c.tot, 10); }},
        {"DMR TOT", "Digital", "50s", [](const Channel& c) { EXPECT_EQ(c.tot, 50); }},  // no label: the index
        {"DMR TOT", "Digital", "soon", [](const Channel& c) { EXPECT_EQ(c.tot, 0); }},
        {"Timeslot", "Digital", "2", [](const Channel& c) { EXPECT_EQ(c.dmr_time_slot, 1); }},
        {"Timeslot", "Digital", "", [](const Channel& c) { EXPECT_EQ(c.dmr_time_slot, 0); }},
        {"Colour Code", "Digital", "", [](const Channel& c) { EXPECT_EQ(c.dmr_color_code, 1); }},
        {"Channel ID", "Digital", "4242", [](const Channel& c) { EXPECT_EQ(c.dmr_id, 4242); }},
        {"ID Select", "Digital", "Channel ID", [](const Channel& c) { EXPECT_FALSE(c.use_radio_id); }},
        {"DCDM", "Digital", "On", [](const Channel& c) { EXPECT_EQ(c.dmr_mode, 1); }},
        {"DMR Mode", "Digital", "On", [](const Channel& c) { EXPECT_EQ(c.dmr_mode, 1); }},  // without "DCDM"
        {"DMR Politely TX", "Digital", "nonsense", [](const Channel& c) { EXPECT_EQ(c.dmr_busy_lock, 0); }},
        {"Contact", "Digital", "Twin", [&](const Channel& c) { EXPECT_EQ(c.contact_uuid, first->uuid); }},
        {"Contact", "Digital", "Nobody", [](const Channel& c) { EXPECT_EQ(c.contact_uuid, ""); }},
        {"Contact", "Analog", "Twin", [](const Channel& c) { EXPECT_EQ(c.contact_uuid, ""); }},
        {"DMR Enrcypt", "Digital", "Secret", [&](const Channel& c) { EXPECT_EQ(c.encrypt_uuid, k->uuid); }},
        {"TG List", "Digital", "TG", [&](const Channel& c) { EXPECT_EQ(c.group_list_uuid, tg->uuid); }},
        {"TG List", "Digital", "None", [](const Channel& c) { EXPECT_EQ(c.group_list_uuid, ""); }},
        {"RX TONE", "Analog", "D023N", [](const Channel& c) { EXPECT_EQ(c.rx_ctcss, "D023N"); }},
        {"TX TONE", "Analog", "", [](const Channel& c) { EXPECT_EQ(c.tx_ctcss, std::nullopt); }},
        {"TX TONE", "Digital", "67.0", [](const Channel& c) { EXPECT_EQ(c.tx_ctcss, std::nullopt); }},
        {"Bandwidth (kHz)", "Analog", "12.50", [](const Channel& c) { EXPECT_EQ(c.bandwidth, 0); }},
        {"ANA Mute Code", "Analog", "00abCDEF", [](const Channel& c) { EXPECT_EQ(c.mute_code, 0xABCDEF); }},
        {"ANA Mute Code 1", "Analog", "00ABCDEF", [](const Channel& c) { EXPECT_EQ(c.mute_code, 0xABCDEF); }},
        {"AM_FM RX", "Analog", "SSB", [](const Channel& c) { EXPECT_EQ(c.analog_modulation, AnalogModulation::SSB); }},
        {"Tail Tone", "Analog", QString::fromUtf8("240° Phase Shift"),
         [](const Channel& c) { EXPECT_EQ(c.tail_tone, 4); }},
        {"RX/TX", "Analog", "TX Only", [](const Channel& c) { EXPECT_EQ(c.rx_tx, 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.header + "=" + c.cell).toStdString());
        // csv_record_line ends its line with CR LF, so the tested header and cell have to come
        // last: each call also closes the header line or the row.
        const QString text = "Channel Number,Rx Frequency,Channel Type," + csv_record_line({c.header}) + "5,145.5," +
                             c.type + "," + csv_record_line({c.cell});
        // Replace mode drops the channel of the case before but leaves contacts, keys and group
        // lists, so the captured uuids stay valid through the loop.
        import_channel_csv(cp, text, ChannelCsvMode::REPLACE, refs_of(cp));
        ASSERT_EQ(cp.channels.size(), 1u);
        // Shows that the row was really read and that the check below does not look at a channel
        // full of defaults.
        EXPECT_EQ(cp.channels[0]->rx_freq, 14550000);
        c.check(*cp.channels[0]);
    }
}

TEST(ChannelCsvImport, ReplaceTakesPositionsAndLeavesOutBadRows) {
    Codeplug cp;
    cp.add_channel(analog(1, "old"));
    // Valid rows are mixed with positions out of range, a position that is no number, a blank
    // line, a bad colour code, a bad frequency, a repeated number and a frequency of 0. One bad
    // row must cost that row and nothing else.
    const QString text = HEADER + ",Colour Code\r\n"
                                  "9,145.1,late,Analog,\r\n"
                                  "0,145.1,zero,Analog,\r\n"
                                  "2000,145.1,huge,Analog,\r\n"
                                  "x1,145.1,letters,Analog,\r\n"
                                  "\r\n"
                                  "4,145.2,first,Digital,7\r\n"
                                  "5,145.3,cc,Digital,seven\r\n"
                                  "6,abc,freq,Analog,\r\n"
                                  "4,145.4,again,Analog,\r\n"
                                  "7,0,empty,Analog,\r\n";
    DiagCapture diag;
    const auto result = import_channel_csv(cp, text, ChannelCsvMode::REPLACE, refs_of(cp));
    // Channels stand in the order in which their numbers first appear, so 9 comes before 4.
    EXPECT_EQ(positions_and_names(cp), QStringList({"9:late", "4:again", "7:empty"}));
    // Counts rows, not channels: 9, 4, 4 again and 7 make four rows but three channels.
    EXPECT_EQ(result.imported, 4);
    // The later row with the same number refills the channel; its digital fields stay.
    const Channel& four = *cp.channels[1];
    EXPECT_TRUE(four.is_analog());
    EXPECT_EQ(four.rx_freq, 14540000);
    EXPECT_EQ(four.dmr_color_code, 7);
    // A frequency of 0 is valid text, so the row is taken and yields an empty channel, unlike the
    // row with "abc".
    EXPECT_TRUE(cp.channels[2]->is_empty());
    // The blank line leaves no warning. Warnings name the channel by the text in its number cell,
    // which is why "x1" appears as it was written.
    EXPECT_EQ(diag.lines(),
              QStringList({
                  "Warning: Invalid channel position 0, skipping",
                  "Warning: Invalid channel position 2000, skipping",
                  "Warning: Skipping invalid row at channel x1: Channel Number 'x1' is not a whole number",
                  "Warning: Skipping invalid row at channel 5: Colour Code 'seven' is not a whole number",
                  "Warning: Skipping invalid row at channel 6: Rx Frequency 'abc' is not a frequency in MHz",
              }));

    // A file without the Channel Number or Rx Frequency column is refused whole.
    EXPECT_THROW(import_channel_csv(cp, "Channel Name\nA\n", ChannelCsvMode::REPLACE, refs_of(cp)), Error);
    EXPECT_THROW(import_channel_csv(cp, "Channel Number,Channel Name\n3,A\n", ChannelCsvMode::REPLACE, refs_of(cp)),
                 Error);
    // Both refusals above come before the old channels are dropped, so the result of the first
    // import is still there.
    EXPECT_EQ(positions_and_names(cp), QStringList({"9:late", "4:again", "7:empty"}));
}

// A file whose columns are not the channel layout, or of which no row became a
// channel, is refused before the codeplug changes, in either mode; the error names
// the columns the file has.
TEST(ChannelCsvImport, FilesNobodyUnderstoodAreRefusedWithTheColumnsFound) {
    // The UTF-16 text is built with an explicit length of 10 because it contains NUL bytes, at
    // which a plain string would end. In the last case row 3 has a frequency of 0: among usable
    // rows that gives an empty channel, but by itself it does not count as a channel and the file
    // is refused.
    struct Case {
        const char* name;
        QString text;
        QStringList message;  // parts of the error
    } cases[] = {
        {"header case",
         "Channel Number,RX Frequency,Channel Name\n1,145.5,A\n2,145.6,B\n",
         {"lacks the column \"Rx Frequency\"", "\"RX Frequency\" differs only in case or blanks",
          "Columns found: \"Channel Number\", \"RX Frequency\", \"Channel Name\""}},
        {"semicolons",
         "Channel Number;Rx Frequency;Channel Name\n1;145.5;A\n",
         {"\"Rx Frequency\" (headers must match exactly", "separated by ';'",
          "Columns found: \"Channel Number;Rx Frequency;Channel Name\""}},
        {"UTF-16 read as UTF-8", QString::fromLatin1(QByteArray("C\0h\0,\0R\0\n\0", 10)), {"NUL characters", "UTF-16"}},
        {"empty", "", {"it is empty", "Columns found: none"}},
        {"another program's CSV",
         "Location,Name,Frequency,Duplex,Offset,Tone\n0,A,145.500000,,0.600000,\n",
         {"lacks the column", "Columns found: \"Location\", \"Name\", \"Frequency\""}},
        {"header only",
         "Channel Number,Rx Frequency,Channel Name\r\n\r\n",
         {"No row of the file became a channel", "Columns found: \"Channel Number\""}},
        {"every row bad",
         "Channel Number,Rx Frequency,Channel Name\n1,abc,A\n2,0,B\n",
         {"No row of the file became a channel", "Row 2: skipped: Rx Frequency 'abc' is not a frequency in MHz"}},
    };
    for (const Case& c : cases) {
        for (const ChannelCsvMode mode : {ChannelCsvMode::REPLACE, ChannelCsvMode::APPEND, ChannelCsvMode::UPDATE}) {
            SCOPED_TRACE(std::string(c.name) + (mode == ChannelCsvMode::APPEND   ? " (append)"
                                                : mode == ChannelCsvMode::UPDATE ? " (update)"
                                                                                 : " (replace)"));
            Codeplug cp;
            cp.add_channel(analog(1, "keep"));
            // The serialized bytes also reveal changes that a list of positions and names would
            // miss.
            const QByteArray before = CodeplugSerializer::serialize(cp);
            DiagCapture diag;
            try {
                import_channel_csv(cp, c.text, mode, refs_of(cp));
                // Records the failure without leaving the test, so the checks that the codeplug is
                // unchanged still run for this case.
                ADD_FAILURE() << "imported";
            } catch (const Error& e) {
                for (const QString& part : c.message)
                    EXPECT_TRUE(e.message().contains(part)) << e.message().toStdString();
            }
            EXPECT_EQ(positions_and_names(cp), QStringList({"1:keep"}));
            EXPECT_EQ(CodeplugSerializer::serialize(cp), before);
        }
    }
    // Append mode reads no Channel Number: a file without it is fine there.
    Codeplug cp;
    import_channel_csv(cp, "Rx Frequency,Channel Name\n145.5,A\n", ChannelCsvMode::APPEND, refs_of(cp));
    EXPECT_EQ(positions_and_names(cp), QStringList({"1:A"}));
}

// A row that ends before a column the import needs names that column; a tone the
// codec cannot read leaves the channel without it and says so.
TEST(ChannelCsvImport, RowReasonsNameTheColumn) {
    Codeplug cp;
    // Row numbers count the header as row 1 and include the blank line, so the short row "2" is
    // row 4 and the one without a channel number is row 6. Row 5 is short too, but it ends after
    // the name and lacks no needed column.
    const QString text = "Channel Number,Rx Frequency,Channel Name,RX TONE,TX TONE\n"
                         "1,145.5,Tone,D800N,D023N\n"
                         "\n"
                         "2\n"
                         "3,145.7,Fine\n"
                         ",145.8\n";
    DiagCapture diag;
    const ChannelCsvImportResult result = import_channel_csv(cp, text, ChannelCsvMode::REPLACE, refs_of(cp));
    EXPECT_EQ(positions_and_names(cp), QStringList({"1:Tone", "3:Fine"}));
    EXPECT_EQ(cp.channels[0]->rx_ctcss, std::nullopt);
    EXPECT_EQ(cp.channels[0]->tx_ctcss, QStringLiteral("D023N"));
    EXPECT_EQ(result.imported, 2);
    // The row with the unreadable tone is imported all the same and counts as changed; the skipped
    // rows are noted but appear in neither count.
    EXPECT_EQ(result.changed, 1);
    EXPECT_EQ(result.notes, QStringList({
                                "Row 2: RX TONE 'D800N' is no CTCSS or DCS tone: no tone used",
                                "Row 4: skipped: the row ends before the Rx Frequency column",
                                "Row 6: skipped: Channel Number '' is not a whole number",
                            }));
    Codeplug short_rows;
    // The column order is swapped so that the channel number is the one missing from the first
    // row. The second row is good on purpose: with no usable row at all, the import would throw
    // and return no notes.
    const auto none = [&] {
        return import_channel_csv(short_rows, "Rx Frequency,Channel Number\n145.5\n145.6,2\n", ChannelCsvMode::REPLACE,
                                  refs_of(short_rows));
    }();
    EXPECT_EQ(none.notes, QStringList({"Row 2: skipped: the row ends before the Channel Number column"}));
}

TEST(ChannelCsvImport, AppendGoesAfterTheHighestListedPosition) {
    Codeplug cp;
    cp.add_channel(analog(50, "fifty"));
    cp.add_channel(analog(1, "one"));
    // Position 300 is higher than 50, but its frequency of 0 makes the channel unlisted, so
    // appending starts at 51.
    cp.add_channel(analog(300, "unlisted", 0));
    // Each number cell says 1, and none of them counts for the position in this mode. The rows get
    // 51, 52 and 53 in turn: the bad row uses up 52 though it adds nothing, while the blank line
    // takes no number, so "c" lands on 53.
    const QString text = HEADER + ",Colour Code\n"
                                  "1,145.1,a,Analog,\n"
                                  "1,145.1,bad,Digital,x\n"
                                  "\n"
                                  "1,145.1,c,Analog,\n";
    DiagCapture diag;
    const auto result = import_channel_csv(cp, text, ChannelCsvMode::APPEND, refs_of(cp));
    EXPECT_EQ(positions_and_names(cp), QStringList({"50:fifty", "1:one", "300:unlisted", "51:a", "53:c"}));
    EXPECT_EQ(result.skipped_over_limit, 0);
    // The warning quotes the number in the file, 1, and not the position 52 that the row would
    // have had.
    EXPECT_EQ(diag.lines(),
              QStringList({"Warning: Skipping invalid row at channel 1: Colour Code 'x' is not a whole number"}));

    // Empty codeplug: from position 1.
    Codeplug empty;
    // The number cell is blank here, which append mode accepts because it does not read it.
    import_channel_csv(empty, HEADER + "\n,145.1,a,Analog\n", ChannelCsvMode::APPEND, refs_of(empty));
    EXPECT_EQ(positions_and_names(empty), QStringList({"1:a"}));
}

// Update: the channel a row numbers is changed in place (same record, same uuid,
// columns the file lacks kept), other rows are added at their numbers, channels the
// file does not name stay, and a repeated number changes the same channel again.
TEST(ChannelCsvImport, UpdateChangesNumberedChannelsInPlace) {
    Codeplug cp;
    const ChannelPtr one = cp.add_channel(analog(1, "one"));
    Channel fifty_fields = analog(50, "fifty");
    fifty_fields.power = PowerLevel::LOW;
    const ChannelPtr fifty = cp.add_channel(fifty_fields);
    // Unlisted, yet it still owns position 300: the row with that number must fill this very
    // record and not add a second one.
    const ChannelPtr unlisted = cp.add_channel(analog(300, "unlisted", 0));
    const QString uuid = fifty->uuid;
    const QString text = HEADER + "\n"
                                  "50,146.0,FIFTY,Analog\n"
                                  "7,145.1,seven,Analog\n"
                                  "300,145.2,revived,Analog\n"
                                  "50,146.1,again,Analog\n";
    const auto result = import_channel_csv(cp, text, ChannelCsvMode::UPDATE, refs_of(cp));
    // Changed channels keep their place in the list, and the new number 7 goes to the end,
    // although its row comes before the one for 300.
    EXPECT_EQ(positions_and_names(cp), QStringList({"1:one", "50:again", "300:revived", "7:seven"}));
    // Both sides are pointers, so this asks for the same object under the old uuid, not for an
    // equal copy. Holders of the pointer see the new values, as the next line does.
    EXPECT_EQ(cp.get_channel(uuid), fifty);
    // Rows 2 and 5 both address channel 50; they are applied in file order, so 146.1 MHz from the
    // later one remains.
    EXPECT_EQ(fifty->rx_freq, 14610000);
    EXPECT_EQ(fifty->power, PowerLevel::LOW);  // no Power column: kept
    EXPECT_EQ(unlisted->rx_freq, 14520000);
    EXPECT_EQ(one->name, "one");
    EXPECT_EQ(result.imported, 4);
    // This does not count updated channels, of which there are two. The one counted row is the
    // repeated number, which also gets the note below.
    EXPECT_EQ(result.changed, 1);
    // value(0) gives an empty text when there are no notes, so the check fails instead of reading
    // past the end.
    EXPECT_TRUE(result.notes.value(0).startsWith("Row 5: Channel Number 50 repeats row 2"));
}

TEST(ChannelCsvImport, AppendStopsAtTheLastPosition) {
    Codeplug cp;
    cp.add_channel(analog(1020, "last"));
    QString text = HEADER + "\n";
    // The number 0 would be refused in replace mode; here it shows again that the cell is not
    // read.
    for (int i = 0; i < 10; ++i) text += QStringLiteral("0,145.1,n%1,Analog\n").arg(i);
    const auto result = import_channel_csv(cp, text, ChannelCsvMode::APPEND, refs_of(cp));
    // The last position is 1024. After 1020 there is room for four rows, so n0 to n3 are added and
    // the other six of the ten are counted as skipped.
    EXPECT_EQ(result.skipped_over_limit, 6);
    EXPECT_EQ(result.imported, 4);
    EXPECT_EQ(positions_and_names(cp), QStringList({"1020:last", "1021:n0", "1022:n1", "1023:n2", "1024:n3"}));
}

TEST(ChannelCsvImport, UnreadableTextLeavesChannelsAlone) {
    Codeplug cp;
    cp.add_channel(analog(1, "keep"));
    // The first cells of the row are fine and the quote stays open to the end of the text. Since
    // the whole text is refused first, the old channel is still there.
    EXPECT_THROW(import_channel_csv(cp, HEADER + "\n2,145.1,\"open\n", ChannelCsvMode::REPLACE, refs_of(cp)), Error);
    EXPECT_EQ(positions_and_names(cp), QStringList({"1:keep"}));

    // Short rows and extra columns don't matter; missing cells read as defaults.
    import_channel_csv(cp, "Extra," + HEADER + ",Power\nz,3,145.1\n", ChannelCsvMode::REPLACE, refs_of(cp));
    ASSERT_EQ(cp.channels.size(), 1u);
    // The extra column in front shifts the others, so finding 3 here shows that columns are looked
    // up by header and not by place.
    EXPECT_EQ(cp.channels[0]->position, 3);
    // The row ends before the Power cell, and a missing cell leaves the default HIGH. That differs
    // from a cell with an unknown label, which reads as LOW in the field value test.
    EXPECT_EQ(cp.channels[0]->power, PowerLevel::HIGH);
    EXPECT_TRUE(cp.channels[0]->is_analog());
}
