/*
 * Keeps dated copies of the radio's memory image on disk, finds them again, and works out what to
 * write when one is restored. The time in the file name, not the file's own date, decides the
 * order, newest first. Beside a backup there may be a hidden text file naming the regions it
 * holds; without it, the regions are inferred from the image's contents. One mutex guards the
 * folder override and the set of paths saved in this run, and is held through a whole save,
 * including the pruning of old files. Restoring combines backup and editor data region by region.
 */
#include "kv8m_transfer/radio_backups.h"

#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

namespace kv8m {
namespace {

// The search pattern in entries() and the expression in backup_name() spell out the same prefix
// and suffix, so all of them have to change together.
const char* const BACKUP_PREFIX = "radio-";
const char* const BACKUP_SUFFIX = ".8kvcp";

// Not recursive: a function that holds it must not call default_backup_dir(), former_backup_dirs()
// or set_default_backup_dir(), as each of them locks it again.
QMutex& lock() {
    static QMutex m;
    return m;
}

// Empty means that no override is set. Read and change it only with lock() held.
QString& dir_override() {
    static QString dir;
    return dir;
}

// Backups written by this program run: never pruned, whatever their age.
QSet<QString>& written_this_run() {
    static QSet<QString> paths;
    return paths;
}

// "radio-20240131-235959.8kvcp" and "radio-20240131-235959-2.8kvcp".
const QRegularExpression& backup_name() {
    static const QRegularExpression re(QStringLiteral("^radio-(\\d{8}-\\d{6})(?:-(\\d+))?\\.8kvcp$"));
    return re;
}

struct Entry {
    QString stamp;
    int counter;
    QString path;
};

QList<Entry> entries(const QString& dir) {
    QList<Entry> out;
    const QStringList names =
        QDir(dir).entryList({QStringLiteral("radio-*.8kvcp")}, QDir::Files | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        const QRegularExpressionMatch m = backup_name().match(name);
        if (!m.hasMatch()) continue;
        // A plain name counts as 1, because save_radio_backup() starts its suffixes at "-2".
        const int counter = m.captured(2).isEmpty() ? 1 : m.captured(2).toInt();
        out.append({m.captured(1), counter, QDir(dir).filePath(name)});
    }
    // The time in the name orders them (the stamp sorts as text); "-2" came after the plain name.
    std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        // Fixed-width digits make text order equal time order. Of two backups from the same
        // second, "-2" is listed before the plain name, being the later one.
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.counter > b.counter;
    });
    return out;
}

// The file that records a backup's regions: hidden beside it, so that the folder
// lists the backups alone.
QString regions_path(const QString& backup_path) {
    // "radio-20240131-235959.8kvcp" gives ".radio-20240131-235959.regions" in the same folder.
    const QFileInfo info(backup_path);
    QString stem = info.fileName();
    if (stem.endsWith(QLatin1String(BACKUP_SUFFIX))) stem.chop(qsizetype(qstrlen(BACKUP_SUFFIX)));
    return info.dir().filePath(QStringLiteral(".") + stem + QStringLiteral(".regions"));
}

// The caller must hold lock(), since the set of this run's paths is read here. A `keep` of zero or
// less turns pruning off.
void prune(const QString& dir, int keep) {
    if (keep <= 0) return;
    const QList<Entry> all = entries(dir);
    // The list is newest first, so what lies past index `keep` is oldest: with 5 backups and
    // `keep` 3, indices 3 and 4 are up for removal. Those from this run stay, so more than `keep`
    // may remain.
    for (qsizetype i = keep; i < all.size(); ++i) {
        if (written_this_run().contains(QFileInfo(all[i].path).absoluteFilePath())) continue;
        QFile::remove(all[i].path);
        QFile::remove(regions_path(all[i].path));
    }
}

}  // namespace

QString default_backup_dir() {
    {
        QMutexLocker guard(&lock());
        if (!dir_override().isEmpty()) return dir_override();
    }
    // Not the program's own data folder: the editor and the command-line tool carry
    // different application names, and their backups belong together.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/kv8m/backups");
}

QStringList former_backup_dirs() {
    {
        QMutexLocker guard(&lock());
        if (!dir_override().isEmpty()) return {};
    }
    // The editor kept its backups in its own data folder ("KV8M Tools/KV-8M Editor").
    const QString own = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups");
    // When both names lead to one folder, listing it again would show its backups twice.
    if (QFileInfo(own).absoluteFilePath() == QFileInfo(default_backup_dir()).absoluteFilePath()) return {};
    return {own};
}

// An empty `dir` brings back the standard location.
void set_default_backup_dir(const QString& dir) {
    QMutexLocker guard(&lock());
    dir_override() = dir;
}

