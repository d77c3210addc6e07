#pragma once
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <optional>

class QDialog;
class QWidget;

// Prompt service: every message box, question, text input and file dialog of the
// editor goes through the one installed Prompter. The default shows Qt dialogs;
// tests install a ScriptedPrompter that records what was asked and answers from a
// queue, so the GUI can be driven headless without a modal box ever blocking.
//
// Usage: prompts().critical(this, "Error", "Failed to open file:\n" + reason);
namespace kv8m {

enum class PromptKind {
    INFORMATION,
    WARNING,
    CRITICAL,
    ABOUT,
    QUESTION,  // standard buttons (Yes/No, Save/Discard/Cancel, ...)
    CHOICE,    // a box with buttons of its own texts
    TEXT,      // one line of text
    ITEM,      // one item of a list
    INTEGER,   // a whole number
    OPEN_FILE,
    OPEN_FILES,
    SAVE_FILE,
    DIRECTORY,
    DIALOG,  // a dialog of the editor's own, run modal
};

// A button of a CHOICE box: its text and the role Qt gives it (placement, Escape).
struct PromptButton {
    QString text;
    QMessageBox::ButtonRole role = QMessageBox::ActionRole;
};

// The answer of a confirmation box with a check box.
struct CheckedAnswer {
    QMessageBox::StandardButton button = QMessageBox::NoButton;
    bool checked = false;
};

class Prompter {
public:
    virtual ~Prompter() = default;

    virtual void information(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void warning(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void critical(QWidget* parent, const QString& title, const QString& text) = 0;
    virtual void about(QWidget* parent, const QString& title, const QString& text) = 0;

    // A question box with standard buttons; returns the button pressed. Dismissing
    // the box gives its Escape button (Cancel, or No when there is no Cancel).
    virtual QMessageBox::StandardButton question(
        QWidget* parent, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
        QMessageBox::StandardButton default_button = QMessageBox::NoButton) = 0;

    // A box with buttons of its own; returns the index of the button pressed, or -1
    // when the box was closed without one (a reject-role button pressed by Escape
    // counts as pressed).
    virtual int choice(QWidget* parent, const QString& title, const QString& text, const QList<PromptButton>& buttons,
                       QMessageBox::Icon icon = QMessageBox::Question) = 0;

    // A warning box with an informative text and a check box the user must tick;
    // returns the button pressed and whether the box was ticked. Dismissing the box
    // gives its Escape button, unticked.
    virtual CheckedAnswer confirm_with_check(QWidget* parent, const QString& title, const QString& text,
                                             const QString& informative_text, const QString& check_text,
                                             QMessageBox::StandardButtons buttons,
                                             QMessageBox::StandardButton default_button) = 0;

    // Input boxes: an absent result means the user cancelled. A max_length above 0
    // limits what can be typed into the text field; a max_bytes above 0 limits it by
    // the size of the text in the codeplug's text encoding (a fixed-width field).
    virtual std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                            const QString& text = QString(),
                                            QLineEdit::EchoMode echo = QLineEdit::Normal, int max_length = 0,
                                            int max_bytes = 0) = 0;
    virtual std::optional<QString> get_item(QWidget* parent, const QString& title, const QString& label,
                                            const QStringList& items, int current = 0, bool editable = false) = 0;
    virtual std::optional<int> get_int(QWidget* parent, const QString& title, const QString& label, int value,
                                       int minimum, int maximum, int step = 1) = 0;

    // File dialogs: an empty result (or list) means the user cancelled.
    virtual QString open_file_name(QWidget* parent, const QString& caption, const QString& dir = QString(),
                                   const QString& filter = QString()) = 0;
    virtual QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir = QString(),
                                        const QString& filter = QString()) = 0;
    virtual QString save_file_name(QWidget* parent, const QString& caption, const QString& dir = QString(),
                                   const QString& filter = QString()) = 0;
    virtual QString existing_directory(QWidget* parent, const QString& caption, const QString& dir = QString()) = 0;
    // Runs one of the editor's own dialogs modal; returns its result code
    // (QDialog::Accepted or Rejected). The Qt prompter runs exec().
    virtual int run(QDialog& dialog);
};

// The Qt dialogs.
class QtPrompter : public Prompter {
public:
    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    void about(QWidget* parent, const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons,
                                         QMessageBox::StandardButton default_button) override;
    int choice(QWidget* parent, const QString& title, const QString& text, const QList<PromptButton>& buttons,
               QMessageBox::Icon icon) override;
    CheckedAnswer confirm_with_check(QWidget* parent, const QString& title, const QString& text,
                                     const QString& informative_text, const QString& check_text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) override;
    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label, const QString& text,
                                    QLineEdit::EchoMode echo, int max_length, int max_bytes) override;
    std::optional<QString> get_item(QWidget* parent, const QString& title, const QString& label,
                                    const QStringList& items, int current, bool editable) override;
    std::optional<int> get_int(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                               int maximum, int step) override;
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir,
                                const QString& filter) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir, const QString& filter) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir) override;
};

// The installed prompter (the Qt one unless another was installed).
Prompter& prompts();
// Installs a prompter (not owned); nullptr goes back to the Qt dialogs.
void set_prompter(Prompter* prompter);

