// kv8m build / convert: a codeplug kept as JSON comes back as the same image, and
// failures write nothing.
#include "cli_runner.h"
#include "image_builder.h"
#include "qt_printers.h"

#include "kv8m_codeplug/record_layout.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;
using kv8m::test::ImageBuilder;

namespace {

using kv8m::test::CliRun;
using kv8m::test::read_file;
using kv8m::test::run_cli;
using kv8m::test::write_file;

// A small image in either layout, with references between its records and a few
// configuration bytes the settings record does not model.
QByteArray sample_image(bool legacy) {
    // The builder's flag is the inverse of this parameter: true asks for the current layout.
    ImageBuilder img(!legacy);
    img.put_contact(0, CONTACT_TYPE_GROUP, 91, "World");
    img.put_contact(1, CONTACT_TYPE_PRIVATE, 2345678, "Ann");
    // The layouts differ in the size of a group list record and in the channel record, so each
    // branch uses its own calls. Both fill channel slots 0 and 4, which the zone below relies on.
    if (legacy) {
        img.put_group_list(0, "Local", {0, 1}, GROUP_LIST_SIZE_LEGACY);
        // Frequencies are in units of 10 Hz: 14552000 is 145.52 MHz.
        img.put_legacy_channel(0, CHANNEL_MODE_ANALOG, "Calling", 14552000, 14552000);
        img.put_legacy_channel(4, CHANNEL_MODE_DIGITAL, "Repeater", 43912500, 43152500);
    } else {
        img.put_group_list(0, "Local", {0, 1});
        img.put_channel(0, "Calling", 14552000, 14552000, true);
        // put_channel returns a pointer to the record it placed, which lets the contact field be
        // set directly.
        char* d = img.put_channel(4, "Repeater", 43912500, 43152500);
        write_u16(d, channel_map::CONTACT, 0);
    }
    img.put_key(0, 1, "Key", QByteArray::fromHex("00112233445566778899AABBCCDDEEFF"));
    // The members 0 and 4 are the two channel slots filled above. The gap between them would
    // expose code that takes a channel's rank in the list for its slot.
    img.put_zone(0, "Home", {0, 4}, -1, 1, 0);
    img.data[0x700] = char(0x42);  // unmodelled configuration byte
    return img.data;
}

}  // namespace

TEST(CliBuild, DumpBuildDumpReproducesTheConvertedImage) {
    // The legacy pass also checks the conversion, since both output files must come out in the
    // current layout.
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy ? "legacy" : "current");
        QTemporaryDir dir;
        const QString original = write_file(dir, "in.8kvcp", sample_image(legacy));
        const QString converted = dir.filePath("converted.8kvcp"), built = dir.filePath("built.8kvcp");

        CliRun r = run_cli({"convert", original, "-o", converted});
        ASSERT_EQ(r.exit_code, 0) << r.err.constData();
        r = run_cli({"dump", original});
        ASSERT_EQ(r.exit_code, 0) << r.err.constData();
        const QJsonObject first = QJsonDocument::fromJson(r.out).object();
        // The raw blocks have to stand in the dump beside the decoded settings: a byte that no
        // decoded field describes can reach the rebuilt image only through them.
        for (const char* key : {"settings", "fm", "cfg_data", "fm_data", "dtmf_names_data"})
            EXPECT_TRUE(first.contains(key)) << key;
        // The block is written as hexadecimal text, two digits for each byte: 4096 bytes make 8192
        // characters.
        EXPECT_EQ(first["cfg_data"].toString().size(), 2 * SIZE_CFG);

        const QString json = write_file(dir, "doc.json", r.out);
        r = run_cli({"build", json, "-o", built});
        ASSERT_EQ(r.exit_code, 0) << r.err.constData();

        // Building from the dump gives byte for byte what converting the file gives,
        // and both are current-layout images that keep the unmodelled byte.
        const QByteArray a = read_file(converted), b = read_file(built);
        ASSERT_EQ(a.size(), TOTAL_SIZE);
        // The loop stops at the first differing byte, so a failure reports one offset instead of
        // printing two whole images. Its bound is the shorter size, which keeps the indexing
        // within both arrays when the sizes differ.
        qsizetype first_difference = -1;
        for (qsizetype i = 0; i < qMin(a.size(), b.size()) && first_difference < 0; ++i)
            if (a[i] != b[i]) first_difference = i;
        EXPECT_EQ(a.size(), b.size());
        EXPECT_EQ(first_difference, -1) << "images differ first at offset " << first_difference;
        // The marker must be present after a legacy input too, which shows that the converter
        // changed the layout and did not just copy the file.
        EXPECT_EQ(a.mid(BETA41_MAGIC_OFFSET, 4), QByteArray(BETA41_MAGIC));
        EXPECT_EQ(a[0x700], char(0x42));

        r = run_cli({"dump", built});
        const QJsonObject second = QJsonDocument::fromJson(r.out).object();
        EXPECT_EQ(second["layout"].toString(), "current");
        // Counting the records is enough here, because the byte comparison above already covers
        // their contents.
        for (const char* list : {"channels", "contacts", "group_lists", "zones", "encryption_keys"})
            EXPECT_EQ(second[list].toArray().size(), first[list].toArray().size()) << list;
        EXPECT_EQ(second["zones"].toArray()[0].toObject()["channels"].toArray().size(), 2);
    }
}

