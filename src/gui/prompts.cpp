// Prompt service: every message box, question, text input and file dialog.
#include "gui/prompts.h"

#include "gui/tab_helpers.h"
#include "kv8m_codeplug/codecs.h"

#include <QDialog>
#include <QEventLoop>
#include <QFileDialog>
#include <QCheckBox>
#include <QInputDialog>
#include <QPushButton>

namespace kv8m {

namespace {

// Built at the first prompt that needs it and kept until the program ends.
QtPrompter& qt_prompter() {
    static QtPrompter instance;
    return instance;
}

// The prompter in force, not owned; null stands for the Qt dialogs.
Prompter* g_prompter = nullptr;

// The button a dismissed box answers with, as QMessageBox picks its Escape button.
QMessageBox::StandardButton escape_button(QMessageBox::StandardButtons buttons) {
    // The first of these that the box offers wins: Save, Discard and Cancel give Cancel, Yes and
    // No give No. A box with none of them gives NoButton.
    for (QMessageBox::StandardButton b : {QMessageBox::Cancel, QMessageBox::No, QMessageBox::Abort, QMessageBox::Close,
                                          QMessageBox::Ignore, QMessageBox::Ok})
        if (buttons.testFlag(b)) return b;
    return QMessageBox::NoButton;
}

// Names the kind in the problem messages of ScriptedPrompter::take. The switch has no default, so
// compilers can warn when a new kind is not handled.
QString kind_name(PromptKind kind) {
    switch (kind) {
        case PromptKind::INFORMATION: return "information";
        case PromptKind::WARNING: return "warning";
        case PromptKind::CRITICAL: return "critical";
        case PromptKind::ABOUT: return "about";
        case PromptKind::QUESTION: return "question";
        case PromptKind::CHOICE: return "choice";
        case PromptKind::TEXT: return "text";
        case PromptKind::ITEM: return "item";
        case PromptKind::INTEGER: return "integer";
        case PromptKind::OPEN_FILE: return "open file";
        case PromptKind::OPEN_FILES: return "open files";
        case PromptKind::SAVE_FILE: return "save file";
        case PromptKind::DIRECTORY: return "directory";
        case PromptKind::DIALOG: return "dialog";
    }
    return "prompt";
}

}  // namespace

// Looked up at each call, so a prompter set or removed takes effect with the next prompt; don't
// hold the reference across such a change.
Prompter& prompts() { return g_prompter ? *g_prompter : qt_prompter(); }

// Ownership stays with the caller, who must put another prompter or null here before this one is
// destroyed.
void set_prompter(Prompter* prompter) { g_prompter = prompter; }

// ---- Qt dialogs ---------------------------------------------------------------

void QtPrompter::information(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::information(parent, title, text);
}

void QtPrompter::warning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::warning(parent, title, text);
}

void QtPrompter::critical(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::critical(parent, title, text);
}

void QtPrompter::about(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox::about(parent, title, text);
}

QMessageBox::StandardButton QtPrompter::question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton default_button) {
    return QMessageBox::question(parent, title, text, buttons, default_button);
}

// Answers with the position in `buttons`, not with a role or standard button, so callers depend on
// the order in which they list them.
int QtPrompter::choice(QWidget* parent, const QString& title, const QString& text, const QList<PromptButton>& buttons,
                       QMessageBox::Icon icon) {
    QMessageBox box(icon, title, text, QMessageBox::NoButton, parent);
    QList<QAbstractButton*> added;
    for (const PromptButton& b : buttons) added.append(box.addButton(b.text, b.role));
    box.exec();
    // Gives -1 when the clicked button is not one of those added, as with an empty list, where Qt
    // puts in an OK button of its own.
    return int(added.indexOf(box.clickedButton()));
}

CheckedAnswer QtPrompter::confirm_with_check(QWidget* parent, const QString& title, const QString& text,
                                             const QString& informative_text, const QString& check_text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton default_button) {
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    box.setInformativeText(informative_text);
    auto* check = new QCheckBox(check_text, &box);
    box.setCheckBox(check);
    // With NoButton the choice of the default is left to Qt.
    if (default_button != QMessageBox::NoButton) box.setDefaultButton(default_button);
    const int result = box.exec();
    // The tick is reported whatever button closed the box, so a caller has to look at the button
    // before acting on the tick.
    return {QMessageBox::StandardButton(result), check->isChecked()};
}

