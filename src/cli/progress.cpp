/*
 * Shows the progress of a long job as a line redrawn in place on a terminal, as separate plain
 * lines elsewhere, or not at all. The update methods pick the form by mode and pass the text to
 * draw or print_line, which remember what they last showed. The width of the drawn line is shared
 * state: draw sets it, while note and finish use it to clear or end the line and then reset it. A
 * living line also changes the global diagnostic output, which its destructor sets back.
 */
#include "cli/progress.h"

#include "kv8m_codeplug/diag.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <memory>
#include <unistd.h>

namespace kv8m::cli {

namespace {
bool g_quiet = false;
}

bool quiet() { return g_quiet; }
void set_quiet(bool quiet) {
    g_quiet = quiet;
    // Quiet leaves the result, warnings and errors: no step lines of the readers or the link.
    set_diag_quiet(quiet);
}

ProgressLine::ProgressLine(std::FILE* stream, Mode mode, std::function<qint64()> elapsed_ms)
    : _stream(stream), _mode(mode), _elapsed_ms(std::move(elapsed_ms)), _clock(_elapsed_ms) {
    // This line shows the progress: the serial link's own percent texts would only
    // stand beside it.
    _link_in_place_before = diag_in_place();
    set_diag_in_place(false);
    // The sink captures this object's address, so the object must not move, and the destructor has
    // to remove the sink. It is cleared rather than restored, so keep to one terminal line at a
    // time.
    if (_mode == Mode::TERMINAL) set_diag_line_sink([this](const QString& line) { note(line); });
}

ProgressLine::~ProgressLine() {
    finish();
    if (_mode == Mode::TERMINAL) set_diag_line_sink({});
    set_diag_in_place(_link_in_place_before);
}

ProgressLine::Mode ProgressLine::mode_for_stderr() {
    if (quiet()) return Mode::QUIET;
    return isatty(fileno(stderr)) ? Mode::TERMINAL : Mode::LINES;
}

ProgressLine ProgressLine::for_stderr() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    // Constructed directly in the caller's variable, which is why this works with copying deleted.
    // The callback shares ownership of the timer, keeping it alive after this function returns.
    return ProgressLine(stderr, mode_for_stderr(), [timer] { return timer->elapsed(); });
}

void ProgressLine::write(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), _stream);
    // A redrawn line has no line end, so a buffered stream could hold it back without the flush.
    std::fflush(_stream);
}

void ProgressLine::print_line(int percent, const QString& text, bool force) {
    static const QRegularExpression digits(QStringLiteral("\\d+"));
    const QString line = QStringLiteral("[%1%] %2\n").arg(percent, 3).arg(text);
    QString shape = text;
    shape.replace(digits, QString());
    // With the digits removed, "Block 3/20" and "Block 4/20" have the same shape, so the second is
    // dropped while the percent is unchanged. A forced line is dropped only when identical to the
    // last one printed.
    if (percent == _percent && shape == _shape && !(force && line != _printed)) return;
    _percent = percent;
    _shape = shape;
    _printed = line;
    write(line);
}

void ProgressLine::draw(int percent, const QString& text, std::optional<qint64> ms_left, bool timed) {
    QString line = QStringLiteral("[%1%] %2").arg(percent, 3).arg(text);
    const qint64 elapsed = _elapsed_ms();
    // The lower bound of 2 percent also rules out dividing by zero. At 25 percent after 30000 ms
    // the estimate is 30000 * 75 / 25 = 90000 ms.
    if (timed) {
        // A byte count knows its own rate; until a few frames have gone it says nothing.
        if (ms_left && percent < 100) line += QStringLiteral(" - %1 left").arg(time_left_text(*ms_left));
    } else if (!_waited && percent >= 2 && percent < 100 && elapsed >= 1000) {
        // The estimate needs a little history to mean anything.
        line += QStringLiteral(" - %1 left").arg(time_left_text(elapsed * (100 - percent) / percent));
    }
    // Redraw in place: back to the line's start, the new text, blanks over the rest
    // of a longer previous line.
    const int width = int(line.size());
    QString padded = QStringLiteral("\r") + line;
    // After a line of 40 characters, one of 35 gets 5 blanks. The width stored is that of the text
    // without the blanks.
    if (_drawn > width) padded += QString(_drawn - width, u' ');
    _drawn = width;
    write(padded);
}

void ProgressLine::update(int percent, const QString& text) {
    if (_mode == Mode::QUIET) return;
    if (_mode == Mode::LINES)
        print_line(percent, text, false);
    else
        draw(percent, text);
}

void ProgressLine::update_with_time_left(int percent, const QString& text) {
    if (_mode == Mode::QUIET) return;
    _waited = true;
    if (_mode == Mode::LINES)
        print_line(percent, text, true);
    else
        draw(percent, text);
}

void ProgressLine::update(int percent, const QString& text, qint64 done, qint64 total) {
    if (_mode == Mode::QUIET) return;
    const qint64 now = _elapsed_ms();
    // A count falling from 4096 to 512, say, restarts the time base, so the rate covers only the
    // current phase.
    if (_count_start_ms < 0 || done < _count_done) _count_start_ms = now;
    _count_done = done;
    _clock.update(done, total);
    QString line = text + (text.endsWith(QLatin1String("...")) ? QStringLiteral(" ") : QStringLiteral(", ")) +
                   QStringLiteral("%1/%2 bytes").arg(done).arg(total);
    if (_mode == Mode::LINES) {
        // Forced at the total, so the final count is printed even when the percent has not moved.
        print_line(percent, line, done >= total);
        return;
    }
    const qint64 counting = now - _count_start_ms;
    // The one-second minimum also keeps the divisor above zero. 51200 bytes in 2000 ms show as
    // 25.0 KiB/s, an average over the whole count.
    if (counting >= 1000 && done > 0)
        line += QStringLiteral(", %1 KiB/s").arg(double(done) * 1000 / double(counting) / 1024, 0, 'f', 1);
    draw(percent, line, _clock.ms_left(), true);
}

void ProgressLine::note(const QString& text) {
    if (_mode == Mode::QUIET) return;
    if (_mode == Mode::TERMINAL && _drawn > 0) {
        write(QStringLiteral("\r") + QString(_drawn, u' ') + QStringLiteral("\r"));
        // Nothing is left on the line, so the next draw needs no blanks and finish adds no empty
        // line.
        _drawn = 0;
    }
    write(text + u'\n');
}

void ProgressLine::finish() {
    if (_mode == Mode::TERMINAL && _drawn > 0) write(QStringLiteral("\n"));
    // Makes a second call harmless: the destructor adds no further line end after an explicit
    // finish.
    _drawn = 0;
}

}  // namespace kv8m::cli
