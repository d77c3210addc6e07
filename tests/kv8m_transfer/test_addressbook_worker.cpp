// Address book uploads against the in-process virtual radio: the log, the
// frames and progress, the rate fallback, and every way an upload ends.
#include "link_fixture.h"

#include "kv8m_codeplug/global_contacts.h"
#include "kv8m_transfer/addressbook_worker.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::test;

namespace {

// What one upload emitted, in order of arrival. The results are lists rather than single values so
// that a missing or repeated write_finished shows up: success() is then false, and message() is
// empty if none came.
struct Outcome {
    QStringList log;
    QList<std::pair<int, int>> progress;
    QList<bool> successes;
    QStringList messages;
    QStringList diag;
    bool success() const { return successes.size() == 1 && successes[0]; }
    QString message() const { return messages.value(0); }
};

Outcome run(AddressBookWriteThread& worker, const std::shared_ptr<VirtualRadio>& radio) {
    Outcome o;
    worker.set_port_factory(sim_port_factory(radio));
    QObject::connect(&worker, &AddressBookWriteThread::log_message, [&](const QString& t) { o.log.append(t); });
    QObject::connect(&worker, &AddressBookWriteThread::progress_updated, [&](int c, int t) {
        o.progress.append({c, t});
    });
    QObject::connect(&worker, &AddressBookWriteThread::write_finished, [&](bool ok, const QString& m) {
        o.successes.append(ok);
        o.messages.append(m);
    });
    DiagCapture capture;
    worker.execute();
    o.diag = capture.lines();
    EXPECT_EQ(o.successes.size(), 1) << "write_finished must come exactly once";
    return o;
}

// Three contacts with different gaps: only the first has a state, and the last has Chinese text,
// so its size in bytes differs from its count of characters.
GlobalContactDatabase small_book() {
    GlobalContactDatabase book;
    book.add_contact(GlobalContact::make(3100001, "K1ABC", "Alice", "Boston", "MA", "United States", "r"));
    book.add_contact(GlobalContact::make(2620002, "DL2XY", "Bernd", "Berlin", "", "Germany"));
    book.add_contact(GlobalContact::make(4600003, "BG3ZZ", "李明", "北京", "", "China"));
    return book;
}

// A book whose radio image is exactly `target` bytes.
GlobalContactDatabase book_of_image_size(qsizetype target) {
    // Ids start at 1000000 to stay seven digits long, which the size arithmetic below relies on.
    GlobalContactDatabase book;
    const QString filler(16, u'x');
    quint32 id = 1000000;
    auto size = [&] { return GlobalContactCSVParser::export_for_radio(book).size(); };
    // Full lines of 7 + 6 + 16 + 15 + 16 + 16 characters and 5 commas (81 bytes).
    while (target - size() > 200)
        book.add_contact(GlobalContact::make(id++, "CALL01", filler, filler, filler, filler), false);
    // One more full line, then a last line cut to what is left (one LF before each).
    book.add_contact(GlobalContact::make(id++, "CALL01", filler, filler, filler, filler), false);
    // Subtracts the LF before the line, the 7-digit id and 5 commas. For a target of 5000, 60 full
    // lines take 60 * 82 - 1 = 4,919 bytes, which leaves 5000 - 4919 - 13 = 68 characters.
    const qsizetype left = target - size() - 1 - 7 - 5;  // text of the last line
    EXPECT_GE(left, 0);
    // 79 is what the five text fields hold: 16 + 16 + 15 + 16 + 16. A target that leaves more than
    // that, or less than 0, cannot be met by this helper and fails here.
    EXPECT_LE(left, 79);
    QString rest(left, u'y');
    // Slices the text at the field widths, so no field is cut on export and the size comes out
    // exact. 68 characters become 16, 16, 15, 16 and 5.
    book.add_contact(GlobalContact::make(id++, rest.left(16), rest.mid(16, 16), rest.mid(32, 15), rest.mid(47, 16),
                                         rest.mid(63, 16)),
                     false);
    EXPECT_EQ(size(), target);
    return book;
}

// The address book frames the radio heard.
QList<QByteArray> addressbook_frames(const VirtualRadio& radio) {
    // The first byte of a frame is its command. The cast makes the comparison unsigned, as char
    // may be signed. Frames of other commands, such as those of the connection, are left out, so
    // the count is that of the upload alone.
    QList<QByteArray> out;
    for (const QByteArray& f : radio.frames())
        if (std::uint8_t(f[0]) == CMD_ADDRESSBOOK) out.append(f);
    return out;
}

}  // namespace

