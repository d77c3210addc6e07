// Message transfers against the in-process virtual radio: what is read from
// which region, what a write sends, the progress steps and every way a run ends.
#include "link_fixture.h"

#include "kv8m_codeplug/flash_map.h"
#include "kv8m_codeplug/messages.h"
#include "kv8m_transfer/message_worker.h"

#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::test;

namespace {

// Each progress signal adds one entry to percents and one to texts, each finished signal one to
// successes and one to messages; store keeps what the last finished signal carried. success() is
// false unless finished came exactly once, with true. message() gives an empty string when nothing
// arrived, because value(0) does not index past the end.
struct Outcome {
    QList<int> percents;
    QStringList texts;
    QList<bool> successes;
    QStringList messages;
    std::optional<MessageStore> store;
    bool success() const { return successes.size() == 1 && successes[0]; }
    QString message() const { return messages.value(0); }
};

// Runs the transfer to its end on the calling thread and returns its report. An empty factory
// falls back to a plain simulated port on the radio; a test passes its own to get a port it can
// make fail. The lambdas refer to the local o, so the worker must not be executed again after the
// return.
Outcome run(MessageWorker& worker, const std::shared_ptr<VirtualRadio>& radio, KV8MUART::PortFactory factory = {}) {
    Outcome o;
    worker.set_port_factory(factory ? factory : sim_port_factory(radio));
    QObject::connect(&worker, &MessageWorker::progress, [&](int p, const QString& t) {
        o.percents.append(p);
        o.texts.append(t);
    });
    QObject::connect(&worker, &MessageWorker::finished,
                     [&](bool ok, const QString& m, const std::optional<MessageStore>& s) {
                         o.successes.append(ok);
                         o.messages.append(m);
                         o.store = s;
                     });
    // Needs a name: an unnamed object would be destroyed before execute() runs.
    DiagCapture quiet;
    worker.execute();
    EXPECT_EQ(o.successes.size(), 1) << "finished must come exactly once";
    return o;
}

Message message(int index, const QString& text, MessageType type = MessageType::PRESET) {
    Message m;
    m.index = index;
    m.message_type = type;
    m.text = text;
    return m;
}

// Puts one message into its region of the radio's flash.
void place(VirtualRadio& radio, const QString& region_name, const Message& m) {
    // The slot address is the region's start plus 256 bytes per index: preset 5 lies at 0x094000 +
    // 0x500 = 0x094500. The name must be a known region, as the pointer is dereferenced at once.
    // The message type is not compared with the region, which lets a test put an entry in the
    // wrong one.
    const MessageRegion* region = find_message_region(region_name);
    radio.write_flash(region->address + m.index * MESSAGE_ENTRY_SIZE, MessageSerializer::serialize_message(m));
}

// Counts the block 0 test along with the region reads, so the expected values start with 1. The
// cast keeps the comparison right where char is signed and the command byte is above 0x7F.
int read_requests(const VirtualRadio& radio) {
    int n = 0;
    for (const QByteArray& f : radio.frames())
        if (f.size() == READ_REQUEST_SIZE && std::uint8_t(f[0]) == CMD_READ_SPI) ++n;
    return n;
}

// Write frames are told from reads and session commands by their length alone; a refused frame is
// in the list too.
QList<QByteArray> write_frames(const VirtualRadio& radio) {
    QList<QByteArray> out;
    for (const QByteArray& f : radio.frames())
        if (f.size() == FRAME_SIZE) out.append(f);
    return out;
}

// The first percent of each step text, in order of first appearance.
QList<int> first_percent_per_text(const Outcome& o) {
    // A region reports repeatedly under one text, so keeping the first report gives the percent at
    // which each step begins.
    QList<int> out;
    QStringList seen;
    for (int i = 0; i < o.texts.size(); ++i)
        if (!seen.contains(o.texts[i])) {
            seen.append(o.texts[i]);
            out.append(o.percents[i]);
        }
    return out;
}

}  // namespace

