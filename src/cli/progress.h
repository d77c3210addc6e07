#pragma once
#include <QString>
#include <cstdio>
#include <functional>

namespace kv8m::cli {

// Progress of a transfer or long file job on standard error.
// On a terminal it is one line redrawn in place: percent, the step's text (bytes or
// blocks, as the job says them) and the time left once it can be estimated; the
// line ends when the job does. Elsewhere (a log file, a pipe) each new step is a
// plain line of its own, steps that differ only in their counters once per percent.
// Quiet prints nothing.
class ProgressLine {
public:
    enum class Mode { TERMINAL, LINES, QUIET };

    // `elapsed_ms` is the time since the job started (a clock in real use).
    ProgressLine(std::FILE* stream, Mode mode, std::function<qint64()> elapsed_ms);
    ~ProgressLine();

    // The mode for standard error: QUIET when --quiet was given, TERMINAL when
    // standard error is a terminal, else LINES.
    static Mode mode_for_stderr();
    // A progress line on standard error in that mode, timed by a clock started now.
    static ProgressLine for_stderr();

    void update(int percent, const QString& text);
    // A log line between updates: on a terminal it takes the progress line's place,
    // and the next update draws the progress line anew below it. Printed in every mode.
    void note(const QString& text);
    // Ends a redrawn line, so that what follows starts on a line of its own.
    void finish();

private:
    void write(const QString& text);

    std::FILE* _stream;
    Mode _mode;
    std::function<qint64()> _elapsed_ms;
    int _percent = -1;
    QString _shape;
    int _drawn = 0;  // length of the line last drawn in TERMINAL mode
};

// "--quiet" (or "-q") given to kv8m; set by main before a command runs.
bool quiet();
void set_quiet(bool quiet);

// "12 s", "3 min 5 s": a time left for the progress line.
QString time_left_text(qint64 ms);

}  // namespace kv8m::cli
