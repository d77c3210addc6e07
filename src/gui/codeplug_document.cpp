/*
 * Keeps the undo history of an edited codeplug as immutable snapshots and tells listeners what
 * changed between two of them. Edits are made straight on the live codeplug; commit() then
 * captures a snapshot, describes how it differs from the last one, pushes an undo step holding
 * both, and emits the description. Undo and redo write a snapshot back into the live objects and
 * announce the difference the same way. Successive snapshots share the records that stayed equal,
 * so comparing them is mostly a comparison of pointers. Two flags guard re-entry while listeners
 * run: follow-up commits are folded into the current step, and commits during undo or redo are
 * refused.
 */
#include "gui/codeplug_document.h"

#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/record_fields.h"

#include <QHash>
#include <QUndoCommand>
#include <algorithm>
#include <cstring>
#include <variant>

namespace kv8m {

namespace {

// Records are const because several snapshots may point to the same one; an edit is always made on
// a live object, and a changed record gets a new copy in the next snapshot.
template <typename T>
using StateList = std::vector<std::shared_ptr<const T>>;

// Copies the live records, sharing each one that equals its record in `previous`
// (found by uuid; usually at the same place).
template <typename T>
void capture_list(const std::vector<std::shared_ptr<T>>& live, const StateList<T>* previous, StateList<T>& out) {
    out.reserve(live.size());
    QHash<QString, std::shared_ptr<const T>> by_uuid;
    bool indexed = false;
    for (size_t i = 0; i < live.size(); ++i) {
        const T& record = *live[i];
        std::shared_ptr<const T> match;
        if (previous) {
            // Tried first because most edits leave the order alone, so no index is needed.
            // Inserting a record at place 3 shifts those after it, and from there on the lookup
            // goes through the uuid index.
            if (i < previous->size() && (*previous)[i]->uuid == record.uuid) {
                match = (*previous)[i];
            } else {
                // Built at the first record that is not at its old place, and then used for the
                // rest of the list.
                if (!indexed) {
                    for (const auto& old : *previous) by_uuid.insert(old->uuid, old);
                    indexed = true;
                }
                match = by_uuid.value(record.uuid);
            }
        }
        // Only a fully equal record is shared. With the uuid alone as the test, an edited record
        // would keep its old content in the new snapshot and the edit would go unseen.
        if (match && *match == record)
            out.push_back(match);
        else
            out.push_back(std::make_shared<const T>(record));
    }
}

// Writes the state's records into the live list, keeping the live object of each
// uuid that stays (each object used once).
template <typename T>
void restore_list(std::vector<std::shared_ptr<T>>& live, const StateList<T>& state) {
    // Reusing the live objects keeps pointers to them valid across undo and redo. A record that
    // was deleted and comes back through undo is a new object with the old uuid.
    QHash<QString, std::shared_ptr<T>> by_uuid;
    by_uuid.reserve(qsizetype(live.size()));
    for (const auto& record : live) by_uuid.insert(record->uuid, record);
    std::vector<std::shared_ptr<T>> out;
    out.reserve(state.size());
    for (const auto& saved : state) {
        auto it = by_uuid.find(saved->uuid);
        if (it != by_uuid.end() && it.value()) {
            // An equal record is not written, so restoring a snapshot touches just the objects
            // that differ.
            if (!(*it.value() == *saved)) *it.value() = *saved;
            out.push_back(it.value());
            // Marks the object as used: a second saved record with the same uuid then gets an
            // object of its own instead of the list holding one object twice.
            it.value() = nullptr;
        } else {
            out.push_back(std::make_shared<T>(*saved));
        }
    }
    live = std::move(out);
}

// Compares the text, not the pointers, since equal names may come from different string literals.
bool holds_name(const std::vector<const char*>& names, const char* name) {
    for (const char* n : names)
        if (std::strcmp(n, name) == 0) return true;
    return false;
}

// Lists the fields in which two versions of one record differ: the field table's,
// then the members named one by one. Whatever differs beyond them makes the list
// empty (the record changed as a whole), so a member no one named is never missed.
template <typename T>
class FieldDiff {
public:
    // Works on a copy of `after`, while `before` and the output list are held by reference and
    // must outlive this object. Each difference found is named and then undone in the copy, so
    // what is left for finish() to see is whatever nobody named.
    FieldDiff(const T& before, const T& after, std::vector<const char*>& out)
        : _before(before), _rest(after), _out(out) {}

