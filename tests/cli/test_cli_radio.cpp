// Radio transfers of the kv8m tool over a pseudo-terminal to kv8m-radio-sim.
#include "cli_runner.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/flash_map.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using kv8m::test::CliTextRun;
using kv8m::test::run_cli_text;
using kv8m::test::SimProcess;

// The result or error line that closes an output. Trimming first drops the final newline, which
// would otherwise make the last piece empty; empty text gives an empty string.
QString last_line(const QString& text) { return text.trimmed().split(u'\n').last(); }

// Record uuids are made afresh on every read: name them by first appearance so
// two dumps of the same codeplug compare equal.
QJsonValue normalise(const QJsonValue& v, QMap<QString, QString>& names) {
    // Walks the document depth first and returns a changed copy. The map is shared by the whole
    // walk, so one uuid gets the same name wherever it turns up, and links between records are
    // still compared.
    if (v.isObject()) {
        QJsonObject o = v.toObject();
        // QJsonObject keeps its keys sorted, so two dumps of the same shape are walked in the same
        // order and number their uuids alike.
        for (auto it = o.begin(); it != o.end(); ++it) {
            if (it.key() == QLatin1String("uuid") || it.key().endsWith(QLatin1String("_uuid"))) {
                const QString id = it.value().toString();
                // The map's size before the insert is the next free number: the first uuid becomes
                // #0, the second #1. An empty reference takes no number and stays empty, so "no
                // link" still differs from a link.
                if (!id.isEmpty() && !names.contains(id)) names.insert(id, QStringLiteral("#%1").arg(names.size()));
                *it = id.isEmpty() ? QString() : names.value(id);
            } else {
                *it = normalise(it.value(), names);
            }
        }
        return o;
    }
    if (v.isArray()) {
        QJsonArray a = v.toArray();
        // Elements keep their places, so records in a different order count as a difference.
        for (auto it = a.begin(); it != a.end(); ++it) *it = normalise(*it, names);
        return a;
    }
    if (v.isString()) {
        // Lists of references (group list members) hold bare uuids.
        const QString s = v.toString();
        // Only a string already met under a uuid key is replaced; any other text passes through
        // unchanged. A bare reference is therefore renamed only if its record, or a keyed
        // reference to it, came earlier in the walk.
        if (names.contains(s)) return names.value(s);
    }
    return v;
}

// Turns a codeplug file into comparable JSON by way of the tool's own dump command. Each call
// starts with an empty name map, so both sides of a comparison count from #0.
QJsonValue dump(const QString& file) {
    const CliTextRun r = run_cli_text({"dump", file});
    // EXPECT rather than ASSERT, because ASSERT can only be used in a function that returns void.
    // Output that doesn't parse becomes an empty object, so this check is what reports a failed
    // dump.
    EXPECT_EQ(r.exit_code, 0) << r.err.toStdString();
    QMap<QString, QString> names;
    return normalise(QJsonDocument::fromJson(r.out.toUtf8()).object(), names);
}

}  // namespace

TEST(CliRadio, WriteThenReadGivesTheSameCodeplug) {
    QTemporaryDir dir;
    const QString original = dir.filePath("demo.8kvcp");
    kv8m::Codeplug cp = kv8m::make_demo_codeplug();
    kv8m::CodeplugSerializer::to_file(cp, original);

    SimProcess sim({"--erased"});
    ASSERT_FALSE(sim.path.isEmpty());
    const CliTextRun w = run_cli_text({"radio", "write", "--port", sim.path, original, "--no-backup", "--no-verify"});
    ASSERT_EQ(w.exit_code, 0) << w.out.toStdString() << w.err.toStdString();
    EXPECT_EQ(last_line(w.out), "Flashing complete! (not verified)");
    EXPECT_TRUE(w.err.contains("[ 80%] Flashing dtmf_names...")) << w.err.toStdString();

    const QString back = dir.filePath("back.8kvcp");
    const CliTextRun r = run_cli_text({"radio", "read", "--port", sim.path, "-o", back});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(last_line(r.out), "Backup saved to " + back);
    EXPECT_TRUE(r.err.contains("[ 90%] Writing file...")) << r.err.toStdString();
    const QJsonValue expected = dump(original);
    for (const char* list : {"channels", "contacts", "zones"})
        EXPECT_FALSE(expected[QLatin1String(list)].toArray().isEmpty()) << list;  // a round trip worth making
    EXPECT_EQ(dump(back), expected);
}

// Other tests rely on this starting content, for example as the state that a backup has to
// preserve.
TEST(CliRadio, NewVirtualRadioHoldsTheDemoCodeplug) {
    QTemporaryDir dir;
    const QString demo = dir.filePath("demo.8kvcp");
    kv8m::Codeplug cp = kv8m::make_demo_codeplug();
    kv8m::CodeplugSerializer::to_file(cp, demo);

    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    const QString read = dir.filePath("read.8kvcp");
    // --quiet: no progress, the result as usual.
    const CliTextRun r = run_cli_text({"radio", "read", "--quiet", "--port", sim.path, "-o", read});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    // "%]" ends every progress mark of the form "[ 90%]", so its absence shows that no step was
    // printed.
    EXPECT_FALSE(r.err.contains("%]")) << r.err.toStdString();
    EXPECT_EQ(last_line(r.out), "Backup saved to " + read);
    EXPECT_EQ(dump(read), dump(demo));
}

