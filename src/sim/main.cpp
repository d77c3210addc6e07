// kv8m-radio-sim: a virtual KV-8M on a pseudo-terminal. Prints the terminal's
// path on its first line, then serves the radio until SIGTERM or SIGINT.
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/flash_map.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/version.h"
#include "kv8m_uart/short_wakeups.h"
#include "sim/line_pacer.h"
#include "sim/pty_baud.h"
#include "sim/virtual_radio.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <cstdio>
#include <random>
#include <pty.h>
#include <sys/prctl.h>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int) { g_stop = 1; }

// Sends the whole array, going on after a short write from where it stopped. Returns false on a
// write error other than EAGAIN or EINTR, or when a stop was asked for while it had to wait; part
// of the bytes may then be out already.
bool write_all(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        // The wait ends after 100 ms at the latest, so that g_stop is looked at again even while
        // the other side takes nothing.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 100);
        if (g_stop) return false;
    }
    return true;
}

// A slow USB adapter: an answer arrives in pieces of 1 to 64 bytes, and now and
// then (one piece in eight) a pause of up to `max_pause_ms` comes before the next.
struct Trickle {
    bool on = false;
    int max_pause_ms = 300;
    std::mt19937 rng{1};

    bool write(int fd, const QByteArray& bytes) {
        qsizetype pos = 0;
        while (pos < bytes.size()) {
            // No pause comes before the first piece. A longest pause of 0 has to be caught before
            // the draw below, because uniform_int_distribution needs a lower bound that is not
            // above the upper one.
            if (pos > 0 && max_pause_ms > 0 && std::uniform_int_distribution<int>(0, 7)(rng) == 0) {
                const int us = std::uniform_int_distribution<int>(1, max_pause_ms * 1000)(rng);
                std::this_thread::sleep_for(std::chrono::microseconds(us));
            }
            // The last piece is cut to what is left: 100 bytes with draws of 40 and 64 go out as
            // 40 and 60.
            const qsizetype n = std::min<qsizetype>(std::uniform_int_distribution<int>(1, 64)(rng), bytes.size() - pos);
            if (!write_all(fd, bytes.mid(pos, n))) return false;
            pos += n;
        }
        return true;
    }
};

// What a modem probe may leave waiting in the line of a port that was just opened.
const QByteArray NOISE("AT\r\x06\xFF", 5);

int fail(const QString& message) {
    std::fprintf(stderr, "kv8m-radio-sim: %s\n", qPrintable(message));
    return 2;
}

}  // namespace

