// The progress line of transfers and long file work: one line redrawn in place on a
// terminal, plain lines elsewhere, nothing when quiet.
#include "cli/progress.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_transfer/firmware_worker.h"
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using kv8m::cli::ProgressLine;

namespace {

// A progress line writing into a temporary file, on a clock the test sets.
struct Capture {
    explicit Capture(ProgressLine::Mode mode) : file(std::tmpfile()), line(file, mode, [this] { return now_ms; }) {}
    // The line ends before its file closes: its destructor may still write.
    ~Capture() {
        line.finish();
        std::fclose(file);
    }
    QString text() {
        std::fflush(file);
        std::rewind(file);
        QByteArray bytes;
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, qsizetype(n));
        return QString::fromUtf8(bytes);
    }
    std::FILE* file;
    qint64 now_ms = 0;
    ProgressLine line;
};

TEST(ProgressLine, TerminalRedrawsOneLineWithTimeLeft) {
    Capture c(ProgressLine::Mode::TERMINAL);
    c.line.update(0, "Reading block 1/80");
    c.now_ms = 10'000;
    c.line.update(25, "Reading block 20/80");
    c.now_ms = 20'000;
    c.line.update(50, "Verifying");
    c.line.finish();
    // Each update returns to the line's start; a shorter text blanks the rest of the
    // longer one before it; the time left follows from the pace so far; one newline
    // at the end.
    EXPECT_EQ(c.text(),
              "\r[  0%] Reading block 1/80"
              "\r[ 25%] Reading block 20/80 - 30 s left"
              "\r[ 50%] Verifying - 20 s left"
              "          "  // the 10 characters by which the previous line was longer
              "\n");
    // finish() twice (the destructor too) ends the line only once.
    c.line.finish();
    EXPECT_TRUE(c.text().endsWith("left          \n"));
}

TEST(ProgressLine, ElsewherePlainLinesOncePerStepAndPercent) {
    Capture c(ProgressLine::Mode::LINES);
    c.line.update(0, "Connecting");
    c.line.update(0, "Connecting");
    c.line.update(10, "Reading block 1/80");
    c.line.update(10, "Reading block 2/80");  // same step and percent: left out
    c.line.update(11, "Reading block 9/80");
    c.now_ms = 90'000;
    c.line.update(100, "Done");
    c.line.finish();
    EXPECT_EQ(c.text(), "[  0%] Connecting\n"
                        "[ 10%] Reading block 1/80\n"
                        "[ 11%] Reading block 9/80\n"
                        "[100%] Done\n");
}

// A log line between updates: on a terminal it replaces the drawn progress line, and
// the next update starts afresh below it.
TEST(ProgressLine, NotesBetweenUpdates) {
    Capture terminal(ProgressLine::Mode::TERMINAL);
    terminal.line.update(10, "Block 1/10");
    terminal.line.note("Erasing");
    terminal.line.update(20, "Block 2/10");
    terminal.line.finish();
    EXPECT_EQ(terminal.text(), "\r[ 10%] Block 1/10\r                 \rErasing\n\r[ 20%] Block 2/10\n");

    Capture lines(ProgressLine::Mode::LINES);
    lines.line.update(10, "Block 1/10");
    lines.line.note("Erasing");
    lines.line.finish();
    EXPECT_EQ(lines.text(), "[ 10%] Block 1/10\nErasing\n");
}

TEST(ProgressLine, QuietPrintsNothing) {
    Capture c(ProgressLine::Mode::QUIET);
    c.line.update(0, "Connecting");
    c.line.update(100, "Done");
    c.line.finish();
    EXPECT_EQ(c.text(), "");
}

