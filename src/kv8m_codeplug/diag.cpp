/*
 * Routes diagnostic text to one of three places, chosen under one mutex. An open capture takes
 * everything first; then the quiet filter applies; what is left of diag_line goes to the line sink
 * if one is set, else to the stream. diag_text never uses the sink and is also dropped while
 * in-place output is off.
 */
#include "kv8m_codeplug/diag.h"

#include <QStringList>
#include <atomic>
#include <mutex>

namespace kv8m {
namespace {
std::atomic<std::FILE*> g_stream{nullptr};
std::atomic<bool> g_quiet{false};
std::atomic<bool> g_in_place{true};
std::mutex g_mutex;
// Guarded by g_mutex; null while no capture is open.
QStringList* g_capture = nullptr;
std::function<void(const QString&)> g_line_sink;  // guarded by g_mutex
}  // namespace

void set_diag_stream(std::FILE* stream) { g_stream = stream; }

void set_diag_quiet(bool quiet) { g_quiet = quiet; }

void set_diag_in_place(bool shown) { g_in_place = shown; }
bool diag_in_place() { return g_in_place; }

void set_diag_line_sink(std::function<void(const QString&)> sink) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_line_sink = std::move(sink);
}

namespace {
bool dropped_when_quiet(const QString& text) {
    if (!g_quiet) return false;
    // Skip the "\r" and "\n" some progress lines start with.
    qsizetype i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    // So "\r\nWarning: x" is kept, while "\rReading 5%" is dropped.
    return !QStringView(text).mid(i).startsWith(QLatin1String("Warning"));
}
}  // namespace

std::FILE* diag_stream() {
    std::FILE* s = g_stream.load();
    return s ? s : stdout;
}

void diag_line(const QString& line) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_capture) {
        g_capture->append(line);
        return;
    }
    if (dropped_when_quiet(line)) return;
    if (g_line_sink) {
        // Runs with g_mutex held, and that mutex is not recursive: a sink must not call diag_line,
        // diag_text or set_diag_line_sink.
        g_line_sink(line);
        return;
    }
    std::FILE* s = diag_stream();
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), s);
    std::fputc('\n', s);
    std::fflush(s);
}

void diag_text(const QString& text) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_capture) {
        g_capture->append(text);
        return;
    }
    if (!g_in_place || dropped_when_quiet(text)) return;
    std::FILE* s = diag_stream();
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), s);
    std::fflush(s);
}

DiagCapture::DiagCapture() : _lines(new QStringList) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Captures nest: the inner one hides the outer until it ends, so they must be destroyed in
    // reverse order of creation.
    _previous = g_capture;
    g_capture = _lines;
}

DiagCapture::~DiagCapture() {
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_capture = _previous;
    }
    delete _lines;
}

const QStringList& DiagCapture::lines() const { return *_lines; }

bool DiagCapture::contains(const QString& fragment) const {
    for (const QString& l : *_lines)
        if (l.contains(fragment)) return true;
    return false;
}

}  // namespace kv8m
