/*
 * Tests how codeplug images become JSON and return to images, through the `dump`, `info`, `build`
 * and `convert` commands and directly through records_to_json and records_from_json. The command
 * tests set raw fields with ImageBuilder, write the buffer to a temporary file and compare stdout,
 * stderr and exit status. Inside an image, records refer to one another by number; in the JSON
 * they do so by uuid, so the expected references are looked up in the same dump. Here a file that
 * cannot be loaded gives status 1, and 2 is left to wrong arguments.
 */
#include "cli/json_codeplug.h"
#include "cli_runner.h"
#include "image_builder.h"
#include "kv8m_codeplug/errors.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include "qt_printers.h"

using namespace kv8m;
using kv8m::test::ImageBuilder;

namespace {

using kv8m::test::CliRun;
using kv8m::test::run_cli;
using kv8m::test::write_file;

// Parses stdout without looking at the exit status. Output that is not JSON gives an empty object,
// whose fields read as 0 or an empty string, so pass `run` and check its exit_code to tell a
// failed dump from an empty one.
QJsonObject dump(const QString& path, CliRun* run = nullptr) {
    CliRun r = run_cli({"dump", path});
    if (run) *run = r;
    return QJsonDocument::fromJson(r.out).object();
}

}  // namespace

TEST(CliCodeplug, WrongSizeAndUsageErrors) {
    QTemporaryDir dir;
    const QString small = write_file(dir, "small.8kvcp", QByteArray(1000, char(0xFF)));
    // The size error names the file it is about.
    for (const QStringList& command : {QStringList{"dump", small}, QStringList{"info", small},
                                       QStringList{"convert", small, "-o", dir.filePath("out.8kvcp")}}) {
        const CliRun r = run_cli(command);
        EXPECT_EQ(r.exit_code, 1) << command[0].toStdString();
        EXPECT_EQ(r.err.trimmed(), "error: " + small.toUtf8() + ": Invalid file size: 1000 (expected 275712 or 275456)")
            << command[0].toStdString();
        // stdout is where dump puts its JSON, so a failed command must leave it empty.
        EXPECT_TRUE(r.out.isEmpty()) << command[0].toStdString();
    }
    // A failed convert must leave no output file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath("out.8kvcp")));
    // A file that cannot be opened is named with the reason.
    for (const char* command : {"dump", "info"}) {
        const CliRun r = run_cli({command, dir.filePath("missing.8kvcp")});
        EXPECT_EQ(r.exit_code, 1) << command;
        EXPECT_EQ(r.err.trimmed(), "error: " + dir.filePath("missing.8kvcp").toUtf8() + ": No such file or directory")
            << command;
    }
    EXPECT_EQ(run_cli({"dump"}).exit_code, 2);
    EXPECT_EQ(run_cli({"info", small, small}).exit_code, 2);
}

