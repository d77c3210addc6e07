#include "gui/preferences.h"
#include "gui/theme.h"
#include "gui_fixture.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <utility>

using namespace kv8m;

namespace {

class ThemeTest : public GuiTest {
protected:
    void TearDown() override { apply_theme(app(), THEME_LIGHT); }
    static QApplication* app() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }
    static QColor window_colour() { return QApplication::palette().color(QPalette::Window); }
};

}  // namespace

TEST_F(ThemeTest, SavedModeDefaultsToSystemAndIsReturnedAsStored) {
    EXPECT_EQ(get_saved_theme(), "system");
    save_theme("dark");
    EXPECT_EQ(get_saved_theme(), "dark");
    // No theme has this name, yet storage hands it back unchanged; an unknown name is dealt with
    // later, by resolve_dark.
    save_theme("blue");
    EXPECT_EQ(get_saved_theme(), "blue");
    EXPECT_EQ(Preferences().value("theme").toString(), "blue");
}

TEST_F(ThemeTest, SemanticColoursFollowTheActivePalette) {
    apply_theme(app(), "dark");
    EXPECT_EQ(window_colour(), QColor(43, 43, 43));
    EXPECT_TRUE(is_dark_palette_active());
    EXPECT_EQ(hint_color(), "#999");
    EXPECT_EQ(error_color(), "#ff6b6b");
    EXPECT_EQ(success_color(), "#66cc66");
    EXPECT_EQ(info_color(), "#66aaff");
    EXPECT_TRUE(warning_style().contains("#4a3c00"));

    apply_theme(app(), "light");
    EXPECT_EQ(window_colour(), QColor(240, 240, 240));
    EXPECT_FALSE(is_dark_palette_active());
    EXPECT_EQ(hint_color(), "#666");
    EXPECT_EQ(error_color(), "#cc0000");
    EXPECT_EQ(success_color(), "#008800");
    EXPECT_EQ(info_color(), "#0066cc");
    EXPECT_TRUE(warning_style().contains("#fff3cd"));
}

TEST_F(ThemeTest, UnknownModeResolvesLikeSystem) {
    // Whatever the platform reports, a stray stored value behaves as "system".
    EXPECT_EQ(resolve_dark("blue"), resolve_dark("system"));
    EXPECT_EQ(resolve_dark(""), system_prefers_dark());
    // Starting from dark shows, on a system that prefers light, that an unknown mode replaces the
    // palette instead of leaving the old one.
    apply_theme(app(), "dark");
    apply_theme(app(), "blue");
    EXPECT_EQ(is_dark_palette_active(), system_prefers_dark());
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0) && !defined(Q_OS_WIN)
    // Neither the toolkit nor a registry can tell here: "system" means light.
    EXPECT_FALSE(system_prefers_dark());
    EXPECT_FALSE(is_dark_palette_active());
#endif
}

TEST_F(ThemeTest, PalettesCarryDisabledTextColours) {
    const QPalette dark = dark_palette();
    const QPalette light = light_palette();
    // The Disabled group has to be named, as color(role) alone reads the palette's current group.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        EXPECT_EQ(dark.color(QPalette::Disabled, role), QColor(128, 128, 128));
        EXPECT_EQ(light.color(QPalette::Disabled, role), QColor(120, 120, 120));
    }
    EXPECT_EQ(dark.color(QPalette::Highlight), QColor(0, 120, 212));
    EXPECT_EQ(light.color(QPalette::AlternateBase), QColor(233, 231, 227));
}

namespace {

// The strongest lightness difference between the background and any pixel of a check
// box indicator drawn as an item view draws it, on a row of the given colour.
int indicator_contrast(QPalette::ColorRole row, QStyle::StateFlag check) {
    QStyleOptionViewItem option;
    option.palette = QApplication::palette();
    option.rect = QRect(2, 2, 16, 16);
    option.state = QStyle::State_Enabled | QStyle::State_Active | check;
    const QColor background = option.palette.color(row);
    QImage image(20, 20, QImage::Format_RGB32);
    image.fill(background);
    QTreeWidget view;
    QPainter painter(&image);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &painter, &view);
    painter.end();
    int most = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            most = std::max(most, std::abs(QColor(image.pixel(x, y)).lightness() - background.lightness()));
    return most;
}

}  // namespace

TEST_F(ThemeTest, ItemViewCheckBoxesShowInBothStatesInBothThemes) {
    // The Import From tree and the Zones tab's Scan column draw their check boxes
    // on the rows' own colours: an unticked box must show there as well, and so must
    // a kind of records partly ticked.
    for (const char* theme : {THEME_LIGHT, THEME_DARK}) {
        apply_theme(app(), theme);
        for (QPalette::ColorRole row : {QPalette::Base, QPalette::AlternateBase})
            for (auto [check, name] :
                 {std::pair{QStyle::State_Off, "not ticked"}, std::pair{QStyle::State_NoChange, "partly ticked"},
                  std::pair{QStyle::State_On, "ticked"}})
                EXPECT_GE(indicator_contrast(row, check), 32)
                    << theme << (row == QPalette::Base ? " row, " : " alternate row, ") << name;
    }
}