// A whole-flash read draws its progress on the CLI's own line: the serial link's
// in-place percent texts (one a block, about 100 KB of them) stay out of it, and the
// link's step lines end as lines of their own.
TEST(CliRadio, FullReadShowsOnlyTheCliProgress) {
    QTemporaryDir dir;
    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    const CliTextRun r = run_cli_text({"radio", "read", "--full", "--port", sim.path, "-o", dir.filePath("flash.bin")});
    ASSERT_EQ(r.exit_code, 0) << r.err.toStdString();
    EXPECT_EQ(r.err.count(QStringLiteral("\rReading SPI flash:")), 0);
    EXPECT_EQ(r.err.count(u'\r'), 0);
    EXPECT_GT(r.err.count(QStringLiteral("] Reading SPI flash: ")), 50) << r.err.toStdString();
    EXPECT_LT(r.err.size(), 20000);
}

// A radio that vanishes mid-read: the connection was lost, where, and what is on disk.
TEST(CliRadio, VanishingRadioSaysTheConnectionWasLostAndWhatTheFileHolds) {
    struct Case {
        QStringList read_args;
        int drop_after;
        QString first;  // the error line; {f} stands for the file
        QString file;
    };
    // Frames: the block 0 test, the connect test, the bank 0 marker, 4 settings and 48 channel blocks.
    const Case cases[] = {
        {{},
         5,
         "error: The connection to the radio was lost (%e) while reading main_settings, after 2 of its 4 blocks.",
         "{f} was left as it was. No region was read whole."},
        {{},
         3 + 4 + 48 + 7,
         "error: The connection to the radio was lost (%e) while reading contacts, after 7 of its 64 blocks.",
         "{f} was left as it was. The regions read before it (main_settings, channels) are in {f}.partial."},
        {{"--full"},
         2 + 30,
         "error: The connection to the radio was lost (%e) while reading the whole flash, after 30 of its 4096 blocks.",
         "{f} was left as it was. The 30 blocks read (30 KB) are in {f}.partial."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        SimProcess sim({"--drop-after", QString::number(c.drop_after)});
        QTemporaryDir dir;
        const QString file = kv8m::test::write_file(dir, "x.8kvcp", "earlier");
        const CliTextRun r = run_cli_text(QStringList{"radio", "read", "--port", sim.path, "-o", file} + c.read_args);
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
        EXPECT_FALSE(r.err.contains("Could not open")) << r.err.toStdString();
        // The port's own words vary with the system; the rest does not.
        const QStringList paragraphs = r.err.mid(r.err.indexOf("\nerror: ") + 1).trimmed().split("\n\n");
        ASSERT_EQ(paragraphs.size(), 3) << r.err.toStdString();
        QString first = paragraphs[0];
        first.replace(QRegularExpression("\\(Serial port error: [^)]*\\)"), "(%e)");
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(paragraphs[1], QString(c.file).replace("{f}", file));
        EXPECT_EQ(paragraphs[2], "Check the cable and that the radio is switched on, then try again.");
        EXPECT_EQ(kv8m::test::read_file(file), "earlier");
        EXPECT_EQ(QFile::exists(file + ".partial"), c.file.contains(".partial"));
    }
}

// A write that stops partway names what the radio holds now, and the command it
// prints puts the radio back as it was.
TEST(CliRadio, WriteStoppedPartwayPrintsTheCommandThatPutsTheRadioBack) {
    QTemporaryDir dir;
    const QString file = dir.filePath("empty.8kvcp");
    kv8m::Codeplug empty;
    kv8m::CodeplugSerializer::to_file(empty, file);
    const QString flash = dir.filePath("flash.bin");
    const QString before = dir.filePath("before.8kvcp");
    {
        SimProcess sim({"--flash", flash});  // holds the demo codeplug, kept in the file
        ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "-o", before}).exit_code, 0);
    }
    // The backup takes the block 0 test, the connect test, the bank 0 marker, 4 settings,
    // 48 channel and 64 contact blocks (frames 1 to 119); the write 4 settings frames,
    // then the channels from frame 124.
    struct Case {
        QString fault, n;
        QString cause;
    };
    const Case cases[] = {
        {"--refuse-frame", "130", "the radio refused a block (answer 0x15)"},
        {"--drop-after", "129", "the connection to the radio was lost"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault.toStdString());
        QString backup, command;
        {
            SimProcess sim({"--flash", flash, c.fault, c.n});
            const CliTextRun w = run_cli_text({"radio", "write", "--port", sim.path, file, "--regions",
                                               "main_settings,channels,contacts", "--backup-dir", dir.filePath("b")});
            EXPECT_EQ(w.exit_code, 1);
            ASSERT_TRUE(w.out.startsWith("Backup saved to ")) << w.out.toStdString();
            backup = w.out.trimmed().mid(QStringLiteral("Backup saved to ").size());
            const QString error = w.err.mid(w.err.indexOf("\nerror: ") + 1);
            EXPECT_TRUE(error.startsWith("error: Failed to flash channels: " + c.cause)) << error.toStdString();
            EXPECT_TRUE(error.contains(" after 6 of its 48 blocks were written.\n\n"
                                       "The radio now holds a mixed codeplug, part new and part old:\n"
                                       "  written: main_settings\n"
                                       "  partly written: channels (6 of 48 blocks)\n"
                                       "  not written, as before: contacts\n\n"
                                       "To put the radio back as it was, write the backup to it:\n"
                                       "  kv8m radio write --port " +
                                       sim.path + " --regions main_settings,channels --as-is " + backup + "\n"))
                << error.toStdString();
            command = error.trimmed().split(u'\n').last().trimmed();
        }
        // The command, word for word, against the same radio without its fault.
        SimProcess sim({"--flash", flash});
        QStringList words = command.split(u' ');
        ASSERT_EQ(words.takeFirst(), "kv8m");
        words[words.indexOf("--port") + 1] = sim.path;
        const CliTextRun put_back = run_cli_text(words);
        ASSERT_EQ(put_back.exit_code, 0) << put_back.err.toStdString();
        const QString after = dir.filePath("after.8kvcp");
        ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "-o", after}).exit_code, 0);
        EXPECT_EQ(dump(after), dump(before));

        // Without --regions, --as-is writes what the backup holds and nothing else.
        const CliTextRun held = run_cli_text({"radio", "write", "--port", sim.path, "--as-is", backup, "--no-backup"});
        ASSERT_EQ(held.exit_code, 0) << held.err.toStdString();
        EXPECT_TRUE(held.err.contains("Flashing contacts...")) << held.err.toStdString();
        EXPECT_FALSE(held.err.contains("Flashing groups...")) << held.err.toStdString();
    }
}

