#pragma once
#include <QString>
#include <cstdio>
#include <functional>

namespace kv8m {

// Progress and warning lines of the readers, importers and the serial link.
// They go to standard output by default; tools that print data on standard
// output (such as `kv8m dump`) redirect them to standard error.
void diag_line(const QString& line);
// The same without the line end (progress shown in place with a leading "\r");
// flushed at once. A capture records it as one entry.
void diag_text(const QString& text);
void set_diag_stream(std::FILE* stream);
std::FILE* diag_stream();
// Quiet: only warnings ("Warning: ...") are printed; progress and the serial link's
// step lines are dropped (a capture still records everything).
void set_diag_quiet(bool quiet);
// In place: diag_text's progress, redrawn with "\r", is printed (the default). A
// program that draws its own progress line turns it off, and the lines that would end
// such a progress then start without a "\r" or "\n" of their own (a capture still
// records every text).
void set_diag_in_place(bool shown);
bool diag_in_place();
// While a sink is set, the lines diag_line prints (after the quiet filter) go to it
// instead of the stream, so that a progress line drawn in place can print them in
// its own place; an empty function gives them back to the stream.
void set_diag_line_sink(std::function<void(const QString&)> sink);

// Captures diagnostic lines for tests while it lives (not thread-safe by design:
// tests that capture run the code under test on the capturing thread).
class DiagCapture {
public:
    DiagCapture();
    ~DiagCapture();
    DiagCapture(const DiagCapture&) = delete;
    DiagCapture& operator=(const DiagCapture&) = delete;
    const QStringList& lines() const;
    bool contains(const QString& fragment) const;

private:
    QStringList* _lines;
    QStringList* _previous;
};

}  // namespace kv8m
