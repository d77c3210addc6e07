// `kv8m import`: another codeplug's records merged in with their references.
#include "cli_runner.h"
#include "sample_codeplug.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kv8m;

namespace {

using kv8m::test::run_cli_text;

// Runs the import command on a codeplug that already holds some of the incoming records, then
// judges it by exit status, printed report and the parsed output file. Each test starts in a fresh
// temporary folder with the sample codeplug as the target and this qdmr text as the source. DMR
// Local and Local exist in both, while Hilltop and Regional are new, so one import meets conflicts
// and additions together. The counts and values expected below depend on this text.
const QByteArray YAML = R"(version: 0.14.0
contacts:
  - dmr: {id: cont1, name: Local, type: GroupCall, number: 9}
  - dmr: {id: cont2, name: Regional, type: GroupCall, number: 8}
groupLists:
  - {id: grp1, name: Local TG, contacts: [cont1, cont2]}
channels:
  - dmr: {id: ch1, name: DMR Local, rxFrequency: 438.5, txFrequency: 430.9, power: Max, colorCode: 2,
          timeSlot: TS1, groupList: grp1, contact: cont2}
  - fm: {id: ch2, name: Hilltop, rxFrequency: 145.6 MHz, txFrequency: 145.0 MHz, power: High,
         bandwidth: Narrow, rxTone: ~, txTone: {ctcss: 88.5}}
zones:
  - {id: zone1, name: Trip, A: [ch2], B: [ch1]}
)";

class CliImport : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        CodeplugSerializer::to_file(sample.cp, path("radio.8kvcp"));
        QFile f(path("qdmr.yaml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text may stay buffered until f is destroyed at the end of SetUp, which closes the
        // file before a test body runs.
        f.write(YAML);
    }
    QString path(const QString& name) const { return dir.filePath(name); }
    Codeplug load(const QString& name) const { return CodeplugParser::from_file(path(name)).parse(); }
    QTemporaryDir dir;
    kv8m::test::SampleCodeplug sample;
};

// Gives the first match in the order of the active channels, or null when none has the name.
ChannelPtr named(const Codeplug& cp, const QString& name) {
    for (const ChannelPtr& c : cp.get_active_channels())
        if (c->name == name) return c;
    return nullptr;
}

}  // namespace

// Each conflict rule from the command line: the sample holds "DMR Local", "Local" (9)
// and "Local TG" already.
TEST_F(CliImport, QdmrFileUnderEachRule) {
    // Without --on-conflict the existing records stay: DMR Local and Local are only referred to,
    // Hilltop and Regional are added.
    const auto kept = run_cli_text({"import", path("radio.8kvcp"), path("qdmr.yaml"), "-o", path("keep.8kvcp")});
    ASSERT_EQ(kept.exit_code, 0) << kept.err.toStdString();
    EXPECT_TRUE(kept.out.contains("Import from " + path("qdmr.yaml") +
                                  " (qdmr YAML):\n"
                                  "Channels: 1 added (0 renamed), 0 replaced, 1 existing referred to\n"
                                  "Contacts: 1 added (0 renamed), 0 replaced, 1 existing referred to\n"))
        << kept.out.toStdString();
    EXPECT_TRUE(kept.out.contains("Power levels Min, Mid and Max, which became Low or High (Min Low, Mid and Max "
                                  "High): DMR Local (Max)"));
    EXPECT_TRUE(kept.out.contains("Zone lists B, appended to A (the radio's zones have one list): Trip"));
    const Codeplug keep = load("keep.8kvcp");
    EXPECT_EQ(keep.get_active_channels().size(), 3u);
    // The qdmr text says colour code 2; the existing channel must keep its own.
    EXPECT_EQ(named(keep, "DMR Local")->dmr_color_code, sample.dmr->dmr_color_code);
    const ChannelPtr hill = named(keep, "Hilltop");
    ASSERT_TRUE(hill);
    EXPECT_EQ(hill->tx_ctcss, "88.5");
    const ZonePtr trip = keep.get_active_zones().back();
    EXPECT_EQ(trip->name, "Trip");
    // List A holds ch2 and B holds ch1, so Hilltop comes first. The second entry must be the uuid
    // of the channel already there, since ch1 itself was not added.
    EXPECT_EQ(trip->channels, (QStringList{hill->uuid, named(keep, "DMR Local")->uuid}));

    const auto replaced = run_cli_text(
        {"import", path("radio.8kvcp"), path("qdmr.yaml"), "--on-conflict", "replace", "-o", path("replace.8kvcp")});
    ASSERT_EQ(replaced.exit_code, 0) << replaced.err.toStdString();
    const Codeplug rep = load("replace.8kvcp");
    const ChannelPtr dmr = named(rep, "DMR Local");
    EXPECT_EQ(dmr->dmr_color_code, 2);
    EXPECT_EQ(dmr->position, 1);
    // The reference cont2 must have become the uuid of the newly added contact for this lookup to
    // reach Regional.
    EXPECT_EQ(rep.get_contact(dmr->contact_uuid)->name, "Regional");

    const auto renamed = run_cli_text({"import", path("radio.8kvcp"), path("qdmr.yaml"), "--on-conflict", "rename",
                                       "--only", "channels", "-o", path("rename.8kvcp")});
    ASSERT_EQ(renamed.exit_code, 0) << renamed.err.toStdString();
    const Codeplug ren = load("rename.8kvcp");
    EXPECT_TRUE(named(ren, "DMR Local 2"));
    EXPECT_EQ(ren.get_active_zones().size(), 1u);  // --only channels: no zone
}

TEST_F(CliImport, DryRunAndErrorsWriteNothing) {
    // Importing a codeplug into itself makes both of its channels conflicts: 0 added, 2 referred
    // to.
    const auto dry = run_cli_text({"import", path("radio.8kvcp"), path("radio.8kvcp"), "--dry-run", "-o", path("o")});
    ASSERT_EQ(dry.exit_code, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("(KV-8M codeplug), dry run:\nChannels: 0 added (0 renamed), 0 replaced, 2 "
                                 "existing referred to"))
        << dry.out.toStdString();
    EXPECT_FALSE(QFile::exists(path("o")));

    QFile bad(path("bad.yaml"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("channels: [unclosed\n");
    // This file object outlives the command, unlike the one in SetUp, so it must be closed for the
    // text to reach the disk.
    bad.close();
    const auto broken = run_cli_text({"import", path("radio.8kvcp"), path("bad.yaml"), "-o", path("o")});
    EXPECT_EQ(broken.exit_code, 1);
    EXPECT_TRUE(broken.err.contains("neither a KV-8M codeplug nor a qdmr codeplug")) << broken.err.toStdString();
    // Usage errors exit with 2, unlike the unreadable file above with 1: no output given, an
    // unknown conflict rule, an unknown record kind.
    for (const QStringList& args :
         {QStringList{"import", path("radio.8kvcp"), path("qdmr.yaml")},
          QStringList{"import", path("radio.8kvcp"), path("qdmr.yaml"), "--on-conflict", "merge", "-o", path("o")},
          QStringList{"import", path("radio.8kvcp"), path("qdmr.yaml"), "--only", "wires", "-o", path("o")}}) {
        SCOPED_TRACE(args.join(u' ').toStdString());
        EXPECT_EQ(run_cli_text(args).exit_code, 2);
    }
    EXPECT_FALSE(QFile::exists(path("o")));
}