TEST(CliRadio, FirmwareFlashNeedsYesAndSendsEveryChunk) {
    QTemporaryDir dir;
    const QString fw = dir.filePath("fw.bin");
    {
        // The inner block closes the file, and so flushes it, before the tool opens it.
        QFile f(fw);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, char(0x5A)));
    }
    SimProcess sim({"--bootloader"});
    // Flashing needs explicit consent. The command line is well formed, so the refusal gives
    // status 1, and the message names the option that is wanted. The same virtual radio then
    // serves the accepted run.
    const CliTextRun refused = run_cli_text({"firmware", "flash", "--port", sim.path, fw});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.err.contains("--yes"));

    const CliTextRun r = run_cli_text({"firmware", "flash", "--port", sim.path, fw, "--yes"});
    ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("Firmware flashed successfully!"));
    // The count has to reach its total, which shows that the progress ran through to the last
    // chunk.
    EXPECT_TRUE(r.err.contains("[ 95%] Writing firmware: 246/246")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("[100%] Complete"));
}

// Against a radio in normal mode the probing counts its attempts and says what to
// do; a radio that vanishes mid-write is named as gone, not tried a hundred times.
TEST(CliRadio, FirmwareProbingCountsAndAVanishedPortIsNamed) {
    QTemporaryDir dir;
    const QString fw = kv8m::test::write_file(dir, "fw.bin", QByteArray(100, char(0x5A)));
    {
        SimProcess sim;  // normal mode: the probe goes unanswered, each attempt waits out the time-out
        QProcess p;
        p.setReadChannel(QProcess::StandardError);
        p.start(QStringLiteral(KV8M_CLI_PATH), {"firmware", "flash", "--port", sim.path, fw, "--yes"});
        QString err;
        while (!err.contains("attempt 2 of 50") && p.waitForReadyRead(30000))
            err += QString::fromUtf8(p.readAllStandardError());
        p.kill();
        p.waitForFinished(5000);
        EXPECT_TRUE(err.contains(QRegularExpression(
            "\\[ 15%\\] Probing bootloader: attempt 2 of 50, about [0-9]+ min [0-9]+ s left\\. No answer yet: "
            "switch the radio off, then switch it on while holding PTT\\.")))
            << err.toStdString();
    }
    SimProcess sim({"--bootloader", "--drop-after", "40"});  // probe, handshake, erase, 35 chunks
    const CliTextRun r = run_cli_text({"firmware", "flash", "--port", sim.path, fw, "--yes"});
    EXPECT_EQ(r.exit_code, 1);
    const QString error = r.err.mid(r.err.indexOf("\nerror: ") + 1);
    EXPECT_TRUE(error.startsWith("error: The port " + sim.path + " is gone (")) << r.err.toStdString();
    EXPECT_TRUE(error.contains(") while writing chunk 36 of 246: the radio or its cable was disconnected.\n\n"
                               "The update is unfinished"))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("retries")) << r.err.toStdString();
}

// kv8m keeps its backups in the folder the editor reads, and says which.
TEST(CliRadio, BackupsGoToTheFolderTheEditorReadsAndTheHelpNamesIt) {
    QTemporaryDir dir;
    auto run_at_home = [&](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", dir.path());
        env.remove("XDG_DATA_HOME");
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(KV8M_CLI_PATH), args);
        p.waitForFinished(60000);
        return CliTextRun{p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
                          QString::fromUtf8(p.readAllStandardError())};
    };
    const QString folder = dir.path() + "/.local/share/kv8m/backups";
    const CliTextRun help = run_at_home({"help", "radio", "write"});
    EXPECT_TRUE(help.out.contains("The backups go to " + folder +
                                  ", the folder the editor's Restore from Backup and Compare use too."))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains("(default: " + folder + ")")) << help.out.toStdString();

    const QString file = dir.filePath("demo.8kvcp");
    kv8m::Codeplug cp = kv8m::make_demo_codeplug();
    kv8m::CodeplugSerializer::to_file(cp, file);
    SimProcess sim;
    const CliTextRun w = run_at_home({"radio", "write", "--port", sim.path, file, "--regions", "channels"});
    ASSERT_EQ(w.exit_code, 0) << w.err.toStdString();
    EXPECT_TRUE(w.out.startsWith("Backup saved to " + folder + "/radio-")) << w.out.toStdString();
}

