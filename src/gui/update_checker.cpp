#include "gui/update_checker.h"

#include "gui/preferences.h"

namespace kv8m {

bool is_update_check_enabled() { return Preferences().value(KEY_CHECK_ENABLED, true).toBool(); }

void set_update_check_enabled(bool enabled) { Preferences().setValue(KEY_CHECK_ENABLED, enabled); }

QString get_skipped_version() { return Preferences().value(KEY_SKIPPED_VERSION, QString()).toString(); }

void set_skipped_version(const QString& version) { Preferences().setValue(KEY_SKIPPED_VERSION, version); }

}  // namespace kv8m
