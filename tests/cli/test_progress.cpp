// The progress line of transfers and long file work: one line redrawn in place on a
// terminal, plain lines elsewhere, nothing when quiet.
#include "cli/progress.h"

#include <cstdio>
#include <gtest/gtest.h>

using kv8m::cli::ProgressLine;

namespace {

// A progress line writing into a temporary file, on a clock the test sets.
struct Capture {
    explicit Capture(ProgressLine::Mode mode) : file(std::tmpfile()), line(file, mode, [this] { return now_ms; }) {}
    ~Capture() { std::fclose(file); }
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
    EXPECT_EQ(c.text(),
              "[  0%] Connecting\n"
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

TEST(ProgressLine, TimeLeftText) {
    EXPECT_EQ(kv8m::cli::time_left_text(0), "0 s");
    EXPECT_EQ(kv8m::cli::time_left_text(1), "1 s");
    EXPECT_EQ(kv8m::cli::time_left_text(59'000), "59 s");
    EXPECT_EQ(kv8m::cli::time_left_text(185'000), "3 min 5 s");
}

}  // namespace
