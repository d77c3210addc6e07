#pragma once
#include <QString>

// Release check preferences. The release check worker and its dialog join this
// module later; the main window and the options dialog need only these now.
namespace kv8m {

inline constexpr const char* KEY_CHECK_ENABLED = "check_updates_enabled";
inline constexpr const char* KEY_SKIPPED_VERSION = "skipped_version";

bool is_update_check_enabled();
void set_update_check_enabled(bool enabled);
QString get_skipped_version();
void set_skipped_version(const QString& version);

}  // namespace kv8m
