// kv8m-editor: the desktop editor.
#include "gui/main_window.h"
#include "gui/theme.h"
#include "kv8m_codeplug/demo_codeplug.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QStyleFactory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("KV-8M Editor");
    QApplication::setOrganizationName("KV8M Tools");
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    kv8m::apply_theme(&app, kv8m::get_saved_theme());

    // The icon ships inside the program's resources; a missing icon is no error.
    kv8m::init_gui_resources();
    const QString icon_path = ":/8m.png";
    if (QFile::exists(icon_path)) QApplication::setWindowIcon(QIcon(icon_path));

    kv8m::MainWindow window;
    // --demo opens a codeplug made in code, to try the editor without a radio or file.
    if (QApplication::arguments().contains("--demo"))
        window.load_codeplug(kv8m::make_demo_codeplug(), "Loaded demo codeplug");
    window.show();
    return app.exec();
}