// Works in three stages whose order matters: the options are checked and applied to the radio,
// then the terminal is made and its path printed, then one thread serves the host until a stop, a
// drop or an error. A wrong option therefore ends the program before a path is printed, and
// whoever has read the path finds the radio set up.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kv8m-radio-sim"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kv8m::VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "A virtual KV-8M radio on a pseudo-terminal. The terminal's path is printed on the first line."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption flash_opt(
        QStringLiteral("flash"), QStringLiteral("Keep the 4 MiB flash in <file> (loaded if present, saved on change)."),
        QStringLiteral("file"));
    const QCommandLineOption boot_opt(QStringLiteral("bootloader"),
                                      QStringLiteral("Start in bootloader mode (PTT held)."));
    const QCommandLineOption fast_opt(QStringLiteral("high-speed"),
                                      QStringLiteral("Start in high-speed mode (# held): also answer at 256000 baud."));
    const QCommandLineOption pace_opt(QStringLiteral("pace"),
                                      QStringLiteral("Delay answers by the time the bytes take on a real line."));
    const QCommandLineOption silent_opt(QStringLiteral("silent"), QStringLiteral("Never answer."));
    const QCommandLineOption refuse_opt(QStringLiteral("refuse-frame"), QStringLiteral("Refuse frame <n> (from 1)."),
                                        QStringLiteral("n"));
    const QCommandLineOption corrupt_opt(QStringLiteral("corrupt-read"),
                                         QStringLiteral("Spoil the checksum of block read answer <n> (from 1)."),
                                         QStringLiteral("n"));
    const QCommandLineOption corrupt_write_opt(
        QStringLiteral("corrupt-write"),
        QStringLiteral("Store written block <n> (from 1) with one byte flipped, and acknowledge it as usual."),
        QStringLiteral("n"));
    const QCommandLineOption drop_opt(QStringLiteral("drop-after"),
                                      QStringLiteral("Vanish (close the terminal) once <n> frames were answered."),
                                      QStringLiteral("n"));
    const QCommandLineOption flaky_opt(QStringLiteral("flaky-handshake"),
                                       QStringLiteral("Answer the bootloader handshake only on every second attempt."));
    const QCommandLineOption capacity_opt(QStringLiteral("addressbook-capacity"),
                                          QStringLiteral("Address book capacity in payload bytes."),
                                          QStringLiteral("bytes"));
    const QCommandLineOption mismatch_opt(
        QStringLiteral("flash-mismatch"),
        QStringLiteral("Report a flash chip capacity mismatch to address book frames."));
    const QCommandLineOption bank_opt(
        QStringLiteral("settings-bank"),
        QStringLiteral("Put the configuration block into bank <n> (0 or 1) with its marker."), QStringLiteral("n"));
    const QCommandLineOption zone_b_opt(
        QStringLiteral("zone-b-pages"),
        QStringLiteral("Copy the zone pages to their B twins, \"marked\" or \"unmarked\"."), QStringLiteral("kind"));
    const QCommandLineOption erased_opt(QStringLiteral("erased"),
                                        QStringLiteral("Start with an erased flash instead of the demo codeplug."));
    const QCommandLineOption status_opt(
        QStringLiteral("read-status"),
        QStringLiteral(
            "Byte 0 of block read answers: <n> (0 to 254, default 82 = 0x52) or \"random\" (drawn for each answer)."),
        QStringLiteral("n"));
    const QCommandLineOption no_echo_opt(
        QStringLiteral("no-echo"),
        QStringLiteral("Bytes 1 and 2 of block read answers are 0x0000, not the block number."));
    const QCommandLineOption read_number_opt(
        QStringLiteral("read-number"),
        QStringLiteral("Bytes 1 and 2 of block read answers: always <n> (0 to 65535), \"swapped\" (the block number "
                       "low byte first) or \"random\" (drawn for each answer)."),
        QStringLiteral("n"));
    const QCommandLineOption mark_pages_opt(
        QStringLiteral("mark-written-pages"),
        QStringLiteral("A zone page written gets the full page marker in its last eight bytes."));
    const QCommandLineOption misplaced_opt(
        QStringLiteral("misplaced-read"),
        QStringLiteral("Block read answer <n> (from 1) carries the next block, with its number and a valid checksum."),
        QStringLiteral("n"));
    const QCommandLineOption trickle_opt(
        QStringLiteral("trickle"),
        QStringLiteral(
            "Every answer arrives in pieces of 1 to 64 bytes, with pauses (see --trickle-pause) between some."));
    const QCommandLineOption trickle_pause_opt(
        QStringLiteral("trickle-pause"), QStringLiteral("Longest pause of --trickle in milliseconds (default 300)."),
        QStringLiteral("ms"));
    const QCommandLineOption noise_opt(
        QStringLiteral("noise-on-open"),
        QStringLiteral(
            "A few stray bytes wait in the line when the port is first opened (and after each close command)."));
    const QCommandLineOption seed_opt(
        QStringLiteral("seed"),
        QStringLiteral("Seed of what is drawn at random (--trickle, --read-status random, --read-number random)."),
        QStringLiteral("n"));
    parser.addOptions({erased_opt,  flash_opt,         boot_opt,        fast_opt,          pace_opt,
                       silent_opt,  refuse_opt,        corrupt_opt,     corrupt_write_opt, drop_opt,
                       flaky_opt,   capacity_opt,      mismatch_opt,    bank_opt,          zone_b_opt,
                       status_opt,  no_echo_opt,       read_number_opt, mark_pages_opt,    misplaced_opt,
                       trickle_opt, trickle_pause_opt, noise_opt,       seed_opt});
    // Ends the program by itself for --help, --version and unknown options. The option values are
    // still unchecked text afterwards.
    parser.process(app);

    kv8m::VirtualRadio radio;
    // Reads an option's value as a decimal number from 0 up. On false, *out may have been
    // overwritten all the same, so callers use it only after true.
    auto number = [&](const QCommandLineOption& opt, qint64* out) {
        bool ok = false;
        *out = parser.value(opt).toLongLong(&ok);
        return ok && *out >= 0;
    };
    qint64 n = 0;
    // A new radio holds the demo codeplug, so that reading from it gives something to edit;
    // a flash file that already exists replaces it below.
    if (!parser.isSet(erased_opt)) {
        kv8m::Codeplug demo = kv8m::make_demo_codeplug();
        radio.load_codeplug_image(kv8m::CodeplugSerializer::serialize(demo));
    }
    // Comes after the demo codeplug and before the bank and zone options, which rework whatever
    // flash contents are in place by then.
    if (parser.isSet(flash_opt)) {
        QString error;
        if (!radio.attach_flash_file(parser.value(flash_opt), &error)) return fail(error);
    }
    if (parser.isSet(bank_opt)) {
        if (!number(bank_opt, &n) || n > 1) return fail(QStringLiteral("--settings-bank takes 0 or 1"));
        // The source is the 4096 bytes at the bank 0 address for either value of n.
        radio.place_settings_block(int(n), radio.flash().mid(kv8m::SETTINGS_BANK0_ADDR, 4096), true);
    }
    if (parser.isSet(zone_b_opt)) {
        const QString kind = parser.value(zone_b_opt);
        if (kind != QLatin1String("marked") && kind != QLatin1String("unmarked"))
            return fail(QStringLiteral("--zone-b-pages takes marked or unmarked"));
        radio.copy_zone_pages_to_b(kind == QLatin1String("marked"));
    }
    radio.set_mode(parser.isSet(boot_opt) ? kv8m::VirtualRadio::Mode::Bootloader : kv8m::VirtualRadio::Mode::Normal);
    radio.set_high_speed(parser.isSet(fast_opt));
    radio.set_pacing(parser.isSet(pace_opt));
    // A paced radio answers on time: woken for its due time, it runs at once
    // rather than after whatever job holds the processor.
    std::optional<kv8m::ShortWakeups> on_time;
    kv8m::LinePacer::Clock::duration spin = std::chrono::milliseconds(1);
    if (radio.pacing()) {
        // Built here rather than at its declaration, so that an unpaced run leaves the thread's
        // scheduling alone. It lives until main() returns, when its destructor puts the old slice
        // back.
        on_time.emplace();
        // Sleeps end when asked, not up to 50 us later.
        if (::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0) spin = std::chrono::microseconds(100);
    }
    radio.set_flash_chip_mismatch(parser.isSet(mismatch_opt));
    kv8m::RadioFaults& faults = radio.faults();
    faults.silent = parser.isSet(silent_opt);
    faults.flaky_handshake = parser.isSet(flaky_opt);
    const std::pair<const QCommandLineOption*, int*> counters[] = {{&refuse_opt, &faults.refuse_frame},
                                                                   {&corrupt_opt, &faults.corrupt_read},
                                                                   {&corrupt_write_opt, &faults.corrupt_write},
                                                                   {&drop_opt, &faults.drop_after},
                                                                   {&misplaced_opt, &faults.misplaced_read}};
    for (const auto& [opt, field] : counters) {
        if (!parser.isSet(*opt)) continue;
        if (!number(*opt, &n)) return fail(QStringLiteral("--%1 takes a number").arg(opt->names().first()));
        *field = int(n);
    }
    faults.no_echo = parser.isSet(no_echo_opt);
    faults.mark_written_pages = parser.isSet(mark_pages_opt);
    if (parser.isSet(read_number_opt)) {
        const QString value = parser.value(read_number_opt);
        using ReadNumber = kv8m::RadioFaults::ReadNumber;
        if (value == QLatin1String("swapped")) {
            faults.read_number = ReadNumber::SWAPPED;
        } else if (value == QLatin1String("random")) {
            faults.read_number = ReadNumber::RANDOM;
        } else {
            bool ok = false;
            // Base 0 lets the prefix decide: "0x10" gives 16, but a leading zero means octal, so
            // "010" gives 8.
            const int v = value.toInt(&ok, 0);
            if (!ok || v < 0 || v > 0xFFFF)
                return fail(QStringLiteral("--read-number takes a number from 0 to 65535 (0xFFFF), swapped or random"));
            faults.read_number = ReadNumber::CONSTANT;
            faults.read_number_value = v;
        }
    }
    if (parser.isSet(status_opt)) {
        if (parser.value(status_opt) == QLatin1String("random")) {
            faults.random_read_status = true;
        } else {
            // Parsed in any base (0x00 as well as 0); 0xFF would be a refusal, not a data answer.
            bool ok = false;
            const int status = parser.value(status_opt).toInt(&ok, 0);
            if (!ok || status < 0 || status > 0xFE)
                return fail(QStringLiteral("--read-status takes a number from 0 to 254 (0xFE) or random"));
            faults.read_status = status;
        }
    }
    std::uint32_t seed = 1;
    if (parser.isSet(seed_opt)) {
        if (!number(seed_opt, &n) || n > 0xFFFFFFFFLL) return fail(QStringLiteral("--seed takes a number"));
        seed = std::uint32_t(n);
    }
    radio.set_seed(seed);
    Trickle trickle;
    trickle.on = parser.isSet(trickle_opt);
    // Trickle has a generator of its own with the same seed, so its draws do not shift those the
    // radio makes.
    trickle.rng.seed(seed);
    if (parser.isSet(trickle_pause_opt)) {
        // The limit also keeps the product in Trickle::write() within an int: 60000 * 1000 is
        // 60,000,000 us.
        if (!number(trickle_pause_opt, &n) || n > 60000)
            return fail(QStringLiteral("--trickle-pause takes a number of milliseconds up to 60000"));
        trickle.max_pause_ms = int(n);
    }
    const bool noise = parser.isSet(noise_opt);
    if (parser.isSet(capacity_opt)) {
        if (!number(capacity_opt, &n)) return fail(QStringLiteral("--addressbook-capacity takes a number"));
        radio.set_addressbook_capacity(n);
    }
    radio.set_record_frames(false);

    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return fail(QStringLiteral("openpty failed"));
    // Raw mode is set before the path is given out. In the default mode the terminal would echo
    // the radio's answers back to the master as if the host had sent them, and would change
    // control bytes such as CR within the data. The 115200 baud holds until the host sets its own
    // rate.
    termios tio{};
    ::tcgetattr(slave, &tio);
    ::cfmakeraw(&tio);
    ::cfsetspeed(&tio, B115200);
    ::tcsetattr(slave, TCSANOW, &tio);
    // The slave stays open here too, so the master does not see a hang-up
    // between the host's sessions.

    struct sigaction sa {};
    sa.sa_handler = on_signal;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    // The reader of stdout or stderr may have gone. Printing to its closed pipe then fails with an
    // error instead of ending the process before the flash is saved.
    std::signal(SIGPIPE, SIG_IGN);

    // Waiting before anyone can open the terminal, so the first opening finds it.
    if (noise && !write_all(master, NOISE)) return fail(QStringLiteral("cannot write to the terminal"));
    std::printf("%s\n", name);
    // stdout is fully buffered when it goes to a pipe, so without the flush a program waiting
    // there for the path would not get it.
    std::fflush(stdout);

    kv8m::LinePacer pacer;
    // Where the time of a paced exchange goes, printed when the simulator stops:
    // how late answers left against the line's own timing (this side), and the
    // time from an answer until the next frame's first byte was read (the host's
    // turn, with both sides waking up).
    using Clock = kv8m::LinePacer::Clock;
    struct PaceStats {
        int answers = 0;
        Clock::duration late{}, worst_late{}, host{}, wire{};
        Clock::time_point last_sent{};
        bool waiting = false;  // an answer went out; the next byte starts the host's next frame
    } stats;
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    char buf[8192];
    int rc = 0;
    // While pacing, the next frame is looked for without sleeping for a short
    // while after each answer: the host's next frame usually follows within it,
    // and waking up from a sleep would add time that no real radio adds.
    constexpr auto EAGER = std::chrono::microseconds(300);
    // One turn waits for input, feeds it to the radio and sends the answer. Nothing is read while
    // an answer is held back or trickled; what the host sends meanwhile waits in the terminal.
    while (!g_stop) {
        pollfd p{master, POLLIN, 0};
        int r = 0;
        // Polls with a zero time-out, which keeps the processor busy but avoids a wake-up. r
        // leaves the inner loop above 0 for input, below 0 for an error, and at 0 when the 300 us
        // ran out.
        if (radio.pacing() && stats.waiting) {
            const auto until = stats.last_sent + EAGER;
            while ((r = ::poll(&p, 1, 0)) == 0 && Clock::now() < until) {
            }
        }
        // Runs when nothing was found yet. 200 ms is the longest this sleeps before a changed
        // flash is saved and g_stop is looked at again.
        if (r == 0) r = ::poll(&p, 1, 200);
        if (r < 0) {
            if (errno == EINTR) continue;
            rc = 1;
            break;
        }
        if (r == 0) {
            radio.save_if_dirty();  // quiet line: keep the flash file current
            continue;
        }
        const ssize_t got = ::read(master, buf, sizeof buf);
        if (got <= 0) {
            // On Linux a master reads EIO while no process has the slave open. That is taken as a
            // pause, not as the end; other errors and an end of file leave the loop.
            if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EIO)) continue;
            break;
        }
        if (radio.dropped()) {
            // The device vanishes when the host next talks to it, so the last
            // answer is sure to have been taken (closing the master would flush it).
            std::fprintf(stderr, "kv8m-radio-sim: port dropped after %d frames\n", radio.frame_count());
            break;
        }
        // Taken before feed(), so the time the radio needs to work out its answer counts as part
        // of the line time and is not added to it.
        const auto now = kv8m::LinePacer::Clock::now();
        // Counts once per answer: the first bytes after it clear the flag, so later pieces of the
        // same frame add nothing. The first frame of a run has no answer before it and is left
        // out.
        if (stats.waiting) {
            stats.host += now - stats.last_sent;
            stats.waiting = false;
        }
        // Asked again after each read, because the host may change the rate between frames. When
        // the rate cannot be read this is 0, which the pacer takes as 115200.
        const int baud = kv8m::pty_line_baud(master);
        radio.set_line_baud(baud);
        pacer.set_baud(baud);
        const auto arrived = pacer.receive(now, got);
        stats.wire += pacer.byte_time(got);
        // Remembered before feed() can change it: open here and closed afterwards means that this
        // very input ended the session.
        const bool in_session = radio.session_open();
        const QByteArray answer = radio.feed(QByteArrayView(buf, got));
        // The host closes the port after its close command; the next opening finds the noise.
        if (noise && in_session && !radio.session_open() && !write_all(master, NOISE)) break;
        if (!answer.isEmpty()) {
            // With both directions idle and no credit at 115200 baud, 8 bytes in take 0.69 ms and
            // 1000 bytes out 86.8 ms, so the answer is due 87.5 ms after now.
            const auto due = pacer.send(arrived, answer.size());
            // A pseudo-terminal passes bytes on without regard to the baud rate, so the answer is
            // held until its last byte would have arrived and then written.
            if (radio.pacing()) kv8m::LinePacer::wait_until(due, spin);
            if (!(trickle.on ? trickle.write(master, answer) : write_all(master, answer))) break;
            const auto sent = Clock::now();
            // Lateness is credited to the next frame: an answer due at 150 ms that left at 152
            // lets input read at 155 count from 153. An unpaced answer that leaves before its due
            // time gives no credit.
            pacer.sent(due, sent);
            stats.wire += pacer.byte_time(answer.size());
            if (radio.pacing()) {
                ++stats.answers;
                stats.late += sent - due;
                stats.worst_late = std::max(stats.worst_late, sent - due);
            }
            stats.last_sent = sent;
            stats.waiting = true;
        }
    }
    // Reached however the loop ended, so changes since the last quiet moment also get into the
    // flash file.
    radio.save_if_dirty();
    ::close(master);
    ::close(slave);
    if (radio.pacing() && stats.answers > 0)
        std::fprintf(stderr,
                     "kv8m-radio-sim: paced %d answers over %.1f ms of line time; answers left %.1f ms late in all "
                     "(%.3f ms the worst); %.1f ms passed between an answer and the next frame's first byte\n",
                     stats.answers, ms(stats.wire), ms(stats.late), ms(stats.worst_late), ms(stats.host));
    // 0 after a request to stop, a drop or a failed read or write; 1 when poll() itself failed.
    return rc;
}
