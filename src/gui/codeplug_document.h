#pragma once
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/where_used.h"

#include <QFlags>
#include <QObject>
#include <QString>
#include <QUndoStack>
#include <memory>
#include <optional>
#include <vector>

// The document the editor works on: the loaded codeplug, the file it belongs to and
// one undo stack holding every edit made to it.
//
// Undo works on states: after each edit the document takes a state of the whole
// codeplug, and an undo step holds the state before and after the edit. A state
// holds its records as immutable copies and shares every record that did not change
// with the state before it, so a step costs one copy of the records it touched.
// Restoring a state writes it back into the live records, keeping the record
// objects of the uuids that stay, so tabs that hold a record keep holding the right one.
namespace kv8m {

using CodeplugPtr = std::shared_ptr<Codeplug>;

// The bit of a record kind in CodeplugParts.
constexpr unsigned part_bit(RecordKind kind) { return 1u << unsigned(kind); }

// The parts of a codeplug a change can touch, one per record kind that has a part of
// its own; tabs refresh by them.
enum class CodeplugPart : unsigned {
    CHANNELS = part_bit(RecordKind::CHANNEL),
    CONTACTS = part_bit(RecordKind::CONTACT),
    GROUP_LISTS = part_bit(RecordKind::GROUP_LIST),
    ZONES = part_bit(RecordKind::ZONE),
    ENCRYPTION_KEYS = part_bit(RecordKind::ENCRYPTION_KEY),
    // The settings record (the DTMF codes and names included), the raw configuration
    // and the DTMF names block.
    SETTINGS = part_bit(RecordKind::SETTINGS),
    FM = part_bit(RecordKind::FM),  // the FM block (its presets included)
};
Q_DECLARE_FLAGS(CodeplugParts, CodeplugPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(CodeplugParts)
inline constexpr CodeplugParts ALL_CODEPLUG_PARTS =
    CodeplugParts(part_bit(RecordKind::CHANNEL) | part_bit(RecordKind::CONTACT) | part_bit(RecordKind::GROUP_LIST) |
                  part_bit(RecordKind::ZONE) | part_bit(RecordKind::ENCRYPTION_KEY) | part_bit(RecordKind::SETTINGS) |
                  part_bit(RecordKind::FM));

// The part a record kind belongs to: its own, SETTINGS for a DTMF code, FM for an FM
// preset, none for the file.
CodeplugParts part_of(RecordKind kind);

// How one record differs between two states.
enum class RecordChangeFlag : unsigned {
    ADDED = 0x1,
    REMOVED = 0x2,
    CHANGED = 0x4,  // a field differs
    MOVED = 0x8,    // its order among the records of both states differs
};
Q_DECLARE_FLAGS(RecordChangeFlags, RecordChangeFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(RecordChangeFlags)

// What changed in one record (channel, contact, group list, zone or key).
struct RecordChange {
    RecordKind kind = RecordKind::CHANNEL;
    QString uuid;
    RecordChangeFlags how;
    // CHANGED: the fields that differ, by their field-table names (record_fields.h),
    // plus "index" and the lists the tables leave to the kind ("contacts" of a group
    // list; "channels", "scan_list", "cur_ch" of a zone). Empty: the record as a whole
    // (channels, and any difference the names do not cover).
    std::vector<const char*> fields;

    // The field changed (a whole-record change counts for every field).
    bool has_field(const char* name) const;
};

// What one change did to the codeplug: computed from the states before and after
// it (CodeplugState::describe), or "everything of these parts" (a load, a caller
// that only knows the parts).
struct CodeplugChange {
    // Records that differ: by kind, then in the order of the state after (removed
    // records after the others of their kind).
    std::vector<RecordChange> records;
    // The settings record: the RadioSettings members that differ (settings_fields()
    // names, dtmf_codes and dtmf_names included); SETTINGS_RECORD when the record
    // came or went as a whole.
    std::vector<const char*> settings_fields;
    bool config_block = false;  // the raw configuration block
    bool dtmf_names = false;    // the DTMF names block
    bool fm = false;            // the FM block
    // Every record and block of these parts counts as changed.
    CodeplugParts whole;

    static constexpr const char* SETTINGS_RECORD = "*";

    // Everything of `parts` changed.
    static CodeplugChange of_parts(CodeplugParts parts);

    // The coarse parts (the records' kinds, SETTINGS for the settings record, the
    // configuration and the DTMF names, FM for the FM block).
    CodeplugParts parts() const;
    bool is_empty() const { return !parts(); }
    // Some record of `kind` changed in one of the ways of `how`.
    bool any(RecordKind kind, RecordChangeFlags how = RecordChangeFlags(0xF)) const;
    // Records of `kind` came, went or moved: a list of them is to be read again.
    bool list_changed(RecordKind kind) const;
    // Some record of `kind` changed one of `fields` (a whole-record change counts).
    bool field_changed(RecordKind kind, std::initializer_list<const char*> fields) const;
    // The record of `kind` with `uuid` changed in any way (also true when all of its
    // part changed).
    bool touches(RecordKind kind, const QString& uuid) const;
    // The change of that record, or null (also when only `whole` names its part).
    const RecordChange* find(RecordKind kind, const QString& uuid) const;
    // One of the settings fields changed (true for a whole SETTINGS part too).
    bool setting_changed(std::initializer_list<const char*> names) const;
    // Some field of the settings record changed (or the whole SETTINGS part).
    bool settings_changed() const { return !settings_fields.empty() || (whole & CodeplugPart::SETTINGS); }
};

// An immutable state of a codeplug (see above).
struct CodeplugState {
    std::vector<std::shared_ptr<const Channel>> channels;
    std::vector<std::shared_ptr<const Contact>> contacts;
    std::vector<std::shared_ptr<const GroupList>> group_lists;
    std::vector<std::shared_ptr<const Zone>> zones;
    std::vector<std::shared_ptr<const EncryptionKey>> encryption_keys;
    std::optional<RadioSettings> settings;
    QByteArray cfg_data;
    QByteArray fm_data;
    QByteArray dtmf_names_data;

    // The state of `codeplug`, sharing the records that equal those of `previous`.
    static std::shared_ptr<const CodeplugState> capture(const Codeplug& codeplug,
                                                        const CodeplugState* previous = nullptr);
    // Writes the state into `codeplug` (see above).
    void restore(Codeplug& codeplug) const;
    // A codeplug of its own with copies of the state's records.
    Codeplug to_codeplug() const;
    // What differs from `a` to `b`, record by record.
    static CodeplugChange describe(const CodeplugState& a, const CodeplugState& b);
    // The parts in which two states differ.
    static CodeplugParts difference(const CodeplugState& a, const CodeplugState& b);
};

class CodeplugDocument : public QObject {
    Q_OBJECT
public:
    explicit CodeplugDocument(QObject* parent = nullptr);
    ~CodeplugDocument() override;

    // Null until something is loaded.
    const CodeplugPtr& codeplug() const { return _codeplug; }
    const std::optional<QString>& path() const { return _path; }
    void set_path(const std::optional<QString>& path) { _path = path; }

    QUndoStack* undo_stack() { return &_stack; }
    // Unsaved edits exist: the stack is away from the state last saved or loaded,
    // or the codeplug holds an edit no step recorded (see has_unrecorded_edits).
    bool is_modified() const { return !_stack.isClean() || has_unrecorded_edits(); }
    // The live codeplug differs from the state last recorded: something changed a
    // record without committing. Compares the records; copies nothing.
    bool has_unrecorded_edits() const;

    // Makes `codeplug` the document's (open, read from the radio, new), with an
    // empty undo stack and no unsaved edits.
    void reset(const CodeplugPtr& codeplug, const std::optional<QString>& path);
    // The codeplug was saved: the current step becomes the clean one.
    void mark_saved();
    // Keeps the stack but makes it never clean again (unsaved edits that can no
    // longer be undone to a saved state).
    void mark_unsaved();

    // Records what changed in the codeplug since the last step as one undo step
    // named `text`. A step whose `merge_key` equals that of the step just before
    // joins it (typing in one field). Nothing is recorded when nothing changed.
    // Emits changed and records_changed when something did. True when recorded.
    bool commit(const QString& text, const QString& merge_key = QString(), QObject* source = nullptr);
    // Takes the codeplug's state again without recording a step: after something
    // that rewrites numbering only (the writer renumbers records in place).
    void resync();

    // The state the document last recorded (null without codeplug).
    std::shared_ptr<const CodeplugState> state() const { return _state; }
    // What the last change did (an edit, an undo or redo; everything after a load).
    const CodeplugChange& last_change() const { return *_last_change; }

signals:
    // Records or blocks of the codeplug changed: by an edit of `source` (a tab), or
    // by an undo or redo (`source` null). Emitted first; `changed` follows with the
    // same change's parts.
    void records_changed(const kv8m::CodeplugChange& change, QObject* source);
    // Parts of the codeplug changed (see records_changed).
    void changed(kv8m::CodeplugParts parts, QObject* source);
    // A new codeplug was made the document's (a load: everything changed).
    void was_reset();

private:
    friend class StateCommand;
    // Writes a state into the codeplug (undo, redo).
    void _apply(const std::shared_ptr<const CodeplugState>& state);
    void _announce(CodeplugChange change, QObject* source);

    CodeplugPtr _codeplug;
    std::optional<QString> _path;
    std::shared_ptr<const CodeplugState> _state;
    std::shared_ptr<const CodeplugChange> _last_change = std::make_shared<const CodeplugChange>();
    QUndoStack _stack;
    // Set while tabs hear of a change (changed) and while a step is undone or redone.
    bool _notifying = false;
    bool _applying = false;
};

}  // namespace kv8m

Q_DECLARE_METATYPE(kv8m::CodeplugParts)
Q_DECLARE_METATYPE(kv8m::CodeplugChange)