TEST(CliRadio, ArgumentsAreChecked) {
    EXPECT_EQ(run_cli_text({"ports"}).exit_code, 0);
    EXPECT_EQ(run_cli_text({"radio"}).exit_code, 2);
    EXPECT_EQ(run_cli_text({"radio", "read", "--port", "/dev/null"}).exit_code, 2);  // no -o
    EXPECT_EQ(run_cli_text({"radio", "read", "--port", "p", "-o", "x", "--regions", "calibration"}).exit_code, 2);
    EXPECT_EQ(run_cli_text({"radio", "read", "--port", "p", "-o", "x", "--full", "--regions", "zones"}).exit_code, 2);
    EXPECT_EQ(run_cli_text({"radio", "write", "--port", "p"}).exit_code, 2);  // no FILE
    EXPECT_EQ(run_cli_text({"radio", "write", "--port", "p", "f", "--keep-backups", "some"}).exit_code, 2);
    EXPECT_EQ(run_cli_text({"radio", "write", "--port", "p", "f", "--backup-dir"}).exit_code, 2);
    EXPECT_EQ(run_cli_text({"firmware", "erase"}).exit_code, 2);
}

// -q leaves a transfer's result on standard output and nothing on standard error:
// no progress, no step lines of the reader or the link, no phases.
TEST(CliRadio, QuietTransfersPrintOnlyTheirResult) {
    QTemporaryDir dir;
    const QString demo = dir.filePath("demo.8kvcp");
    kv8m::Codeplug cp = kv8m::make_demo_codeplug();
    kv8m::CodeplugSerializer::to_file(cp, demo);
    const QString presets = kv8m::test::write_file(
        dir, "presets.json", R"({"presets": [{"index": 0, "call_type": "GROUP", "contact_id": 9, "text": "QRV"}]})");
    const QString firmware = kv8m::test::write_file(dir, "fw.bin", QByteArray(100, char(0x5A)));
    const QString users = kv8m::test::write_file(
        dir, "users.csv", "Radio ID,CallSign,Name,City,State,Country,Remarks\n3106,K1AB,Al,Boston,MA,US,\n");
    struct Case {
        QStringList sim_args;
        QStringList args;  // the port follows them
    };
    const Case cases[] = {
        {{}, {"-q", "radio", "read", "-o", dir.filePath("read.8kvcp")}},
        {{}, {"radio", "read", "--full", "-q", "-o", dir.filePath("flash.bin")}},
        {{}, {"-q", "radio", "write", demo, "--backup-dir", dir.filePath("backups")}},
        {{}, {"--quiet", "messages", "read", "-o", dir.filePath("messages.json")}},
        {{}, {"-q", "messages", "write", presets}},
        {{}, {"-q", "addressbook", "upload", users}},
        {{"--bootloader"}, {"-q", "firmware", "flash", firmware, "--yes"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        SimProcess sim(c.sim_args);
        ASSERT_FALSE(sim.path.isEmpty());
        const CliTextRun r = run_cli_text(c.args + QStringList{"--port", sim.path});
        EXPECT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(r.err, "");
        EXPECT_FALSE(r.out.isEmpty());
        EXPECT_FALSE(r.out.contains("Parsing")) << r.out.toStdString();
    }
}

// Every failure ends with an error line on standard error and exit status 1, with
// -q too; an output folder that is not there is found before the radio is read.
TEST(CliRadio, FailuresEndWithAnErrorLine) {
    QTemporaryDir dir;
    for (const bool quiet : {false, true}) {
        SCOPED_TRACE(quiet ? "quiet" : "not quiet");
        const QStringList q = quiet ? QStringList{"-q"} : QStringList{};
        {
            SimProcess sim({"--corrupt-read", "3"});  // a presets block
            const CliTextRun r = run_cli_text(q + QStringList{"messages", "read", "--port", sim.path});
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(last_line(r.err), "error: Failed to read presets") << r.err.toStdString();
            if (quiet) {
                EXPECT_EQ(r.err, "error: Failed to read presets\n");
            }
        }
        // No port is opened: the one named does not exist, and saying so is not the error.
        const QString missing = dir.filePath("no-such-folder/read.8kvcp");
        const QString folder = dir.filePath("no-such-folder");
        for (const QStringList& command :
             {QStringList{"radio", "read", "-o", missing}, QStringList{"radio", "read", "--full", "-o", missing},
              QStringList{"messages", "read", "-o", missing}}) {
            SCOPED_TRACE(command.join(u' ').toStdString());
            const CliTextRun r = run_cli_text(q + command + QStringList{"--port", dir.filePath("no-port")});
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
            EXPECT_EQ(r.err, "error: cannot write " + missing + ": the folder " + folder +
                                 " does not exist; nothing was read from the radio\n");
        }
    }
}

// `messages read` fails the same way however the radio lets it down: a refused frame,
// a damaged answer, a lost connection or a radio that never answers each end with an
// error line on standard error, exit status 1, nothing on standard output and no file.
TEST(CliRadio, MessagesReadFailuresEndWithAnErrorLine) {
    QTemporaryDir dir;
    const QString output = dir.filePath("messages.json");
    struct Case {
        QStringList sim_args;
        QString error;  // the start of the error line
    };
    const Case cases[] = {
        {{"--refuse-frame", "3"}, "error: Failed to read presets"},  // the first block read
        {{"--corrupt-read", "3"}, "error: Failed to read presets"},
        {{"--corrupt-read", "20"}, "error: Failed to read drafts"},
        {{"--drop-after", "3"}, "error: The connection to the radio was lost"},
        {{"--silent"}, "error: "},
    };
    for (const Case& c : cases) {
        for (const QStringList& to : {QStringList{"-o", output}, QStringList{}}) {
            if (to.isEmpty() && c.sim_args.first() == "--silent") continue;  // its time-out once is enough
            SCOPED_TRACE((c.sim_args + to).join(u' ').toStdString());
            SimProcess sim(c.sim_args);
            ASSERT_FALSE(sim.path.isEmpty());
            const CliTextRun r = run_cli_text(QStringList{"messages", "read", "--port", sim.path} + to);
            EXPECT_EQ(r.exit_code, 1);
            EXPECT_EQ(r.out, "");
            const QStringList lines = r.err.trimmed().split(u'\n');
            const auto error_line =
                std::find_if(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith("error: "); });
            ASSERT_NE(error_line, lines.end()) << r.err.toStdString();
            EXPECT_TRUE(error_line->startsWith(c.error)) << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(output));
        }
    }
}

