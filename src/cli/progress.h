#pragma once
#include "kv8m_transfer/transfer_clock.h"

#include <QObject>
#include <QString>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kv8m::cli {

// Progress of a transfer or long file job on standard error.
// On a terminal it is one line redrawn in place: percent, the step's text (bytes or
// blocks, as the job says them) and the time left once it can be estimated; the
// line ends when the job does. Elsewhere (a log file, a pipe) each new step is a
// plain line of its own, steps that differ only in their counters once per percent.
// A step may say its own time left (the bootloader probe counting its attempts):
// then that figure is the only one shown.
// Quiet prints nothing (and quiet() also silences the readers' and the link's step
// lines, leaving their warnings). While a line lives, the link's in-place percent
// texts are left out in every mode, and on a terminal the link's and the readers'
// lines are printed as notes (in the progress line's place, drawn anew below them).
class ProgressLine {
public:
    enum class Mode { TERMINAL, LINES, QUIET };

    // `elapsed_ms` is the time since the job started (a clock in real use).
    ProgressLine(std::FILE* stream, Mode mode, std::function<qint64()> elapsed_ms);
    ~ProgressLine();
    // The serial link's lines are routed to the line that lives (see below).
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The mode for standard error: QUIET when --quiet was given, TERMINAL when
    // standard error is a terminal, else LINES.
    static Mode mode_for_stderr();
    // A progress line on standard error in that mode, timed by a clock started now.
    static ProgressLine for_stderr();

    void update(int percent, const QString& text);
    // The same for a step that moves bytes: "TEXT DONE/TOTAL bytes" (after a comma
    // unless the text ends in "..."); a terminal also shows the rate once the count
    // has run a second. A count lower than the one before starts a new count (the
    // next phase of a transfer). The update that reaches the total is always shown.
    void update(int percent, const QString& text, qint64 done, qint64 total);
    // A step whose text says its own time left (waiting out attempts, nothing moving):
    // a terminal adds no estimate to it, nor from then on to steps without a byte
    // count, whose pace the time spent waiting no longer tells; as plain lines each
    // such step is printed, its count being news of its own.
    void update_with_time_left(int percent, const QString& text);
    // A log line between updates: on a terminal it takes the progress line's place,
    // and the next update draws the progress line anew below it. Quiet prints none.
    void note(const QString& text);
    // Ends a redrawn line, so that what follows starts on a line of its own.
    void finish();

private:
    void write(const QString& text);
    // One plain line (LINES mode): left out when only its counters changed within the
    // same percent, unless `force` and it differs from the line printed last.
    void print_line(int percent, const QString& text, bool force);
    // A terminal line; its time left from the percent done, or `ms_left` where a
    // byte count gave one.
    void draw(int percent, const QString& text, std::optional<qint64> ms_left = std::nullopt, bool timed = false);

    std::FILE* _stream;
    Mode _mode;
    std::function<qint64()> _elapsed_ms;
    int _percent = -1;
    QString _shape;
    QString _printed;             // the plain line printed last
    int _drawn = 0;               // length of the line last drawn in TERMINAL mode
    qint64 _count_start_ms = -1;  // when the byte count began
    qint64 _count_done = 0;
    TransferClock _clock;  // the byte count's time left
    bool _link_in_place_before = true;
    bool _waited = false;  // a step has said its own time left: the percent's pace tells nothing
};

// Shows a transfer worker's steps (its `progress` signal) on the line, each with the
// byte count the worker gave just before it (`bytes_progress`), if it gave one, or as
// a step with its own time left when the worker said so just before it
// (`step_says_time_left`, for the workers that have one).
template <class Worker>
void show_progress(ProgressLine& line, Worker& worker) {
    auto bytes = std::make_shared<std::optional<std::pair<qint64, qint64>>>();
    auto timed = std::make_shared<bool>(false);
    QObject::connect(&worker, &Worker::bytes_progress,
                     [bytes](qint64 done, qint64 total) { *bytes = std::pair(done, total); });
    if constexpr (requires { &Worker::step_says_time_left; })
        QObject::connect(&worker, &Worker::step_says_time_left, [timed] { *timed = true; });
    QObject::connect(&worker, &Worker::progress, [&line, bytes, timed](int percent, const QString& text) {
        if (*bytes)
            line.update(percent, text, (*bytes)->first, (*bytes)->second);
        else if (*timed)
            line.update_with_time_left(percent, text);
        else
            line.update(percent, text);
        bytes->reset();
        *timed = false;
    });
}

// "--quiet" (or "-q") given to kv8m; set by main before a command runs.
bool quiet();
void set_quiet(bool quiet);

// "12 s", "3 min 5 s": a time left for the progress line.
using kv8m::time_left_text;

}  // namespace kv8m::cli