TEST(CliCodeplug, DumpCurrentLayout) {
    namespace m = channel_map;
    ImageBuilder img;
    // The ID passed is 0, yet the dump must show 16777215 (0xFFFFFF) for an all-call contact.
    img.put_contact(0, CONTACT_TYPE_ALL_CALL, 0, "All");
    img.put_contact(1, CONTACT_TYPE_PRIVATE, 1234567, "Bob");
    // Bob (slot 1) is listed before All (slot 0), so the check below fails if the dump sorts
    // members by slot instead of keeping their stored order.
    img.put_group_list(0, "Friends", {1, 0});
    img.put_key(0, 1, "Secret", QByteArray::fromHex("00112233445566778899AABBCCDDEE01"));
    char* a = img.put_channel(0, "Analog", 14652000, 14652000, true);
    // 0x129E must dump as "67.0", and the zero in the next field as null rather than as text.
    write_u16(a, m::RX_CTCSS, 0x129E);
    write_u16(a, m::TX_CTCSS, 0);
    // Slots 1 and 2 stay empty and the dump skips them: this channel is channels[1] in the array,
    // while its position is still 4.
    char* d = img.put_channel(3, "Digital", 43862500, 43062500);
    // The contact reference counts slots from 0, so 1 is Bob.
    write_u16(d, m::CONTACT, 1);
    // The group list reference counts from 1, so 1 is the list in slot 0. The key reference below
    // resolves the same way.
    write_u8(d, m::GROUP_LIST, 1);
    write_u16(d, m::ENCRYPT, 1);
    char* z = img.put_zone(0, "Home", {3, 0}, -1, 1, 0);
    // The bitmap is cleared first so that bits already set there cannot add scan entries. A bit
    // stands for an entry of the zone's list, not for a channel slot: 0b10 picks the second entry,
    // which is channel slot 0, and gives [false, true].
    std::memset(z + zone_map::SCAN_BITMAP, 0, zone_map::SCAN_BITMAP_SIZE);
    z[zone_map::SCAN_BITMAP] = 0b10;

    QTemporaryDir dir;
    CliRun run;
    const QJsonObject o = dump(write_file(dir, "cur.8kvcp", img.data), &run);
    // Stops here and shows stderr if the dump failed, because the lookups below would then only
    // find empty values.
    ASSERT_EQ(run.exit_code, 0) << run.err.constData();
    EXPECT_TRUE(run.err.contains("Detected beta41+ layout: True"));  // diagnostics on stderr only
    EXPECT_EQ(o["layout"].toString(), "current");
    EXPECT_EQ(o["size"].toInteger(), TOTAL_SIZE);

    const QJsonArray channels = o["channels"].toArray(), contacts = o["contacts"].toArray();
    ASSERT_EQ(channels.size(), 2);
    ASSERT_EQ(contacts.size(), 2);
    const QJsonObject an = channels[0].toObject(), dg = channels[1].toObject();
    // Adding a field to the channel JSON or removing one changes this count.
    EXPECT_EQ(an.size(), 31);  // every field
    EXPECT_EQ(an["name"].toString(), "Analog");
    EXPECT_EQ(an["position"].toInt(), 1);
    // The JSON keeps the stored integer in 10 Hz steps: 14652000 is 146.52 MHz.
    EXPECT_EQ(an["rx_freq"].toInteger(), 14652000);
    EXPECT_EQ(an["mode"].toString(), "ANALOG");
    EXPECT_EQ(an["rx_ctcss"].toString(), "67.0");
    EXPECT_TRUE(an["tx_ctcss"].isNull());
    EXPECT_EQ(an["contact_uuid"].toString(), "");
    EXPECT_EQ(an["analog_modulation"].toString(), "FM");
    EXPECT_EQ(dg["mode"].toString(), "DIGITAL");
    EXPECT_EQ(dg["position"].toInt(), 4);
    EXPECT_EQ(dg["tx_freq"].toInteger(), 43062500);
    EXPECT_EQ(dg["use_radio_id"].toBool(), true);
    EXPECT_EQ(dg["contact_uuid"].toString(), contacts[1].toObject()["uuid"].toString());
    EXPECT_EQ(dg["group_list_uuid"].toString(), o["group_lists"][0]["uuid"].toString());
    EXPECT_EQ(dg["encrypt_uuid"].toString(), o["encryption_keys"][0]["uuid"].toString());

    EXPECT_EQ(contacts[0]["contact_type"].toString(), "ALL_CALL");
    EXPECT_EQ(contacts[0]["dmr_id"].toInteger(), 16777215);
    // The contact index counts from 1, so slot 1 gives 2. The zone index checked further down
    // counts from 0.
    EXPECT_EQ(contacts[1]["index"].toInt(), 2);
    EXPECT_EQ(contacts[1]["name"].toString(), "Bob");

    const QJsonObject gl = o["group_lists"][0].toObject();
    EXPECT_EQ(gl["name"].toString(), "Friends");
    EXPECT_EQ(gl["contacts"].toArray(), (QJsonArray{contacts[1]["uuid"], contacts[0]["uuid"]}));

    const QJsonObject zone = o["zones"][0].toObject();
    EXPECT_EQ(zone["channels"].toArray(), (QJsonArray{dg["uuid"], an["uuid"]}));
    EXPECT_EQ(zone["scan_list"].toArray(), (QJsonArray{false, true}));
    EXPECT_EQ(zone["cur_ch"].toArray(), (QJsonArray{1, 0}));
    EXPECT_EQ(zone["index"].toInt(), 0);

    const QJsonObject key = o["encryption_keys"][0].toObject();
    EXPECT_EQ(key["enc_type"].toString(), "AES_128");
    EXPECT_EQ(key["value"].toString(), "00112233445566778899AABBCCDDEE01");
    EXPECT_EQ(key["alias"].toString(), "Secret");
}

