#include "kv8m_transfer/radio_worker.h"

#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/utils.h"

#include <QHash>
#include <QSaveFile>

namespace kv8m {

namespace {

// The data of one region read from `device` at its live place.
template <class Device>
std::optional<QByteArray> read_region_data(Device& device, const QString& name, const ImageArea& area,
                                           const SpiRegion& region, std::uint32_t settings_address) {
    if (name == QLatin1String("main_settings")) return device.read_spi_region(settings_address, area.length);
    if (name == QLatin1String("zones")) return read_zone_region_ab(device, region.address, region.size);
    return device.read_spi_region(region.address, area.length);
}

// Counts the bytes of the blocks a read asks for instead of reading them.
struct BlockCounter {
    qint64 bytes = 0;
    std::optional<QByteArray> read_spi_region(qint64 address, qint64 size) {
        bytes += (address % FRAME_DATA_SIZE + size + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE * FRAME_DATA_SIZE;
        return QByteArray(size, char(EMPTY_BYTE));
    }
};

// The bytes of the blocks a read of the region takes (both settings banks start on a block).
qint64 read_bytes(const QString& name) {
    const std::optional<ImageArea> area = region_image_area(name);
    const SpiRegion* region = find_spi_region(name);
    if (!area || !region) return 0;
    BlockCounter counter;
    read_region_data(counter, name, *area, *region, SETTINGS_BANK0_ADDR);
    return counter.bytes;
}

// The data bytes a write of the region sends: its bytes in the codeplug file.
qint64 write_bytes(const QString& name) {
    const std::optional<ImageArea> area = region_image_area(name);
    return area && find_spi_region(name) ? area->length : 0;
}

// The regions' bytes in the codeplug file, which every phase counts (a read too, so
// that a whole codeplug counts as many bytes as its file holds).
qint64 file_bytes(const QStringList& regions) {
    qint64 total = 0;
    for (const QString& name : regions) total += write_bytes(name);
    return total;
}

// Hands each block of the link to `on_block` while it lives.
struct BlockHook {
    BlockHook(KV8MUART& uart, KV8MUART::BlockCallback on_block) : uart(uart) {
        uart.set_block_callback(std::move(on_block));
    }
    ~BlockHook() { uart.set_block_callback({}); }
    KV8MUART& uart;
};

}  // namespace

QString region_label(const QString& name) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("main_settings"), QStringLiteral("settings")},
        {QStringLiteral("groups"), QStringLiteral("group lists")},
        {QStringLiteral("dmr_keys"), QStringLiteral("keys")},
        {QStringLiteral("fm_settings"), QStringLiteral("FM presets")},
        {QStringLiteral("dtmf_names"), QStringLiteral("DTMF names")},
    };
    return labels.value(name, name);
}

QStringList regions_that_differ(const QStringList& regions, const QByteArray& image, const QByteArray& on_radio,
                                QStringList* unchanged) {
    QStringList differ;
    for (const QString& name : regions) {
        const std::optional<ImageArea> area = region_image_area(name);
        if (!area || !find_spi_region(name)) continue;  // sends nothing either way
        const bool equal = QByteArrayView(image).sliced(area->offset, area->length) ==
                           QByteArrayView(on_radio).sliced(area->offset, area->length);
        if (!equal)
            differ.append(name);
        else if (unchanged)
            unchanged->append(name);
    }
    return differ;
}

QString port_failure_message(const QString& port, const QString& error) {
    return QStringLiteral("Could not open %1. Check the COM port and ensure the radio is connected.\n\n%2")
        .arg(port, error);
}

RadioWorker::RadioWorker(const QString& operation, const QString& port, const std::optional<QString>& file_path,
                         const std::optional<QStringList>& regions, Codeplug* codeplug, QObject* parent)
    : QThread(parent), _operation(operation), _port(port), _file_path(file_path), _regions(regions.value_or(QStringList())) {
    set_write_safety(WriteSafety{});
    if (codeplug) {
        try {
            _image = CodeplugSerializer::serialize(*codeplug);
        } catch (const std::exception& e) {
            _serialize_error = error_text(e);
        }
    }
}

void RadioWorker::run() { execute(); }

void RadioWorker::execute() {
    KV8MUART uart = _factory ? KV8MUART(_factory) : KV8MUART();
    try {
        uart.open(_port, DEFAULT_BAUDRATE);
        if (uart.is_bootloader_mode()) {
            emit finished(false, QStringLiteral("Radio is in bootloader mode, not normal mode!"));
        } else {
            uart.command_notify();  // its answer does not decide anything
            if (_operation == QLatin1String("backup"))
                backup(uart);
            else if (_operation == QLatin1String("flash"))
                flash(uart);
            else
                emit finished(false, QStringLiteral("Unknown operation: %1").arg(_operation));
            uart.command_close();
        }
    } catch (const SerialPortError& e) {
        emit finished(false, port_failure_message(_port, e.message()));
    } catch (const std::exception& e) {
        emit finished(false, error_text(e));
    }
    try {
        uart.close();
    } catch (...) {
    }
}