TEST(AddressBookWorker, UploadsTheRadioImageWithTheWholeLog) {
    auto radio = std::make_shared<VirtualRadio>();
    const GlobalContactDatabase book = small_book();
    const QByteArray image = GlobalContactCSVParser::export_for_radio(book);
    AddressBookWriteThread worker("sim0", DEFAULT_BAUDRATE, book);
    const Outcome o = run(worker, radio);

    ASSERT_TRUE(o.success()) << o.message().toStdString();
    EXPECT_EQ(
        o.message(),
        "Successfully wrote 3 contacts to radio! Address book written; this radio cannot read it back to verify.");
    EXPECT_EQ(radio->addressbook(), image);
    EXPECT_EQ(radio->addressbook_uploads(), 1);
    EXPECT_EQ(o.log, QStringList({"Opening sim0 at 115200 baud...", "✓ Connected at 115200 baud",
                                  "Radio connected successfully", "Preparing 3 contacts for upload...",
                                  QStringLiteral("Data size: %1 bytes").arg(image.size()),
                                  "Writing address book to radio...", "Block 1/1 (100.0%)", "Closing connection..."}));
    EXPECT_EQ(o.progress, (QList<std::pair<int, int>>{{1, 1}}));
    EXPECT_FALSE(radio->session_open()) << "the close command ends the session";
}

TEST(AddressBookWorker, ImageOfTenFramesReportsEachFrame) {
    auto radio = std::make_shared<VirtualRadio>();
    // Exactly full on purpose: 10,236 + 4 = 10,240 = 10 * 1,024, so an eleventh frame, or a length
    // prefix left out of the sum, would show.
    const GlobalContactDatabase book = book_of_image_size(10236);  // + 4 length bytes = 10 KiB
    AddressBookWriteThread worker("sim0", DEFAULT_BAUDRATE, book);
    const Outcome o = run(worker, radio);

    ASSERT_TRUE(o.success()) << o.message().toStdString();
    EXPECT_EQ(addressbook_frames(*radio).size(), 10);
    ASSERT_EQ(o.progress.size(), 10);
    // Progress counts from 1 and comes once per frame, so the last report equals the total.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(o.progress[i], std::make_pair(i + 1, 10));
    const QStringList blocks = o.log.filter(QStringLiteral("Block "));
    ASSERT_EQ(blocks.size(), 10);
    EXPECT_EQ(blocks.first(), "Block 1/10 (10.0%)");
    EXPECT_EQ(blocks.last(), "Block 10/10 (100.0%)");
    EXPECT_TRUE(o.log.contains("Data size: 10,236 bytes"));
    EXPECT_EQ(radio->addressbook(), GlobalContactCSVParser::export_for_radio(book));
}

TEST(AddressBookWorker, EmptyBookClearsTheRadioWithOneFrame) {
    auto radio = std::make_shared<VirtualRadio>();
    const GlobalContactDatabase empty;
    AddressBookWriteThread worker("sim0", DEFAULT_BAUDRATE, empty);
    const Outcome o = run(worker, radio);

    ASSERT_TRUE(o.success()) << o.message().toStdString();
    EXPECT_EQ(
        o.message(),
        "Successfully wrote 0 contacts to radio! Address book written; this radio cannot read it back to verify.");
    EXPECT_TRUE(o.log.contains("Data size: 0 bytes"));
    EXPECT_TRUE(o.log.contains("Block 1/1 (100.0%)"));
    const QList<QByteArray> frames = addressbook_frames(*radio);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].mid(FRAME_DATA_OFFSET, 5), hex_bytes("00000004ff"));
    EXPECT_EQ(radio->addressbook_uploads(), 1);
    EXPECT_TRUE(radio->addressbook().isEmpty());
}

TEST(AddressBookWorker, HighSpeedConnectsOrFallsBack) {
    const GlobalContactDatabase book = small_book();
    {
        auto radio = std::make_shared<VirtualRadio>();
        radio->set_high_speed(true);
        AddressBookWriteThread worker("sim0", HIGH_SPEED_BAUDRATE, book);
        const Outcome o = run(worker, radio);
        ASSERT_TRUE(o.success()) << o.message().toStdString();
        EXPECT_EQ(o.log.mid(0, 3), QStringList({"Opening sim0 at 256000 baud...",
                                                "Note: High-speed mode requires holding # during radio boot",
                                                "✓ Connected at 256000 baud"}));
    }
    {
        auto radio = std::make_shared<VirtualRadio>();  // started normally: silent at 256,000
        AddressBookWriteThread worker("sim0", HIGH_SPEED_BAUDRATE, book);
        const Outcome o = run(worker, radio);
        ASSERT_TRUE(o.success()) << o.message().toStdString();
        EXPECT_EQ(
            o.log.mid(1, 5),
            QStringList({"Note: High-speed mode requires holding # during radio boot",
                         "No answer at 256000 baud, trying 115200", "⚠️ Using 115200 baud (fallback from 256000)",
                         "Tip: Hold # during radio boot for high-speed mode", "Radio connected successfully"}));
        EXPECT_EQ(radio->addressbook(), GlobalContactCSVParser::export_for_radio(book));
    }
}

