#pragma once
#include "kv8m_codeplug/models.h"

#include <QSet>
#include <QString>
#include <QStringList>

// Bringing records of another codeplug (another .8kvcp file, or one read from another
// tool's file) into this one with everything they refer to: a zone brings its
// channels, a channel its contact, group list and key, a group list its contacts.
// Records come into free slots; one whose name already exists is handled by one rule
// for the whole import. Nothing changes unless everything fits.
namespace kv8m {

enum class MergeConflict {
    KEEP,     // the existing record stays as it is, and what came in refers to it
    REPLACE,  // the existing record takes the incoming one's fields (keeping its place)
    RENAME,   // the incoming record is added under a new name ("Name 2")
};
// "keep", "replace", "rename".
bool parse_merge_conflict(const QString& text, MergeConflict& out);

enum class MergeKind { CHANNELS, CONTACTS, GROUP_LISTS, ZONES, KEYS };
// "channels", "contacts", "group_lists" (or "grouplists", "groups"), "zones", "keys".
bool parse_merge_kind(const QString& text, MergeKind& out);

struct MergeCounts {
    int added = 0;     // new records
    int referred = 0;  // existing records kept and referred to instead
    int replaced = 0;
    int renamed = 0;  // added under a new name (also counted in `added`)
};

struct MergeReport {
    MergeCounts channels, contacts, group_lists, zones, keys;
    QStringList details;   // each record referred to, replaced or renamed
    QStringList left_out;  // what did not come in, or not as it was, and why
    QStringList no_room;   // what does not fit; when not empty, nothing was imported
    bool applied = false;  // the target was changed
    bool fits() const { return no_room.isEmpty(); }
    int total() const;  // records added or replaced
};

// The uuids of every non-empty source record of the given kinds.
QSet<QString> merge_select_all(const Codeplug& source, const QSet<MergeKind>& kinds);
// The selection with everything it refers to.
QSet<QString> merge_closure(const Codeplug& source, const QSet<QString>& selected);

// Merges the selected source records (and what they refer to) into `target`. With
// `apply` false, or when something does not fit, the target is left alone and the
// report says what would happen. `source_notes` (what the source's reader could not
// carry) go into the report's left_out lines first.
MergeReport merge_codeplug(Codeplug& target, const Codeplug& source, const QSet<QString>& selected, MergeConflict rule,
                           bool apply, const QStringList& source_notes = {});

// The report as text: counts per kind, what does not fit, then the details and
// what was left out (at most `max_lines` of those two, 0 for all).
QString merge_report_text(const MergeReport& report, int max_lines = 0);

// A codeplug read for merging: a .8kvcp image, or a qdmr YAML file (by its content).
struct MergeSource {
    Codeplug codeplug;
    QStringList notes;
    QString kind;  // "KV-8M codeplug" or "qdmr YAML"
};
MergeSource read_merge_source(const QString& path);

}  // namespace kv8m
