#pragma once
#include <QString>
#include <cstdio>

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
