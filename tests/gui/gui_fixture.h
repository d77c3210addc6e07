#pragma once
#include "gui/prompts.h"
#include "kv8m_transfer/radio_backups.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>
#include <stdexcept>
#include <string>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

// A tab's control found by its object name, as a UI test finds it: tabs keep
// their child widgets private and name the ones a test works by hand. A missing
// control fails the test (an exception gtest reports) rather than crashing it.
template <typename T>
T* ui(const QObject* parent, const char* name) {
    T* found = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!found) throw std::runtime_error(std::string("no control named ") + name);
    return found;
}
template <typename T>
T* ui(const QObject& parent, const char* name) {
    return ui<T>(&parent, name);
}

// Every widget test gets its own empty preference store and a scripted prompter,
// so no test touches the user's settings and no modal box ever blocks.
class GuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(_prefs_dir.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _prefs_dir.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _prefs_dir.path());
        // Backups taken before radio writes stay in the test's own folder.
        kv8m::set_default_backup_dir(_prefs_dir.filePath("backups"));
    }

    kv8m::ScriptedPrompter prompter;

private:
    QTemporaryDir _prefs_dir;
};
