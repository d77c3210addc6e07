#pragma once
#include "kv8m_codeplug/models.h"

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

// The parts of a codeplug a change can touch; tabs refresh by them.
enum class CodeplugPart : unsigned {
    CHANNELS = 0x01,
    CONTACTS = 0x02,
    GROUP_LISTS = 0x04,
    ZONES = 0x08,
    ENCRYPTION_KEYS = 0x10,
    SETTINGS = 0x20,  // the settings record (DTMF included), the raw configuration and DTMF names
    FM = 0x40,
};
Q_DECLARE_FLAGS(CodeplugParts, CodeplugPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(CodeplugParts)
inline constexpr CodeplugParts ALL_CODEPLUG_PARTS = CodeplugParts(0x7F);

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
    // Emits changed(parts, source) when something did. True when recorded.
    bool commit(const QString& text, const QString& merge_key = QString(), QObject* source = nullptr);
    // Takes the codeplug's state again without recording a step: after something
    // that rewrites numbering only (the writer renumbers records in place).
    void resync();

    // The state the document last recorded (null without codeplug).
    std::shared_ptr<const CodeplugState> state() const { return _state; }

signals:
    // Parts of the codeplug changed: by an edit of `source` (a tab), or by an undo
    // or redo (`source` null).
    void changed(kv8m::CodeplugParts parts, QObject* source);
    // A new codeplug was made the document's.
    void was_reset();

private:
    friend class StateCommand;
    // Writes a state into the codeplug (undo, redo).
    void _apply(const std::shared_ptr<const CodeplugState>& state);

    CodeplugPtr _codeplug;
    std::optional<QString> _path;
    std::shared_ptr<const CodeplugState> _state;
    QUndoStack _stack;
    // Set while tabs hear of a change (changed) and while a step is undone or redone.
    bool _notifying = false;
    bool _applying = false;
};

}  // namespace kv8m

Q_DECLARE_METATYPE(kv8m::CodeplugParts)
