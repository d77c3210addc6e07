#pragma once
// A codeplug transfer with the radio: "backup" reads the chosen regions into a
// codeplug image (or dumps the whole flash) and writes it to a file; "flash"
// writes the chosen regions of a codeplug image into the radio.
//
// The editor starts it as a thread (start() runs run() on the worker thread); the
// command-line tool calls execute() on its own thread. Both report through the
// same two signals, and every run emits `finished` exactly once.
#include "kv8m_uart/kv8m_uart.h"
#include "kv8m_transfer/radio_backups.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <optional>

namespace kv8m {

struct Codeplug;

// What guards a codeplug write: a backup of the regions about to be written,
// taken before anything is sent, and a read-back of every block written,
// compared with what was sent, before success is reported.
struct WriteSafety {
    bool backup = true;
    bool verify = true;
    QString backup_dir;                          // empty: default_backup_dir()
    int keep_backups = DEFAULT_BACKUPS_TO_KEEP;  // the newest kept; 0 or less keeps all
};

// How the program that runs a write tells the user to put the radio back from the
// backup taken before it: the backup's path and the regions the write changed.
using RestoreAdvice = std::function<QString(const QString& backup_path, const QStringList& regions)>;

class RadioWorker : public QThread {
    Q_OBJECT
public:
    // For "flash" the codeplug is serialized here, on the constructing thread,
    // and not kept: the worker thread never touches a codeplug the window owns.
    // A refusal of the serializer is reported by the run once the radio is
    // connected, before any region frame is sent.
    RadioWorker(const QString& operation, const QString& port, const std::optional<QString>& file_path,
                const std::optional<QStringList>& regions, Codeplug* codeplug = nullptr, QObject* parent = nullptr);

    // A "flash" of these image bytes as they are, in place of a serialized codeplug
    // (a backup written back: its regions as the radio held them).
    void set_image(const QByteArray& image) {
        _image = image;
        _serialize_error.clear();
    }
    // Ports other than the real serial port (the virtual radio in tests).
    void set_port_factory(KV8MUART::PortFactory factory) { _factory = std::move(factory); }
    // Backup and verify of a "flash" (both on unless set otherwise). Call it on the
    // constructing thread: an empty folder is resolved here.
    void set_write_safety(const WriteSafety& safety);
    const WriteSafety& write_safety() const { return _safety; }
    // A guarded "flash" leaves out the regions whose bytes the backup found on the
    // radio already; with this set it writes every region it was given.
    void set_write_unchanged(bool on) { _write_unchanged = on; }
    // The last words of a write that failed partway; without it they name the backup
    // and the regions to write back.
    void set_restore_advice(RestoreAdvice advice) { _advice = std::move(advice); }

    // The whole transfer, on the calling thread.
    void execute();

    // The two steps execute() runs between the connect test and the close command.
    void backup(KV8MUART& uart);
    void flash(KV8MUART& uart);

    const QString& operation() const { return _operation; }
    const QString& port_name() const { return _port; }

signals:
    void progress(int percent, const QString& message);
    // The bytes moved so far in the current phase (a read, the backup, the write, the
    // read-back) and in the whole phase; each phase counts from 0. Emitted block by
    // block, each time just before the `progress` step it belongs to.
    void bytes_progress(qint64 done, qint64 total);
    // The transfer's own end (the thread's end is QThread::finished()).
    void finished(bool success, const QString& message);
    // A "flash" enters a phase: "Backing up...", "Writing...", "Verifying...".
    void phase(const QString& text);
    // The backup of a "flash" is on disk; nothing has been written to the radio yet.
    void backup_saved(const QString& path);

protected:
    void run() override;

private:
    // Where a share of the bar begins and how wide it is.
    struct Span {
        double start;
        double width;
        // Step i of n, `part` of it done.
        int at(int i, int n, double part = 0) const { return int((i + part) / n * width + start) + 10; }
    };
    // The step of a phase that the link's blocks belong to.
    struct Step {
        Span span;
        int index = 0;
        int count = 1;
        qint64 done = 0;  // bytes of this step
        qint64 total = 0;
        QString text;
        // What the step adds to the phase's count when that is not its own bytes: a
        // read counts the bytes of the file it fills, not the blocks it takes (the
        // zones' second copy, whole blocks); -1 counts `total`.
        qint64 counts = -1;
    };

