// Test entry for the non-GUI test binaries: a core application so that Qt's
// event-driven classes (timers, processes, serial ports) work in tests.
#include <QCoreApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