// The clock the dialogs and the progress line share: a phase's time left from its own
// rate, once a few frames have gone.
// While a line lives, in any mode, the serial link's in-place percent texts are not
// printed, and on a terminal its lines take the progress line's place; afterwards
// both are as before (as the editor prints them).
TEST(ProgressLine, LinkTextsGoAroundTheLineWhileItLives) {
    std::FILE* diag = std::tmpfile();
    kv8m::set_diag_stream(diag);
    ASSERT_TRUE(kv8m::diag_in_place());
    for (const auto mode : {ProgressLine::Mode::TERMINAL, ProgressLine::Mode::LINES, ProgressLine::Mode::QUIET}) {
        {
            Capture c(mode);
            EXPECT_FALSE(kv8m::diag_in_place());
            if (mode == ProgressLine::Mode::TERMINAL) {
                c.line.update(10, "Reading");
                kv8m::diag_line("Reading complete");
                c.line.update(20, "Reading");
                EXPECT_EQ(c.text(), "\r[ 10%] Reading\r" + QString(14, u' ') + "\rReading complete\n\r[ 20%] Reading");
            }
        }
        EXPECT_TRUE(kv8m::diag_in_place());
    }
    kv8m::diag_line("after");
    kv8m::set_diag_stream(nullptr);
    std::rewind(diag);
    char buffer[64] = {};
    EXPECT_STREQ(std::fgets(buffer, sizeof buffer, diag), "after\n");
    std::fclose(diag);
}

