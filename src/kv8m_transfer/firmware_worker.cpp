/*
 * Flashes a firmware file into the radio through its bootloader, on whichever thread calls
 * execute(). The image is prepared before the port is opened, so a bad file ends the run with the
 * radio untouched. Probe, handshake, erase and chunk writes then follow in that fixed order, each
 * moving the percentage on. Two locals, `stage` and `erased`, record how far the run got, and the
 * handler for a vanished port uses them to say whether the old firmware survives.
 */
#include "kv8m_transfer/firmware_worker.h"

#include <QElapsedTimer>
#include <cmath>

namespace kv8m {

namespace {

// "4 min 10 s", "35 s".
QString duration_text(double seconds) {
    // Rounding comes before the split, so 59.6 gives "1 min 0 s" and not "60 s"; a negative time
    // shows as "0 s".
    const int s = std::max(0, int(std::lround(seconds)));
    if (s < 60) return QStringLiteral("%1 s").arg(s);
    return QStringLiteral("%1 min %2 s").arg(s / 60).arg(s % 60);
}

// Worded to fit in the middle of a sentence, because the probe text and two failure messages each
// build their own around it.
const char* const HOW_TO_BOOTLOADER = "switch the radio off, then switch it on while holding PTT";

}  // namespace

QString probe_progress_text(int attempt, int max_attempts, double seconds_left) {
    return QStringLiteral("Probing bootloader: attempt %1 of %2, about %3 left. No answer yet: %4.")
        .arg(attempt)
        .arg(max_attempts)
        .arg(duration_text(seconds_left), QLatin1String(HOW_TO_BOOTLOADER));
}

FirmwareWorker::FirmwareWorker(const QString& port, const QString& firmware_file, QObject* parent)
    : QThread(parent), _port(port), _firmware_file(firmware_file) {}

void FirmwareWorker::run() { execute(); }

void FirmwareWorker::execute() {
    KV8MUART uart = _factory ? KV8MUART(_factory) : KV8MUART();
    if (_delay) uart.set_delay_function(_delay);
    // Where the update is, for a port that goes away under it.
    QString stage;
    // Decides which ending a lost port gets: "nothing was erased" or "the radio holds no complete
    // firmware".
    bool erased = false;
    try {
        emit progress(5, QStringLiteral("Loading firmware file..."));
        const QByteArray image = prepare_firmware_data(_firmware_file);

        emit progress(10, QStringLiteral("Opening serial port..."));
        uart.open(_port, DEFAULT_BAUDRATE);

        emit progress(15, QStringLiteral("Probing bootloader..."));
        stage = QStringLiteral("while probing the bootloader");
        // Against a radio in normal mode every attempt waits out the read time-out:
        // the count and the time left show that something is going on, and what to do.
        QElapsedTimer clock;
        clock.start();
        // The longest one attempt should take. It caps the measured average, so one slow start
        // does not inflate the estimate.
        const double worst = uart.read_timeout + RETRY_DELAY;
        try {
            uart.probe_bootloader(PROBE_MAX_ATTEMPTS, [&](int attempt, int max_attempts) {
                // A bootloader answers the first probe; from the second one on it has been silent.
                if (attempt < 2) return;
                // Attempt number `attempt` is only starting, so the elapsed time covers `attempt -
                // 1` finished ones. At attempt 3 of 10 after 4 s, each took 2 s and 8 are left,
                // which gives about 16 s (if `worst` is not below 2 s).
                const double each = std::max(double(clock.elapsed()) / 1000.0 / (attempt - 1), 0.0);
                // Must come directly before the progress line it describes.
                emit step_says_time_left();
                emit progress(15, probe_progress_text(attempt, max_attempts,
                                                      std::min(each, worst) * (max_attempts - attempt + 1)));
            });
        } catch (const LinkError& e) {
            // Thrown again with the remedy added, which leaves the outer try before the handshake,
            // so nothing has been erased.
            throw LinkError(e.message() + QStringLiteral("\n\nThe radio is not in bootloader mode: ") +
                            QLatin1String(HOW_TO_BOOTLOADER) + QStringLiteral(", then start the update again."));
        }

        emit progress(20, QStringLiteral("Sending handshake..."));
        stage = QStringLiteral("during the handshake");
        uart.command_handshake();

        emit progress(25, QStringLiteral("Erasing firmware (do not disconnect!)..."));
        stage = QStringLiteral("while erasing the firmware");
        erased = true;  // from the erase trigger on, the old firmware may be gone
        uart.command_trigger_erase();

        const int total = FIRMWARE_SIZE / FIRMWARE_CHUNK_SIZE;
        for (int n = 1; n <= total; ++n) {
            // Relies on the image being padded to FIRMWARE_SIZE, since the loop counts chunks from
            // that constant and not from the image's length.
            const int offset = (n - 1) * FIRMWARE_CHUNK_SIZE;
            stage = QStringLiteral("while writing chunk %1 of %2").arg(n).arg(total);
            uart.command_write_firmware(offset, image.mid(offset, FIRMWARE_CHUNK_SIZE));
            emit bytes_progress(qint64(n) * FIRMWARE_CHUNK_SIZE, FIRMWARE_SIZE);
            // Writing fills 25 to 95 percent: with 246 chunks, chunk 123 gives 25 + 35 = 60.
            emit progress(25 + int(double(n) / total * 70),
                          QStringLiteral("Writing firmware: %1/%2").arg(n).arg(total));
        }

        emit progress(100, QStringLiteral("Complete"));
        emit finished(true, QStringLiteral(
                                "Firmware flashed successfully!\n\nThe radio will now reboot with the new firmware.\n\n"
                                "Firmware written; this radio cannot read it back to verify."));
    } catch (const PortGoneError& e) {
        // Not tried again: no attempt reaches a device that is gone.
        QString text = QStringLiteral("The port %1 is gone (%2) %3: the radio or its cable was disconnected.")
                           .arg(_port, e.message(), stage.isEmpty() ? QStringLiteral("while opening it") : stage);
        text += erased
                    ? QStringLiteral("\n\nThe update is unfinished and the radio holds no complete firmware. Connect "
                                     "it again, ") +
                          QLatin1String(HOW_TO_BOOTLOADER) + QStringLiteral(", and start the update again.")
                    : QStringLiteral("\n\nNothing was erased: the radio's firmware is as it was.");
        emit finished(false, text);
    } catch (const SerialPortError& e) {
        emit finished(false,
                      QStringLiteral("Could not open %1. Check the port and ensure the radio is connected.\n\n%2")
                          .arg(_port, e.message()));
    } catch (const std::exception& e) {
        emit finished(false, error_text(e));
    }
    // Runs after success and failure alike. An exception from closing is dropped, because the
    // outcome has already been reported and nothing in run() would catch it.
    try {
        uart.close();
    } catch (...) {
    }
}

}  // namespace kv8m