// A write saves what the radio held first, then reads every block back.
TEST(CliRadio, WriteBacksUpFirstAndVerifiesAfter) {
    QTemporaryDir dir;
    const QString file = dir.filePath("erased.8kvcp");
    kv8m::Codeplug empty;
    kv8m::CodeplugSerializer::to_file(empty, file);
    SimProcess sim;  // holds the demo codeplug
    ASSERT_FALSE(sim.path.isEmpty());
    const QString before = dir.filePath("before.8kvcp");
    ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "-o", before}).exit_code, 0);

    const QString backups = dir.filePath("backups");
    // --all: the regions that are erased on the radio already are written too.
    const CliTextRun w = run_cli_text({"radio", "write", "--port", sim.path, file, "--backup-dir", backups, "--all"});
    ASSERT_EQ(w.exit_code, 0) << w.out.toStdString() << w.err.toStdString();
    const QStringList out = w.out.trimmed().split(u'\n');
    ASSERT_EQ(out.size(), 2) << w.out.toStdString();
    EXPECT_TRUE(out[0].startsWith("Backup saved to " + backups + "/radio-")) << out[0].toStdString();
    EXPECT_EQ(out[1], "Flashing complete! Every block written was read back and matches.");
    const QString backup = out[0].mid(QStringLiteral("Backup saved to ").size());
    EXPECT_EQ(kv8m::test::read_file(backup), kv8m::test::read_file(before));  // all eight regions, byte for byte
    // Said before the first frame was written: the backup line comes before any write step.
    EXPECT_LT(w.err.indexOf("Backing up..."), w.err.indexOf("Writing..."));
    EXPECT_LT(w.err.indexOf("Writing..."), w.err.indexOf("Verifying..."));
    EXPECT_TRUE(w.err.contains("Verifying dtmf_names...")) << w.err.toStdString();

    // Without the guards: no backup, no read-back.
    const CliTextRun bare = run_cli_text(
        {"radio", "write", "--port", sim.path, file, "--backup-dir", backups, "--no-backup", "--no-verify"});
    ASSERT_EQ(bare.exit_code, 0) << bare.err.toStdString();
    EXPECT_EQ(bare.out, "Flashing complete! (not verified)\n");
    EXPECT_FALSE(bare.err.contains("Backing up")) << bare.err.toStdString();
    EXPECT_FALSE(bare.err.contains("Verifying")) << bare.err.toStdString();
    EXPECT_EQ(QDir(backups).entryList(QDir::Files).size(), 1);
}

// A file read with some regions only records which beside it; a write of it without
// --regions is refused before the radio is touched (its erased areas would erase the
// radio's others), and --as-is writes exactly the regions it holds, as they were read.
TEST(CliRadio, PartialReadIsNeverWrittenOverTheRegionsItLacks) {
    QTemporaryDir dir;
    SimProcess sim;  // holds the demo codeplug
    ASSERT_FALSE(sim.path.isEmpty());
    const QString whole = dir.filePath("whole.8kvcp");
    ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "-o", whole}).exit_code, 0);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(".whole.regions")));
    const QString part = dir.filePath("part.8kvcp");
    ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "--regions", "channels,zones", "-o", part}).exit_code,
              0);
    EXPECT_EQ(kv8m::test::read_file(dir.filePath(".part.regions")), "channels\nzones\n");

    const QString backups = dir.filePath("backups");
    const CliTextRun refused = run_cli_text({"radio", "write", "--port", sim.path, part, "--backup-dir", backups});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err, "error: " + part +
                               " was read from the radio with only channels, zones: writing every region would erase "
                               "the others on the radio. To write what it holds as it was read:\n  kv8m radio write "
                               "--port " +
                               sim.path + " --regions channels,zones --as-is " + part +
                               "\nor name the regions to write with --regions.\n");
    EXPECT_FALSE(QDir(backups).exists()) << "nothing was read from the radio";

    const CliTextRun as_is =
        run_cli_text({"radio", "write", "--port", sim.path, part, "--as-is", "--all", "--backup-dir", backups});
    ASSERT_EQ(as_is.exit_code, 0) << as_is.err.toStdString();
    EXPECT_TRUE(as_is.err.contains("bytes to channels...")) << as_is.err.toStdString();
    EXPECT_TRUE(as_is.err.contains("bytes to zones...")) << as_is.err.toStdString();
    EXPECT_FALSE(as_is.err.contains("bytes to contacts...")) << as_is.err.toStdString();
    // The radio holds what it held: every region as the whole read found it.
    const QString after = dir.filePath("after.8kvcp");
    ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "-o", after}).exit_code, 0);
    EXPECT_TRUE(kv8m::test::read_file(after) == kv8m::test::read_file(whole));

    // Named regions are written, with a word on what the file cannot carry.
    const CliTextRun named = run_cli_text(
        {"radio", "write", "--port", sim.path, part, "--regions", "zones", "--all", "--backup-dir", backups});
    ASSERT_EQ(named.exit_code, 0) << named.err.toStdString();
    EXPECT_TRUE(named.err.contains("warning: " + part + " holds only channels, zones: what its records refer to"))
        << named.err.toStdString();
}