std::optional<QString> QtPrompter::get_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text, QLineEdit::EchoMode echo, int max_length,
                                            int max_bytes) {
    // A limit of zero or less means none. Without limits Qt's ready-made call is enough; it has no
    // way to set them, so otherwise the dialog is put together here.
    if (max_length <= 0 && max_bytes <= 0) {
        bool ok = false;
        const QString result = QInputDialog::getText(parent, title, label, echo, text, &ok);
        // The flag tells a cancel from an accepted empty text: the first gives nullopt, the second
        // an empty string.
        if (!ok) return std::nullopt;
        return result;
    }
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(echo);
    // The preset is cut to the character limit and then to the byte limit, before it is shown, so
    // the dialog opens with a text that keeps both.
    QString preset = max_length > 0 ? text.left(max_length) : text;
    if (max_bytes > 0) preset = fit_encoded_text(preset, max_bytes);
    dialog.setTextValue(preset);
    // QInputDialog offers no limits of its own, so they are put on the line edit inside it.
    if (auto* field = dialog.findChild<QLineEdit*>()) {
        if (max_length > 0) field->setMaxLength(max_length);
        if (max_bytes > 0) watch_text_field(field, max_bytes);
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

std::optional<QString> QtPrompter::get_item(QWidget* parent, const QString& title, const QString& label,
                                            const QStringList& items, int current, bool editable) {
    bool ok = false;
    const QString result = QInputDialog::getItem(parent, title, label, items, current, editable, &ok);
    if (!ok) return std::nullopt;
    return result;
}

std::optional<int> QtPrompter::get_int(QWidget* parent, const QString& title, const QString& label, int value,
                                       int minimum, int maximum, int step) {
    bool ok = false;
    const int result = QInputDialog::getInt(parent, title, label, value, minimum, maximum, step, &ok);
    // On a cancel getInt returns the starting value, which looks like a real answer; only the flag
    // tells them apart.
    if (!ok) return std::nullopt;
    return result;
}

// A cancelled file dialog gives an empty string, or an empty list for several files; there is no
// nullopt here as there is for texts and numbers.
QString QtPrompter::open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getOpenFileName(parent, caption, dir, filter);
}

QStringList QtPrompter::open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                        const QString& filter) {
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter);
}

QString QtPrompter::save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) {
    return QFileDialog::getSaveFileName(parent, caption, dir, filter);
}

QString QtPrompter::existing_directory(QWidget* parent, const QString& caption, const QString& dir) {
    return QFileDialog::getExistingDirectory(parent, caption, dir);
}

// ---- scripted answers for tests ---------------------------------------------------

ScriptedPrompter::ScriptedPrompter() : _previous(g_prompter) { set_prompter(this); }

// Scripted prompters nest: one made inside another's lifetime puts the outer one back when it
// ends. If something else was set meanwhile, that stays.
ScriptedPrompter::~ScriptedPrompter() {
    if (g_prompter == this) set_prompter(_previous);
}

void ScriptedPrompter::answer_button(QMessageBox::StandardButton button) {
    _answers.append({AnswerKind::BUTTON, QVariant::fromValue(int(button))});
}

void ScriptedPrompter::answer_choice(int index) { _answers.append({AnswerKind::CHOICE, QVariant(index)}); }

// The button and the tick travel as a two-element list, in this order; confirm_with_check reads
// them back by position.
void ScriptedPrompter::answer_checked(QMessageBox::StandardButton button, bool checked) {
    _answers.append({AnswerKind::CHECKED, QVariant(QList<QVariant>{int(button), checked})});
}

// Nullopt is queued as an invalid QVariant, which get_text and get_item take as a cancel. An empty
// string is a valid value and stays an answer.
void ScriptedPrompter::answer_text(const std::optional<QString>& text) {
    _answers.append({AnswerKind::TEXT, text ? QVariant(*text) : QVariant()});
}

void ScriptedPrompter::answer_int(const std::optional<int>& value) {
    _answers.append({AnswerKind::INTEGER, value ? QVariant(*value) : QVariant()});
}

// One kind of answer serves opening a file, saving a file and choosing a directory; an empty path
// plays the cancel.
void ScriptedPrompter::answer_file(const QString& path) { _answers.append({AnswerKind::FILE, QVariant(path)}); }

void ScriptedPrompter::answer_files(const QStringList& paths) { _answers.append({AnswerKind::FILES, QVariant(paths)}); }

// The function is kept in its own list and the answer holds its index: the first one makes the
// size 1 and gets index 0. Entries are not removed after use, so the indexes of answers still
// queued stay right.
void ScriptedPrompter::answer_dialog(std::function<int(QDialog&)> act) {
    _dialog_acts.append(std::move(act));
    _answers.append({AnswerKind::DIALOG, QVariant(int(_dialog_acts.size()) - 1)});
}

