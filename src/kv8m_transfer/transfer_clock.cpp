/*
 * Estimates how long a transfer still needs from its average rate since the phase began, and puts
 * the result in words. update() stores each byte count with the clock's time; ms_left() works only
 * from those stored values, so its answer stays the same between two reports.
 * transfer_bytes_text() leaves the time out while there is no estimate.
 */
#include "kv8m_transfer/transfer_clock.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_uart/frames.h"

#include <QElapsedTimer>
#include <memory>

namespace kv8m {

TransferClock::TransferClock(std::function<qint64()> now_ms) : _now_ms(std::move(now_ms)) {}

TransferClock::TransferClock() {
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    _now_ms = [timer] { return timer->elapsed(); };
}

void TransferClock::update(qint64 done, qint64 total) {
    const qint64 now = _now_ms();
    if (_start_ms < 0 || done < _done || total != _total) {
        // A new phase: its first report is where its rate is measured from.
        _start_ms = now;
        _start_done = done;
    }
    _done = done;
    _total = total;
    _last_ms = now;
}

std::optional<qint64> TransferClock::ms_left() const {
    const qint64 moved = _done - _start_done;
    const qint64 spent = _last_ms - _start_ms;
    // Four frames are 4096 bytes. With 4096 of 12288 bytes moved in 2000 ms, the 8192 left give
    // 4000 ms. Without the check on `spent`, zero elapsed time would come out as nothing left.
    if (_start_ms < 0 || moved < FRAMES_BEFORE_ESTIMATE * FRAME_DATA_SIZE || spent <= 0) return std::nullopt;
    const qint64 left = std::max<qint64>(0, _total - _done);
    return qint64(double(left) * double(spent) / double(moved));
}

QString time_left_text(qint64 ms) {
    // Rounded up: "0 s" only once nothing is left.
    const qint64 seconds = (ms + 999) / 1000;
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString transfer_bytes_text(const TransferClock& clock) {
    QString text =
        QStringLiteral("%1 of %2 bytes").arg(abook::thousands(clock.done()), abook::thousands(clock.total()));
    const std::optional<qint64> left = clock.ms_left();
    if (left && clock.done() < clock.total()) text += QStringLiteral(", %1 left").arg(time_left_text(*left));
    return text;
}

}  // namespace kv8m