    FieldDiff& table(const std::vector<RecordField<T>>& fields) {
        for (const RecordField<T>& f : fields) {
            if (f.type == FieldType::TEXT || f.type == FieldType::REFERENCE) {
                if (f.get_text(_before) == f.get_text(_rest)) continue;
                f.set_text(_rest, f.get_text(_before));
            } else if (f.type == FieldType::TONE) {
                if (_before.*f.tone == _rest.*f.tone) continue;
                _rest.*f.tone = _before.*f.tone;
            } else {
                // A field lacking a getter or setter can't be compared or set back here. If it
                // differs, the copy stays unequal to `before` and finish() reports the record as
                // changed as a whole.
                if (!f.get || !f.set || f.get(_before) == f.get(_rest)) continue;
                f.set(_rest, f.get(_before));
            }
            _out.push_back(f.name);
        }
        return *this;
    }
    template <typename M>
    FieldDiff& member(const char* name, M T::*m) {
        if (!(_before.*m == _rest.*m)) {
            _out.push_back(name);
            _rest.*m = _before.*m;
        }
        return *this;
    }
    // `after` with the listed fields set back equals `before`, or the list goes.
    void finish() {
        if (!(_rest == _before)) _out.clear();
    }

private:
    const T& _before;
    T _rest;  // `after`, its listed fields set back to `before`
    std::vector<const char*>& _out;
};

// The names are stored as bare pointers in the change, so they have to be string literals or table
// entries that outlive it. Members outside the field table are named here; leaving one out is not
// an error, but a change to it then empties the list and listeners must treat every field as
// changed.
void changed_fields(const Channel& a, const Channel& b, std::vector<const char*>& out) {
    FieldDiff(a, b, out).table(channel_field_table()).member("position", &Channel::position).finish();
}
void changed_fields(const Contact& a, const Contact& b, std::vector<const char*>& out) {
    FieldDiff(a, b, out).table(contact_field_table()).member("index", &Contact::index).finish();
}
void changed_fields(const GroupList& a, const GroupList& b, std::vector<const char*>& out) {
    FieldDiff(a, b, out)
        .table(group_list_field_table())
        .member("index", &GroupList::index)
        .member("contacts", &GroupList::contacts)
        .finish();
}
// Setting `channels` back in the copy matters as much as naming it: otherwise a zone whose name
// and members both changed would lose the whole list in finish().
void changed_fields(const Zone& a, const Zone& b, std::vector<const char*>& out) {
    FieldDiff(a, b, out)
        .table(zone_field_table())
        .member("index", &Zone::index)
        .member("channels", &Zone::channels)
        .member("scan_list", &Zone::scan_list)
        .member("cur_ch", &Zone::cur_ch)
        .finish();
}
void changed_fields(const EncryptionKey& a, const EncryptionKey& b, std::vector<const char*>& out) {
    FieldDiff(a, b, out).table(encryption_key_field_table()).member("index", &EncryptionKey::index).finish();
}

template <typename T>
RecordChange record_change(RecordKind kind, const T& before, const T& after, RecordChangeFlags how) {
    // `fields` stays empty for a record that only moved as well as for one changed as a whole; the
    // CHANGED flag in `how` tells the two apart.
    RecordChange change{kind, after.uuid, how, {}};
    if (how & RecordChangeFlag::CHANGED) changed_fields(before, after, change.fields);
    return change;
}

// The records in which two lists differ. States share every record that stayed
// equal, so equal pointers are the same record unchanged.
template <typename T>
void describe_list(RecordKind kind, const StateList<T>& a, const StateList<T>& b, std::vector<RecordChange>& out) {
    // Identity is the uuid; the pointer test just answers sooner for records both states share.
    const auto same_uuid = [](const auto& x, const auto& y) { return x == y || x->uuid == y->uuid; };
    const auto compare = [&](const auto& x, const auto& y, std::vector<RecordChange>& into) {
        if (x != y && !(*x == *y)) into.push_back(record_change(kind, *x, *y, RecordChangeFlag::CHANGED));
    };
    // An edit keeps the records where they stand before and after the records it
    // added, removed or moved: those ends are compared place by place, the rest by uuid.
    const size_t shorter = std::min(a.size(), b.size());
    // Example: from [A,B,C,D] to [A,C,B,D] the head is A and the tail is D, leaving B and C to be
    // matched by uuid. For a plain deletion, [A,B,C] to [A,C], only B is left in the middle, so C
    // is not taken for moved although its place changed.
    size_t head = 0;
    for (; head < shorter && same_uuid(a[head], b[head]); ++head) compare(a[head], b[head], out);
    // Both lists were walked to their end, so nothing was added, removed or moved. Equal lengths
    // alone would not show that.
    if (head == a.size() && head == b.size()) return;
    // Limited to what the head left over in the shorter list, so that no record is counted in both
    // ends.
    size_t tail = 0;
    std::vector<RecordChange> tail_changes;
    for (; tail < shorter - head && same_uuid(a[a.size() - 1 - tail], b[b.size() - 1 - tail]); ++tail)
        compare(a[a.size() - 1 - tail], b[b.size() - 1 - tail], tail_changes);
    const size_t a_end = a.size() - tail, b_end = b.size() - tail;

    QHash<QString, size_t> place_in_a;
    place_in_a.reserve(qsizetype(a_end - head));
    for (size_t i = head; i < a_end; ++i) place_in_a.insert(a[i]->uuid, i);
    // The place of each record of `a` among those `b` still holds (-1: removed).
    std::vector<qsizetype> rank_in_a(a.size(), -1);
    // Zero is only a mark for "still present"; the next loop replaces it with the real rank.
    for (size_t j = head; j < b_end; ++j)
        if (auto it = place_in_a.constFind(b[j]->uuid); it != place_in_a.cend()) rank_in_a[it.value()] = 0;
    // Ranks count only the survivors. Without that, an addition or removal in the middle would
    // make every survivor after it look moved.
    qsizetype rank = 0;
    for (size_t i = head; i < a_end; ++i)
        if (rank_in_a[i] >= 0) rank_in_a[i] = rank++;

    // Counts the survivors again, now in the order of `b`. In the example above, C comes first
    // with rank 1 and B second with rank 0, so both are reported as moved.
    rank = 0;
    for (size_t j = head; j < b_end; ++j) {
        const auto& record = b[j];
        const auto it = place_in_a.constFind(record->uuid);
        if (it == place_in_a.cend()) {
            out.push_back(RecordChange{kind, record->uuid, RecordChangeFlag::ADDED, {}});
            continue;
        }
        const auto& old = a[it.value()];
        RecordChangeFlags how;
        // The increment has to happen for each survivor, moved or not, and is skipped for added
        // records by the `continue` above.
        if (rank_in_a[it.value()] != rank++) how |= RecordChangeFlag::MOVED;
        if (old != record && !(*old == *record)) how |= RecordChangeFlag::CHANGED;
        if (how) out.push_back(record_change(kind, *old, *record, how));
    }
    // The tail's changes were found from the end backwards.
    out.insert(out.end(), std::make_move_iterator(tail_changes.rbegin()), std::make_move_iterator(tail_changes.rend()));
    // Removed records come last and carry the uuid they had in `a`, as `b` has no such record.
    for (size_t i = head; i < a_end; ++i)
        if (rank_in_a[i] < 0) out.push_back(RecordChange{kind, a[i]->uuid, RecordChangeFlag::REMOVED, {}});
}

// The lists differ (stops at the first difference).
template <typename T>
bool lists_differ(const StateList<T>& a, const StateList<T>& b) {
    if (a.size() != b.size()) return true;
    // Shared records pass on the pointer test, so a full comparison is made only for records that
    // were copied anew.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(*a[i] == *b[i])) return true;
    return false;
}

// The settings members that differ, by their table names.
void describe_settings(const std::optional<RadioSettings>& a, const std::optional<RadioSettings>& b,
                       std::vector<const char*>& out) {
    // Settings that appear or vanish have no counterpart to compare by field, so the record is
    // named as a whole.
    if (a.has_value() != b.has_value()) {
        out.push_back(CodeplugChange::SETTINGS_RECORD);
        return;
    }
    if (!a || *a == *b) return;
    for (const SettingField& f : settings_fields())
        std::visit(
            [&](auto member) {
                if (!((*a).*member == (*b).*member)) out.push_back(f.name);
            },
            f.member);
    // The settings differ in a member the table does not list; an empty list would pass for no
    // change at all.
    if (out.empty()) out.push_back(CodeplugChange::SETTINGS_RECORD);
}

// The live records equal those of the state, in the same order.
template <typename T>
bool same_records(const std::vector<std::shared_ptr<T>>& live, const StateList<T>& state) {
    // Live objects are never the snapshot's own, so there is no pointer shortcut and every record
    // is compared by value.
    if (live.size() != state.size()) return false;
    for (size_t i = 0; i < live.size(); ++i)
        if (!(*live[i] == *state[i])) return false;
    return true;
}

// Makes new objects, so the copy can be edited without altering the snapshot.
template <typename T>
std::vector<std::shared_ptr<T>> copy_list(const StateList<T>& state) {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(state.size());
    for (const auto& record : state) out.push_back(std::make_shared<T>(*record));
    return out;
}

}  // namespace

// `previous` may be null, in which case every record is copied. Passing the last state is what
// makes the sharing work, and with it the quick comparisons in describe() and difference().
std::shared_ptr<const CodeplugState> CodeplugState::capture(const Codeplug& codeplug, const CodeplugState* previous) {
    auto state = std::make_shared<CodeplugState>();
    capture_list(codeplug.channels, previous ? &previous->channels : nullptr, state->channels);
    capture_list(codeplug.contacts, previous ? &previous->contacts : nullptr, state->contacts);
    capture_list(codeplug.group_lists, previous ? &previous->group_lists : nullptr, state->group_lists);
    capture_list(codeplug.zones, previous ? &previous->zones : nullptr, state->zones);
    capture_list(codeplug.encryption_keys, previous ? &previous->encryption_keys : nullptr, state->encryption_keys);
    state->settings = codeplug.settings;
    state->cfg_data = codeplug.cfg_data;
    state->fm_data = codeplug.fm_data;
    state->dtmf_names_data = codeplug.dtmf_names_data;
    return state;
}

// Overwrites the codeplug, including edits no snapshot holds; the snapshot itself stays unchanged
// and can be restored again.
void CodeplugState::restore(Codeplug& codeplug) const {
    restore_list(codeplug.channels, channels);
    restore_list(codeplug.contacts, contacts);
    restore_list(codeplug.group_lists, group_lists);
    restore_list(codeplug.zones, zones);
    restore_list(codeplug.encryption_keys, encryption_keys);
    // Assigned in place: the settings tabs edit the record they were given.
    if (settings && codeplug.settings)
        *codeplug.settings = *settings;
    else
        codeplug.settings = settings;
    codeplug.cfg_data = cfg_data;
    codeplug.fm_data = fm_data;
    codeplug.dtmf_names_data = dtmf_names_data;
}

// Unlike restore(), this yields a separate codeplug that shares no record object with the live one
// or with the snapshot.
Codeplug CodeplugState::to_codeplug() const {
    Codeplug codeplug;
    codeplug.channels = copy_list(channels);
    codeplug.contacts = copy_list(contacts);
    codeplug.group_lists = copy_list(group_lists);
    codeplug.zones = copy_list(zones);
    codeplug.encryption_keys = copy_list(encryption_keys);
    codeplug.settings = settings;
    codeplug.cfg_data = cfg_data;
    codeplug.fm_data = fm_data;
    codeplug.dtmf_names_data = dtmf_names_data;
    return codeplug;
}

// The direction counts: `a` is the earlier state and `b` the later, so swapping them turns
// additions into removals.
CodeplugChange CodeplugState::describe(const CodeplugState& a, const CodeplugState& b) {
    CodeplugChange change;
    describe_list(RecordKind::CHANNEL, a.channels, b.channels, change.records);
    describe_list(RecordKind::CONTACT, a.contacts, b.contacts, change.records);
    describe_list(RecordKind::GROUP_LIST, a.group_lists, b.group_lists, change.records);
    describe_list(RecordKind::ZONE, a.zones, b.zones, change.records);
    describe_list(RecordKind::ENCRYPTION_KEY, a.encryption_keys, b.encryption_keys, change.records);
    describe_settings(a.settings, b.settings, change.settings_fields);
    change.config_block = a.cfg_data != b.cfg_data;
    change.dtmf_names = a.dtmf_names_data != b.dtmf_names_data;
    change.fm = a.fm_data != b.fm_data;
    return change;
}

// Cheaper than describe() because each list is left at its first difference. An empty result means
// the states are equal, which mergeWith() relies on.
CodeplugParts CodeplugState::difference(const CodeplugState& a, const CodeplugState& b) {
    // The parts describe() would name, without listing the records.
    CodeplugParts parts;
    if (lists_differ(a.channels, b.channels)) parts |= CodeplugPart::CHANNELS;
    if (lists_differ(a.contacts, b.contacts)) parts |= CodeplugPart::CONTACTS;
    if (lists_differ(a.group_lists, b.group_lists)) parts |= CodeplugPart::GROUP_LISTS;
    if (lists_differ(a.zones, b.zones)) parts |= CodeplugPart::ZONES;
    if (lists_differ(a.encryption_keys, b.encryption_keys)) parts |= CodeplugPart::ENCRYPTION_KEYS;
    if (a.settings != b.settings || a.cfg_data != b.cfg_data || a.dtmf_names_data != b.dtmf_names_data)
        parts |= CodeplugPart::SETTINGS;
    if (a.fm_data != b.fm_data) parts |= CodeplugPart::FM;
    return parts;
}

// ---- the change description ----------------------------------------------------------

CodeplugParts part_of(RecordKind kind) {
    // A FILE record belongs to no part, so a change of whole parts never covers it.
    switch (kind) {
        case RecordKind::DTMF_CODE: return CodeplugPart::SETTINGS;
        case RecordKind::FM_PRESET: return CodeplugPart::FM;
        case RecordKind::FILE: return {};
        default: return CodeplugParts(part_bit(kind));
    }
}

// An empty field list on a changed record means "changed as a whole", so every name answers yes.
// Records that were only added, removed or moved answer no.
bool RecordChange::has_field(const char* name) const {
    return (how & RecordChangeFlag::CHANGED) && (fields.empty() || holds_name(fields, name));
}

// For changes known only by part: no record is listed, and the queries below answer yes for
// whatever falls in these parts.
CodeplugChange CodeplugChange::of_parts(CodeplugParts parts) {
    CodeplugChange change;
    change.whole = parts;
    return change;
}

// Condenses the details to part flags; the `changed` signal carries this result.
CodeplugParts CodeplugChange::parts() const {
    CodeplugParts out = whole;
    for (const RecordChange& r : records) out |= part_of(r.kind);
    if (!settings_fields.empty() || config_block || dtmf_names) out |= CodeplugPart::SETTINGS;
    if (fm) out |= CodeplugPart::FM;
    return out;
}

// A part changed as a whole counts as every sort of change to its records, whatever `how` asks
// for.
bool CodeplugChange::any(RecordKind kind, RecordChangeFlags how) const {
    if (whole & part_of(kind)) return true;
    for (const RecordChange& r : records)
        if (r.kind == kind && (r.how & how)) return true;
    return false;
}

bool CodeplugChange::list_changed(RecordKind kind) const {
    return any(kind, RecordChangeFlag::ADDED | RecordChangeFlag::REMOVED | RecordChangeFlag::MOVED);
}

// Looks at changed records only. A caller that also depends on records coming, going or changing
// order needs list_changed() as well.
bool CodeplugChange::field_changed(RecordKind kind, std::initializer_list<const char*> names) const {
    if (whole & part_of(kind)) return true;
    for (const RecordChange& r : records) {
        if (r.kind != kind) continue;
        for (const char* name : names)
            if (r.has_field(name)) return true;
    }
    return false;
}

// The pointer leads into `records` and is valid only as long as this change is alive and its list
// unmodified. Null does not prove the record untouched: with a whole part changed nothing is
// listed, which is why touches() checks that too.
const RecordChange* CodeplugChange::find(RecordKind kind, const QString& uuid) const {
    for (const RecordChange& r : records)
        if (r.kind == kind && r.uuid == uuid) return &r;
    return nullptr;
}

bool CodeplugChange::touches(RecordKind kind, const QString& uuid) const {
    return (whole & part_of(kind)) || find(kind, uuid);
}

// A change to the config block or the DTMF names alone answers no here, although parts() then
// reports SETTINGS.
bool CodeplugChange::setting_changed(std::initializer_list<const char*> names) const {
    if (whole & CodeplugPart::SETTINGS) return true;
    if (holds_name(settings_fields, SETTINGS_RECORD)) return true;
    for (const char* name : names)
        if (holds_name(settings_fields, name)) return true;
    return false;
}

// ---- the undo step ---------------------------------------------------------------------

// One edit: the states before and after it. The edit was made before the step is
// pushed, so the first redo (the push) has nothing to do.
class StateCommand : public QUndoCommand {
public:
    // QUndoStack offers a new command to the top one only when both ids are equal and not -1, so
    // steps without a merge key always stay separate.
    static constexpr int MERGING_ID = 1;