// Stands in for exec(): the queued function works on the dialog directly and its return value
// becomes the result, whatever the dialog's own result() says. Without a fitting answer the dialog
// is rejected, as if the user had cancelled it.
int ScriptedPrompter::run(QDialog& dialog) {
    record(PromptKind::DIALOG, dialog.windowTitle(), QString());
    const auto a = take(AnswerKind::DIALOG, records.last());
    if (!a) {
        dialog.reject();
        return QDialog::Rejected;
    }
    // Shown as the user would see it, but nothing waits for it.
    dialog.show();
    const int result = _dialog_acts.value(a->value.toInt())(dialog);
    dialog.hide();
    return result;
}

// The default for prompters that don't override it: blocks until the user closes the dialog.
int Prompter::run(QDialog& dialog) { return dialog.exec(); }

// Waits for a dialog that finishes by itself, for instance once work begun by `start` is done. It
// returns when the dialog emits finished, so a dialog that never does keeps it waiting.
int ScriptedPrompter::until_closed(QDialog& dialog, const std::function<void()>& start) {
    bool closed = false;
    QEventLoop loop;
    // Connected before start(), which may finish the dialog at once. With the loop as context the
    // connection ends on return, so a later finish does not reach the dead locals.
    QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
        closed = true;
        loop.quit();
    });
    start();
    // A quit() before exec() has no effect, so entering the loop after the dialog has closed would
    // wait forever; the flag prevents that.
    if (!closed) loop.exec();
    return dialog.result();
}

QList<PromptRecord> ScriptedPrompter::of_kind(PromptKind kind) const {
    QList<PromptRecord> out;
    for (const PromptRecord& r : records)
        if (r.kind == kind) out.append(r);
    return out;
}

// With nothing recorded this gives an INFORMATION record with empty texts, so callers need no
// check for an empty list first.
PromptRecord ScriptedPrompter::last() const {
    return records.isEmpty() ? PromptRecord{PromptKind::INFORMATION, {}, {}, {}} : records.last();
}

// Each scripted prompt records itself before it takes an answer, so a prompt that finds none is
// still listed. What `detail` holds depends on the prompt: button texts, a preset, a start
// directory.
void ScriptedPrompter::record(PromptKind kind, const QString& title, const QString& text, const QString& detail) {
    records.append({kind, title, text, detail});
}

// Hands out answers strictly in the order they were queued. A missing or mismatched one is noted
// in `problems` and the prompt falls back to its cancel.
std::optional<ScriptedPrompter::Answer> ScriptedPrompter::take(AnswerKind kind, const PromptRecord& r) {
    if (_answers.isEmpty()) {
        problems.append(QStringLiteral("no answer queued for %1 \"%2\"").arg(kind_name(r.kind), r.title));
        return std::nullopt;
    }
    // A mismatched answer stays at the head of the queue. With a text queued, a question notes a
    // problem and leaves the text for the next get_text.
    if (_answers.first().kind != kind) {
        problems.append(QStringLiteral("answer of another kind queued for %1 \"%2\"").arg(kind_name(r.kind), r.title));
        return std::nullopt;
    }
    return _answers.takeFirst();
}

void ScriptedPrompter::information(QWidget*, const QString& title, const QString& text) {
    record(PromptKind::INFORMATION, title, text);
}

void ScriptedPrompter::warning(QWidget*, const QString& title, const QString& text) {
    record(PromptKind::WARNING, title, text);
}

void ScriptedPrompter::critical(QWidget*, const QString& title, const QString& text) {
    record(PromptKind::CRITICAL, title, text);
}

void ScriptedPrompter::about(QWidget*, const QString& title, const QString& text) {
    record(PromptKind::ABOUT, title, text);
}

QMessageBox::StandardButton ScriptedPrompter::question(QWidget*, const QString& title, const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       QMessageBox::StandardButton default_button) {
    record(PromptKind::QUESTION, title, text);
    // Not a parameter of record(), so it is added to the entry just made.
    records.last().default_button = default_button;
    const auto a = take(AnswerKind::BUTTON, records.last());
    if (!a) return escape_button(buttons);
    const auto button = QMessageBox::StandardButton(a->value.toInt());
    // The answer is used up even when the box lacks that button: Save queued for a Yes and No
    // question notes a problem and answers No.
    if (!buttons.testFlag(button)) {
        problems.append(QStringLiteral("question \"%1\" does not offer the queued button").arg(title));
        return escape_button(buttons);
    }
    return button;
}