TEST(TransferClock, TimeLeftFromTheRateOfThePhase) {
    qint64 now = 0;
    kv8m::TransferClock clock([&] { return now; });
    clock.update(0, 40960);
    now = 500;
    clock.update(3072, 40960);  // three frames: too few to tell
    EXPECT_EQ(clock.ms_left(), std::nullopt);
    EXPECT_EQ(kv8m::transfer_bytes_text(clock), "3,072 of 40,960 bytes");
    now = 1'000;
    clock.update(10240, 40960);  // ten frames in a second
    EXPECT_EQ(clock.ms_left(), 3'000);
    EXPECT_EQ(kv8m::transfer_bytes_text(clock), "10,240 of 40,960 bytes, 3 s left");
    now = 1'200;
    clock.update(1024, 4096);  // the next phase
    EXPECT_EQ(clock.ms_left(), std::nullopt);
    now = 2'200;
    clock.update(4096 + 1024, 8192);  // a phase of another size starts afresh too
    EXPECT_EQ(clock.ms_left(), std::nullopt);
}

TEST(ProgressLine, TimeLeftText) {
    EXPECT_EQ(kv8m::cli::time_left_text(0), "0 s");
    EXPECT_EQ(kv8m::cli::time_left_text(1), "1 s");
    EXPECT_EQ(kv8m::cli::time_left_text(59'000), "59 s");
    EXPECT_EQ(kv8m::cli::time_left_text(185'000), "3 min 5 s");
}

// Transfers that count bytes: the count follows the step's text (after a space when
// the text ends in "...", else after a comma); a terminal also shows the rate once a
// second has passed. The count that reaches the total is always shown.
TEST(ProgressLine, ByteCounts) {
    Capture lines(ProgressLine::Mode::LINES);
    lines.line.update(10, "Reading channels...", 0, 4096);
    lines.line.update(10, "Reading channels...", 1024, 4096);  // same step and percent: left out
    lines.line.update(30, "Reading channels...", 2048, 4096);
    lines.line.update(30, "Reading channels...", 3072, 4096);
    lines.line.update(30, "Reading channels...", 4096, 4096);  // the end of the count
    lines.line.update(30, "Reading channels...", 4096, 4096);  // already shown
    lines.line.update(95, "Writing firmware: 246/246", 251904, 251904);
    lines.line.finish();
    EXPECT_EQ(lines.text(), "[ 10%] Reading channels... 0/4096 bytes\n"
                            "[ 30%] Reading channels... 2048/4096 bytes\n"
                            "[ 30%] Reading channels... 4096/4096 bytes\n"
                            "[ 95%] Writing firmware: 246/246, 251904/251904 bytes\n");

    // On a terminal the time left comes from the rate the bytes have moved at in this
    // phase, once a few frames have gone; a count that starts again (the next phase)
    // measures its rate afresh and says nothing until it has.
    Capture terminal(ProgressLine::Mode::TERMINAL);
    terminal.line.update(0, "Writing...", 0, 81920);
    terminal.now_ms = 2'000;
    terminal.line.update(10, "Writing...", 2048, 81920);
    terminal.now_ms = 4'000;
    terminal.line.update(20, "Writing...", 8192, 81920);
    terminal.now_ms = 5'000;
    terminal.line.update(50, "Verifying...", 0, 8192);
    terminal.now_ms = 6'000;
    terminal.line.update(75, "Verifying...", 6144, 8192);
    terminal.line.finish();
    EXPECT_EQ(terminal.text(),
              "\r[  0%] Writing... 0/81920 bytes"
              "\r[ 10%] Writing... 2048/81920 bytes, 1.0 KiB/s"
              "\r[ 20%] Writing... 8192/81920 bytes, 2.0 KiB/s - 36 s left"
              "\r[ 50%] Verifying... 0/8192 bytes"
              "                         "  // 25 characters by which the line before was longer
              "\r[ 75%] Verifying... 6144/8192 bytes, 6.0 KiB/s - 1 s left\n");
}

// A firmware update against a radio in normal mode that is switched into its bootloader
// at the probe's 30th attempt, each attempt's pause taking ten seconds on the line's
// clock. Every probe attempt says its own time left: on a terminal that figure stands
// alone (the pace of the percent says nothing while the probe waits, nor for the steps
// right after it), and as plain lines each attempt is a line of its own. The byte count
// of the writing keeps its own time left.
TEST(ProgressLine, ProbeAttemptsSayTheirOwnTimeLeft) {
    QTemporaryDir dir;
    const QString firmware = dir.filePath("fw.bin");
    {
        QFile f(firmware);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(100, char(0x5A)));
    }
    const QString probe = "Probing bootloader: attempt %1 of 50, about T left. No answer yet: switch the radio off, "
                          "then switch it on while holding PTT.";
    for (const auto mode : {ProgressLine::Mode::TERMINAL, ProgressLine::Mode::LINES}) {
        SCOPED_TRACE(mode == ProgressLine::Mode::TERMINAL ? "terminal" : "lines");
        auto radio = std::make_shared<kv8m::VirtualRadio>();
        Capture c(mode);
        kv8m::FirmwareWorker worker("sim", firmware);
        worker.set_port_factory(kv8m::sim_port_factory(radio));
        int pauses = 0;
        worker.set_delay_function([&](double) {
            c.now_ms += 10'000;
            if (++pauses == 29) radio->set_mode(kv8m::VirtualRadio::Mode::Bootloader);  // heard from attempt 30 on
        });
        bool flashed = false;
        QObject::connect(&worker, &kv8m::FirmwareWorker::finished, [&](bool ok, const QString&) { flashed = ok; });
        kv8m::cli::show_progress(c.line, worker);
        worker.execute();
        c.line.finish();
        ASSERT_TRUE(flashed);
        // The time the probe's text names comes from the worker's own clock, which
        // these pauses do not move: it is left out here.
        static const QRegularExpression own_figure("about [0-9]+( min [0-9]+)? s left");
        std::vector<std::string> shown;
        for (QString part : c.text().split(mode == ProgressLine::Mode::TERMINAL ? u'\r' : u'\n', Qt::SkipEmptyParts))
            shown.push_back(part.replace(own_figure, "about T left").trimmed().toStdString());
        const auto first = std::find(shown.begin(), shown.end(), "[ 15%] Probing bootloader...");
        ASSERT_GE(shown.end() - first, 37) << c.text().toStdString();
        for (int attempt = 2; attempt <= 30; ++attempt)
            EXPECT_EQ(first[attempt - 1], ("[ 15%] " + probe.arg(attempt)).toStdString());
        EXPECT_EQ(first[30], "[ 20%] Sending handshake...");
        EXPECT_EQ(first[31], "[ 25%] Erasing firmware (do not disconnect!)...");
        if (mode == ProgressLine::Mode::TERMINAL) {
            // The writing's time left, from the rate its bytes move at.
            EXPECT_EQ(first[36], "[ 26%] Writing firmware: 5/246, 5120/251904 bytes, 0.1 KiB/s - 40 min 10 s left");
            EXPECT_EQ(shown.end()[-2], "[ 95%] Writing firmware: 246/246, 251904/251904 bytes, 0.1 KiB/s - 0 s left");
        } else {
            EXPECT_EQ(shown.end()[-2], "[ 95%] Writing firmware: 246/246, 251904/251904 bytes");
        }
        EXPECT_EQ(shown.back(), "[100%] Complete");
    }
}

}  // namespace
