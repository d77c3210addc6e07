// `kv8m build` never writes a file that reads back with records missing, and says
// when it writes a text other than as given.
#include "cli_runner.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace kv8m::test;

// Gives the build command documents that cannot be stored as written and separates two outcomes.
// Where a record would be lost on reading, or a key of the document is unknown or repeated, the
// build must exit with 1, name the place and leave the output file as it was. Where a text or key
// value merely has to be shortened or loses characters, the build succeeds with a warning on
// standard error, and a dump of the result is checked against what was announced. The refusals are
// tables of cases run in turn over one target file.
TEST(CliBuildRefusals, RecordsThatWouldNotReadBackWriteNothing) {
    QTemporaryDir dir;
    // The target is filled first, so that truncating it before the refusal would show up as well
    // as writing to it.
    const QString target = write_file(dir, "target.8kvcp", "previous contents");
    struct Case {
        const char* name;
        QByteArray doc;
        const char* message;
    };
    // Messages count records from 1: "Home" is valid, and the blank zone after it is Zone 2. For
    // keys they count digits, two to a byte, so "12FF345678" has its FF at digits 3-4 and
    // "FF12345678" at digits 1-2.
    const Case cases[] = {
        {"blank zone name", R"({"zones": [{"name": "Home"}, {"name": "   "}]})",
         "Zone 2 ('   '): the name cannot be empty"},
        {"blank contact name", R"({"contacts": [{"name": " ", "dmr_id": 91}]})",
         "Contact 1 (' '): the name cannot be empty"},
        {"blank group list name", R"({"group_lists": [{"name": "  "}]})",
         "Group list 1 ('  '): the name cannot be empty"},
        {"blank key alias", R"({"encryption_keys": [{"alias": "  ", "value": "1234567890"}]})",
         "Encryption key 1 ('  '): the name cannot be empty"},
        // A byte FF inside a key's value ends the value for the reader.
        {"key with FF inside", R"({"encryption_keys": [{"alias": "Club", "value": "12FF345678"}]})",
         "Encryption key 1 ('Club'): digits 3-4 of the value make the byte FF"},
        {"key starting with FF", R"({"encryption_keys": [{"alias": "Lost", "value": "FF12345678"}]})",
         "Encryption key 1 ('Lost'): digits 1-2 of the value make the byte FF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // doc.json is rewritten for every case while the target stays the same file throughout.
        const CliRun r = run_cli({"build", write_file(dir, "doc.json", c.doc), "-o", target});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        EXPECT_EQ(read_file(target), QByteArray("previous contents"));
    }
}

TEST(CliBuildRefusals, TextsWrittenOtherThanGivenAreReportedOnStandardError) {
    QTemporaryDir dir;
    // The literal is converted to UTF-8 explicitly, the encoding in which the document reaches the
    // command.
    const QByteArray doc = QStringLiteral(R"({
        "contacts": [{"name": "Jörg Müller", "dmr_id": 2620001}],
        "group_lists": [{"name": "中文组名称测试一二"}],
        "zones": [{"name": "Plain"}]
    })")
                               .toUtf8();
    const QString out = dir.filePath("out.8kvcp");
    const CliTextRun r = run_cli_text({"build", write_file(dir, "doc.json", doc), "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // GBK has the letter ü, which pinyin uses, but not ö. The warning therefore names one
    // character although the name holds two umlauts.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Warning: contact 'Jörg Müller' has characters GBK lacks (ö)")))
        << r.err.toStdString();
    // Nine characters, eighteen bytes of GBK: the field holds seven of them.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Warning: group list '中文组名称测试一二' is longer than its 14-byte "
                                              "field: it is written as '中文组名称测试'")))
        << r.err.toStdString();
    // "Plain" is stored exactly as given, so nothing may be said about it.
    EXPECT_FALSE(r.err.contains("Plain"));
    // Warnings must stay off standard output, where a script reads the result.
    EXPECT_FALSE(r.out.contains("Warning"));

    // What the warnings announce is what the file holds.
    const CliRun dump = run_cli({"dump", out});
    const QJsonObject o = QJsonDocument::fromJson(dump.out).object();
    EXPECT_EQ(o["group_lists"].toArray()[0].toObject()["name"].toString(), QStringLiteral("中文组名称测试"));
    // The test leaves open what stands in place of the ö, and requires just that the name differs
    // from the original, as the warning said.
    EXPECT_NE(o["contacts"].toArray()[0].toObject()["name"].toString(), QStringLiteral("Jörg Müller"));
}

