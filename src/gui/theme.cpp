/*
 * Builds a light or dark palette from one colour table, installs it on the application and tells
 * the themed parts to restyle themselves. apply_theme makes sure the check box style is in place,
 * sets the palette the mode resolves to and then emits one program-wide signal. Style sheets and
 * callbacks registered through set_themed_style and follow_theme hang on that signal and run
 * again. The colour functions they use read the application's palette at the call, so the palette
 * must be set before the signal goes out.
 */
#include "gui/theme.h"

#include "gui/preferences.h"

#include <QApplication>
#include <QColor>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
#include <QStyleHints>
#endif

namespace kv8m {

namespace {

// Both themes share one row, so a role cannot be given a colour in one theme and be forgotten in
// the other.
struct RoleColour {
    QPalette::ColorRole role;
    QColor dark;
    QColor light;
};

// The Window row also decides what counts as dark: is_dark_palette_active and the check box style
// compare its lightness with 128. Grey 43 falls below and 240 above, and a new Window colour has
// to stay on its side.
const RoleColour ROLE_COLOURS[] = {
    {QPalette::Window, {43, 43, 43}, {240, 240, 240}},
    {QPalette::WindowText, {224, 224, 224}, {0, 0, 0}},
    {QPalette::Base, {30, 30, 30}, {255, 255, 255}},
    {QPalette::AlternateBase, {50, 50, 50}, {233, 231, 227}},
    {QPalette::Text, {224, 224, 224}, {0, 0, 0}},
    {QPalette::BrightText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::PlaceholderText, {128, 128, 128}, {128, 128, 128}},
    {QPalette::Button, {58, 58, 58}, {240, 240, 240}},
    {QPalette::ButtonText, {224, 224, 224}, {0, 0, 0}},
    {QPalette::ToolTipBase, {60, 60, 60}, {255, 255, 220}},
    {QPalette::ToolTipText, {224, 224, 224}, {0, 0, 0}},
    {QPalette::Highlight, {0, 120, 212}, {48, 140, 198}},
    {QPalette::HighlightedText, {255, 255, 255}, {255, 255, 255}},
    {QPalette::Link, {86, 156, 214}, {0, 0, 255}},
    {QPalette::LinkVisited, {165, 130, 210}, {255, 0, 255}},
    {QPalette::Light, {70, 70, 70}, {255, 255, 255}},
    {QPalette::Midlight, {55, 55, 55}, {202, 202, 202}},
    {QPalette::Mid, {45, 45, 45}, {160, 160, 160}},
    {QPalette::Dark, {35, 35, 35}, {120, 120, 120}},
    {QPalette::Shadow, {20, 20, 20}, {80, 80, 80}},
};

const QPalette::ColorRole DISABLED_TEXT_ROLES[] = {QPalette::WindowText, QPalette::Text, QPalette::ButtonText};

QPalette build_palette(bool dark) {
    QPalette p;
    for (const RoleColour& rc : ROLE_COLOURS) p.setColor(rc.role, dark ? rc.dark : rc.light);
    const QColor disabled = dark ? QColor(128, 128, 128) : QColor(120, 120, 120);
    // Must follow the loop above: setColor without a group writes all groups, so it would
    // overwrite these greys.
    for (QPalette::ColorRole role : DISABLED_TEXT_ROLES) p.setColor(QPalette::Disabled, role, disabled);
    return p;
}

// Tells the themed pieces that the theme changed; lives as long as the program.
class ThemeSignal : public QObject {
    Q_OBJECT
public:
    // Created on first use and never deleted, so objects destroyed late in shutdown can still
    // refer to it.
    static ThemeSignal& instance() {
        static ThemeSignal* signal = new ThemeSignal;
        return *signal;
    }
signals:
    void changed();
};

// The themed style sheet of one widget, as its child.
class ThemedStyle : public QObject {
    Q_OBJECT
public:
    // The widget is the parent, so this object and its connection go when the widget does. The
    // object name is what set_themed_style searches for. Nothing is applied here; the caller runs
    // apply() once.
    ThemedStyle(QWidget* widget, std::function<QString()> make) : QObject(widget), _make(std::move(make)) {
        setObjectName(QStringLiteral("kv8m_themed_style"));
        connect(&ThemeSignal::instance(), &ThemeSignal::changed, this, &ThemedStyle::apply);
    }
    // Keeps the existing connection, so a widget styled many times still gets one rebuild per
    // theme change.
    void set(std::function<QString()> make) {
        _make = std::move(make);
        apply();
    }
    void apply() {
        // Setting the sheet again also polishes the widget afresh with the new palette.
        if (auto* widget = qobject_cast<QWidget*>(parent())) widget->setStyleSheet(_make());
    }

private:
    // Never empty: set_themed_style deletes this object instead of storing an empty function,
    // which would throw when called.
    std::function<QString()> _make;
};

// The style the palettes go with, but with check boxes whose border stands out on a
// dark palette. Fusion draws a check box's border a little darker than the window
// colour and fills it with the base colour; on the dark palette both come out as
// nearly the base colour, so an unticked box in an item view (drawn on a row of the
// base colour) vanished altogether. The border is drawn from a light grey there.
class ContrastingCheckStyle : public QProxyStyle {
    Q_OBJECT
public:
    using QProxyStyle::QProxyStyle;

