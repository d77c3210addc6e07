#include "kv8m_transfer/radio_worker.h"

#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/utils.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QSaveFile>

namespace kv8m {

namespace {

// The data of one region read from `device` at its live place.
template <class Device>
std::optional<QByteArray> read_region_data(Device& device, const QString& name, const ImageArea& area,
                                           const SpiRegion& region, std::uint32_t settings_address) {
    // The settings address comes from the caller, because the live bank has to be looked up on the
    // radio first. Zones are asked for with the full region size, other regions with the length of
    // their image area, so the zone result may be longer than the area. Device is a template
    // parameter so that BlockCounter can follow the same path as the real link.
    if (name == QLatin1String("main_settings")) return device.read_spi_region(settings_address, area.length);
    if (name == QLatin1String("zones")) return read_zone_region_ab(device, region.address, region.size);
    return device.read_spi_region(region.address, area.length);
}

// Counts the bytes of the blocks a read asks for instead of reading them.
struct BlockCounter {
    qint64 bytes = 0;
    std::optional<QByteArray> read_spi_region(qint64 address, qint64 size) {
        // Rounds up to whole blocks, counting the part of the first block that lies before the
        // address. Address 1000 with size 100 gives (1000 + 100 + 1023) / 1024 = 2 blocks, so 2048
        // bytes are counted for 100 wanted.
        bytes += (address % FRAME_DATA_SIZE + size + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE * FRAME_DATA_SIZE;
        // Answers with erased data of the full size instead of nothing, so code that stops at a
        // failed read goes on and its further reads are counted too.
        return QByteArray(size, char(EMPTY_BYTE));
    }
};

// The bytes of the blocks a read of the region takes (both settings banks start on a block).
qint64 read_bytes(const QString& name) {
    const std::optional<ImageArea> area = region_image_area(name);
    const SpiRegion* region = find_spi_region(name);
    // A name without an image area or flash region counts as 0, which matches _read_regions
    // skipping it.
    if (!area || !region) return 0;
    BlockCounter counter;
    // The data is dropped, as only the count matters. Bank 0 can stand for either bank because the
    // rounding depends only on where in a block the address falls.
    read_region_data(counter, name, *area, *region, SETTINGS_BANK0_ADDR);
    return counter.bytes;
}

// The data bytes a write of the region sends: its bytes in the codeplug file.
qint64 write_bytes(const QString& name) {
    const std::optional<ImageArea> area = region_image_area(name);
    // Uses the same test as the skip in _write_regions, so the phase total covers just the regions
    // that are sent.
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
    // Unhooking at the end of the scope keeps traffic between phases, such as the settings bank
    // lookup, from being added to a step that is already over.
    ~BlockHook() { uart.set_block_callback({}); }
    KV8MUART& uart;
};

// A port failure after the transfer began: it carries the whole message for
// `finished`, and no close command follows (the port is gone or broken).
class ConnectionLost : public std::exception {
public:
    explicit ConnectionLost(QString message) : _message(std::move(message)) {}
    const char* what() const noexcept override { return "connection lost"; }
    const QString& message() const { return _message; }

private:
    QString _message;
};

// The frames a write of the region sends.
int write_frames(const QString& name) { return int((write_bytes(name) + FRAME_DATA_SIZE - 1) / FRAME_DATA_SIZE); }

bool has_area(const QString& name) { return region_image_area(name) && find_spi_region(name); }

// The regions a write sends bytes of, in their order.
QStringList with_area(const QStringList& regions) {
    QStringList out;
    for (const QString& name : regions)
        if (has_area(name)) out.append(name);
    return out;
}

QString names(const QStringList& regions) { return regions.join(QStringLiteral(", ")); }

// Saves what a failed read did read to "{path}.partial" (when there is any) and says
// what is on disk: the earlier file at `path`, if any, is left alone.
QString save_partial_and_say(const QString& path, const std::optional<QByteArray>& partial,
                             const QString& partial_what) {
    QString text = QFileInfo::exists(path) ? QStringLiteral("%1 was left as it was.").arg(path)
                                           : QStringLiteral("%1 was not written.").arg(path);
    if (!partial) return text;
    const QString partial_path = path + QStringLiteral(".partial");
    QSaveFile file(partial_path);
    if (file.open(QIODevice::WriteOnly) && file.write(*partial) == partial->size() && file.commit())
        return text + QStringLiteral(" %1 are in %2.").arg(partial_what, partial_path);
    return text +
           QStringLiteral(" %1 could not be saved to %2: %3.").arg(partial_what, partial_path, file.errorString());
}

// After a read of `path` succeeded: the blocks an earlier failed read of the same
// file left in "{path}.partial" are older than the file now, and only confuse.
void remove_stale_partial(const QString& path) { QFile::remove(path + QStringLiteral(".partial")); }

const char* const CHECK_AND_AGAIN = "Check the cable and that the radio is switched on, then try again.";

// A region's bytes as a write and its read-back compare them. In the zones, the
// last eight bytes of each 4 KiB page hold the page's marker, which is the radio's
// to set when it makes a page it was sent live; for the codeplug they are the unused
// tail of the page's last zone record (written 0xFF, never read). They are left out
// of the comparison (set to 0xFF on both sides), so a radio that marks the pages it
// was sent holds what was sent.
QByteArray compared_bytes(const QString& region, QByteArrayView bytes) {
    QByteArray out = bytes.toByteArray();
    if (region == QLatin1String("zones")) {
        for (qsizetype page = 0; page + qsizetype(ZONE_PAGE_SIZE) <= out.size(); page += ZONE_PAGE_SIZE)
            std::fill_n(out.data() + page + ZONE_AB_MARKER_OFFSET, ZONE_PAGE_SIZE - ZONE_AB_MARKER_OFFSET, char(0xFF));
    }
    return out;
}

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
        const bool equal = compared_bytes(name, QByteArrayView(image).sliced(area->offset, area->length)) ==
                           compared_bytes(name, QByteArrayView(on_radio).sliced(area->offset, area->length));
        if (!equal)
            differ.append(name);
        else if (unchanged)
            unchanged->append(name);
    }
    return differ;
}

QString mixed_codeplug_lines(const QStringList& written, const QString& partly, int partly_done, int partly_total,
                             const QStringList& not_written) {
    QStringList lines{QStringLiteral("The radio now holds a mixed codeplug, part new and part old:")};
    if (!written.isEmpty()) lines.append(QStringLiteral("  written: %1").arg(names(written)));
    if (!partly.isEmpty())
        lines.append(
            QStringLiteral("  partly written: %1 (%2 of %3 blocks)").arg(partly).arg(partly_done).arg(partly_total));
    if (!not_written.isEmpty()) lines.append(QStringLiteral("  not written, as before: %1").arg(names(not_written)));
    return lines.join(u'\n');
}

QString port_failure_message(const QString& port, const QString& error) {
    // Both values go into one arg() call, which fills the places in a single pass: a "%2" inside
    // the port name or the error text stays as it is.
    return QStringLiteral("Could not open %1. Check the COM port and ensure the radio is connected.\n\n%2")
        .arg(port, error);
}

RadioWorker::RadioWorker(const QString& operation, const QString& port, const std::optional<QString>& file_path,
                         const std::optional<QStringList>& regions, Codeplug* codeplug, QObject* parent)
    : QThread(parent),
      _operation(operation),
      _port(port),
      _file_path(file_path),
      _regions(regions.value_or(QStringList())) {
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
    } catch (const ConnectionLost& e) {
        emit finished(false, e.message());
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
    // An empty list means the whole flash here, while flash() takes it as the default write
    // regions.
    if (_regions.isEmpty())
        _backup_full(uart);
    else
        _backup_regions(uart);
}

void RadioWorker::_backup_full(KV8MUART& uart) {
    const QString path = _file_path.value_or(QString());
    int at = 0;  // the block being read
    bool ok = false;
    std::optional<QString> lost;
    try {
        ok = uart.read_spi_dump(path, [this, &at](int current, int total) {
            at = current;
            emit bytes_progress(qint64(current) * FRAME_DATA_SIZE, qint64(total) * FRAME_DATA_SIZE);
            emit progress(int(double(current) / total * 80) + 10,
                          QStringLiteral("Reading SPI flash: %1/%2 KB").arg(current).arg(total));
        });
    } catch (const SerialPortError& e) {
        lost = e.message();
    }
    if (!ok) {
        // The link has put the blocks read into "{path}.partial" already.
        const QString after = QStringLiteral("after %1 of its %2 blocks").arg(at).arg(SPI_BLOCK_COUNT);
        QString text =
            lost ? QStringLiteral("The connection to the radio was lost (%1) while reading the whole flash, %2.")
                       .arg(*lost, after)
                 : QStringLiteral("Failed to read SPI flash, %1.").arg(after);
        text += QStringLiteral("\n\n") + save_partial_and_say(path, std::nullopt, QString());
        if (at > 0 && QFileInfo::exists(path + QStringLiteral(".partial")))
            text += QStringLiteral(" The %1 blocks read (%2 KB) are in %3.partial.").arg(at).arg(at).arg(path);
        if (lost) throw ConnectionLost(text + QStringLiteral("\n\n") + QLatin1String(CHECK_AND_AGAIN));
        emit finished(false, text);
        return;
    }
    remove_stale_partial(path);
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

QString RadioWorker::ReadStop::after() const {
    return QStringLiteral("after %1 of its %2 blocks").arg(blocks_read).arg(blocks);
}

QString RadioWorker::ReadStop::failed() const {
    QStringList detail;
    if (!marker) detail << QStringLiteral("block %1 of %2").arg(blocks_read + 1).arg(blocks);
    if (!why.isEmpty()) detail << why;
    return detail.isEmpty() ? region : QStringLiteral("%1 (%2)").arg(region, detail.join(QStringLiteral(": ")));
}

std::optional<RadioWorker::ReadStop> RadioWorker::_read_regions(KV8MUART& uart, const QStringList& regions,
                                                                QByteArray& image, const Span& span,
                                                                const QString& step_text, bool always_find_bank) {
    std::uint32_t settings_address = SETTINGS_BANK0_ADDR;
    if (always_find_bank || regions.contains(QLatin1String("main_settings"))) {
        std::optional<std::pair<std::uint32_t, bool>> bank;
        try {
            bank = detect_settings_bank(uart);
        } catch (const SerialPortError& e) {
            return ReadStop{QStringLiteral("the settings bank markers"), e.message(), 0, 2, {}, {}, true};
        }
        // A marker that could not be read is no missing marker: the read stops.
        if (!bank)
            return ReadStop{
                QStringLiteral("the settings bank marker"), std::nullopt, 0, 2, {}, uart.last_read_problem(), true};
        settings_address = bank->first;
        if (always_find_bank)
            emit progress(5, QStringLiteral("Detected settings at bank 0x%1")
                                 .arg(QStringLiteral("%1").arg(settings_address, 6, 16, QChar(u'0')).toUpper()));
    }
    const BlockHook hook(uart, [this](qint64 bytes) { _on_block(bytes); });
    QStringList read_whole;
    const int n = int(regions.size());
    for (int i = 0; i < n; ++i) {
        const QString& name = regions[i];
        _begin_step({span, i, n, 0, read_bytes(name), step_text.arg(name), write_bytes(name)});
        const std::optional<ImageArea> area = region_image_area(name);
        const SpiRegion* region = find_spi_region(name);
        if (!area || !region) continue;
        std::optional<QByteArray> data;
        std::optional<QString> lost;
        try {
            data = read_region_data(uart, name, *area, *region, settings_address);
        } catch (const SerialPortError& e) {
            lost = e.message();
        }
        if (!data)
            return ReadStop{name,
                            lost,
                            _step.done / FRAME_DATA_SIZE,
                            _step.total / FRAME_DATA_SIZE,
                            read_whole,
                            lost ? QString() : uart.last_read_problem()};
        image.replace(area->offset, area->length, data->left(area->length));
        read_whole.append(name);
    }
    return std::nullopt;
}

void RadioWorker::_backup_regions(KV8MUART& uart) {
    const QString path = _file_path.value_or(QString());
    QByteArray image(TOTAL_SIZE, char(EMPTY_BYTE));
    _begin_phase(file_bytes(_regions));
    if (const std::optional<ReadStop> stop =
            _read_regions(uart, _regions, image, Span{0, 80}, QStringLiteral("Reading %1..."), true)) {
        const QString first = stop->lost
                                  ? QStringLiteral("The connection to the radio was lost (%1) while reading %2, %3.")
                                        .arg(*stop->lost, stop->region, stop->after())
                                  : QStringLiteral("Failed to read %1").arg(stop->failed());
        // What was read whole is worth keeping: a codeplug file of those regions.
        const std::optional<QByteArray> partial = stop->read_whole.isEmpty() ? std::nullopt
                                                                             : std::optional<QByteArray>(image);
        const QString partial_what = QStringLiteral("The regions read before it (%1)").arg(names(stop->read_whole));
        QString text = first + QStringLiteral("\n\n") + save_partial_and_say(path, partial, partial_what);
        if (stop->read_whole.isEmpty()) text += QStringLiteral(" No region was read whole.");
        if (stop->lost) throw ConnectionLost(text + QStringLiteral("\n\n") + QLatin1String(CHECK_AND_AGAIN));
        emit finished(false, text);
        return;
    }
    // Without the configuration block the image would have no layout marker and open
    // in the old layout, its records misread. What was read is in the layout the
    // radio keeps, the one this program writes: say so.
    if (!_regions.contains(QLatin1String("main_settings"))) image.replace(BETA41_MAGIC_OFFSET, 4, BETA41_MAGIC);

    emit progress(90, QStringLiteral("Writing file..."));
    // Written whole or not at all: an existing file survives a failed write.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    remove_stale_partial(path);
    // A file of some regions says which, so that writing it back does not erase the
    // others on the radio; a file of all of them needs no record (an earlier one goes).
    const QStringList read = with_area(_regions);
    if (read.size() < with_area(codeplug_regions()).size())
        record_backup_regions(path, read);
    else
        QFile::remove(backup_regions_path(path));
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

    _backup_path.clear();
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
        for (const QString& name : with_area(to_write)) written.append(region_label(name));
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
    if (const std::optional<ReadStop> stop =
            _read_regions(uart, regions, image, span, QStringLiteral("Backing up %1..."), false)) {
        if (stop->lost)
            throw ConnectionLost(
                QStringLiteral("Backup failed: the connection to the radio was lost (%1) while reading "
                               "%2, %3.")
                    .arg(*stop->lost, stop->region, stop->after()) +
                nothing_written + QStringLiteral("\n\n") + QLatin1String(CHECK_AND_AGAIN));
        emit finished(false, QStringLiteral("Backup failed: Failed to read %1.").arg(stop->failed()) + nothing_written);
        return false;
    }
    QString path;
    try {
        path = save_radio_backup(image, _safety.backup_dir, _safety.keep_backups);
        // Restoring it writes back exactly these, the ones erased on the radio too.
        record_backup_regions(path, with_area(regions));
    } catch (const Error& e) {
        emit finished(false, QStringLiteral("Backup failed: %1.").arg(e.message()) + nothing_written);
        return false;
    }
    _backup_path = path;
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
        bool ok = false;
        std::optional<QString> lost;
        try {
            ok = uart.write_spi_region(_image->mid(area->offset, area->length), name);
        } catch (const SerialPortError& e) {
            lost = e.message();
        }
        if (ok) continue;
        const KV8MUART::WriteFailure& f = uart.last_write_failure();
        if (!lost && f.kind == KV8MUART::WriteFailure::PORT_ERROR) lost = f.error;
        const int done = f.frame;
        const QString after =
            QStringLiteral("after %1 of its %2 blocks were written").arg(done).arg(write_frames(name));
        QString cause;
        if (lost)
            cause = QStringLiteral(": the connection to the radio was lost (%1) %2.").arg(*lost, after);
        else if (f.kind == KV8MUART::WriteFailure::REFUSED)
            cause = QStringLiteral(": the radio refused a block (answer 0x%1) %2.")
                        .arg(QStringLiteral("%1").arg(f.answer, 2, 16, QChar(u'0')).toUpper(), after);
        else if (f.kind == KV8MUART::WriteFailure::TIMEOUT)
            cause = QStringLiteral(": the radio did not answer %1.").arg(after);
        const QString text = QStringLiteral("Failed to flash %1").arg(name) + cause + QStringLiteral("\n\n") +
                             _mixed_codeplug_text(regions, i, done);
        if (lost) throw ConnectionLost(text);
        emit finished(false, text);
        return false;
    }
    return true;
}

QString RadioWorker::_mixed_codeplug_text(const QStringList& regions, int failed, int frames_done) const {
    QStringList written, not_written;
    for (int i = 0; i < regions.size(); ++i) {
        if (!has_area(regions[i])) continue;
        if (i < failed) written.append(regions[i]);
        if (i > failed || (i == failed && frames_done == 0)) not_written.append(regions[i]);
    }
    const QString partly = frames_done > 0 ? regions[failed] : QString();
    if (written.isEmpty() && partly.isEmpty())
        return QStringLiteral("Nothing was written: the radio still holds its earlier codeplug.");
    QStringList changed = written;
    if (!partly.isEmpty()) changed.append(partly);
    return mixed_codeplug_lines(written, partly, frames_done, partly.isEmpty() ? 0 : write_frames(partly),
                                not_written) +
           QStringLiteral("\n\n") + _put_back(changed);
}

QString RadioWorker::_put_back(const QStringList& changed) const {
    if (_backup_path.isEmpty())
        return QStringLiteral("No backup was taken before this write. To put the radio back, write a codeplug read "
                              "from it earlier, or write this codeplug again once the fault is found.");
    if (_advice) return _advice(_backup_path, changed);
    return QStringLiteral("To put the radio back as it was, write the backup %1 to it (regions %2).")
        .arg(_backup_path, changed.join(u','));
}

bool RadioWorker::_verify_regions(KV8MUART& uart, const QStringList& regions, const Span& span) {
    emit phase(QStringLiteral("Verifying..."));
    // Read back from where the radio keeps what it was sent (the live bank and the
    // live zone pages), the same way a read from the radio does.
    QByteArray back(TOTAL_SIZE, char(EMPTY_BYTE));
    _begin_phase(file_bytes(regions));
    // Every region was written; the read-back decides what the radio holds.
    const QStringList written = with_area(regions);
    const QString all_written = QStringLiteral("Every region was written (%1)").arg(names(written));
    const int n = int(regions.size());
    for (int i = 0; i < n; ++i) {
        const QString& name = regions[i];
        const std::optional<ImageArea> area = region_image_area(name);
        if (!area || !find_spi_region(name)) {
            emit progress(span.at(i, n), QStringLiteral("Verifying %1...").arg(name));
            continue;
        }
        const Span one{span.start + span.width * i / n, span.width / n};
        if (const std::optional<ReadStop> stop =
                _read_regions(uart, {name}, back, one, QStringLiteral("Verifying %1..."), false)) {
            const QString first =
                stop->lost
                    ? QStringLiteral("Verify failed: the connection to the radio was lost (%1) while reading %2 "
                                     "back, %3.")
                          .arg(*stop->lost, name, stop->after())
                    : QStringLiteral("Verify failed: could not read %1 back from the radio (%2%3).")
                          .arg(name, stop->after(), stop->why.isEmpty() ? QString() : QStringLiteral(": ") + stop->why);
            const QString text =
                first + QStringLiteral("\n\n") + all_written +
                QStringLiteral(", but whether the radio holds %1 as it was sent is not known.").arg(name) +
                QStringLiteral("\n\n") + _put_back(written);
            if (stop->lost) throw ConnectionLost(text);
            emit finished(false, text);
            return false;
        }
        const QByteArray held = compared_bytes(name, QByteArrayView(back).sliced(area->offset, area->length));
        const QByteArray sent = compared_bytes(name, QByteArrayView(*_image).sliced(area->offset, area->length));
        for (int offset = 0, block = 0; offset < area->length; offset += int(SPI_BLOCK_SIZE), ++block) {
            const int length = std::min(int(SPI_BLOCK_SIZE), area->length - offset);
            if (QByteArrayView(held).sliced(offset, length) != QByteArrayView(sent).sliced(offset, length)) {
                emit finished(
                    false,
                    QStringLiteral("Verify failed: %1 block %2 differs from what was written.").arg(name).arg(block) +
                        QStringLiteral("\n\n") + all_written +
                        QStringLiteral(", but the radio does not hold %1 as it was sent: it holds a mixed "
                                       "codeplug.")
                            .arg(name) +
                        QStringLiteral("\n\n") + _put_back(written));
                return false;
            }
        }
    }
    return true;
}

}  // namespace kv8m
