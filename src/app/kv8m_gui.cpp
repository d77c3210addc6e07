#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("KV-8M Editor");
    QApplication::setOrganizationName("KV8M Tools");
    QLabel label("KV-8M Editor");
    label.show();
    return app.exec();
}
