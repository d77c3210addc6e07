#pragma once
// Models the time bytes take on a real serial line (8N1: ten bit times per
// byte), so that a virtual radio answers no sooner than a real one could.
#include <QtGlobal>
#include <algorithm>
#include <chrono>
#include <thread>

namespace kv8m {

class LinePacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit LinePacer(int baud = 115200) { set_baud(baud); }
    void set_baud(int baud) { _baud = baud > 0 ? baud : 115200; }
    int baud() const { return _baud; }

    Clock::duration byte_time(qsizetype n) const {
        return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(n) * 10.0 / _baud));
    }

    // The host handed over n bytes at `now`: when has the last of them reached the radio?
    // Bytes that come after an answer that left late are taken to have come that
    // much earlier: the host would have had the answer on time from a real radio,
    // and the simulator's own lateness is no time of the host's.
    Clock::time_point receive(Clock::time_point now, qsizetype n) {
        _rx_free = std::max(now - _credit, _rx_free) + byte_time(n);
        _credit = {};
        return _rx_free;
    }

    // The answer due at `due` actually left at `sent`.
    void sent(Clock::time_point due, Clock::time_point sent) { _credit = std::max(Clock::duration{}, sent - due); }

    // An answer of n bytes that can start at `ready`: when has its last byte reached the host?
    Clock::time_point send(Clock::time_point ready, qsizetype n) {
        _tx_free = std::max(ready, _tx_free) + byte_time(n);
        return _tx_free;
    }

    // Waits until `t` on the dot: a plain sleep may wake late on a busy machine,
    // so it sleeps until shortly before and spins the rest (giving the processor
    // away in the meantime could leave the answer late again).
    static void wait_until(Clock::time_point t) {
        const auto coarse = t - std::chrono::milliseconds(1);
        if (Clock::now() < coarse) std::this_thread::sleep_until(coarse);
        while (Clock::now() < t) {
        }
    }

private:
    int _baud = 115200;
    Clock::time_point _rx_free{};
    Clock::time_point _tx_free{};
    Clock::duration _credit{};
};

}  // namespace kv8m