void RadioWorker::backup(KV8MUART& uart) {
    if (_regions.isEmpty())
        _backup_full(uart);
    else
        _backup_regions(uart);
}

void RadioWorker::_backup_full(KV8MUART& uart) {
    const QString path = _file_path.value_or(QString());
    const bool ok = uart.read_spi_dump(path, [this](int current, int total) {
        emit bytes_progress(qint64(current) * FRAME_DATA_SIZE, qint64(total) * FRAME_DATA_SIZE);
        emit progress(int(double(current) / total * 80) + 10,
                      QStringLiteral("Reading SPI flash: %1/%2 KB").arg(current).arg(total));
    });
    if (!ok) {
        emit finished(false, QStringLiteral("Failed to read SPI flash"));
        return;
    }
    emit progress(100, QStringLiteral("Complete"));
    emit finished(true, QStringLiteral("Backup saved to %1").arg(path));
}

void RadioWorker::_begin_phase(qint64 total) {
    _phase_done = 0;
    _phase_total = total;
}

void RadioWorker::_begin_step(const Step& step) {
    _step = step;
    _step_base = _phase_done;
    emit bytes_progress(_phase_done, _phase_total);
    emit progress(step.span.at(step.index, step.count), step.text);
}

void RadioWorker::_on_block(qint64 bytes) {
    _step.done += bytes;
    const double part = _step.total > 0 ? std::min(1.0, double(_step.done) / double(_step.total)) : 1.0;
    if (_step.counts < 0)
        _phase_done += bytes;
    else
        _phase_done = _step_base + qint64(part * double(_step.counts) + 0.5);
    emit bytes_progress(_phase_done, _phase_total);
    emit progress(_step.span.at(_step.index, _step.count, part), _step.text);
}

void RadioWorker::set_write_safety(const WriteSafety& safety) {
    _safety = safety;
    if (_safety.backup_dir.isEmpty()) _safety.backup_dir = default_backup_dir();
}

std::optional<QString> RadioWorker::_read_regions(KV8MUART& uart, const QStringList& regions, QByteArray& image,
                                                  const Span& span, const QString& step_text,
                                                  bool always_find_bank) {
    std::uint32_t settings_address = SETTINGS_BANK0_ADDR;
    if (always_find_bank || regions.contains(QLatin1String("main_settings"))) {
        const auto bank = detect_settings_bank(uart);
        if (!bank) return QStringLiteral("the settings bank marker");
        settings_address = bank->first;
        if (always_find_bank)
            emit progress(5, QStringLiteral("Detected settings at bank 0x%1")
                                 .arg(QStringLiteral("%1").arg(settings_address, 6, 16, QChar(u'0')).toUpper()));
    }
    const BlockHook hook(uart, [this](qint64 bytes) { _on_block(bytes); });
    const int n = int(regions.size());
    for (int i = 0; i < n; ++i) {
        const QString& name = regions[i];
        _begin_step({span, i, n, 0, read_bytes(name), step_text.arg(name), write_bytes(name)});
        const std::optional<ImageArea> area = region_image_area(name);
        const SpiRegion* region = find_spi_region(name);
        if (!area || !region) continue;
        const std::optional<QByteArray> data = read_region_data(uart, name, *area, *region, settings_address);
        if (!data) return name;
        image.replace(area->offset, area->length, data->left(area->length));
    }
    return std::nullopt;
}

void RadioWorker::_backup_regions(KV8MUART& uart) {
    const QString path = _file_path.value_or(QString());
    QByteArray image(TOTAL_SIZE, char(EMPTY_BYTE));
    _begin_phase(file_bytes(_regions));
    if (const std::optional<QString> failed =
            _read_regions(uart, _regions, image, Span{0, 80}, QStringLiteral("Reading %1..."), true)) {
        emit finished(false, QStringLiteral("Failed to read %1").arg(*failed));
        return;
    }
    // Without the configuration block the image would have no layout marker and open
    // in the old layout, its records misread. What was read is in the layout the
    // radio keeps, the one this program writes: say so.
    if (!_regions.contains(QLatin1String("main_settings")))
        image.replace(BETA41_MAGIC_OFFSET, 4, BETA41_MAGIC);

    emit progress(90, QStringLiteral("Writing file..."));
    // Written whole or not at all: an existing file survives a failed write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    emit finished(true, QStringLiteral("Backup saved to %1").arg(path));
}