// A key no reader knows, or a key given twice, is an error naming the key and where
// it is: the document is not built on a guess.
TEST(CliBuildRefusals, UnknownAndDuplicateKeysWriteNothing) {
    QTemporaryDir dir;
    const QString target = write_file(dir, "target.8kvcp", "previous contents");
    struct Case {
        const char* name;
        QByteArray doc;
        const char* message;
    };
    const Case cases[] = {
        {"top level", R"({"chanels": [{"position": 1, "name": "A", "rx_freq": 14550000}]})",
         R"(the document: unknown key "chanels" (did you mean "channels"?))"},
        {"channel",
         R"({"channels": [{"position": 1, "name": "A", "rx_freq": 1}, {"position": 2, "rxfreq": 14550000}]})",
         R"(channels[1]: unknown key "rxfreq" (did you mean "rx_freq"?))"},
        {"contact", R"({"contacts": [{"name": "A", "dmr_id": 1, "colour": 3}]})",
         R"(contacts[0]: unknown key "colour")"},
        {"group list", R"({"group_lists": [{"name": "G", "members": []}]})",
         R"(group_lists[0]: unknown key "members")"},
        {"zone", R"({"zones": [{"name": "Z", "channel": []}]})",
         R"(zones[0]: unknown key "channel" (did you mean "channels"?))"},
        {"key", R"({"encryption_keys": [{"alias": "K", "key": "1234567890"}]})",
         R"(encryption_keys[0]: unknown key "key")"},
        {"settings", R"({"settings": {"radio_idd": 1234}})",
         R"(settings: unknown key "radio_idd" (did you mean "radio_id"?))"},
        {"fm", R"({"fm": {"mode": 0, "scanmode": 1}})", R"(FM: unknown key "scanmode" (did you mean "scan_mode"?))"},
        {"fm preset", R"({"fm": {"presets": [{"index": 0, "freqs": []}]}})", R"(FM preset 0: unknown key "freqs")"},
        {"twice at the top", R"({"channels": [], "channels": [{"position": 1, "rx_freq": 14550000}]})",
         R"(the document: key "channels" is given twice)"},
        {"twice in a channel", R"({"channels": [{"position": 1}, {"position": 2, "name": "A", "name": "B"}]})",
         R"(channels[1]: key "name" is given twice)"},
        {"twice in settings", R"({"settings": {"radio_id": 1, "radio_id": 2}})",
         R"(settings: key "radio_id" is given twice)"},
        {"twice, once escaped", R"({"fm": {"presets": [{"index": 0}, {"name": "a", "n\u0061me": "b"}]}})",
         R"(fm.presets[1]: key "name" is given twice)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run_cli({"build", write_file(dir, "doc.json", c.doc), "-o", target});
        EXPECT_EQ(r.exit_code, 1);
        // A repeated key cannot be found in a QJsonObject, which holds one value per key. These
        // messages therefore depend on a check that sees the document's keys before they are
        // merged.
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        EXPECT_EQ(read_file(target), QByteArray("previous contents"));
    }
}

// A text cut by characters, or a key value longer than its type holds, is reported
// the way a text cut on a byte boundary is, and the file holds what was announced.
TEST(CliBuildRefusals, EveryCutIsReported) {
    QTemporaryDir dir;
    // Most texts here pass their limit by a little: "Fifteen letters" has 15 characters for 14
    // bytes, and "Seventeen letters" has 17 for 16. The ARC value "0123456789" has exactly the 10
    // digits allowed and marks the boundary at which no warning is due.
    const QByteArray doc = R"({
        "channels": [{"position": 1, "name": "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "rx_freq": 14550000, "tx_freq": 14550000}],
        "contacts": [{"name": "Twenty characters!!!", "dmr_id": 91}],
        "group_lists": [{"name": "Fifteen letters"}],
        "zones": [{"name": "Seventeen letters"}],
        "encryption_keys": [{"alias": "Club key number", "enc_type": "ARC", "value": "0123456789ABCDEF"},
                            {"alias": "Fits", "enc_type": "ARC", "value": "0123456789"}],
        "settings": {"dtmf_codes": ["*123456789012345#"], "dtmf_names": ["Fits", "A very long DTMF name", "Müller"]}
    })";
    const QString out = dir.filePath("out.8kvcp");
    const CliTextRun r = run_cli_text({"build", write_file(dir, "doc.json", doc), "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    // The over-long key gives two warnings, one for its alias and one for its value. The second
    // already calls the key by the shortened alias 'Club key numbe', so the alias is cut before
    // the value is checked.
    for (const char* line : {
             "Warning: channel 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' is longer than its 16-byte field: it is written as "
             "'ABCDEFGHIJKLMNOP'",
             "Warning: contact 'Twenty characters!!!' is longer than its 16-byte field: it is written as "
             "'Twenty character'",
             "Warning: group list 'Fifteen letters' is longer than its 14-byte field: it is written as "
             "'Fifteen letter'",
             "Warning: zone 'Seventeen letters' is longer than its 16-byte field: it is written as 'Seventeen letter'",
             "Warning: encryption key 'Club key number' is longer than its 14-byte field: it is written as "
             "'Club key numbe'",
             "Warning: encryption key 'Club key numbe': the value has 16 digits, more than the 10 of an ARC key: "
             "only its first 10 are written",
             "Warning: DTMF code 1 '*123456789012345#' is longer than its 14-character field: it is written as "
             "'*1234567890123'",
             "Warning: DTMF name 2 'A very long DTMF name' is longer than its 16-character field: it is written as "
             "'A very long DTMF'",
         })
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(line))) << line << "\n" << r.err.toStdString();
    // This line is checked apart from the others because it is not ASCII: fromLatin1 above would
    // turn the two UTF-8 bytes of ü into two wrong characters. The ü is dropped, not replaced, so
    // six letters become five.
    EXPECT_TRUE(r.err.contains(QStringLiteral("Warning: DTMF name 3 'Müller' has characters outside ASCII, which its "
                                              "field cannot hold: it is written as 'Mller'")))
        << r.err.toStdString();
    // Both the second key and the first DTMF name are called "Fits", so this covers an exact fit
    // of a value and a short name at once.
    EXPECT_FALSE(r.err.contains("'Fits'")) << r.err.toStdString();
    // Both key values start with these ten digits, so one search covers them. The DTMF code in the
    // warnings does not contain this run: after its 0 it goes on with 12345 and then '#'.
    EXPECT_FALSE(r.err.contains("0123456789")) << "a key value is not shown";

    // The dump shows that the file holds the shortened forms: the first 16 letters of the channel
    // name and the first 10 digits of the key.
    const QJsonObject o = QJsonDocument::fromJson(run_cli({"dump", out}).out).object();
    EXPECT_EQ(o["channels"].toArray()[0].toObject()["name"].toString(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(o["encryption_keys"].toArray()[0].toObject()["value"].toString(), "0123456789");
}
