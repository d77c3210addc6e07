#pragma once
#include <QPalette>
#include <QString>

class QApplication;

// Light and dark themes: two explicit palettes over the Fusion style, the stored
// theme mode, and the semantic colours that follow the active palette.
namespace kv8m {

inline constexpr const char* THEME_LIGHT = "light";
inline constexpr const char* THEME_DARK = "dark";
inline constexpr const char* THEME_SYSTEM = "system";
inline constexpr const char* KEY_THEME = "theme";

// The stored mode as stored ("system" when nothing is stored), even when it is
// none of the three modes.
QString get_saved_theme();
void save_theme(const QString& mode);

// True when the mode means the dark palette: "dark" is dark, "light" is light,
// anything else asks the operating system.
bool resolve_dark(const QString& mode);
// The operating system's light/dark preference; light when it cannot tell.
bool system_prefers_dark();

QPalette dark_palette();
QPalette light_palette();

// Sets the palette the mode resolves to on the application (the Fusion style must
// already be set); open windows follow at once.
void apply_theme(QApplication* app, const QString& mode);

// Whether the application's active palette is the dark one (light without an
// application object).
bool is_dark_palette_active();

// Semantic colours for style sheets, for the palette active at the call.
QString hint_color();
QString error_color();
QString success_color();
QString info_color();
QString warning_style();

}  // namespace kv8m
