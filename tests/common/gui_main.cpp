// Test entry for widget tests: a full application (offscreen in CI).
#include "gui/update_checker.h"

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
    // Widget tests never reach the network nor open a browser: a release check
    // started by a window (the automatic one when it is shown) fails at once.
    kv8m::set_release_fetcher([](const QString&) { return kv8m::FetchResult{std::nullopt, "offline"}; });
    kv8m::set_url_opener([](const QUrl&) {});
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
