/*
 * Flashes a firmware file through the radio's bootloader and reports a percentage on the way. The
 * image is prepared before the port is opened, so an error in the file ends the run before the
 * radio is touched. Erasing comes only after probe and handshake have returned, and an exception
 * at any step skips the rest and is reported through `finished`.
 */
#include "kv8m_transfer/firmware_worker.h"

namespace kv8m {

FirmwareWorker::FirmwareWorker(const QString& port, const QString& firmware_file, QObject* parent)
    : QThread(parent), _port(port), _firmware_file(firmware_file) {}

void FirmwareWorker::run() { execute(); }

void FirmwareWorker::execute() {
    KV8MUART uart = _factory ? KV8MUART(_factory) : KV8MUART();
    if (_delay) uart.set_delay_function(_delay);
    try {
        emit progress(5, QStringLiteral("Loading firmware file..."));
        const QByteArray image = prepare_firmware_data(_firmware_file);

        emit progress(10, QStringLiteral("Opening serial port..."));
        uart.open(_port, DEFAULT_BAUDRATE);

        emit progress(15, QStringLiteral("Probing bootloader..."));
        uart.probe_bootloader();

        emit progress(20, QStringLiteral("Sending handshake..."));
        uart.command_handshake();

        emit progress(25, QStringLiteral("Erasing firmware (do not disconnect!)..."));
        uart.command_trigger_erase();

        const int total = FIRMWARE_SIZE / FIRMWARE_CHUNK_SIZE;
        // Writing fills the bar from 25 to 95: of 246 chunks, number 123 gives 25 + 35 = 60. n
        // counts finished chunks from 1, so the byte offset uses n - 1.
        for (int n = 1; n <= total; ++n) {
            const int offset = (n - 1) * FIRMWARE_CHUNK_SIZE;
            uart.command_write_firmware(offset, image.mid(offset, FIRMWARE_CHUNK_SIZE));
            emit bytes_progress(qint64(n) * FIRMWARE_CHUNK_SIZE, FIRMWARE_SIZE);
            emit progress(25 + int(double(n) / total * 70), QStringLiteral("Writing firmware: %1/%2").arg(n).arg(total));
        }

        emit progress(100, QStringLiteral("Complete"));
        emit finished(true, QStringLiteral(
                                "Firmware flashed successfully!\n\nThe radio will now reboot with the new firmware.\n\n"
                                "Firmware written; this radio cannot read it back to verify."));
    } catch (const SerialPortError& e) {
        emit finished(false, QStringLiteral("Could not open %1. Check the port and ensure the radio is connected.\n\n%2")
                                 .arg(_port, e.message()));
    } catch (const std::exception& e) {
        emit finished(false, error_text(e));
    }
    // The outcome is already reported, so a failure to close is ignored.
    try {
        uart.close();
    } catch (...) {
    }
}

}  // namespace kv8m