    // Starts a phase that moves `total` bytes.
    void _begin_phase(qint64 total);
    // Starts a step: the phase's bytes so far, then the step's text at its place on the bar.
    void _begin_step(const Step& step);
    // Each block the link moves: the phase's bytes, then the bar within the step.
    void _on_block(qint64 bytes);

    // Where and why a read of regions stopped.
    struct ReadStop {
        QString region;               // the region being read (or the settings bank's marker)
        std::optional<QString> lost;  // the port's error when the connection was lost
        qint64 blocks_read = 0;       // of this region, before it stopped
        qint64 blocks = 0;            // reads the region takes
        QStringList read_whole;       // the regions read before it
        QString why;                  // the link's reason when a block read failed ("the radio refused it")
        bool marker = false;          // it stopped at a marker, not in a region
        // "after 3 of its 48 blocks"
        QString after() const;
        // What failed, for "Failed to read ...": "channels (block 4 of 48: the radio
        // refused it)", "the settings bank marker (the answer was damaged ...)".
        QString failed() const;
    };

    void _backup_full(KV8MUART& uart);
    void _backup_regions(KV8MUART& uart);
    // Reads the regions (those with an image area) into their areas of `image`,
    // each from its live place, with a progress step per region; where it stopped,
    // or nothing when every region was read. A port failure stops it too.
    std::optional<ReadStop> _read_regions(KV8MUART& uart, const QStringList& regions, QByteArray& image,
                                          const Span& span, const QString& step_text, bool always_find_bank);
    // What the radio holds after a write stopped in region `failed` of `regions`
    // with `frames_done` of its frames acknowledged, and how to put it back.
    QString _mixed_codeplug_text(const QStringList& regions, int failed, int frames_done) const;
    // How to put back the regions a write changed.
    QString _put_back(const QStringList& changed) const;
    // Backup, write and verify phases of `flash`; each false result has emitted `finished`.
    // The backup fills `on_radio` with what the radio holds in those regions.
    bool _backup_before_write(KV8MUART& uart, const QStringList& regions, const Span& span, QByteArray& on_radio);
    bool _write_regions(KV8MUART& uart, const QStringList& regions, const Span& span);
    bool _verify_regions(KV8MUART& uart, const QStringList& regions, const Span& span);

    QString _operation;
    QString _port;
    std::optional<QString> _file_path;
    QStringList _regions;
    std::optional<QByteArray> _image;
    QString _serialize_error;
    KV8MUART::PortFactory _factory;
    WriteSafety _safety;
    bool _write_unchanged = false;
    RestoreAdvice _advice;
    QString _backup_path;  // the backup of this write, once saved
    qint64 _phase_done = 0;
    qint64 _phase_total = 0;
    qint64 _step_base = 0;  // the phase's count when the step began
    Step _step;
};

// The word a message uses for a region ("group lists" for "groups").
QString region_label(const QString& name);

// Of `regions`, those that send something (a flash region with an image area)
// and differ between `image` and what the radio holds (`on_radio`, an image laid
// out the same way); the equal ones go to `unchanged`.
QStringList regions_that_differ(const QStringList& regions, const QByteArray& image, const QByteArray& on_radio,
                                QStringList* unchanged = nullptr);

// The message of a transfer that a port failure ended.
QString port_failure_message(const QString& port, const QString& error);

// What a write that failed partway changed, in words: the regions written whole,
// the one written in part (with its frames done and in all), and those left as
// they were. Empty `partly` when none was written in part.
QString mixed_codeplug_lines(const QStringList& written, const QString& partly, int partly_done, int partly_total,
                             const QStringList& not_written);

}  // namespace kv8m