TEST(MessageWorker, ReadsAllFourRegions) {
    auto radio = std::make_shared<VirtualRadio>();
    place(*radio, "presets", message(5, "On my way"));
    place(*radio, "drafts", message(0, "draft", MessageType::DRAFT));
    // Index 255 is the inbox's last slot: 64 blocks of 1024 bytes hold 256 entries of 256 bytes.
    Message in = message(255, QStringLiteral("收到"), MessageType::INBOX);
    in.call_type = CallType::GROUP;
    in.contact_id = 2345678;
    in.timestamp = QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59), Qt::UTC);
    place(*radio, "inbox", in);
    // An outbox entry that sits in the inbox region is not read as one.
    place(*radio, "inbox", message(3, "misplaced", MessageType::OUTBOX));

    MessageWorker worker("read", "sim", std::nullopt);
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success()) << o.message().toStdString();
    EXPECT_EQ(o.message(), "Messages read successfully");
    ASSERT_TRUE(o.store);
    ASSERT_EQ(o.store->presets.size(), 1);
    EXPECT_EQ(o.store->presets[0].index, 5);
    EXPECT_EQ(o.store->presets[0].text, "On my way");
    ASSERT_EQ(o.store->drafts.size(), 1);
    EXPECT_EQ(o.store->drafts[0].message_type, MessageType::DRAFT);
    ASSERT_EQ(o.store->inbox.size(), 1);
    EXPECT_EQ(o.store->inbox[0].index, 255);
    EXPECT_EQ(o.store->inbox[0].text, QStringLiteral("收到"));
    EXPECT_EQ(o.store->inbox[0].contact_id, 2345678);
    EXPECT_EQ(o.store->inbox[0].call_type, CallType::GROUP);
    EXPECT_EQ(o.store->inbox[0].timestamp, in.timestamp);
    // The misplaced entry is dropped, not moved: it is neither here nor in the inbox, whose size
    // is 1.
    EXPECT_TRUE(o.store->outbox.isEmpty());

    // 4 + 64 + 64 + 64 blocks after the bootloader check; the session is closed.
    EXPECT_EQ(read_requests(*radio), 1 + 4 + 64 + 64 + 64);
    EXPECT_EQ(radio->frames().last(), close_frame());
    EXPECT_FALSE(radio->session_open());
    // Four regions share 0 to 90, so region i begins at 90 * i / 4 rounded down: 0, 22 (from
    // 22.5), 45 and 67 (from 67.5). The 100 belongs to "Complete".
    EXPECT_EQ(first_percent_per_text(o), (QList<int>{0, 22, 45, 67, 100}));
    EXPECT_EQ(o.texts.first(), "Reading presets...");
    EXPECT_EQ(o.texts.last(), "Complete");
    EXPECT_EQ(o.percents.last(), 100);
    for (int i = 1; i < o.percents.size(); ++i) EXPECT_LE(o.percents[i - 1], o.percents[i]);
}

TEST(MessageWorker, ReadsOnlyTheListedRegions) {
    auto radio = std::make_shared<VirtualRadio>();
    place(*radio, "presets", message(0, "kept on the radio"));
    place(*radio, "inbox", message(1, "hello", MessageType::INBOX));
    // An unknown name still takes its share of the bar and reports its text, but sends no read
    // request and does not fail the run.
    MessageWorker worker("read", "sim", QStringList{"inbox", "nonsense"});
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success());
    EXPECT_TRUE(o.store->presets.isEmpty());  // not read
    ASSERT_EQ(o.store->inbox.size(), 1);
    // Counted before the second run, because both runs use one radio and its frame list keeps
    // growing.
    EXPECT_EQ(read_requests(*radio), 1 + 64);
    // The inbox's 64 blocks fill 0 to 45 of two regions' 90; the unknown name is skipped.
    EXPECT_EQ(o.percents.first(), 0);
    EXPECT_TRUE(o.percents.contains(45));
    EXPECT_TRUE(o.texts.contains("Reading nonsense..."));

    // Alone, the inbox maps onto 0 to 90.
    MessageWorker alone("read", "sim", QStringList{"inbox"});
    const Outcome a = run(alone, radio);
    EXPECT_EQ(a.percents.first(), 0);
    EXPECT_EQ(a.percents[a.percents.size() - 2], 90);
    EXPECT_EQ(a.percents.last(), 100);
    // An empty list means all regions, not none.
    EXPECT_EQ(MessageWorker("read", "sim", QStringList{}).regions(), all_message_regions());
}

TEST(MessageWorker, ReadFailureNamesTheRegionAndStillCloses) {
    auto radio = std::make_shared<VirtualRadio>();
    // Frames: block 0, connect, 4 + 64 + 64 region blocks, then the outbox.
    radio->faults().refuse_frame = 2 + 4 + 64 + 64 + 10;
    MessageWorker worker("read", "sim");
    const Outcome o = run(worker, radio);
    EXPECT_FALSE(o.success());
    EXPECT_EQ(o.message(), "Failed to read outbox");
    // Three regions had been read whole by then, yet none of them is handed out.
    EXPECT_FALSE(o.store);
    EXPECT_EQ(radio->frames().last(), close_frame());
}

