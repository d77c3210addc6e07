#pragma once
#include "gui/prompts.h"
#include "kv8m_transfer/radio_backups.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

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