void RadioWorker::flash(KV8MUART& uart) {
    if (!_image) {
        if (!_serialize_error.isEmpty()) throw Error(_serialize_error);
        throw Error(QStringLiteral("No codeplug to write"));
    }
    const QStringList regions = _regions.isEmpty() ? default_write_regions() : _regions;
    // The bar is shared out evenly among the phases that run.
    const int phases = 1 + int(_safety.backup) + int(_safety.verify);
    const double width = 80.0 / phases;
    int next = 0;
    auto span = [&] { return Span{width * next++, width}; };

    // What the backup found decides what is sent: a region the radio already holds
    // byte for byte is neither written nor verified. Only whole regions are left
    // out; one that differs is written whole from its first frame. Without a backup
    // nothing is known of the radio, so everything goes.
    QStringList to_write = regions;
    QStringList unchanged;
    if (_safety.backup) {
        QByteArray on_radio;
        if (!_backup_before_write(uart, regions, span(), on_radio)) return;
        if (!_write_unchanged) to_write = regions_that_differ(regions, *_image, on_radio, &unchanged);
    }
    if (to_write.isEmpty() && !unchanged.isEmpty()) {
        emit finished(true, QStringLiteral("The radio already holds this codeplug."));
        return;
    }
    if (!_write_regions(uart, to_write, span())) return;
    if (_safety.verify && !_verify_regions(uart, to_write, span())) return;
    QString message = _safety.verify
                          ? QStringLiteral("Flashing complete! Every block written was read back and matches.")
                          : QStringLiteral("Flashing complete! (not verified)");
    if (!unchanged.isEmpty()) {
        QStringList written;
        for (const QString& name : to_write)
            if (region_image_area(name) && find_spi_region(name)) written.append(region_label(name));
        QStringList same;
        for (const QString& name : unchanged) same.append(region_label(name));
        message += u'\n' + (_safety.verify ? QStringLiteral("%1: written and verified; %2: already on the radio")
                                            : QStringLiteral("%1: written; %2: already on the radio"))
                               .arg(written.join(QStringLiteral(", ")), same.join(QStringLiteral(", ")));
    }
    emit finished(true, message);
}

bool RadioWorker::_backup_before_write(KV8MUART& uart, const QStringList& regions, const Span& span,
                                      QByteArray& on_radio) {
    emit phase(QStringLiteral("Backing up..."));
    const QString nothing_written = QStringLiteral(" Nothing was written to the radio.");
    QByteArray image(TOTAL_SIZE, char(EMPTY_BYTE));
    _begin_phase(file_bytes(regions));
    if (const std::optional<QString> failed =
            _read_regions(uart, regions, image, span, QStringLiteral("Backing up %1..."), false)) {
        emit finished(false, QStringLiteral("Backup failed: Failed to read %1.").arg(*failed) + nothing_written);
        return false;
    }
    QString path;
    try {
        path = save_radio_backup(image, _safety.backup_dir, _safety.keep_backups);
        // Restoring it writes back exactly these, the ones erased on the radio too.
        QStringList held;
        for (const QString& name : regions)
            if (region_image_area(name) && find_spi_region(name)) held << name;
        record_backup_regions(path, held);
    } catch (const Error& e) {
        emit finished(false, QStringLiteral("Backup failed: %1.").arg(e.message()) + nothing_written);
        return false;
    }
    emit backup_saved(path);
    on_radio = std::move(image);
    return true;
}

bool RadioWorker::_write_regions(KV8MUART& uart, const QStringList& regions, const Span& span) {
    emit phase(QStringLiteral("Writing..."));
    _begin_phase(file_bytes(regions));
    const BlockHook hook(uart, [this](qint64 bytes) { _on_block(bytes); });
    const int n = int(regions.size());
    for (int i = 0; i < n; ++i) {
        const QString& name = regions[i];
        _begin_step({span, i, n, 0, write_bytes(name), QStringLiteral("Flashing %1...").arg(name)});
        const std::optional<ImageArea> area = region_image_area(name);
        if (!area || !find_spi_region(name)) continue;
        if (!uart.write_spi_region(_image->mid(area->offset, area->length), name)) {
            emit finished(false, QStringLiteral("Failed to flash %1").arg(name));
            return false;
        }
    }
    return true;
}

bool RadioWorker::_verify_regions(KV8MUART& uart, const QStringList& regions, const Span& span) {
    emit phase(QStringLiteral("Verifying..."));
    // Read back from where the radio keeps what it was sent (the live bank and the
    // live zone pages), the same way a read from the radio does.
    QByteArray back(TOTAL_SIZE, char(EMPTY_BYTE));
    _begin_phase(file_bytes(regions));
    const int n = int(regions.size());
    for (int i = 0; i < n; ++i) {
        const QString& name = regions[i];
        const std::optional<ImageArea> area = region_image_area(name);
        if (!area || !find_spi_region(name)) {
            emit progress(span.at(i, n), QStringLiteral("Verifying %1...").arg(name));
            continue;
        }
        const Span one{span.start + span.width * i / n, span.width / n};
        if (_read_regions(uart, {name}, back, one, QStringLiteral("Verifying %1..."), false)) {
            emit finished(false, QStringLiteral("Verify failed: could not read %1 back from the radio").arg(name));
            return false;
        }
        for (int offset = 0, block = 0; offset < area->length; offset += int(SPI_BLOCK_SIZE), ++block) {
            const int length = std::min(int(SPI_BLOCK_SIZE), area->length - offset);
            if (QByteArrayView(back).sliced(area->offset + offset, length) !=
                QByteArrayView(*_image).sliced(area->offset + offset, length)) {
                emit finished(false,
                              QStringLiteral("Verify failed: %1 block %2 differs from what was written").arg(name).arg(block));
                return false;
            }
        }
    }
    return true;
}

}  // namespace kv8m