TEST(CliCodeplug, DumpAndInfoLegacyLayout) {
    ImageBuilder img(false, TOTAL_SIZE_LEGACY);
    img.put_contact(0, CONTACT_TYPE_GROUP, 91, "World");
    // Slot 31 is dumped as index 32. The legacy record size is passed because the place of a slot
    // depends on it.
    img.put_group_list(31, "Last", {0}, GROUP_LIST_SIZE_LEGACY);
    char* d = img.put_legacy_channel(7, CHANNEL_MODE_DIGITAL, "Old", 43862500, 43862500);
    // A stored 0 is a real reference to the first contact slot, not "no contact", and must resolve
    // to World.
    write_u16(d + legacy_channel_map::CONTACT, 0, 0);
    d[legacy_channel_map::ALARM] = 1;

    QTemporaryDir dir;
    const QString path = write_file(dir, "old.8kvcp", img.data);
    CliRun run;
    const QJsonObject o = dump(path, &run);
    ASSERT_EQ(run.exit_code, 0) << run.err.constData();
    EXPECT_EQ(o["layout"].toString(), "legacy");
    EXPECT_EQ(o["size"].toInteger(), TOTAL_SIZE_LEGACY);
    const QJsonObject ch = o["channels"][0].toObject();
    EXPECT_EQ(ch["name"].toString(), "Old");
    EXPECT_EQ(ch["position"].toInt(), 8);
    EXPECT_EQ(ch["alarm"].toInt(), 1);
    EXPECT_EQ(ch["contact_uuid"].toString(), o["contacts"][0]["uuid"].toString());
    EXPECT_EQ(o["group_lists"][0]["index"].toInt(), 32);
    EXPECT_TRUE(o["zones"].toArray().isEmpty());
    EXPECT_TRUE(o["encryption_keys"].toArray().isEmpty());

    const CliRun info = run_cli({"info", path});
    ASSERT_EQ(info.exit_code, 0);
    // The first output line is left out and the seven after it are compared.
    EXPECT_EQ(QString::fromUtf8(info.out).split('\n').mid(1, 7),
              (QStringList{"Size: 275456 bytes", "Layout: legacy", "Channels: 1", "Contacts: 1", "Group lists: 1",
                           "Zones: 0", "Encryption keys: 0"}));
}

TEST(CliCodeplug, DamagedLegacyValuesReadMaskedSoDumpThenBuildWorks) {
    ImageBuilder img(false, TOTAL_SIZE_LEGACY);
    char* d = img.put_legacy_channel(0, CHANNEL_MODE_DIGITAL, "Damaged", 43862500, 43862500);
    // Masking keeps the low bits: 131 is 0x83, and 0x83 & 0x0F is 3. The time slot keeps one bit,
    // and 95 is odd, so it reads as 1.
    d[legacy_channel_map::COLOR_CODE] = char(131);
    d[legacy_channel_map::TIME_SLOT] = char(95);
    QTemporaryDir dir;
    const QString path = write_file(dir, "old.8kvcp", img.data);

    CliRun run;
    const QJsonObject o = dump(path, &run);
    ASSERT_EQ(run.exit_code, 0) << run.err.constData();
    const QJsonObject ch = o["channels"][0].toObject();
    EXPECT_EQ(ch["dmr_color_code"].toInt(), 3);  // 131 masked to the field's 4 bits, as the writer masks
    EXPECT_EQ(ch["dmr_time_slot"].toInt(), 1);
    // The warning counts channels from 0, unlike the position in the dump.
    EXPECT_TRUE(run.err.contains("Warning: legacy channel 0: colour code 131 is out of range (0-15), read as 3"))
        << run.err.constData();
    EXPECT_TRUE(run.err.contains("Warning: legacy channel 0: time slot 95 is out of range (0-1), read as 1"));

    // dump, then build: the image built holds what the dump showed, as convert writes it
    const QString built = dir.filePath("built.8kvcp");
    // write_file saves the dump's stdout before `run` is overwritten with the result of build.
    run = run_cli({"build", write_file(dir, "dump.json", run.out), "-o", built});
    ASSERT_EQ(run.exit_code, 0) << run.err.constData();
    const QString converted = dir.filePath("converted.8kvcp");
    ASSERT_EQ(run_cli({"convert", path, "-o", converted}).exit_code, 0);
    for (const QString& file : {built, converted}) {
        // No CliRun is passed: a failed dump would give 0 for both fields and so miss the expected
        // 3 and 1.
        const QJsonObject again = dump(file)["channels"][0].toObject();
        EXPECT_EQ(again["dmr_color_code"].toInt(), 3) << file.toStdString();
        EXPECT_EQ(again["dmr_time_slot"].toInt(), 1) << file.toStdString();
    }
}

