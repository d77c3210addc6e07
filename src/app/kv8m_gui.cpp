// kv8m-editor: the desktop editor.
#include "app/editor_command_line.h"
#include "gui/main_window.h"
#include "gui/theme.h"
#include "kv8m_codeplug/version.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

namespace {
QStringList raw_arguments(int argc, char** argv) {
    QStringList out;
    for (int i = 0; i < argc; ++i) out << QString::fromLocal8Bit(argv[i]);
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    // Help and the version print before anything needs a display.
    if (const auto status = kv8m::answer_help_or_version(raw_arguments(argc, argv))) return *status;

    QApplication app(argc, argv);
    QApplication::setApplicationName("KV-8M Editor");
    QApplication::setOrganizationName("KV8M Tools");
    QApplication::setApplicationVersion(QString::fromLatin1(kv8m::VERSION));
    // Ties the windows to the installed desktop entry (its icon and name in docks).
    QGuiApplication::setDesktopFileName("org.kv8m.Editor");
    const kv8m::EditorCommandLine command_line = kv8m::parse_editor_command_line(QApplication::arguments());
    if (command_line.exit_code) return *command_line.exit_code;

    QApplication::setStyle(QStyleFactory::create("Fusion"));
    kv8m::apply_theme(&app, kv8m::get_saved_theme());

    // The icon ships inside the program's resources; a missing icon is no error.
    kv8m::init_gui_resources();
    const QString icon_path = ":/8m.png";
    if (QFile::exists(icon_path)) QApplication::setWindowIcon(QIcon(icon_path));

    kv8m::MainWindow window;
    window.show();
    // A file given on the command line (a double-click in the file manager) opens once
    // the window is up, so that a failure's box has the window behind it.
    QTimer::singleShot(0, &window,
                       [&window, request = command_line.request] { kv8m::open_from_command_line(window, request); });
    return app.exec();
}
