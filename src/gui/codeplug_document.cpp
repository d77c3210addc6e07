#include "gui/codeplug_document.h"

#include <QHash>
#include <QUndoCommand>

namespace kv8m {

namespace {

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
            if (i < previous->size() && (*previous)[i]->uuid == record.uuid) {
                match = (*previous)[i];
            } else {
                if (!indexed) {
                    for (const auto& old : *previous) by_uuid.insert(old->uuid, old);
                    indexed = true;
                }
                match = by_uuid.value(record.uuid);
            }
        }
        if (match && *match == record) out.push_back(match);
        else out.push_back(std::make_shared<const T>(record));
    }
}

// Writes the state's records into the live list, keeping the live object of each
// uuid that stays (each object used once).
template <typename T>
void restore_list(std::vector<std::shared_ptr<T>>& live, const StateList<T>& state) {
    QHash<QString, std::shared_ptr<T>> by_uuid;
    by_uuid.reserve(qsizetype(live.size()));
    for (const auto& record : live) by_uuid.insert(record->uuid, record);
    std::vector<std::shared_ptr<T>> out;
    out.reserve(state.size());
    for (const auto& saved : state) {
        auto it = by_uuid.find(saved->uuid);
        if (it != by_uuid.end() && it.value()) {
            if (!(*it.value() == *saved)) *it.value() = *saved;
            out.push_back(it.value());
            it.value() = nullptr;
        } else {
            out.push_back(std::make_shared<T>(*saved));
        }
    }
    live = std::move(out);
}

template <typename T>
bool lists_differ(const StateList<T>& a, const StateList<T>& b) {
    if (a.size() != b.size()) return true;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && !(*a[i] == *b[i])) return true;
    return false;
}

// The live records equal those of the state, in the same order.
template <typename T>
bool same_records(const std::vector<std::shared_ptr<T>>& live, const StateList<T>& state) {
    if (live.size() != state.size()) return false;
    for (size_t i = 0; i < live.size(); ++i)
        if (!(*live[i] == *state[i])) return false;
    return true;
}

template <typename T>
std::vector<std::shared_ptr<T>> copy_list(const StateList<T>& state) {
    std::vector<std::shared_ptr<T>> out;
    out.reserve(state.size());
    for (const auto& record : state) out.push_back(std::make_shared<T>(*record));
    return out;
}

}  // namespace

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

void CodeplugState::restore(Codeplug& codeplug) const {
    restore_list(codeplug.channels, channels);
    restore_list(codeplug.contacts, contacts);
    restore_list(codeplug.group_lists, group_lists);
    restore_list(codeplug.zones, zones);
    restore_list(codeplug.encryption_keys, encryption_keys);
    // Assigned in place: the settings tabs edit the record they were given.
    if (settings && codeplug.settings) *codeplug.settings = *settings;
    else codeplug.settings = settings;
    codeplug.cfg_data = cfg_data;
    codeplug.fm_data = fm_data;
    codeplug.dtmf_names_data = dtmf_names_data;
}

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

CodeplugParts CodeplugState::difference(const CodeplugState& a, const CodeplugState& b) {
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

// ---- the undo step ---------------------------------------------------------------------

// One edit: the states before and after it. The edit was made before the step is
// pushed, so the first redo (the push) has nothing to do.
class StateCommand : public QUndoCommand {
public:
    static constexpr int MERGING_ID = 1;

    StateCommand(CodeplugDocument* document, const QString& text, const QString& merge_key,
                 std::shared_ptr<const CodeplugState> before, std::shared_ptr<const CodeplugState> after)
        : QUndoCommand(text), _document(document), _merge_key(merge_key), _before(std::move(before)),
          _after(std::move(after)) {}

    int id() const override { return _merge_key.isEmpty() ? -1 : MERGING_ID; }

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
    CodeplugDocument* _document;
    QString _merge_key;
    std::shared_ptr<const CodeplugState> _before, _after;
    bool _pushed = false;
};

// ---- the document -------------------------------------------------------------------------

CodeplugDocument::CodeplugDocument(QObject* parent) : QObject(parent) {
    qRegisterMetaType<CodeplugParts>();
}

CodeplugDocument::~CodeplugDocument() = default;

void CodeplugDocument::reset(const CodeplugPtr& codeplug, const std::optional<QString>& path) {
    _stack.clear();
    _codeplug = codeplug;
    _path = path;
    _state = codeplug ? CodeplugState::capture(*codeplug) : nullptr;
    _stack.setClean();
    emit was_reset();
}

void CodeplugDocument::mark_saved() {
    resync();
    _stack.setClean();
}

void CodeplugDocument::mark_unsaved() { _stack.resetClean(); }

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

void CodeplugDocument::resync() {
    if (_codeplug) _state = CodeplugState::capture(*_codeplug, _state.get());
}

bool CodeplugDocument::commit(const QString& text, const QString& merge_key, QObject* source) {
    // What a tab changes while it shows an undone or redone state is taken in
    // after the step (_apply), not recorded as a step of its own.
    if (!_codeplug || _applying) return false;
    std::shared_ptr<const CodeplugState> after = CodeplugState::capture(*_codeplug, _state.get());
    const CodeplugParts parts = _state ? CodeplugState::difference(*_state, *after) : ALL_CODEPLUG_PARTS;
    if (!parts) return false;
    std::shared_ptr<const CodeplugState> before = std::exchange(_state, after);
    const QUndoCommand* top = _stack.index() > 0 ? _stack.command(_stack.index() - 1) : nullptr;
    if (_notifying && top) {
        // A tab followed another tab's edit (a list that lost its entry): one step.
        static_cast<StateCommand*>(const_cast<QUndoCommand*>(top))->amend(after);
    } else {
        _stack.push(new StateCommand(this, text, merge_key, std::move(before), std::move(after)));
    }
    const bool was_notifying = std::exchange(_notifying, true);
    emit changed(parts, source);
    _notifying = was_notifying;
    return true;
}

void CodeplugDocument::_apply(const std::shared_ptr<const CodeplugState>& state) {
    if (!_codeplug) return;
    // Anything the codeplug holds beyond the last recorded state is compared too,
    // so tabs refresh whatever the restore touches.
    const std::shared_ptr<const CodeplugState> live = CodeplugState::capture(*_codeplug, _state.get());
    const CodeplugParts parts = CodeplugState::difference(*live, *state);
    state->restore(*_codeplug);
    _state = state;
    if (!parts) return;
    const bool was_applying = std::exchange(_applying, true);
    emit changed(parts, nullptr);
    _applying = was_applying;
    resync();
}

}  // namespace kv8m