    // The test reads the palette in the option, not the application's, so a widget with a light
    // palette of its own keeps the usual border.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        if (element == PE_IndicatorCheckBox && button && button->palette.color(QPalette::Window).lightness() < 128) {
            // The caller's option is const, so a copy gets the new window colour. Grey 150 gives a
            // border of about 118 (150 / 1.4 * 1.1) against the base of 30; the theme's own 43
            // would give about 34.
            QStyleOptionButton lighter = *button;
            // Fusion's border is the window colour darkened by 140 %, then lightened by 10 %.
            lighter.palette.setColor(QPalette::Window, QColor(150, 150, 150));
            QProxyStyle::drawPrimitive(element, &lighter, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
};

#ifdef Q_OS_WIN
// Per-user Windows setting: AppsUseLightTheme 0 means dark. Missing means light.
bool windows_registry_prefers_dark() {
    QSettings personalize(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize"),
        QSettings::NativeFormat);
    const QVariant v = personalize.value(QStringLiteral("AppsUseLightTheme"));
    if (!v.isValid()) return false;
    bool ok = false;
    const int value = v.toInt(&ok);
    // A value that is no number converts to 0, so without the ok test it would read as dark.
    return ok && value == 0;
}
#endif

}  // namespace

QString get_saved_theme() { return Preferences().value(KEY_THEME, QString(THEME_SYSTEM)).toString(); }

// Only stores the mode; the look changes when apply_theme is called.
void save_theme(const QString& mode) { Preferences().setValue(KEY_THEME, mode); }

bool system_prefers_dark() {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    if (qGuiApp) {
        switch (QGuiApplication::styleHints()->colorScheme()) {
            case Qt::ColorScheme::Dark: return true;
            case Qt::ColorScheme::Light: return false;
            // An unknown scheme leaves the switch, so the platform's own answer below decides.
            default: break;
        }
    }
#endif
#ifdef Q_OS_WIN
    return windows_registry_prefers_dark();
#else
    return false;
#endif
}

bool resolve_dark(const QString& mode) {
    if (mode == QLatin1String(THEME_DARK)) return true;
    if (mode == QLatin1String(THEME_LIGHT)) return false;
    return system_prefers_dark();
}

QPalette dark_palette() { return build_palette(true); }

QPalette light_palette() { return build_palette(false); }

// The cast recognises the wrapper from an earlier call, so the style is wrapped once and not again
// at each theme change. The wrapper is built from the old style's name, not its pointer, because
// setStyle deletes the old style object.
void apply_theme(QApplication* app, const QString& mode) {
    if (!app) return;
    // The style goes first: a new style may bring its own palette.
    if (!qobject_cast<ContrastingCheckStyle*>(app->style()))
        app->setStyle(new ContrastingCheckStyle(app->style()->name()));
    app->setPalette(resolve_dark(mode) ? dark_palette() : light_palette());
    emit ThemeSignal::instance().changed();
}

// Judges by the palette in use, not the stored mode, so it also holds for "system" without asking
// the operating system again.
bool is_dark_palette_active() {
    if (!qApp) return false;
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

// Like the other colour functions, returns a text that does not change with the theme. Call it
// inside a function given to set_themed_style or follow_theme rather than keeping the result.
QString hint_color() { return is_dark_palette_active() ? "#999" : "#666"; }

QString error_color() { return is_dark_palette_active() ? "#ff6b6b" : "#cc0000"; }

QString success_color() { return is_dark_palette_active() ? "#66cc66" : "#008800"; }

QString info_color() { return is_dark_palette_active() ? "#66aaff" : "#0066cc"; }

QString warning_text_color() { return is_dark_palette_active() ? "#ffd866" : "#856404"; }

QString warning_background_color() { return is_dark_palette_active() ? "#4a3c00" : "#fff3cd"; }

// The colours are repeated from warning_text_color and warning_background_color, and again in
// field_warning_style, so change them together.
QString warning_style() {
    return is_dark_palette_active()
               ? "QLabel { background-color: #4a3c00; color: #ffd866; border: 1px solid #7a6a20; padding: 10px; "
                 "border-radius: 4px; }"
               : "QLabel { background-color: #fff3cd; color: #856404; border: 1px solid #ffc107; padding: 10px; "
                 "border-radius: 4px; }";
}

// ---- following a theme change ------------------------------------------------------

void follow_theme(QObject* context, std::function<void()> update) {
    // Runs before the move below empties `update`, and gives the first result without waiting for
    // a theme change.
    update();
    // Qt drops the connection when `context` is destroyed, so whatever `update` refers to must
    // live at least as long as that.
    QObject::connect(&ThemeSignal::instance(), &ThemeSignal::changed, context, std::move(update));
}

void set_themed_style(QWidget* widget, std::function<QString()> make) {
    // Searches direct children only, so the style of a themed widget nested in this one is not
    // taken for its own.
    auto* themed = widget->findChild<ThemedStyle*>(QStringLiteral("kv8m_themed_style"), Qt::FindDirectChildrenOnly);
    if (!make) {
        // Deleting the child also ends its connection, so the next theme change cannot bring the
        // sheet back. Without an earlier sheet this deletes null, which does nothing.
        delete themed;
        widget->setStyleSheet(QString());
        return;
    }
    if (themed)
        themed->set(std::move(make));
    else
        (new ThemedStyle(widget, std::move(make)))->apply();
}

// On the light palette, size 11 with italic gives "color: #666; font-size: 11px; font-style:
// italic;". A size of zero or less leaves the font size out.
QString hint_style(int pixel_size, bool italic) {
    QString style = QStringLiteral("color: %1;").arg(hint_color());
    if (pixel_size > 0) style += QStringLiteral(" font-size: %1px;").arg(pixel_size);
    if (italic) style += QStringLiteral(" font-style: italic;");
    return style;
}

QString colour_style(const QString& colour, bool bold) {
    return bold ? QStringLiteral("font-weight: bold; color: %1;").arg(colour)
                : QStringLiteral("color: %1;").arg(colour);
}

QString field_warning_style() {
    return is_dark_palette_active()
               ? "QLineEdit { background-color: #4a3c00; color: #ffd866; border: 1px solid #7a6a20; }"
               : "QLineEdit { background-color: #fff3cd; color: #856404; border: 1px solid #ffc107; }";
}

}  // namespace kv8m

#include "theme.moc"