// A guarded write sends only the regions in which the file differs from what the
// backup found on the radio, and says which; --all and --no-backup send every one.
TEST(CliRadio, WriteSendsOnlyTheRegionsThatDiffer) {
    QTemporaryDir dir;
    SimProcess sim;  // holds the demo codeplug
    ASSERT_FALSE(sim.path.isEmpty());
    const QString read = dir.filePath("read.8kvcp");
    ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "-o", read}).exit_code, 0);
    const QString backups = dir.filePath("backups");
    const QStringList guarded{"--backup-dir", backups};

    // The file as read: nothing to send after the backup.
    const CliTextRun same = run_cli_text(QStringList{"radio", "write", "--port", sim.path, read} + guarded);
    ASSERT_EQ(same.exit_code, 0) << same.out.toStdString() << same.err.toStdString();
    EXPECT_EQ(last_line(same.out), "The radio already holds this codeplug.");
    EXPECT_TRUE(same.out.startsWith("Backup saved to ")) << same.out.toStdString();
    EXPECT_FALSE(same.err.contains("Writing...")) << same.err.toStdString();

    // One channel renamed: the channels alone are written and read back.
    kv8m::Codeplug cp = kv8m::CodeplugParser::from_file(read).parse();
    cp.channels[0]->name = "Renamed";
    const QString changed = dir.filePath("changed.8kvcp");
    kv8m::CodeplugSerializer::to_file(cp, changed);
    const CliTextRun one = run_cli_text(QStringList{"radio", "write", "--port", sim.path, changed} + guarded);
    ASSERT_EQ(one.exit_code, 0) << one.out.toStdString() << one.err.toStdString();
    const QStringList lines = one.out.trimmed().split(u'\n');
    ASSERT_EQ(lines.size(), 3) << one.out.toStdString();
    EXPECT_EQ(lines[1], "Flashing complete! Every block written was read back and matches.");
    EXPECT_EQ(lines[2], "channels: written and verified; settings, contacts, group lists, keys, zones, FM presets, "
                        "DTMF names: already on the radio");
    EXPECT_TRUE(one.err.contains("Flashing channels...")) << one.err.toStdString();
    EXPECT_TRUE(one.err.contains("Verifying channels...")) << one.err.toStdString();
    EXPECT_FALSE(one.err.contains("Flashing contacts...")) << one.err.toStdString();
    EXPECT_FALSE(one.err.contains("Verifying contacts...")) << one.err.toStdString();
    const QString after = dir.filePath("after.8kvcp");
    ASSERT_EQ(run_cli_text({"radio", "read", "--port", sim.path, "-o", after}).exit_code, 0);
    EXPECT_EQ(kv8m::test::read_file(after), kv8m::test::read_file(changed));

    // Asked for, or without a backup to compare with: every region goes.
    for (const QStringList& extra : {QStringList{"--all"}, QStringList{"--no-backup"}}) {
        SCOPED_TRACE(extra.join(u' ').toStdString());
        const CliTextRun all =
            run_cli_text(QStringList{"radio", "write", "--port", sim.path, changed} + guarded + extra);
        ASSERT_EQ(all.exit_code, 0) << all.err.toStdString();
        EXPECT_EQ(last_line(all.out), "Flashing complete! Every block written was read back and matches.");
        for (const QString& region : kv8m::codeplug_regions())
            EXPECT_TRUE(all.err.contains("Flashing " + region + "...")) << region.toStdString();
    }
}

TEST(CliRadio, RadioThatStoresAChangedByteFailsTheWrite) {
    QTemporaryDir dir;
    const QString file = dir.filePath("demo.8kvcp");
    kv8m::Codeplug cp = kv8m::make_demo_codeplug();
    kv8m::CodeplugSerializer::to_file(cp, file);
    struct Case {
        QStringList sim_args;
        QStringList write_args;
        int exit_code;
        QString result;  // the error line, or the last line of standard output
    };
    const Case cases[] = {
        // main_settings takes frames 1 to 4, so written block 10 is channels block 5.
        {{"--corrupt-write", "10"},
         {"--no-backup"},
         1,
         "error: Verify failed: channels block 5 differs from what was written."},
        {{"--corrupt-write", "10"}, {"--no-backup", "--no-verify"}, 0, "Flashing complete! (not verified)"},
        // Reads: the block 0 test, then the channels read back.
        {{"--corrupt-read", "10"},
         {"--no-backup", "--regions", "channels"},
         1,
         "error: Verify failed: could not read channels back from the radio (after 8 of its 48 blocks: the answer "
         "was damaged (wrong checksum))."},
        // The backup read fails: nothing is written.
        {{"--corrupt-read", "10"},
         {"--regions", "channels"},
         1,
         "error: Backup failed: Failed to read channels (block 9 of 48: the answer was damaged (wrong checksum)). "
         "Nothing was written to the radio."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.sim_args + c.write_args).join(u' ').toStdString());
        SimProcess sim(c.sim_args);
        ASSERT_FALSE(sim.path.isEmpty());
        const CliTextRun w = run_cli_text(
            QStringList{"radio", "write", "--port", sim.path, file, "--backup-dir", dir.filePath("backups")} +
            c.write_args);
        EXPECT_EQ(w.exit_code, c.exit_code) << w.out.toStdString() << w.err.toStdString();
        if (c.exit_code == 0) {
            EXPECT_EQ(last_line(w.out), c.result);
        } else {
            // The error's first line; a failed write goes on with what the radio holds.
            EXPECT_EQ(w.err.mid(w.err.indexOf("\nerror: ") + 1).section(u'\n', 0, 0), c.result) << w.err.toStdString();
            EXPECT_TRUE(w.out.isEmpty()) << w.out.toStdString();
        }
        if (c.result.contains("Backup failed")) {
            EXPECT_FALSE(w.err.contains("Flashing channels"));
        }
    }
}