int ScriptedPrompter::choice(QWidget*, const QString& title, const QString& text, const QList<PromptButton>& buttons,
                             QMessageBox::Icon) {
    QStringList texts;
    for (const PromptButton& b : buttons) texts.append(b.text);
    // The button texts are joined for tests to compare, in the form "Save|Discard|Cancel".
    record(PromptKind::CHOICE, title, text, texts.join('|'));
    const auto a = take(AnswerKind::CHOICE, records.last());
    if (!a) return -1;
    const int index = a->value.toInt();
    // With three buttons 0 to 2 pass and 3 becomes -1, the same value as for no answer, so callers
    // never get an index outside their list.
    return index >= 0 && index < buttons.size() ? index : -1;
}

CheckedAnswer ScriptedPrompter::confirm_with_check(QWidget*, const QString& title, const QString& text,
                                                   const QString& informative_text, const QString&,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton default_button) {
    // Recorded as a QUESTION, with the informative text as detail; the text beside the check box
    // is not recorded.
    record(PromptKind::QUESTION, title, text, informative_text);
    records.last().default_button = default_button;
    const auto a = take(AnswerKind::CHECKED, records.last());
    if (!a) return {escape_button(buttons), false};
    const QList<QVariant> pair = a->value.toList();
    const auto button = QMessageBox::StandardButton(pair.value(0).toInt());
    if (!buttons.testFlag(button)) {
        problems.append(QStringLiteral("question \"%1\" does not offer the queued button").arg(title));
        return {escape_button(buttons), false};
    }
    return {button, pair.value(1).toBool()};
}

std::optional<QString> ScriptedPrompter::get_text(QWidget*, const QString& title, const QString& label,
                                                  const QString& text, QLineEdit::EchoMode, int max_length,
                                                  int max_bytes) {
    // The label goes in as the text and the preset as the detail, so tests can look at what the
    // field would start with.
    record(PromptKind::TEXT, title, label, text);
    records.last().max_length = max_length;
    records.last().max_bytes = max_bytes;
    const auto a = take(AnswerKind::TEXT, records.last());
    if (!a || !a->value.isValid()) return std::nullopt;
    QString answer = a->value.toString();
    // The limits of the real field are applied to the queued text in the same order: with a
    // max_length of 5, "Repeater" comes back as "Repea".
    if (max_length > 0) answer = answer.left(max_length);
    if (max_bytes > 0) answer = fit_encoded_text(answer, max_bytes);
    return answer;
}

std::optional<QString> ScriptedPrompter::get_item(QWidget*, const QString& title, const QString& label,
                                                  const QStringList& items, int, bool) {
    record(PromptKind::ITEM, title, label, items.join('|'));
    // Takes the same kind of answer as get_text. The text is returned as queued, without being
    // looked up in `items`.
    const auto a = take(AnswerKind::TEXT, records.last());
    if (!a || !a->value.isValid()) return std::nullopt;
    return a->value.toString();
}

std::optional<int> ScriptedPrompter::get_int(QWidget*, const QString& title, const QString& label, int value, int, int,
                                             int) {
    record(PromptKind::INTEGER, title, label, QString::number(value));
    const auto a = take(AnswerKind::INTEGER, records.last());
    // An invalid value is a cancel queued with nullopt; a queued 0 is valid and returned as a
    // number.
    if (!a || !a->value.isValid()) return std::nullopt;
    return a->value.toInt();
}

QString ScriptedPrompter::open_file_name(QWidget*, const QString& caption, const QString& dir, const QString& filter) {
    // File prompts record the caption as title, the filter as text and the start directory as
    // detail.
    record(PromptKind::OPEN_FILE, caption, filter, dir);
    const auto a = take(AnswerKind::FILE, records.last());
    return a ? a->value.toString() : QString();
}

QStringList ScriptedPrompter::open_file_names(QWidget*, const QString& caption, const QString& dir,
                                              const QString& filter) {
    record(PromptKind::OPEN_FILES, caption, filter, dir);
    // Needs an answer from answer_files; a single path queued with answer_file is of another kind
    // and counts as a mismatch.
    const auto a = take(AnswerKind::FILES, records.last());
    return a ? a->value.toStringList() : QStringList();
}

QString ScriptedPrompter::save_file_name(QWidget*, const QString& caption, const QString& dir, const QString& filter) {
    record(PromptKind::SAVE_FILE, caption, filter, dir);
    const auto a = take(AnswerKind::FILE, records.last());
    return a ? a->value.toString() : QString();
}

QString ScriptedPrompter::existing_directory(QWidget*, const QString& caption, const QString& dir) {
    // A directory prompt has no filter, so the recorded text is empty.
    record(PromptKind::DIRECTORY, caption, QString(), dir);
    const auto a = take(AnswerKind::FILE, records.last());
    return a ? a->value.toString() : QString();
}

}  // namespace kv8m