    StateCommand(CodeplugDocument* document, const QString& text, const QString& merge_key,
                 std::shared_ptr<const CodeplugState> before, std::shared_ptr<const CodeplugState> after)
        : QUndoCommand(text),
          _document(document),
          _merge_key(merge_key),
          _before(std::move(before)),
          _after(std::move(after)) {}

    int id() const override { return _merge_key.isEmpty() ? -1 : MERGING_ID; }

    // The merged step keeps its own `_before` and takes the newer `_after`: typing A, AB, ABC
    // under one key leaves a single step that undoes all three. The cast is sound because the
    // stack merges only commands with the same id.
    bool mergeWith(const QUndoCommand* other) override {
        const auto* next = static_cast<const StateCommand*>(other);
        if (next->_merge_key != _merge_key) return false;
        _after = next->_after;
        setText(next->text());
        // Typed back to where it started: the step changes nothing any more.
        if (!CodeplugState::difference(*_before, *_after)) setObsolete(true);
        return true;
    }

    // A follow-up edit made while the tabs took in this one belongs to it.
    void amend(std::shared_ptr<const CodeplugState> after) { _after = std::move(after); }

    void undo() override { _document->_apply(_before); }
    void redo() override {
        if (_pushed) _document->_apply(_after);
        _pushed = true;
    }

private:
    // Not owned; the document holds the stack these commands live in.
    CodeplugDocument* _document;
    QString _merge_key;
    std::shared_ptr<const CodeplugState> _before, _after;
    // False until the push runs redo() for the first time; from then on redo() really applies
    // `_after`.
    bool _pushed = false;
};

// ---- the document -------------------------------------------------------------------------

CodeplugDocument::CodeplugDocument(QObject* parent) : QObject(parent) {
    // Lets the signals' argument types be used in queued connections and in QVariant.
    qRegisterMetaType<CodeplugParts>();
    qRegisterMetaType<CodeplugChange>();
}

CodeplugDocument::~CodeplugDocument() = default;

// The old steps go first, as their snapshots belong to the codeplug being replaced. A null
// codeplug leaves no state, and commit() then does nothing. Listeners get only was_reset, with
// _last_change covering every part.
void CodeplugDocument::reset(const CodeplugPtr& codeplug, const std::optional<QString>& path) {
    _stack.clear();
    _codeplug = codeplug;
    _path = path;
    _state = codeplug ? CodeplugState::capture(*codeplug) : nullptr;
    _last_change = std::make_shared<const CodeplugChange>(CodeplugChange::of_parts(ALL_CODEPLUG_PARTS));
    _stack.setClean();
    emit was_reset();
}

// Edits not yet committed are part of what was saved, so they are taken into the state first,
// without an undo step of their own.
void CodeplugDocument::mark_saved() {
    resync();
    _stack.setClean();
}

// Leaves the stack with no clean position, so undoing cannot bring the document back to "saved";
// only a later setClean() does.
void CodeplugDocument::mark_unsaved() { _stack.resetClean(); }

// Compares the live codeplug with the last recorded state by value and changes neither. Without a
// codeplug or a state there is nothing to record.
bool CodeplugDocument::has_unrecorded_edits() const {
    if (!_codeplug || !_state) return false;
    const Codeplug& live = *_codeplug;
    const CodeplugState& state = *_state;
    return !same_records(live.channels, state.channels) || !same_records(live.contacts, state.contacts) ||
           !same_records(live.group_lists, state.group_lists) || !same_records(live.zones, state.zones) ||
           !same_records(live.encryption_keys, state.encryption_keys) || live.settings != state.settings ||
           live.cfg_data != state.cfg_data || live.fm_data != state.fm_data ||
           live.dtmf_names_data != state.dtmf_names_data;
}

// Moves the recorded state up to the live codeplug without a step or a signal, so the next
// commit() describes only what is edited after this.
void CodeplugDocument::resync() {
    if (_codeplug) _state = CodeplugState::capture(*_codeplug, _state.get());
}

// Call it after the edit has been made on the live codeplug. Returns true only if something
// differed from the last recorded state; `source` is passed on to the listeners as it is.
bool CodeplugDocument::commit(const QString& text, const QString& merge_key, QObject* source) {
    // What a tab changes while it shows an undone or redone state is taken in
    // after the step (_apply), not recorded as a step of its own.
    if (!_codeplug || _applying) return false;
    std::shared_ptr<const CodeplugState> after = CodeplugState::capture(*_codeplug, _state.get());
    CodeplugChange change = _state ? CodeplugState::describe(*_state, *after)
                                   : CodeplugChange::of_parts(ALL_CODEPLUG_PARTS);
    if (change.is_empty()) return false;
    // The state advances before anyone is told, so a listener that commits in turn is compared
    // with this edit already included.
    std::shared_ptr<const CodeplugState> before = std::exchange(_state, after);
    // The last applied step sits just below the index; at index 0 there is none, and the edit gets
    // a step of its own.
    const QUndoCommand* top = _stack.index() > 0 ? _stack.command(_stack.index() - 1) : nullptr;
    if (_notifying && top) {
        // A tab followed another tab's edit (a list that lost its entry): one step.
        static_cast<StateCommand*>(const_cast<QUndoCommand*>(top))->amend(after);
    } else {
        // The stack takes ownership and may merge the command into the top one and delete it, so
        // it is not used after this. The push calls redo(), which leaves the codeplug alone the
        // first time.
        _stack.push(new StateCommand(this, text, merge_key, std::move(before), std::move(after)));
    }
    // The old value is put back rather than false: when a nested commit ends, the outer one is
    // still notifying and later follow-ups must still join its step.
    const bool was_notifying = std::exchange(_notifying, true);
    _announce(std::move(change), source);
    _notifying = was_notifying;
    return true;
}

void CodeplugDocument::_announce(CodeplugChange change, QObject* source) {
    // Kept here for the listeners: one that commits a follow-up announces that one
    // while this is still being heard.
    const auto heard = std::make_shared<const CodeplugChange>(std::move(change));
    // A nested commit replaces _last_change, so the local pointer keeps this change alive until
    // both signals below have been delivered.
    _last_change = heard;
    emit records_changed(*heard, source);
    emit changed(heard->parts(), source);
}

// Called by undo() and redo(). The live codeplug is captured and compared before the restore,
// since afterwards the difference would be gone.
void CodeplugDocument::_apply(const std::shared_ptr<const CodeplugState>& state) {
    if (!_codeplug) return;
    // Anything the codeplug holds beyond the last recorded state is compared too,
    // so tabs refresh whatever the restore touches.
    const std::shared_ptr<const CodeplugState> live = CodeplugState::capture(*_codeplug, _state.get());
    CodeplugChange change = CodeplugState::describe(*live, *state);
    state->restore(*_codeplug);
    // Set before the announcement so that listeners find the recorded state in step with the
    // codeplug.
    _state = state;
    if (change.is_empty()) return;
    // Makes commit() refuse whatever listeners try to record while they refresh; a step pushed at
    // this point would cut off the redo history.
    const bool was_applying = std::exchange(_applying, true);
    _announce(std::move(change), nullptr);
    _applying = was_applying;
    // Takes in what listeners altered meanwhile, so it does not turn up as part of the user's next
    // edit.
    resync();
}

}  // namespace kv8m