TEST(CliRadio, MessagesWriteSaysWhatIsWrongWithTheFile) {
    QTemporaryDir dir;
    struct Case {
        const char* content;
        const char* message;
    };
    const Case cases[] = {
        {"[]", "the document must be a JSON object"},
        {"{\"presets\": [", "invalid JSON at offset"},
    };
    for (const Case& c : cases) {
        const QString path = kv8m::test::write_file(dir, "presets.json", c.content);
        const CliTextRun r = run_cli_text({"messages", "write", "--port", "/dev/null", path});
        EXPECT_EQ(r.exit_code, 1) << c.content;
        EXPECT_EQ(last_line(r.err).left(path.size() + 9), "error: " + path + ": ") << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("no error occurred")) << r.err.toStdString();
    }
}

// A preset whose text the radio cannot store would arrive empty: the write is
// refused before the port is opened, naming each such message and its characters;
// so is a key no message has.
TEST(CliRadio, MessagesWriteRefusesTextsTheRadioCannotStore) {
    QTemporaryDir dir;
    const QString path = kv8m::test::write_file(dir, "presets.json",
                                                QStringLiteral(R"({"presets": [
        {"index": 0, "text": "QRV"},
        {"index": 1, "text": "Bin unterwegs – später"},
        {"index": 4, "text": "Bin da 😀"}]})")
                                                    .toUtf8());
    const CliTextRun r = run_cli_text({"messages", "write", "--port", "/dev/null", path});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral(
        "error: Preset message 2 'Bin unterwegs – später' cannot be stored: the radio's character set lacks \"ä\", and "
        "ISO 8859-1, which such a text is written in, lacks \"–\"")))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("error: Preset message 5 'Bin da 😀' cannot be stored: neither the "
                                              "radio's character set nor ISO 8859-1 has \"😀\"")))
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Preset message 1")) << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("/dev/null")) << "the port is not opened: " << r.err.toStdString();

    const QString typo = kv8m::test::write_file(dir, "typo.json", R"({"presets": [{"index": 0, "txt": "QRV"}]})");
    const CliTextRun t = run_cli_text({"messages", "write", "--port", "/dev/null", typo});
    EXPECT_EQ(t.exit_code, 1);
    EXPECT_TRUE(t.err.contains(R"(presets[0]: unknown key "txt" (did you mean "text"?))")) << t.err.toStdString();
}

// messages write reads the presets back unless told --no-verify, as radio write.
TEST(CliRadio, MessagesWriteVerifiesUnlessToldNot) {
    QTemporaryDir dir;
    const QString path = kv8m::test::write_file(
        dir, "presets.json",
        R"({"presets": [{"index": 0, "call_type": "GROUP", "contact_id": 9, "text": "QRV"}, {"index": 1, "text": ")" +
            QByteArray(250, 'x') + R"("}, {"index": 2, "text": "Bin unterwegs, später"}]})");
    SimProcess sim;
    ASSERT_FALSE(sim.path.isEmpty());
    const CliTextRun checked = run_cli_text({"messages", "write", "--port", sim.path, path});
    ASSERT_EQ(checked.exit_code, 0) << checked.err.toStdString();
    EXPECT_EQ(last_line(checked.out), "presets written successfully; every block was read back and matches");
    EXPECT_TRUE(checked.err.contains("Verifying presets")) << checked.err.toStdString();
    // A text cut to its entry is reported as a name cut to its field is.
    EXPECT_TRUE(checked.err.contains(QStringLiteral("Warning: preset message 2 '%1' is longer than its 200-byte field: "
                                                    "it is written as '%2'")
                                         .arg(QString(250, u'x'), QString(200, u'x'))))
        << checked.err.toStdString();
    // Letters GBK lacks are written as ISO 8859-1, which the radio shows differently: said, and written.
    const QString latin1 = QStringLiteral("Warning: preset message 3 'Bin unterwegs, später' has characters GBK lacks "
                                          "(ä): it is written as ISO 8859-1 and the radio shows it differently");
    EXPECT_TRUE(checked.err.contains(latin1)) << checked.err.toStdString();
    EXPECT_FALSE(checked.err.contains("preset message 1 ")) << checked.err.toStdString();

    // -q keeps the warnings and leaves out the progress.
    const CliTextRun unchecked = run_cli_text({"-q", "messages", "write", "--port", sim.path, path, "--no-verify"});
    ASSERT_EQ(unchecked.exit_code, 0) << unchecked.err.toStdString();
    EXPECT_EQ(last_line(unchecked.out), "presets written successfully (not verified)");
    EXPECT_FALSE(unchecked.err.contains("Verifying")) << unchecked.err.toStdString();
    EXPECT_TRUE(unchecked.err.contains(latin1)) << unchecked.err.toStdString();
}

