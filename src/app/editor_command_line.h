#pragma once
#include <QString>
#include <QStringList>
#include <optional>

namespace kv8m {

class MainWindow;

// What the editor was asked for on its command line: `kv8m-editor [--demo] [FILE]`.
struct EditorRequest {
    QString file;       // codeplug file to open, as given; empty for none
    bool demo = false;  // start with the demo codeplug
};

struct EditorCommandLine {
    EditorRequest request;
    std::optional<int> exit_code;  // set when the program ends here (help, version, usage error)
};

// Help and the version need no window system, so the entry answers them before the
// application object exists: `arguments` are the raw ones, program name first. Prints
// and returns the exit status when they ask for help or the version, else nothing.
std::optional<int> answer_help_or_version(const QStringList& arguments);

// Reads the arguments Qt left (QCoreApplication::arguments(), program name first).
// A usage error is printed on standard error and ends the program with status 2.
EditorCommandLine parse_editor_command_line(const QStringList& arguments);

// Carries out the request in a shown window. A file goes through the window's own
// loading, the one File > Open uses after its dialog, so it fails with the same
// "Failed to open file:" box and leaves the window empty; --demo loads the demo.
void open_from_command_line(MainWindow& window, const EditorRequest& request);

}  // namespace kv8m