TEST(JsonCodeplug, RecordsRoundTripAndRefuseBadFields) {
    Codeplug cp;
    Channel c;
    c.name = "Ch";
    c.position = 3;
    c.rx_freq = 14500000;
    c.mode = ChannelMode::DIGITAL;
    c.rx_ctcss = "D023I";
    // Does not fit a signed 32-bit int, so a reader that used toInt() would lose it and break the
    // round trip.
    c.mute_code = 0xFFFFFFFF;
    cp.add_channel(c);
    Channel c2;
    c2.name = "Ch2";
    c2.position = 4;
    c2.rx_freq = 14510000;
    cp.add_channel(c2);
    Contact k;
    k.name = "All";
    k.contact_type = ContactType::ALL_CALL;
    cp.add_contact(Contact::make(k));
    GroupList g;
    g.name = "G";
    // References use the uuids of records already in the codeplug, so contacts and channels are
    // added before the lists and zones that name them.
    g.contacts = {cp.contacts[0]->uuid};
    cp.add_group_list(g);
    Zone z;
    z.name = "Z";
    z.channels = {cp.channels[0]->uuid, cp.channels[1]->uuid};
    z.scan_list = {false, true};
    z.cur_ch = {0, 1};
    cp.add_zone(z);
    EncryptionKey e;
    e.alias = "E";
    e.enc_type = EncryptionType::AES_256;
    e.value = "AB";
    cp.add_encryption_key(e);

    const QJsonObject json = cli::records_to_json(cp);
    Codeplug back;
    cli::records_from_json(json, back);
    EXPECT_EQ(cli::records_to_json(back), json);

    // Gives the message of the Error thrown for these records, or an empty string if they were
    // accepted, which then fails the comparison.
    const auto failure = [](const QJsonObject& o) {
        try {
            Codeplug x;
            cli::records_from_json(o, x);
        } catch (const Error& err) {
            return err.message();
        }
        return QString();
    };
    // Enum names are matched with their case: "DIGITAL" is valid, "digital" is not.
    const QJsonObject bad_enum{{"channels", QJsonArray{QJsonObject{{"mode", "digital"}}}}};
    EXPECT_EQ(failure(bad_enum), "channels[0]: Invalid value for channel.mode");
    // The empty first contact is accepted, so the message must carry 1, the zero-based index of
    // the second.
    const QJsonObject fraction{{"contacts", QJsonArray{QJsonObject{}, QJsonObject{{"dmr_id", 1.5}}}}};
    EXPECT_EQ(failure(fraction), "contacts[1]: Invalid value for contact.dmr_id");
    // A whole number has the right type and is refused for its value, hence the different message.
    const QJsonObject checked{{"channels", QJsonArray{QJsonObject{{"rx_freq", 100000001}}}}};
    EXPECT_EQ(failure(checked), "channels[0]: Invalid RX frequency: 100000001");
    // cur_ch is a pair; a single number is refused rather than filled up.
    const QJsonObject cur{{"zones", QJsonArray{QJsonObject{{"cur_ch", QJsonArray{1}}}}}};
    EXPECT_EQ(failure(cur), "zones[0]: Invalid value for zone.cur_ch");
    // a missing uuid gets a fresh one
    Codeplug fresh;
    cli::records_from_json(QJsonObject{{"contacts", QJsonArray{QJsonObject{{"name", "X"}}}}}, fresh);
    // A uuid with hyphens and without braces: 32 hex digits and 4 hyphens.
    EXPECT_EQ(fresh.contacts.at(0)->uuid.size(), 36);
}