// Every failure ends with its message, and the log says why (not only the
// link's diagnostic output): each fallback step, the frame and the radio's answer.
TEST(AddressBookWorker, FailuresEndWithTheirMessageAndTheLogSaysWhy) {
    const GlobalContactDatabase book = book_of_image_size(5000);  // 5 frames
    const QString write_failed = "Write operation failed. Check logs for details.";
    struct Case {
        const char* name;
        int baud;
        std::function<void(VirtualRadio&)> setup;
        QString message;
        QString reason;  // a line of the log
        QString diag;    // the link's own line, on the diagnostic output
    };
    const QList<Case> cases{
        {"silent", DEFAULT_BAUDRATE, [](VirtualRadio& r) { r.faults().silent = true; },
         "Connection failed: Connection test failed at 115200 baud\n\nNo answer from the radio: check the cable, "
         "the port and that the radio is switched on normally (not holding PTT, which starts its bootloader).",
         "Opening sim0 at 115200 baud...", "Timeout waiting for notify response"},
        {"silent at both rates", HIGH_SPEED_BAUDRATE, [](VirtualRadio& r) { r.faults().silent = true; },
         "Connection failed: Connection failed at both 256000 and 115200 baud\n\nNo answer from the radio: check "
         "the cable, the port and that the radio is switched on normally (not holding PTT, which starts its "
         "bootloader).",
         "No answer at 256000 baud, trying 115200", ""},
        {"refused frame", DEFAULT_BAUDRATE, [](VirtualRadio& r) { r.faults().refuse_frame = 4; }, write_failed,
         "The radio refused frame 3 of 5 (answer 0x15)", "Unexpected response: 0x15"},
        {"capacity full", DEFAULT_BAUDRATE, [](VirtualRadio& r) { r.set_addressbook_capacity(2048); }, write_failed,
         "The radio refused frame 3 of 5: its address book is full (it took 2,048 bytes)",
         "Flash IC capacity limit reached!"},
        {"chip mismatch", DEFAULT_BAUDRATE, [](VirtualRadio& r) { r.set_flash_chip_mismatch(true); }, write_failed,
         "The radio refused frame 1 of 5: its flash chip does not match the capacity it expects",
         "Flash IC capacity mismatch!"},
        {"radio vanishes", DEFAULT_BAUDRATE, [](VirtualRadio& r) { r.faults().drop_after = 3; }, write_failed,
         "The connection to the radio was lost (Device disconnected) at frame 3 of 5", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto radio = std::make_shared<VirtualRadio>();
        c.setup(*radio);
        AddressBookWriteThread worker("sim0", c.baud, book);
        const Outcome o = run(worker, radio);
        EXPECT_FALSE(o.success());
        EXPECT_EQ(o.message(), c.message);
        EXPECT_TRUE(o.log.contains(c.reason)) << o.log.join('\n').toStdString();
        if (!c.diag.isEmpty()) {
            EXPECT_TRUE(o.diag.join('\n').contains(c.diag)) << o.diag.join('\n').toStdString();
        }
        EXPECT_EQ(radio->addressbook_uploads(), 0);
        if (c.message == write_failed) {
            EXPECT_EQ(o.log.value(o.log.size() - 2), c.reason);
            EXPECT_EQ(o.log.value(o.log.size() - 1), "Closing connection...");
        }
        EXPECT_EQ(worker.reported_capacity(),
                  std::string(c.name) == "capacity full" ? std::optional<qint64>(2048) : std::nullopt);
    }

    // A radio that stops answering in the middle of the upload. Frame 2's answer
    // is reported while frame 3 is already on its way (and answered), so the
    // radio's silence meets frame 4.
    auto radio = std::make_shared<VirtualRadio>();
    AddressBookWriteThread worker("sim0", DEFAULT_BAUDRATE, book);
    QObject::connect(&worker, &AddressBookWriteThread::progress_updated, [&](int current, int) {
        if (current == 2) radio->faults().silent = true;
    });
    const Outcome o = run(worker, radio);
    EXPECT_EQ(o.message(), write_failed);
    EXPECT_TRUE(o.log.contains("No answer from the radio to frame 4 of 5")) << o.log.join('\n').toStdString();
}

// At the line's own pace the answers come only after each frame has crossed the
// line; the link waits for them without missing one.
TEST(AddressBookWorker, UploadsAtTheLinesPace) {
    const GlobalContactDatabase book = book_of_image_size(2500);  // 3 frames
    auto radio = std::make_shared<VirtualRadio>();
    radio->set_high_speed(true);
    radio->set_pacing(true);
    AddressBookWriteThread worker("sim0", HIGH_SPEED_BAUDRATE, book);
    const Outcome o = run(worker, radio);
    ASSERT_TRUE(o.success()) << o.message().toStdString();
    // Paced answers may not be merged or skipped: 2,500 + 4 bytes make 3 frames, with one report
    // for each.
    EXPECT_EQ(o.progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    EXPECT_EQ(radio->addressbook(), GlobalContactCSVParser::export_for_radio(book));
}

TEST(AddressBookWorker, UploadSummarySaysWhetherTheSelectionFits) {
    // The 4 length bytes count against the limit. 29,360,125 + 4 is one byte over 29,360,128, and
    // with 2,048 reported, 2,044 just fits while 2,045 does not. A reported capacity takes the
    // place of the general limit in the text.
    EXPECT_EQ(upload_summary(1234, 500000, 80000, std::nullopt),
              "1,234 of 500,000 contacts selected, 80,000 bytes to send: fits an upload (at most 29,360,128 bytes; "
              "the radio has not reported its capacity)");
    EXPECT_EQ(upload_summary(3, 3, 29360125, std::nullopt),
              "3 of 3 contacts selected, 29,360,125 bytes to send: more than an upload carries (29,360,128 bytes): "
              "only whole contacts up to that are sent");
    EXPECT_EQ(upload_summary(10, 20, 2044, 2048),
              "10 of 20 contacts selected, 2,044 bytes to send: fits the radio (2,048 bytes reported)");
    EXPECT_EQ(upload_summary(10, 20, 2045, 2048),
              "10 of 20 contacts selected, 2,045 bytes to send: does not fit the radio (2,048 bytes reported); it "
              "will refuse the rest");
}

TEST(AddressBookWorker, RunsAsAThreadWithQueuedSignals) {
    auto radio = std::make_shared<VirtualRadio>();
    const GlobalContactDatabase book = small_book();
    AddressBookWriteThread worker("sim0", DEFAULT_BAUDRATE, book);
    worker.set_port_factory(sim_port_factory(radio));
    QObject receiver;
    QStringList log;
    QList<bool> results;
    QObject::connect(&worker, &AddressBookWriteThread::log_message, &receiver,
                     [&](const QString& t) { log.append(t); });
    QObject::connect(&worker, &AddressBookWriteThread::write_finished, &receiver,
                     [&](bool ok, const QString&) { results.append(ok); });
    DiagCapture quiet;
    worker.start();
    worker.wait();
    EXPECT_TRUE(results.isEmpty()) << "delivered on the receiver's thread, not the worker's";
    QCoreApplication::processEvents();
    EXPECT_EQ(results, QList<bool>{true});
    EXPECT_EQ(log.size(), 8);
}

TEST(AddressBookWorker, ImageTooLargeForTheRadioIsCutAfterAWholeLine) {
    struct Case {
        qsizetype limit;
        QByteArray image;
        qsizetype kept;
    };
    const QList<Case> cases{{100, "a\nbb\nccc", -1},
                            {8, "a\nbb\nccc", -1},
                            {7, "a\nbb", 2},
                            {4, "a\nbb", 2},
                            {3, "a", 1},
                            {1, "a", 1},
                            {0, "", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limit);
        QByteArray image = "a\nbb\nccc";
        EXPECT_EQ(AddressBookWriteThread::fit_image(image, c.limit), c.kept);
        EXPECT_EQ(image, c.image);
    }
    // A book that fits keeps its count; the full-size cut is the same rule at the radio's limit.
    const GlobalContactDatabase book = small_book();
    AddressBookWriteThread worker("sim0", DEFAULT_BAUDRATE, book);
    EXPECT_EQ(worker.sent_count(), 3);
}
