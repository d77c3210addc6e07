#pragma once
#include <QSettings>

namespace kv8m {

// The per-user preference store. Every preference of the editor lives under this
// organisation and application name (not the Qt application's own names).
inline constexpr const char* PREFERENCES_ORGANISATION = "KV8M-Editor";
inline constexpr const char* PREFERENCES_APPLICATION = "KV8M-Editor";

// A fresh view of the store; make one at each use so that values are read afresh.
class Preferences : public QSettings {
public:
    Preferences() : QSettings(PREFERENCES_ORGANISATION, PREFERENCES_APPLICATION) {}
};

}  // namespace kv8m