// Every transfer counts bytes on its progress line, block by block: each phase (the
// backup, the write, the read-back) from 0 up to its total, never backwards, and the
// last count of a phase is its total.
TEST(CliRadio, TransfersShowBytesBlockByBlock) {
    QTemporaryDir dir;
    const QString demo = dir.filePath("demo.8kvcp");
    kv8m::Codeplug cp = kv8m::make_demo_codeplug();
    kv8m::CodeplugSerializer::to_file(cp, demo);
    const QString presets = kv8m::test::write_file(
        dir, "presets.json", R"({"presets": [{"index": 0, "call_type": "GROUP", "contact_id": 9, "text": "QRV"}]})");
    const QString firmware = kv8m::test::write_file(dir, "fw.bin", QByteArray(100, char(0x5A)));

    qint64 codeplug_bytes = 0;  // what radio write sends when no --regions are given: the whole file
    for (const QString& name : kv8m::codeplug_regions()) {
        const auto area = kv8m::region_image_area(name);
        if (area && kv8m::find_spi_region(name)) codeplug_bytes += area->length;
    }
    EXPECT_EQ(codeplug_bytes, kv8m::TOTAL_SIZE);
    const qint64 all_messages = 4096 + 3 * 65536;  // presets, drafts, inbox, outbox

    struct Case {
        QStringList sim_args;
        QStringList args;            // the port follows them
        QList<qint64> phase_totals;  // 0: any total above 0
    };
    const Case cases[] = {
        // Reads count the bytes of the file they fill, not the blocks they take.
        {{}, {"radio", "read", "-o", dir.filePath("read.8kvcp")}, {codeplug_bytes}},
        {{},
         {"radio", "read", "--regions", "channels", "-o", dir.filePath("channels.8kvcp")},
         {kv8m::region_image_area("channels")->length}},
        // The radio holds the demo codeplug already: --all sends it all the same.
        {{},
         {"radio", "write", demo, "--all", "--backup-dir", dir.filePath("backups")},
         {codeplug_bytes, codeplug_bytes, codeplug_bytes}},
        {{}, {"radio", "write", demo, "--no-backup", "--no-verify"}, {codeplug_bytes}},
        {{}, {"messages", "read", "-o", dir.filePath("messages.json")}, {all_messages}},
        {{}, {"messages", "write", presets}, {4096, 4096}},
        {{"--bootloader"}, {"firmware", "flash", firmware, "--yes"}, {251904}},  // the padded 246 KiB image
    };
    static const QRegularExpression byte_line(QStringLiteral(R"(^\[ *(\d+)%\] .*,? (\d+)/(\d+) bytes$)"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        SimProcess sim(c.sim_args);
        ASSERT_FALSE(sim.path.isEmpty());
        const CliTextRun r = run_cli_text(c.args + QStringList{"--port", sim.path});
        ASSERT_EQ(r.exit_code, 0) << r.out.toStdString() << r.err.toStdString();
        QList<qint64> totals;  // one per phase
        qint64 done = 0;
        int percent = 0;
        int lines = 0;
        for (const QString& line : r.err.split(u'\n')) {
            const QRegularExpressionMatch m = byte_line.match(line);
            if (!m.hasMatch()) continue;
            ++lines;
            const qint64 now = m.captured(2).toLongLong(), total = m.captured(3).toLongLong();
            EXPECT_GE(m.captured(1).toInt(), percent) << line.toStdString();
            percent = m.captured(1).toInt();
            if (totals.isEmpty() || total != totals.last() || now < done) {
                // A new phase: the last one ended at its total.
                if (!totals.isEmpty()) {
                    EXPECT_EQ(done, totals.last()) << r.err.toStdString();
                }
                totals.append(total);
            }
            EXPECT_LE(now, total) << line.toStdString();
            done = now;
        }
        ASSERT_FALSE(totals.isEmpty()) << r.err.toStdString();
        EXPECT_EQ(done, totals.last()) << r.err.toStdString();
        EXPECT_GT(lines, 2 * totals.size()) << r.err.toStdString();  // more than a start and an end per phase
        ASSERT_EQ(totals.size(), c.phase_totals.size()) << r.err.toStdString();
        for (qsizetype i = 0; i < totals.size(); ++i) {
            if (c.phase_totals[i] == 0)
                EXPECT_GT(totals[i], 0);
            else
                EXPECT_EQ(totals[i], c.phase_totals[i]) << "phase " << i;
        }
    }
}

// A radio that answers nothing is said to be silent, with what to check; only one
// that answers as the bootloader does is said to be in bootloader mode.
TEST(CliRadio, SilentRadioIsToldFromTheBootloader) {
    QTemporaryDir dir;
    const QString users = kv8m::test::write_file(dir, "users.csv", "DMR ID,Callsign,Name\n1234567,AB1CD,Test\n");
    const QString no_answer =
        "No answer from the radio: check the cable, the port and that the radio is switched on normally (not "
        "holding PTT, which starts its bootloader).";
    struct Case {
        QStringList args;    // the port follows them
        QString bootloader;  // the last line against the bootloader (empty: not asked)
    };
    const Case cases[] = {
        {{"radio", "read", "-o", dir.filePath("r.8kvcp")}, "error: Radio is in bootloader mode, not normal mode!"},
        {{"messages", "read", "-o", dir.filePath("m.json")}, "error: Radio is in bootloader mode!"},
        {{"addressbook", "upload", users}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        SimProcess silent({"--silent"});
        ASSERT_FALSE(silent.path.isEmpty());
        const CliTextRun r = run_cli_text(c.args + QStringList{"--port", silent.path});
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_TRUE(r.err.contains(no_answer)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("bootloader mode")) << r.err.toStdString();
        EXPECT_FALSE(QFileInfo::exists(dir.filePath("r.8kvcp")));
        if (c.bootloader.isEmpty()) continue;
        SimProcess boot({"--bootloader"});
        const CliTextRun b = run_cli_text(c.args + QStringList{"--port", boot.path});
        EXPECT_EQ(b.exit_code, 1);
        EXPECT_EQ(last_line(b.err), c.bootloader);
    }
}
