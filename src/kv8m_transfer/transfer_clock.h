#pragma once
// The time left of a transfer, from the rate its bytes have moved at so far.
//
// The workers report each phase's bytes (backup, write, read-back ...) counting from
// 0; a count lower than the last one starts a new phase, and the rate is measured
// afresh. The first frame of a phase waits on the radio more than the rest, so the
// estimate is given only once a few frames have gone.
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace kv8m {

class TransferClock {
public:
    // Frames a phase moves before its rate is trusted.
    static constexpr qint64 FRAMES_BEFORE_ESTIMATE = 4;

    // `now_ms` is a steady clock in milliseconds (a QElapsedTimer in real use).
    explicit TransferClock(std::function<qint64()> now_ms);
    // A clock started now.
    TransferClock();

    void update(qint64 done, qint64 total);
    qint64 done() const { return _done; }
    qint64 total() const { return _total; }
    // The time left of the current phase, once it can be told.
    std::optional<qint64> ms_left() const;

private:
    std::function<qint64()> _now_ms;
    qint64 _done = 0;
    qint64 _total = 0;
    qint64 _start_done = 0;  // the count when the rate began to be measured
    qint64 _start_ms = -1;
    qint64 _last_ms = 0;
};

// "12 s", "3 min 5 s".
QString time_left_text(qint64 ms);

// "12,288 of 81,920 bytes, 14 s left" (the time once the clock can tell it, and
// while something is left).
QString transfer_bytes_text(const TransferClock& clock);

}  // namespace kv8m
