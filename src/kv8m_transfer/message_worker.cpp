/*
 * Moves message regions between the radio and the program, and reports progress and the outcome by
 * signals. execute() opens the port, turns away a radio in bootloader mode, and hands the link to
 * _read() or _write() according to the operation string. A read collects the parsed regions in a
 * local store that is handed out only when the whole read succeeded. A write accepts the presets
 * alone and, unless verification is off, reads the region back and compares it block by block.
 * `_doing` names the read in progress, so that execute() can explain a connection lost in the
 * middle of it.
 */
#include "kv8m_transfer/message_worker.h"

#include "kv8m_codeplug/flash_map.h"
#include "kv8m_transfer/radio_worker.h"

namespace kv8m {

QStringList all_message_regions() {
    QStringList out;
    for (const MessageRegion& r : MESSAGE_REGIONS) out.append(QLatin1String(r.name));
    return out;
}

namespace {

// The bytes of the blocks that carry a message region.
qint64 block_bytes(const MessageRegion& region) {
    // Rounds up to whole frames, as a partly filled block still travels as a full one. If a frame
    // held 128 bytes, a region of 1000 would give 1127 / 128 = 8 blocks, or 1024 bytes.
    return (qint64(region.size) + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE * FRAME_DATA_SIZE;
}

}  // namespace

// An empty region list means the same as none at all, so a read always has regions to go through.
MessageWorker::MessageWorker(const QString& operation, const QString& port, const std::optional<QStringList>& regions,
                             const QList<Message>& messages, const QString& region_name, QObject* parent)
    : QThread(parent),
      _operation(operation),
      _port(port),
      _regions(regions && !regions->isEmpty() ? *regions : all_message_regions()),
      _messages(messages),
      _region_name(region_name) {
    // The result has to be a registered type to travel in a queued signal from the worker thread
    // to a receiver on another one.
    qRegisterMetaType<std::optional<MessageStore>>();
}

void MessageWorker::run() { execute(); }

// Puts together the cause, the state the radio was left in and, where it helps, a hint. `f.frame`
// counts from 0 and so is also the number of frames that went through before the stop: a value of
// 5 reads as "frame 6" in the cause and "the first 5" in the state.
QString MessageWorker::_write_failure_text(const KV8MUART::WriteFailure& f, int frames) const {
    using Kind = KV8MUART::WriteFailure;
    QString first;
    switch (f.kind) {
        case Kind::PORT_ERROR:
            first = QStringLiteral("the connection to the radio was lost (%1) at frame %3 of %4 of %2.")
                        .arg(f.error, _region_name)
                        .arg(f.frame + 1)
                        .arg(frames);
            break;
        case Kind::REFUSED:
            first = QStringLiteral("the radio refused frame %1 of %2 of %3 (answer 0x%4).")
                        .arg(f.frame + 1)
                        .arg(frames)
                        .arg(_region_name, QStringLiteral("%1").arg(f.answer, 2, 16, QChar(u'0')).toUpper());
            break;
        case Kind::TIMEOUT:
            first = QStringLiteral("the radio stopped answering at frame %1 of %2 of %3.")
                        .arg(f.frame + 1)
                        .arg(frames)
                        .arg(_region_name);
            break;
        // No cause was recorded, so the text makes no statement about what the radio holds now.
        case Kind::NONE: return QStringLiteral("Failed to write %1").arg(_region_name);
    }
    const QString holds =
        f.frame == 0 ? QStringLiteral("Nothing was written: the radio's %1 are as they were.").arg(_region_name)
                     : QStringLiteral("The radio's %1 are now part new (the first %2 of %3 frames) and part old: "
                                      "write them again once the fault is found.")
                           .arg(_region_name)
                           .arg(f.frame)
                           .arg(frames);
    QString text = QStringLiteral("Failed to write %1: %2\n\n%3").arg(_region_name, first, holds);
    // A radio that refused a frame did answer, so the advice to check the cable is left out.
    if (f.kind != Kind::REFUSED)
        text += QStringLiteral("\n\nCheck the cable and that the radio is switched on, then try again.");
    return text;
}

void MessageWorker::execute() {
    KV8MUART uart = _factory ? KV8MUART(_factory) : KV8MUART();
    // A second run on the same object must not inherit the step at which an earlier one stopped.
    _doing.clear();
    try {
        uart.open(_port, DEFAULT_BAUDRATE);
        if (uart.is_bootloader_mode()) {
            emit finished(false, QStringLiteral("Radio is in bootloader mode!"), std::nullopt);
        } else {
            uart.command_notify();  // its answer does not decide anything
            if (_operation == QLatin1String("read"))
                _read(uart);
            else if (_operation == QLatin1String("write"))
                _write(uart);
            else
                emit finished(false, QStringLiteral("Unknown operation: %1").arg(_operation), std::nullopt);
            uart.command_close();
        }
    } catch (const SerialPortError& e) {
        // Empty means the port failed before any region read began, so the general port message
        // fits.
        if (_doing.isEmpty()) {
            emit finished(false, port_failure_message(_port, e.message()), std::nullopt);
        } else {
            // Depends on the wording _write() gives `_doing` ("reading ... back"). If that text
            // changes, this test must change too, or a lost read-back would be reported as a
            // failed plain read.
            const bool checking = _doing.endsWith(QLatin1String(" back"));
            emit finished(
                false,
                QStringLiteral("The connection to the radio was lost (%1) while %2.\n\n%3\n\nCheck the cable "
                               "and that the radio is switched on, then try again.")
                    .arg(e.message(), _doing,
                         checking ? QStringLiteral("%1 was written, but not read back to check it.").arg(_region_name)
                                  : QStringLiteral("Nothing of this read was kept.")),
                std::nullopt);
        }
    } catch (const std::exception& e) {
        emit finished(false, error_text(e), std::nullopt);
    }
    try {
        uart.close();
    } catch (...) {
    }
}

void MessageWorker::_read(KV8MUART& uart) {
    MessageStore store;
    qint64 total_bytes = 0, done_bytes = 0;
    // Counts only the regions the loop below will really read, using the same two lookups, so the
    // byte count ends exactly at the total.
    for (const QString& name : _regions)
        if (const MessageRegion* region = find_message_region(name); region && message_region_type(name))
            total_bytes += block_bytes(*region);
    const int n = int(_regions.size());
    for (int i = 0; i < n; ++i) {
        const QString& name = _regions[i];
        // Each region gets an equal share of the first 90 percent, whatever its size: four regions
        // start at 0, 22, 45 and 67. Halfway through the second, the bar stands at 22 + 11 = 33.
        const int base = int(double(i) / n * 90);
        const QString text = QStringLiteral("Reading %1...").arg(name);
        emit bytes_progress(done_bytes, total_bytes);
        emit progress(base, text);
        const MessageRegion* region = find_message_region(name);
        const std::optional<MessageType> type = message_region_type(name);
        // A name without a region or a message type is passed over; its share of the bar is simply
        // jumped.
        if (!region || !type) continue;
        _doing = QStringLiteral("reading %1").arg(name);
        const std::optional<QByteArray> data = uart.read_messages(name, [&](int current, int total) {
            emit bytes_progress(done_bytes + qint64(current) * FRAME_DATA_SIZE, total_bytes);
            emit progress(base + int(double(current) / total * (90.0 / n)), text);
        });
        // Advanced by the padded size, to match both the total and the frame-sized steps in the
        // callback.
        done_bytes += block_bytes(*region);
        // One unreadable region ends the whole read, and the regions already parsed are dropped
        // with the local store.
        if (!data) {
            emit finished(false, QStringLiteral("Failed to read %1").arg(name), std::nullopt);
            return;
        }
        store.list(*type) = MessageParser::parse_region(*data, *type, region->count);
    }
    emit progress(100, QStringLiteral("Complete"));
    emit finished(true, QStringLiteral("Messages read successfully"), store);
}

// Each check that can turn the job down stands before the first frame is sent, so those refusals
// leave the radio's messages unchanged.
void MessageWorker::_write(KV8MUART& uart) {
    if (_messages.isEmpty() || _region_name.isEmpty()) {
        emit finished(false, QStringLiteral("No messages to write"), std::nullopt);
        return;
    }
    const MessageRegion* region = find_message_region(_region_name);
    if (!region) {
        emit finished(false, QStringLiteral("Unknown region: %1").arg(_region_name), std::nullopt);
        return;
    }
    // Every message frame carries the presets' region identifier, so the radio
    // would put another region's image over the presets.
    if (!message_region_type(_region_name) || *message_region_type(_region_name) != MessageType::PRESET) {
        emit finished(false, QStringLiteral("Only the presets can be written to the radio, not %1").arg(_region_name),
                      std::nullopt);
        return;
    }
    emit progress(10, QStringLiteral("Serializing %1...").arg(_region_name));
    // The region's slot count is passed along with the messages, so that the image covers the
    // whole region and not just the slots in use.
    const QByteArray image = MessageSerializer::serialize_region(_messages, region->count);
    const QString text = QStringLiteral("Writing %1...").arg(_region_name);
    emit progress(20, text);
    // With the read-back, writing and reading share the bar.
    const double width = _verify ? 40.0 : 80.0;
    const qint64 bytes = block_bytes(*region);
    // Writing runs from 10 to 50 percent when a read-back follows and from 10 to 90 when none
    // does. Halfway through, that is 30 or 50.
    const bool ok = uart.write_messages(_region_name, image, [&](int current, int total) {
        emit bytes_progress(qint64(current) * FRAME_DATA_SIZE, bytes);
        emit progress(int(double(current) / total * width) + 10, text);
    });
    if (!ok) {
        // `bytes` is already a whole number of frames, so the division gives the exact frame
        // count.
        emit finished(false, _write_failure_text(uart.last_write_failure(), int(bytes / FRAME_DATA_SIZE)),
                      std::nullopt);
        return;
    }
    if (_verify) {
        const QString check = QStringLiteral("Verifying %1...").arg(_region_name);
        // Set only now, after the write succeeded, because execute() takes the ending " back" to
        // mean that the region was written but not checked.
        _doing = QStringLiteral("reading %1 back").arg(_region_name);
        const std::optional<QByteArray> back = uart.read_messages(_region_name, [&](int current, int total) {
            emit bytes_progress(qint64(current) * FRAME_DATA_SIZE, bytes);
            // Takes over at 50, where the write phase ended, and goes up to 90.
            emit progress(int(double(current) / total * width) + 50, check);
        });
        if (!back) {
            emit finished(false,
                          QStringLiteral("Verify failed: could not read %1 back from the radio").arg(_region_name),
                          std::nullopt);
            return;
        }
        // What was sent: the region image, padded with 0xFF as the frames carried it.
        QByteArray sent = image;
        sent.append(qsizetype(region->size) - sent.size(), char(0xFF));
        // Comparing by block lets the message name the first one that differs, counted from 0. If
        // the data read back is too short, mid() returns fewer bytes and that block counts as
        // different.
        for (qsizetype offset = 0, block = 0; offset < sent.size(); offset += FRAME_DATA_SIZE, ++block) {
            if (back->mid(offset, FRAME_DATA_SIZE) != sent.mid(offset, FRAME_DATA_SIZE)) {
                emit finished(false,
                              QStringLiteral("Verify failed: %1 block %2 differs from what was written")
                                  .arg(_region_name)
                                  .arg(block),
                              std::nullopt);
                return;
            }
        }
    }
    emit progress(100, QStringLiteral("Complete"));
    emit finished(
        true,
        _verify ? QStringLiteral("%1 written successfully; every block was read back and matches").arg(_region_name)
                : QStringLiteral("%1 written successfully (not verified)").arg(_region_name),
        std::nullopt);
}

}  // namespace kv8m
