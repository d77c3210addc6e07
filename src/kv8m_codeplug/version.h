#pragma once

namespace kv8m {
// Version of the format library; the editor shows it as its own.
inline constexpr const char* VERSION = "0.5.4";
}
