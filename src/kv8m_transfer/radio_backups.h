#pragma once
// The backups a codeplug write takes of what it is about to replace: codeplug
// files named by the local time they were taken, kept in one folder, the
// newest few kept.
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace kv8m {

inline constexpr int DEFAULT_BACKUPS_TO_KEEP = 20;

// The one folder of the backups of the editor and the command-line tool, whichever
// of them runs: "kv8m/backups" in the user's data folder (on Linux
// ~/.local/share/kv8m/backups). Not created here.
QString default_backup_dir();
// Folders where earlier versions of this program put backups (the editor's own
// data folder), still read by Compare and Restore; none while the folder is replaced.
QStringList former_backup_dirs();
// Replaces the folder default_backup_dir() gives (tests); an empty text restores it.
void set_default_backup_dir(const QString& dir);

// Writes the image whole as "radio-YYYYMMDD-HHMMSS.8kvcp" (the time `taken`, local)
// in `dir`, creating the folder; an existing name is never overwritten: "-2",
// "-3", ... are added. Then deletes the oldest backups beyond the newest `keep`
// (0 or less keeps all), never one written by this program run. Returns the
// path; throws Error when the folder or the file cannot be written.
QString save_radio_backup(const QByteArray& image, const QString& dir, int keep,
                          const QDateTime& taken = QDateTime::currentDateTime());

// The backups in `dir` (only files named like the ones written here), newest first.
QStringList list_radio_backups(const QString& dir);
// The backups of default_backup_dir() and of the former folders, newest first.
QStringList list_all_radio_backups();
// Where a chooser of backups opens: the folder of the newest backup, or
// default_backup_dir() when there is none.
QString backup_dir_to_browse();

// The codeplug regions a backup image holds: those whose area is not all erased
// (a backup taken before a write of some regions leaves the others erased).
QStringList regions_held_by_image(const QByteArray& image);

// A backup's image cannot tell a region that was erased on the radio from one it
// does not hold, so the regions it holds are recorded beside it, in a hidden text
// file of the same name ending in ".regions" (".radio-20240131-235959.regions"),
// one region name a line. Throws Error when that file cannot be written.
void record_backup_regions(const QString& backup_path, const QStringList& regions);
// That file's path. A read of some regions records them beside the file it saves the
// same way (and a read of all of them removes an earlier record), so that a write of
// the file knows what it holds.
QString backup_regions_path(const QString& backup_path);
// The regions a backup holds, in the order of codeplug_regions(): as recorded when
// it was taken, erased ones included; for a backup without that record (an older
// one), regions_held_by_image.
QStringList backup_regions(const QString& backup_path, const QByteArray& image);

// A backup opened to be written back. Its own bytes are what the radio held; opened
// in the editor they become records, and written as records again they would lose
// what refers into regions the backup does not hold (a channel's group list).
struct RestoredBackup {
    QString path;
    QByteArray bytes;      // the file as it is
    QStringList held;      // backup_regions() of it
    QByteArray as_opened;  // the editor's encoding of it right after opening (empty: none)
};

// What a write of `regions` after a restore sends: the backup's own bytes for each
// region it holds that the editor has left as opened (its encoding `now` equals
// `as_opened` there), and the editor's encoding `now` for the others (edited since,
// or not held by the backup). The names of each kind go to `from_backup` and
// `from_editor`.
QByteArray restore_write_image(const RestoredBackup& backup, const QByteArray& now, const QStringList& regions,
                               QStringList* from_backup = nullptr, QStringList* from_editor = nullptr);

}  // namespace kv8m