// What a ScriptedPrompter was asked. `text` is the message, or the input label;
// for file dialogs it is the filter. `detail` holds the file dialog's starting
// directory or the input's preset text.
struct PromptRecord {
    PromptKind kind;
    QString title;
    QString text;
    QString detail;
    int max_length = 0;  // text inputs: the field's length limit (0: none)
    int max_bytes = 0;   // text inputs: the field's limit in encoded bytes (0: none)
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;  // questions: the focused button
};

// Test prompter: records every prompt and answers from a queue filled by the test.
// Answers are consumed in order by the prompts that need one (message boxes
// need none). With the queue empty, or an answer of the wrong kind at its head,
// a prompt is answered as if cancelled and the mismatch is noted in `problems`.
// Installs itself while it lives.
class ScriptedPrompter : public Prompter {
public:
    ScriptedPrompter();
    ~ScriptedPrompter() override;
    ScriptedPrompter(const ScriptedPrompter&) = delete;
    ScriptedPrompter& operator=(const ScriptedPrompter&) = delete;

    void answer_button(QMessageBox::StandardButton button);                 // QUESTION
    void answer_choice(int index);                                          // CHOICE (-1: closed)
    void answer_checked(QMessageBox::StandardButton button, bool checked);  // confirm_with_check
    void answer_text(const std::optional<QString>& text);                   // TEXT, ITEM (nullopt: cancel)
    void answer_int(const std::optional<int>& value);                       // INTEGER
    void answer_file(const QString& path);        // OPEN_FILE, SAVE_FILE, DIRECTORY ("" cancels)
    void answer_files(const QStringList& paths);  // OPEN_FILES
    // DIALOG: `act` gets the dialog, shown but not modal, works it as the user
    // would (fills fields, clicks OK, or waits for it to finish) and returns the
    // result code the dialog's run gives back. With no answer queued the dialog is
    // rejected at once and the mismatch noted: nothing ever waits in exec().
    void answer_dialog(std::function<int(QDialog&)> act);
    // For an `act` that starts something the dialog finishes on its own (a transfer):
    // runs `start`, then the event loop until the dialog closes; gives its result.
    static int until_closed(QDialog& dialog, const std::function<void()>& start);

    QList<PromptRecord> records;
    QStringList problems;  // prompts that found no fitting answer

    int pending_answers() const { return int(_answers.size()); }
    // Records of one kind, in order.
    QList<PromptRecord> of_kind(PromptKind kind) const;
    // The last record, or a record of kind INFORMATION with empty texts when none.
    PromptRecord last() const;
    void clear() {
        records.clear();
        problems.clear();
    }

    void information(QWidget* parent, const QString& title, const QString& text) override;
    void warning(QWidget* parent, const QString& title, const QString& text) override;
    void critical(QWidget* parent, const QString& title, const QString& text) override;
    void about(QWidget* parent, const QString& title, const QString& text) override;
    QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                         QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                         QMessageBox::StandardButton default_button = QMessageBox::NoButton) override;
    int choice(QWidget* parent, const QString& title, const QString& text, const QList<PromptButton>& buttons,
               QMessageBox::Icon icon = QMessageBox::Question) override;
    // Recorded as a QUESTION whose detail is the informative text.
    CheckedAnswer confirm_with_check(QWidget* parent, const QString& title, const QString& text,
                                     const QString& informative_text, const QString& check_text,
                                     QMessageBox::StandardButtons buttons,
                                     QMessageBox::StandardButton default_button) override;
    // With a max_length or max_bytes the answer is cut to it, as the field would not
    // take more.
    std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                    const QString& text = QString(), QLineEdit::EchoMode echo = QLineEdit::Normal,
                                    int max_length = 0, int max_bytes = 0) override;
    std::optional<QString> get_item(QWidget* parent, const QString& title, const QString& label,
                                    const QStringList& items, int current = 0, bool editable = false) override;
    std::optional<int> get_int(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                               int maximum, int step = 1) override;
    QString open_file_name(QWidget* parent, const QString& caption, const QString& dir = QString(),
                           const QString& filter = QString()) override;
    QStringList open_file_names(QWidget* parent, const QString& caption, const QString& dir = QString(),
                                const QString& filter = QString()) override;
    QString save_file_name(QWidget* parent, const QString& caption, const QString& dir = QString(),
                           const QString& filter = QString()) override;
    QString existing_directory(QWidget* parent, const QString& caption, const QString& dir = QString()) override;
    // Recorded as a DIALOG titled with the dialog's window title.
    int run(QDialog& dialog) override;

private:
    enum class AnswerKind { BUTTON, CHOICE, TEXT, INTEGER, FILE, FILES, CHECKED, DIALOG };
    struct Answer {
        AnswerKind kind;
        QVariant value;  // invalid QVariant: cancelled
    };
    std::optional<Answer> take(AnswerKind kind, const PromptRecord& record);
    void record(PromptKind kind, const QString& title, const QString& text, const QString& detail = QString());

    QList<Answer> _answers;
    QList<std::function<int(QDialog&)>> _dialog_acts;  // DIALOG answers hold their index here
    Prompter* _previous = nullptr;
};

}  // namespace kv8m