TEST(MessageWorker, WriteSendsTheWholePresetRegion) {
    auto radio = std::make_shared<VirtualRadio>();
    // Old presets everywhere: slots without a message must end up erased.
    for (int i = 0; i < 16; ++i) place(*radio, "presets", message(i, "old"));
    // Slots 0, 1 and 5 are used, so the other 13 of the 16 old entries must turn into empty ones.
    const QList<Message> presets{message(0, "zero"), message(1, "one"), message(5, "five")};
    MessageWorker worker("write", "sim", std::nullopt, presets, "presets");
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success()) << o.message().toStdString();
    EXPECT_EQ(o.message(), "presets written successfully; every block was read back and matches");
    EXPECT_FALSE(o.store);
    // Writing, then reading back, share the bar.
    EXPECT_EQ(o.percents, (QList<int>{10, 20, 10, 20, 30, 40, 50, 50, 60, 70, 80, 90, 100}));
    EXPECT_EQ(o.texts.first(), "Serializing presets...");
    EXPECT_EQ(o.texts[1], "Writing presets...");
    // Index 7 is the second 50 in the list of percents: the four frames take the bar from 10 to 50
    // in tens, and the four blocks read back take it from 50 to 90.
    EXPECT_EQ(o.texts[7], "Verifying presets...");
    EXPECT_EQ(read_requests(*radio), 1 + 4);  // the block 0 test, then the region read back

    const QList<QByteArray> frames = write_frames(*radio);
    ASSERT_EQ(frames.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::uint8_t(frames[i][0]), MESSAGE_REGION_ID);
        // The third byte numbers the frame within the region, 0 to 3, as the 4096 bytes go out
        // 1024 at a time.
        EXPECT_EQ(frames[i][2], char(i));
    }
    // Looks at the flash itself, 16 entries of 256 bytes from 0x094000, so that frames landing in
    // the wrong place would show here.
    const QByteArray written = radio->flash().mid(0x094000, 4096);
    EXPECT_EQ(written, MessageSerializer::serialize_region(presets, 16));
    int erased = 0;
    for (int i = 0; i < 16; ++i)
        if (written.mid(i * 256, 256) == MessageSerializer::serialize_empty_entry()) ++erased;
    EXPECT_EQ(erased, 13);
    EXPECT_EQ(radio->frames().last(), close_frame());
}

