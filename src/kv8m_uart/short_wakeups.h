#pragma once

// While an exchange waits on the other side for each short answer, what it costs
// per turn is how soon the waiting thread runs again once the answer is in. On a
// busy machine the scheduler lets a running job finish its time slice first (up
// to a few milliseconds); asking for a short slice (Linux 6.12 on, for ordinary
// threads, no privilege needed) lets the woken thread run at once instead. It uses
// no more processor time. A hint: where unsupported it does nothing.
#ifdef __linux__
#include <cstdint>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace kv8m {

class ShortWakeups {
public:
    // `slice_ns`: the slice asked for the calling thread (the kernel keeps it
    // between 0.1 and 100 ms).
    explicit ShortWakeups(std::uint64_t slice_ns = 100'000) {
#if defined(__linux__) && defined(SYS_sched_getattr) && defined(SYS_sched_setattr)
        if (::syscall(SYS_sched_getattr, 0, &_old, sizeof _old, 0) != 0 || _old.policy != 0 /* SCHED_OTHER */) return;
        Attr attr = _old;
        attr.runtime = slice_ns;
        _set = ::syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
#else
        (void)slice_ns;
#endif
    }
    ~ShortWakeups() {
#if defined(__linux__) && defined(SYS_sched_setattr)
        if (_set) ::syscall(SYS_sched_setattr, 0, &_old, 0);
#endif
    }
    ShortWakeups(const ShortWakeups&) = delete;
    ShortWakeups& operator=(const ShortWakeups&) = delete;

private:
#ifdef __linux__
    // The kernel's struct sched_attr, first version.
    struct Attr {
        std::uint32_t size = sizeof(Attr);
        std::uint32_t policy = 0;
        std::uint64_t flags = 0;
        std::int32_t nice = 0;
        std::uint32_t priority = 0;
        std::uint64_t runtime = 0;
        std::uint64_t deadline = 0;
        std::uint64_t period = 0;
    };
    Attr _old;
#endif
    bool _set = false;
};

}  // namespace kv8m
