// Test entry for widget tests: a full application (offscreen in CI).
#include <QApplication>
#include <QStandardPaths>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Preferences of tests never touch the user's own store.
    QStandardPaths::setTestModeEnabled(true);
    // Widget tests never need a display; a run outside the test script (test
    // discovery, a developer's shell) is headless too unless asked otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
