// Merging records of another codeplug, with their references, into this one.
#include "kv8m_codeplug/codeplug_merge.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/qdmr_yaml.h"
#include "kv8m_codeplug/record_layout.h"

#include <QFile>
#include <QHash>
#include <algorithm>

namespace kv8m {
namespace {

// Keys beyond this place cannot be written (the last two slots of the area are not keys).
constexpr int WRITABLE_KEYS = 254;

// ADD and RENAME each take a free place in the target and get a new uuid; KEEP and REPLACE work
// with the record already there and need no room.
enum class Action { ADD, KEEP, REPLACE, RENAME };

// How each kind of record is named, matched, and where it goes.
template <typename R>
struct Traits;
template <>
struct Traits<Channel> {
    static constexpr const char* KIND = "Channel";
    static constexpr int WIDTH = channel_map::NAME_SIZE;
    static QString& name(Channel& r) { return r.name; }
    static const QString& name(const Channel& r) { return r.name; }
    // The name alone decides: a channel with the same name but other frequencies still counts as
    // existing and falls under the conflict rule.
    static bool same(const Channel& a, const Channel& b) { return a.name == b.name; }
};
template <>
struct Traits<Contact> {
    static constexpr const char* KIND = "Contact";
    static constexpr int WIDTH = contact_map::NAME_SIZE;
    static QString& name(Contact& r) { return r.name; }
    static const QString& name(const Contact& r) { return r.name; }
    // Both name and DMR ID must agree. A contact that shares only its name with one in the target
    // is therefore planned as ADD and comes in under that same name.
    static bool same(const Contact& a, const Contact& b) { return a.name == b.name && a.dmr_id == b.dmr_id; }
};
template <>
struct Traits<GroupList> {
    static constexpr const char* KIND = "Group list";
    static constexpr int WIDTH = group_list_map::NAME_SIZE;
    static QString& name(GroupList& r) { return r.name; }
    static const QString& name(const GroupList& r) { return r.name; }
    static bool same(const GroupList& a, const GroupList& b) { return a.name == b.name; }
};
template <>
struct Traits<Zone> {
    static constexpr const char* KIND = "Zone";
    static constexpr int WIDTH = zone_map::NAME_SIZE;
    static QString& name(Zone& r) { return r.name; }
    static const QString& name(const Zone& r) { return r.name; }
    static bool same(const Zone& a, const Zone& b) { return a.name == b.name; }
};
template <>
struct Traits<EncryptionKey> {
    static constexpr const char* KIND = "Key";
    static constexpr int WIDTH = key_map::ALIAS_SIZE;
    static QString& name(EncryptionKey& r) { return r.alias; }
    static const QString& name(const EncryptionKey& r) { return r.alias; }
    static bool same(const EncryptionKey& a, const EncryptionKey& b) { return a.alias == b.alias; }
};

// One incoming record and what becomes of it.
template <typename R>
struct Step {
    std::shared_ptr<const R> source;
    Action action = Action::ADD;
    // Shares ownership with the target's list, so writing through this pointer during REPLACE
    // changes the record in place and the list itself needs no update.
    std::shared_ptr<R> existing;  // KEEP / REPLACE: the target's record
    QString new_name;             // RENAME
    QString target_uuid;          // what references to the source record become
};

// Decides, for the selected source records of one kind, what happens to each; fills
// `map` (source uuid -> target uuid) and the report's counts and details.
template <typename R>
std::vector<Step<R>> plan(const std::vector<std::shared_ptr<R>>& target, const std::vector<std::shared_ptr<R>>& source,
                          const QSet<QString>& wanted, MergeConflict rule, QHash<QString, QString>& map,
                          MergeCounts& counts, QStringList& details) {
    using T = Traits<R>;
    std::vector<Step<R>> steps;
    // Consulted only when choosing a new name under RENAME; whether a record exists already is
    // decided by T::same, not by this set.
    QSet<QString> names;  // names taken in the target, and by records this import adds
    for (const auto& r : target)
        if (r && !r->is_empty()) names.insert(T::name(*r));
    // The order of the source list becomes the order of the steps, and later the order in which
    // free places are handed out.
    for (const auto& r : source) {
        if (!r || r->is_empty() || !wanted.contains(r->uuid)) continue;
        Step<R> step;
        step.source = r;
        // Compares with the target as it stands before the import, not with records planned
        // earlier in this loop. The first match in list order wins.
        for (const auto& t : target)
            if (t && !t->is_empty() && T::same(*t, *r)) {
                step.existing = t;
                break;
            }
        const QString label = QStringLiteral("%1 '%2'").arg(QLatin1String(T::KIND), T::name(*r));
        if (!step.existing) {
            step.action = Action::ADD;
            step.target_uuid = new_uuid();
            names.insert(T::name(*r));
            ++counts.added;
        } else if (rule == MergeConflict::KEEP) {
            step.action = Action::KEEP;
            // Mapping the incoming uuid to the existing record's uuid is what makes incoming
            // zones, channels and group lists point to the record that stays.
            step.target_uuid = step.existing->uuid;
            ++counts.referred;
            details << label + QStringLiteral(" exists: the existing one is referred to");
        } else if (rule == MergeConflict::REPLACE) {
            step.action = Action::REPLACE;
            step.target_uuid = step.existing->uuid;
            ++counts.replaced;
            details << label + QStringLiteral(" exists: replaced");
        } else {
            step.action = Action::RENAME;
            step.target_uuid = new_uuid();
            // Tries " 2", " 3" and so on until a name is free. The base name is shortened to leave
            // room for the suffix: with a WIDTH of 16, " 2" leaves 14 for the name and " 10"
            // leaves 13. The loop ends because the set of taken names is finite and each number
            // gives another suffix.
            for (int n = 2;; ++n) {
                const QString suffix = QStringLiteral(" %1").arg(n);
                const QString candidate = fit_encoded_text(T::name(*r), T::WIDTH - suffix.size()) + suffix;
                if (!names.contains(candidate)) {
                    step.new_name = candidate;
                    break;
                }
            }
            // Reserves the name for the rest of this plan: a second incoming record with the same
            // name finds "Name 2" taken and becomes "Name 3".
            names.insert(step.new_name);
            ++counts.added;
            ++counts.renamed;
            details << label + QStringLiteral(" exists: added as '%1'").arg(step.new_name);
        }
        // Filled for each outcome, KEEP included. A source record that was skipped above has no
        // entry, so references to it later resolve to an empty uuid.
        map.insert(r->uuid, step.target_uuid);
        steps.push_back(step);
    }
    return steps;
}

// Number of free places the plan will use up, which is compared with the room left before anything
// is written.
template <typename R>
int adds(const std::vector<Step<R>>& steps) {
    return int(std::count_if(steps.begin(), steps.end(),
                             [](const Step<R>& s) { return s.action == Action::ADD || s.action == Action::RENAME; }));
}

// Free places of a slot list: erased records within `limit`, then room to grow.
template <typename R>
std::vector<int> free_places(const std::vector<std::shared_ptr<R>>& list, int limit) {
    // Returns zero-based places in ascending order. A list of three records whose middle one is
    // empty, with a limit of 5, gives 1, 3, 4. apply_slots depends on this order: reused slots
    // come first, then places that follow directly on the end of the list.
    std::vector<int> out;
    for (int k = 0; k < int(list.size()) && k < limit; ++k)
        if (!list[k] || list[k]->is_empty()) out.push_back(k);
    for (int k = int(list.size()); k < limit; ++k) out.push_back(k);
    return out;
}

// QHash::value gives an empty string for an unknown key, so a reference to a record that is not
// part of the import is cleared instead of keeping a uuid from the other codeplug.
QString mapped(const QHash<QString, QString>& map, const QString& uuid) {
    return uuid.isEmpty() ? QString() : map.value(uuid);
}

// Writes the steps of one kind into the target list; `fix` remaps the references
// of a copy and `place_index` sets its index from its place.
template <typename R, typename Fix, typename PlaceIndex>
void apply_slots(std::vector<std::shared_ptr<R>>& list, const std::vector<Step<R>>& steps, int limit, Fix fix,
                 PlaceIndex place_index) {
    // Taken once, before the list changes. The caller must have checked the room: with more
    // additions than places, places.at() below throws after part of the list has been written.
    std::vector<int> places = free_places(list, limit);
    size_t next = 0;
    for (const Step<R>& s : steps) {
        if (s.action == Action::KEEP) continue;
        // Works on a copy, so remapping references and changing the name or index leave the source
        // codeplug as it was.
        R copy = *s.source;
        fix(copy);
        if (s.action == Action::REPLACE) {
            // The existing uuid and index are kept so that records of the target which already
            // refer to this one still find it, in the same place.
            copy.uuid = s.existing->uuid;
            copy.index = s.existing->index;
            *s.existing = std::move(copy);
            continue;
        }
        copy.uuid = s.target_uuid;
        if (s.action == Action::RENAME) Traits<R>::name(copy) = s.new_name;
        // A place beyond the current end always equals list.size() here, because places ascend
        // without gaps past the end; push_back therefore puts the record exactly where its index
        // says.
        const int place = places.at(next++);
        place_index(copy, place);
        auto record = std::make_shared<R>(std::move(copy));
        if (place < int(list.size()))
            list[place] = record;
        else
            list.push_back(record);
    }
}

QString counts_line(const char* kind, const MergeCounts& c) {
    return QStringLiteral("%1: %2 added (%3 renamed), %4 replaced, %5 existing referred to")
        .arg(QLatin1String(kind))
        .arg(c.added)
        .arg(c.renamed)
        .arg(c.replaced)
        .arg(c.referred);
}

}  // namespace

// Matches exact lower-case words. On any other text it returns false and leaves `out` untouched.
bool parse_merge_conflict(const QString& text, MergeConflict& out) {
    if (text == "keep")
        out = MergeConflict::KEEP;
    else if (text == "replace")
        out = MergeConflict::REPLACE;
    else if (text == "rename")
        out = MergeConflict::RENAME;
    else
        return false;
    return true;
}

bool parse_merge_kind(const QString& text, MergeKind& out) {
    if (text == "channels")
        out = MergeKind::CHANNELS;
    else if (text == "contacts")
        out = MergeKind::CONTACTS;
    else if (text == "group_lists" || text == "grouplists" || text == "groups")
        out = MergeKind::GROUP_LISTS;
    else if (text == "zones")
        out = MergeKind::ZONES;
    else if (text == "keys" || text == "dmr_keys")
        out = MergeKind::KEYS;
    else
        return false;
    return true;
}

int MergeReport::total() const {
    int n = 0;
    // Renamed records are already within `added`, so adding them again would count them twice;
    // records merely referred to change nothing and are left out.
    for (const MergeCounts* c : {&channels, &contacts, &group_lists, &zones, &keys}) n += c->added + c->replaced;
    return n;
}

QSet<QString> merge_select_all(const Codeplug& source, const QSet<MergeKind>& kinds) {
    QSet<QString> out;
    auto take = [&](const auto& list, MergeKind kind) {
        if (!kinds.contains(kind)) return;
        for (const auto& r : list)
            if (r && !r->is_empty()) out.insert(r->uuid);
    };
    take(source.channels, MergeKind::CHANNELS);
    take(source.contacts, MergeKind::CONTACTS);
    take(source.group_lists, MergeKind::GROUP_LISTS);
    take(source.zones, MergeKind::ZONES);
    take(source.encryption_keys, MergeKind::KEYS);
    return out;
}

// One pass is enough because of the order: zones add channels, channels then add contacts, group
// lists and keys, and group lists last add their contacts. With the loops swapped, a contact
// reached only through zone, channel and group list would be missed.
QSet<QString> merge_closure(const Codeplug& source, const QSet<QString>& selected) {
    QSet<QString> out = selected;
    for (const ZonePtr& z : source.zones)
        if (z && out.contains(z->uuid))
            for (const QString& c : z->channels) out.insert(c);
    for (const ChannelPtr& c : source.channels) {
        if (!c || !out.contains(c->uuid)) continue;
        for (const QString& ref : {c->contact_uuid, c->group_list_uuid, c->encrypt_uuid})
            if (!ref.isEmpty()) out.insert(ref);
    }
    for (const GroupListPtr& g : source.group_lists)
        if (g && out.contains(g->uuid))
            for (const QString& c : g->contacts) out.insert(c);
    return out;
}

MergeReport merge_codeplug(Codeplug& target, const Codeplug& source, const QSet<QString>& selected, MergeConflict rule,
                           bool apply, const QStringList& source_notes) {
    MergeReport report;
    report.left_out = source_notes;
    const QSet<QString> wanted = merge_closure(source, selected);
    QHash<QString, QString> map;

    // Channels come in by their position in the source, so a list keeps its order.
    std::vector<ChannelPtr> source_channels = source.channels;
    // Channels without a position sort as MAX_CHANNELS + 1, behind all placed ones: positions 3,
    // 0, 1 become 1, 3, 0. The stable sort keeps channels with equal keys in list order.
    std::stable_sort(source_channels.begin(), source_channels.end(), [](const ChannelPtr& a, const ChannelPtr& b) {
        return (a->position > 0 ? a->position : MAX_CHANNELS + 1) < (b->position > 0 ? b->position : MAX_CHANNELS + 1);
    });

    // All five kinds are planned before any is applied, and they fill one shared map. plan() does
    // not alter the target, so the report can be complete even when nothing is to be written.
    auto keys = plan(target.encryption_keys, source.encryption_keys, wanted, rule, map, report.keys, report.details);
    auto contacts = plan(target.contacts, source.contacts, wanted, rule, map, report.contacts, report.details);
    auto groups = plan(target.group_lists, source.group_lists, wanted, rule, map, report.group_lists, report.details);
    auto channels = plan(target.channels, source_channels, wanted, rule, map, report.channels, report.details);
    auto zones = plan(target.zones, source.zones, wanted, rule, map, report.zones, report.details);

    // Room, before anything changes.
    QSet<int> used;
    // Channel room is measured by position numbers rather than by slots of the list, so channels
    // do not go through free_places.
    for (const ChannelPtr& c : target.channels)
        if (c && !c->is_empty()) used.insert(c->position);
    std::vector<int> positions;
    for (int p = 1; p <= MAX_CHANNELS; ++p)
        if (!used.contains(p)) positions.push_back(p);
    // Adds a line for each kind that lacks room instead of stopping at the first, so the report
    // names them all at once.
    auto room = [&](const char* what, int needed, size_t free, int limit) {
        if (needed > int(free))
            report.no_room << QStringLiteral("%1: %2 to add, but only %3 of %4 are free")
                                  .arg(QLatin1String(what))
                                  .arg(needed)
                                  .arg(free)
                                  .arg(limit);
    };
    room("Channels", adds(channels), positions.size(), MAX_CHANNELS);
    room("Contacts", adds(contacts), free_places(target.contacts, MAX_CONTACTS).size(), MAX_CONTACTS);
    room("Group lists", adds(groups), free_places(target.group_lists, MAX_GROUP_LISTS).size(), MAX_GROUP_LISTS);
    room("Zones", adds(zones), free_places(target.zones, MAX_ZONES).size(), MAX_ZONES);
    room("Encryption keys", adds(keys), free_places(target.encryption_keys, WRITABLE_KEYS).size(), WRITABLE_KEYS);
    // The last exit before the target changes. Everything below relies on the room checks having
    // passed.
    if (!apply || !report.fits()) return report;

    apply_slots(
        target.encryption_keys, keys, WRITABLE_KEYS, [](EncryptionKey&) {},
        [](EncryptionKey& k, int place) { k.index = place; });
    // Contacts and group lists count their index from 1, so place 0 gets index 1; keys and zones
    // use the zero-based place itself.
    apply_slots(
        target.contacts, contacts, MAX_CONTACTS, [](Contact&) {}, [](Contact& c, int place) { c.index = place + 1; });
    apply_slots(
        target.group_lists, groups, MAX_GROUP_LISTS,
        [&](GroupList& g) {
            QStringList members;
            // Two source contacts can map to the same target contact, for instance when both match
            // one existing record; it is then listed once. Members without a mapping drop out.
            for (const QString& c : g.contacts)
                if (const QString m = mapped(map, c); !m.isEmpty() && !members.contains(m)) members << m;
            g.contacts = members;
        },
        [](GroupList& g, int place) { g.index = place + 1; });
    size_t next_position = 0;
    for (const Step<Channel>& s : channels) {
        if (s.action == Action::KEEP) continue;
        Channel copy = *s.source;
        // References are remapped before the REPLACE branch, because a replaced channel also takes
        // over the incoming contact, group list and key.
        copy.contact_uuid = mapped(map, copy.contact_uuid);
        copy.group_list_uuid = mapped(map, copy.group_list_uuid);
        copy.encrypt_uuid = mapped(map, copy.encrypt_uuid);
        if (s.action == Action::REPLACE) {
            copy.uuid = s.existing->uuid;
            copy.position = s.existing->position;
            *s.existing = std::move(copy);
            continue;
        }
        copy.uuid = s.target_uuid;
        if (s.action == Action::RENAME) copy.name = s.new_name;
        // Free positions ascend and the steps follow source order: with 2, 5 and 6 free, two added
        // channels take 2 and 5 in that order.
        copy.position = positions.at(next_position++);
        target.add_channel(std::move(copy));
    }
    apply_slots(
        target.zones, zones, MAX_ZONES,
        [&](Zone& z) {
            Zone fixed = z;
            fixed.channels.clear();
            fixed.scan_list.clear();
            // channels and scan_list run in parallel, so both are rebuilt together. If channels A,
            // B, C have flags true, false, true and B has no mapping, the result is A, C with
            // true, true. A channel beyond the end of scan_list gets true.
            for (qsizetype k = 0; k < z.channels.size(); ++k) {
                const QString m = mapped(map, z.channels[k]);
                if (m.isEmpty() || fixed.channels.contains(m)) continue;
                fixed.channels << m;
                fixed.scan_list << (k < z.scan_list.size() ? z.scan_list[k] : true);
            }
            // The source's values are not carried over, and this also holds when an existing zone
            // is replaced.
            fixed.cur_ch = {0, 0};
            z = fixed;
        },
        [](Zone& z, int place) { z.index = place; });
    report.applied = true;
    return report;
}

QString merge_report_text(const MergeReport& report, int max_lines) {
    QStringList lines;
    lines << counts_line("Channels", report.channels) << counts_line("Contacts", report.contacts)
          << counts_line("Group lists", report.group_lists) << counts_line("Zones", report.zones)
          << counts_line("Encryption keys", report.keys);
    if (!report.fits()) {
        lines << QString() << QStringLiteral("Nothing is imported: the codeplug lacks room.");
        lines << report.no_room;
    }
    QStringList rest;
    if (!report.details.isEmpty()) rest << QString() << report.details;
    if (!report.left_out.isEmpty()) rest << QString() << QStringLiteral("Left out or changed:") << report.left_out;
    // The limit counts blank separators and the heading as lines too. With 12 lines and a limit of
    // 10, ten are kept and "... and 2 more" follows; the counts and the lack-of-room lines are
    // never cut.
    if (max_lines > 0 && rest.size() > max_lines) {
        const qsizetype more = rest.size() - max_lines;
        rest = rest.mid(0, max_lines);
        rest << QStringLiteral("... and %1 more").arg(more);
    }
    return (lines + rest).join('\n');
}

MergeSource read_merge_source(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw Error(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray bytes = file.readAll();
    MergeSource out;
    // The exact size alone selects the image parser. A file of either size is not tried as YAML
    // afterwards, and an error from the parser leaves this function as it is, without the path
    // added below.
    if (bytes.size() == TOTAL_SIZE || bytes.size() == TOTAL_SIZE_LEGACY) {
        out.codeplug = CodeplugParser(bytes).parse();
        out.kind = QStringLiteral("KV-8M codeplug");
        return out;
    }
    try {
        QdmrDocument doc = read_qdmr_yaml(bytes);
        out.codeplug = std::move(doc.codeplug);
        out.notes = doc.notes;
        out.kind = QStringLiteral("qdmr YAML");
    } catch (const Error& e) {
        // Wraps the reader's message so that the user sees which file failed and why it was not
        // accepted as either format.
        throw Error(QStringLiteral("%1: neither a KV-8M codeplug nor a qdmr codeplug (%2)").arg(path, e.message()));
    }
    return out;
}

}  // namespace kv8m
