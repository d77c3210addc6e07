#pragma once
#include <QPalette>
#include <QString>
#include <functional>

class QApplication;
class QObject;
class QWidget;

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
// already be set; the first call wraps it in a style that keeps check boxes visible on
// the dark palette); open windows follow at once.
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
// The text and background of the warning boxes, for a table cell marked as one.
QString warning_text_color();
QString warning_background_color();

// ---- following a theme change ----
//
// The palette reaches every widget by itself; what a widget was given built from the
// colours above (a style sheet, a coloured rich text) does not. The theme owns those:
// apply_theme rebuilds them all, so no colour of the previous theme stays behind.

// Runs `update` now and again after every apply_theme, for as long as `context` lives.
void follow_theme(QObject* context, std::function<void()> update);

// Gives `widget` the style sheet `make` builds, now and again after every theme
// change. A later call replaces the earlier one; an empty `make` removes the style
// sheet. Style sheets that fix a colour are set this way only.
void set_themed_style(QWidget* widget, std::function<QString()> make);

// Label style sheets in the semantic colours: "color: {colour};" and the extras.
QString hint_style(int pixel_size = 0, bool italic = false);
QString colour_style(const QString& colour, bool bold = false);
// A line edit marked as holding a problem: the warning box colours.
QString field_warning_style();

}  // namespace kv8m