TEST(MessageWorker, WriteRefusals) {
    struct Case {
        const char* name;
        QList<Message> messages;
        QString region;
        QString expected;
    };
    const QList<Message> one{message(0, "x")};
    const Case cases[] = {
        {"no messages", {}, "presets", "No messages to write"},
        {"no region", one, "", "No messages to write"},
        {"unknown region", one, "default_sms", "Unknown region: default_sms"},
        // Message frames always address the presets: another region would land on them.
        {"another message region", one, "drafts", "Only the presets can be written to the radio, not drafts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = std::make_shared<VirtualRadio>();
        MessageWorker worker("write", "sim", std::nullopt, c.messages, c.region);
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        EXPECT_EQ(o.message(), c.expected);
        // The refusal comes before any write frame but with the session already open, so the close
        // command must still be the last frame.
        EXPECT_TRUE(write_frames(*radio).isEmpty());
        EXPECT_EQ(radio->frames().last(), close_frame());
    }
}

TEST(MessageWorker, RefusedFrameAndBrokenLinks) {
    {
        SCOPED_TRACE("third write frame refused");
        auto radio = std::make_shared<VirtualRadio>();
        // Frame 5 overall: the block 0 test and the connect test go before the write frames, which
        // makes this the third of them.
        radio->faults().refuse_frame = 2 + 3;
        MessageWorker worker("write", "sim", std::nullopt, {message(0, "x")}, "presets");
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        EXPECT_EQ(o.message(),
                  "Failed to write presets: the radio refused frame 3 of 4 of presets (answer 0x15).\n\nThe radio's "
                  "presets are now part new (the first 2 of 4 frames) and part old: write them again once the fault "
                  "is found.");
        // The refused frame is in the count: frame 3 is not repeated and frame 4 is not sent.
        EXPECT_EQ(write_frames(*radio).size(), 3);
    }
    {
        SCOPED_TRACE("connection lost at the first write frame");
        auto radio = std::make_shared<VirtualRadio>();
        radio->faults().drop_after = 2;  // the block 0 test and the connect test
        MessageWorker worker("write", "sim", std::nullopt, {message(0, "x")}, "presets");
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        // The cause in the brackets is left out of the comparison, hence one test of the start and
        // one of the end.
        EXPECT_TRUE(o.message().startsWith("Failed to write presets: the connection to the radio was lost ("))
            << o.message().toStdString();
        EXPECT_TRUE(o.message().endsWith(
            ") at frame 1 of 4 of presets.\n\nNothing was written: the radio's presets are as they were.\n\nCheck "
            "the cable and that the radio is switched on, then try again."))
            << o.message().toStdString();
    }
    {
        SCOPED_TRACE("bootloader");
        auto radio = std::make_shared<VirtualRadio>();
        radio->set_mode(VirtualRadio::Mode::Bootloader);
        MessageWorker worker("read", "sim");
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        EXPECT_EQ(o.message(), "Radio is in bootloader mode!");
    }
    {
        SCOPED_TRACE("silent");  // no answer at all is no bootloader
        auto radio = std::make_shared<VirtualRadio>();
        radio->faults().silent = true;
        MessageWorker worker("read", "sim");
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        EXPECT_EQ(
            o.message(),
            "No answer from the radio: check the cable, the port and that the radio is switched on normally (not holding PTT, which starts its bootloader).");
    }
    {
        SCOPED_TRACE("port fails mid-read");
        auto radio = std::make_shared<VirtualRadio>();
        // Borrowed from the port the factory hands over to the worker. It is null until the
        // factory has run, so the progress handler tests it first.
        FlakyPort* port = nullptr;
        int reads = 0;
        MessageWorker worker("read", "COM7");
        worker.set_port_factory(sim_port_factory(radio));
        QObject::connect(&worker, &MessageWorker::progress, [&](int, const QString&) {
            // The signal arrives inside execute(), so the flag takes effect between two reads on
            // the same port. The third report still belongs to the presets, the first region read.
            if (++reads == 3 && port) port->fail_read = true;
        });
        const Outcome o = run(worker, radio, [&]() -> std::unique_ptr<SerialPort> {
            auto p = std::make_unique<FlakyPort>(radio);
            port = p.get();
            return p;
        });
        EXPECT_FALSE(o.success());
        // Not a port that could not be opened: the connection was lost during a read.
        EXPECT_EQ(o.message(), "The connection to the radio was lost (read failed) while reading presets.\n\n"
                               "Nothing of this read was kept.\n\n"
                               "Check the cable and that the radio is switched on, then try again.");
    }
}

TEST(MessageWorker, WriteIsReadBackUnlessTurnedOff) {
    struct Case {
        const char* name;
        bool verify;
        // Counted from 1, with 0 for no fault: write 3 is the frame of block 2, since blocks are
        // numbered from 0.
        int corrupt_write, corrupt_read;
        bool success;
        QString message;
    };
    const Case cases[] = {
        {"block 2 stored changed", true, 3, 0, false, "Verify failed: presets block 2 differs from what was written"},
        // Reads: the block 0 test, then the four blocks read back.
        {"read-back fails", true, 0, 1 + 2, false, "Verify failed: could not read presets back from the radio"},
        {"not verified", false, 3, 0, true, "presets written successfully (not verified)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = std::make_shared<VirtualRadio>();
        radio->faults().corrupt_write = c.corrupt_write;
        radio->faults().corrupt_read = c.corrupt_read;
        MessageWorker worker("write", "sim", std::nullopt, {message(0, "x")}, "presets");
        // The unverified case has a changed block as well, yet it succeeds: only the read-back can
        // notice the change.
        worker.set_verify(c.verify);
        const Outcome o = run(worker, radio);
        EXPECT_EQ(o.success(), c.success);
        EXPECT_EQ(o.message(), c.message);
        // A verified run makes 1 + 4 reads, even with block 2 changed, so all four blocks are read
        // before the mismatch is reported. A damaged answer to the second block read back ends the
        // run at 1 + 2. Without verifying, only the block 0 test remains.
        EXPECT_EQ(read_requests(*radio), c.verify ? 1 + (c.corrupt_read ? 2 : 4) : 1);
        EXPECT_EQ(radio->frames().last(), close_frame());
    }
}