TEST(CliBuild, HandWrittenDocumentAndFmPrecedence) {
    QTemporaryDir dir;
    // The channel has no position, and the FM data is given twice: a decoded preset under "fm",
    // and a raw block of zero bytes under "fm_data", spelled as two '0' digits per byte. The two
    // contradict each other on purpose.
    const QByteArray doc = R"({
        "channels": [{"name": "Simplex", "rx_freq": 14650000, "tx_freq": 14650000, "rx_ctcss": "88.5"}],
        "contacts": [{"uuid": "c1", "name": "TG 91", "dmr_id": 91}],
        "settings": {"radio_name": "Scripted", "radio_id": 1234567},
        "fm": {"presets": [{"index": 0, "name": "News", "frequencies": [101.1]}]},
        "fm_data": ")" + QByteArray(2 * SIZE_FM, '0') +
                           R"("
    })";
    const QString out = dir.filePath("out.8kvcp");
    CliRun r = run_cli({"build", write_file(dir, "doc.json", doc), "-o", out});
    ASSERT_EQ(r.exit_code, 0) << r.err.constData();
    r = run_cli({"dump", out});
    const QJsonObject o = QJsonDocument::fromJson(r.out).object();
    const QJsonObject ch = o["channels"].toArray()[0].toObject();
    EXPECT_EQ(ch["position"].toInt(), 1);  // placed by the writer
    EXPECT_EQ(ch["rx_ctcss"].toString(), "88.5");
    EXPECT_EQ(o["settings"].toObject()["radio_name"].toString(), "Scripted");
    EXPECT_EQ(o["settings"].toObject()["radio_id"].toInteger(), 1234567);
    // The preset survives only if the decoded "fm" takes precedence; had the zero block been
    // applied over it, "News" would be gone.
    const QJsonObject preset = o["fm"].toObject()["presets"].toArray()[0].toObject();
    EXPECT_EQ(preset["name"].toString(), "News");
    EXPECT_DOUBLE_EQ(preset["frequencies"].toArray()[0].toDouble(), 101.1);
}

TEST(CliBuild, FailuresWriteNothing) {
    QTemporaryDir dir;
    // The output file exists beforehand with known contents, so a build that truncates or replaces
    // it before failing is noticed, not just one that creates a file.
    const QString target = write_file(dir, "target.8kvcp", "previous contents");
    struct Case {
        const char* name;
        QByteArray doc;
        const char* message;
    };
    // The documents fail for different reasons: a value refused when a record is made, two
    // channels claiming position 5, a raw block of two bytes in place of 4096, a timeout of 255
    // where 63 is the highest, a reference to a channel that is not there, and text that is no
    // JSON.
    const Case cases[] = {
        {"construction check", R"({"channels": [{"name": "X", "rx_freq": 100000001}]})",
         "Invalid RX frequency: 100000001"},
        {"writer refusal", R"({"channels": [{"name": "A", "rx_freq": 14500000, "position": 5},
                                             {"name": "B", "rx_freq": 14600000, "position": 5}]})",
         "Channel position errors: Duplicate position 5: 'A' and 'B'"},
        {"bad raw block", R"({"cfg_data": "00ff"})", "cfg_data must be 4096 bytes"},
        {"out of range", R"({"channels": [{"name": "X", "rx_freq": 14500000, "tot": 255}]})",
         "channels[0]: Invalid value for channel.tot: 255 (allowed 0 to 63)"},
        {"unknown reference", R"({"zones": [{"name": "Z", "channels": ["nowhere"]}]})",
         "zones[0]: channels[0] refers to channel \"nowhere\", which the document does not hold"},
        {"not JSON", "{", "invalid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same target serves all the cases, so its contents have to survive each failure in
        // turn.
        const CliRun r = run_cli({"build", write_file(dir, "bad.json", c.doc), "-o", target});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.startsWith("error: ")) << r.err.constData();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.constData();
        EXPECT_EQ(read_file(target), QByteArray("previous contents"));
    }
    // Leaving out -o is a usage error, hence 2. The input named here was never created in this
    // test, and that must not turn the result into 1.
    EXPECT_EQ(run_cli({"build", "only-input.json"}).exit_code, 2);
    // A file of 1000 bytes is too short for an image. The command line itself is well formed, so
    // the exit code is 1.
    EXPECT_EQ(run_cli({"convert", write_file(dir, "small.8kvcp", QByteArray(1000, 0)), "-o", target}).exit_code, 1);
    EXPECT_EQ(read_file(target), QByteArray("previous contents"));
}