QString save_radio_backup(const QByteArray& image, const QString& dir, int keep, const QDateTime& taken) {
    // Workers of two dialogs may save at the same moment: one at a time picks its name.
    QMutexLocker guard(&lock());
    if (!QDir().mkpath(dir)) throw Error(QStringLiteral("Cannot create the backup folder %1").arg(dir));
    const QString stem = BACKUP_PREFIX + taken.toString(QStringLiteral("yyyyMMdd-HHmmss"));
    // Claiming the name by creating the file (it must be new) keeps another
    // program's backup of the same second from being replaced.
    QString path;
    for (int n = 1;; ++n) {
        path = QDir(dir).filePath(stem + (n == 1 ? QString() : QStringLiteral("-%1").arg(n)) + BACKUP_SUFFIX);
        QFile claim(path);
        // The claim ends up as an empty file, closed when `claim` goes out of scope and before the
        // real data replaces it.
        if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly)) break;
        // If the file exists, the name is taken and the next number is tried. If it does not, the
        // folder itself cannot be written, and trying on would loop forever.
        if (!claim.exists()) throw Error(QStringLiteral("Cannot write %1: %2").arg(path, claim.errorString()));
    }
    QSaveFile file(path);
    // The data goes to a temporary file that takes the claimed name only on commit, so a failed
    // write never leaves half an image under it.
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
        const QString reason = file.errorString();
        // Removes the empty claim, which would otherwise be listed as a backup.
        QFile::remove(path);
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, reason));
    }
    // Has to come before pruning: if `taken` is older than the backups already there, the new file
    // could otherwise be deleted at once.
    written_this_run().insert(QFileInfo(path).absoluteFilePath());
    prune(dir, keep);
    return path;
}

QStringList list_radio_backups(const QString& dir) {
    QStringList out;
    for (const Entry& e : entries(dir)) out.append(e.path);
    return out;
}

QStringList list_all_radio_backups() {
    QList<Entry> all = entries(default_backup_dir());
    for (const QString& dir : former_backup_dirs()) all += entries(dir);
    // The default folder's entries were added first, and the stable sort keeps them ahead of
    // entries with the same stamp and counter from a former folder.
    std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.counter > b.counter;
    });
    QStringList out;
    for (const Entry& e : all) out.append(e.path);
    return out;
}

// Opens where the newest backup lies, which may be a former folder.
QString backup_dir_to_browse() {
    const QStringList all = list_all_radio_backups();
    return all.isEmpty() ? default_backup_dir() : QFileInfo(all.first()).absolutePath();
}

// A region counts as held when it lies wholly inside the image and has at least one byte other
// than 0xFF, the erased state.
QStringList regions_held_by_image(const QByteArray& image) {
    QStringList out;
    for (const QString& name : codeplug_regions()) {
        const std::optional<ImageArea> area = region_image_area(name);
        if (!area || area->offset + area->length > image.size()) continue;
        const QByteArrayView bytes(image.constData() + area->offset, area->length);
        // The cast matters where char is signed: there the byte 0xFF is -1 and would never equal
        // 0xFF.
        if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return std::uint8_t(c) != 0xFF; })) out.append(name);
    }
    return out;
}

void record_backup_regions(const QString& backup_path, const QStringList& regions) {
    const QString path = regions_path(backup_path);
    QSaveFile file(path);
    const QByteArray text = (regions.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8();
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit())
        throw Error(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
}

QString backup_regions_path(const QString& backup_path) { return regions_path(backup_path); }

// A record can name a region that was read but is entirely erased, which the fallback on the
// image's contents would count as not held.
QStringList backup_regions(const QString& backup_path, const QByteArray& image) {
    QFile file(regions_path(backup_path));
    if (!file.open(QIODevice::ReadOnly)) return regions_held_by_image(image);
    QStringList recorded;
    // Trimming removes a stray carriage return, and the empty piece after the last newline matches
    // no region name.
    for (const QByteArray& line : file.readAll().split('\n')) recorded << QString::fromUtf8(line).trimmed();
    // Only names this program knows, in its order; an area the image lacks is not held.
    QStringList out;
    for (const QString& name : codeplug_regions()) {
        const std::optional<ImageArea> area = region_image_area(name);
        if (recorded.contains(name) && area && area->offset + area->length <= image.size()) out << name;
    }
    return out;
}

// Starts from the editor's present image and puts the backup's bytes back only for regions not
// edited since the backup was opened. If contacts were changed and channels were not, the contacts
// come from the editor and the channels from the backup. Either list pointer may be null.
QByteArray restore_write_image(const RestoredBackup& backup, const QByteArray& now, const QStringList& regions,
                               QStringList* from_backup, QStringList* from_editor) {
    QByteArray image = now;
    for (const QString& name : regions) {
        const std::optional<ImageArea> area = region_image_area(name);
        // A region the present image does not fully contain is skipped and appears in neither
        // list.
        if (!area || area->offset + area->length > image.size()) continue;
        const auto slice = [&](const QByteArray& bytes) {
            return area->offset + area->length <= bytes.size()
                       ? QByteArrayView(bytes).sliced(area->offset, area->length)
                       : QByteArrayView();
        };
        // An empty slice means that image is too short for the region, so it cannot prove the
        // region unchanged and the editor's bytes stand.
        const bool untouched = !slice(backup.as_opened).isEmpty() && slice(backup.as_opened) == slice(now);
        if (backup.held.contains(name) && untouched && !slice(backup.bytes).isEmpty()) {
            // Old and new pieces have the same length, so the offsets of the other regions stay
            // valid.
            image.replace(area->offset, area->length, slice(backup.bytes).toByteArray());
            if (from_backup) from_backup->append(name);
        } else if (from_editor) {
            from_editor->append(name);
        }
    }
    return image;
}

}  // namespace kv8m
