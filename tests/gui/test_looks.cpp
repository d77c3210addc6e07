// The editor as a user sees it: where the window opens, what a form without a record
// shows, what a list shows after typing, what a theme switch repaints, and whether
// each screen's contents fit the room a 1366 x 768 screen leaves.
#include "gui/tabs/channel_table.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/dtmf_widget.h"
#include "gui/tabs/encryption_widget.h"
#include "gui/tabs/fm_widget.h"
#include "gui/tabs/grouplist_widget.h"
#include "gui/main_window.h"
#include "gui/dialogs/options_dialog.h"
#include "gui/problems_dock.h"
#include "gui/preferences.h"
#include "gui/dialogs/radio_dialog.h"
#include "gui/tabs/settings_widget.h"
#include "gui/tab_helpers.h"
#include "gui/theme.h"
#include "gui/tabs/zone_widget.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/demo_codeplug.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <set>

using namespace kv8m;
using F = ChannelDetailsPanel::Field;

namespace {

QApplication* app() { return qobject_cast<QApplication*>(QCoreApplication::instance()); }

// The size the window opens at on a 1366 x 768 screen.
QSize small_screen_window() {
    return fit_to_screen(QRect(QPoint(), MainWindow::DEFAULT_WINDOW_SIZE), {0, 0, 1366, 768}).size();
}

// Another codeplug than the demo, to load over it.
Codeplug other_codeplug() {
    Codeplug cp;
    Contact all;
    all.index = 1;
    all.name = "Everyone";
    all.contact_type = ContactType::ALL_CALL;
    all.dmr_id = 16777215;
    cp.add_contact(all);
    Channel channel;
    channel.position = 1;
    channel.name = "Other";
    channel.rx_freq = 14550000;
    channel.tx_freq = 14550000;
    cp.add_channel(std::move(channel));
    return cp;
}

class Looks : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        apply_theme(app(), THEME_LIGHT);
    }
    void TearDown() override { apply_theme(app(), THEME_LIGHT); }

    // A window with the real tabs and the demo codeplug.
    std::unique_ptr<MainWindow> demo_window() {
        auto window = std::make_unique<MainWindow>();
        window->load_codeplug(make_demo_codeplug(), "Loaded demo codeplug");
        return window;
    }
    template <typename Tab>
    static Tab* as(QWidget* widget) {
        auto* t = qobject_cast<Tab*>(widget);
        EXPECT_NE(t, nullptr);
        return t;
    }
    static int row_named(const QAbstractItemView* table, int column, const QString& text) {
        for (int row = 0; row < table->model()->rowCount(); ++row)
            if (table->model()->index(row, column).data().toString() == text) return row;
        ADD_FAILURE() << "no row " << text.toStdString();
        return -1;
    }
    static void lose_focus(QComboBox* combo) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(combo, &out);
    }
};

}  // namespace

// ---- the window on the screen ------------------------------------------------------

TEST_F(Looks, WindowOpensWithinTheScreenAndWhereItWasClosed) {
    // The rule that places every window: moved in, and shrunk when too large, so that
    // window and frame lie within the available area.
    const QRect available(0, 0, 1366, 768);
    const QRect room = available.marginsRemoved(WINDOW_FRAME_ALLOWANCE);
    struct Case {
        const char* what;
        QRect wanted;
        QRect fitted;
    };
    const Case cases[] = {
        {"fits as it is", {100, 100, 800, 600}, {100, 100, 800, 600}},
        {"the old default runs off the bottom", {100, 100, 1200, 700}, {100, 60, 1200, 700}},
        {"larger than the screen", {0, 0, 1440, 960}, room},
        {"off to the right and below", {900, 500, 600, 400}, {758, 360, 600, 400}},
        {"off to the left and above", {-300, -50, 600, 400}, {8, 32, 600, 400}},
    };
    for (const Case& c : cases) EXPECT_EQ(fit_to_screen(c.wanted, available), c.fitted) << c.what;

    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        MainWindow window;
        window.show();  // the layouts' minimum sizes hold from here on
        EXPECT_TRUE(screen.contains(window.geometry())) << "first run";
        window.setGeometry(30, 50, 740, 520);
        window.close();
    }
    {
        MainWindow window;
        window.show();
        EXPECT_EQ(window.geometry(), QRect(30, 50, 740, 520)) << "reopened where it was closed";
    }
    // A place remembered on a larger screen (or one that is gone) is brought within this one.
    Preferences().setValue(MainWindow::KEY_WINDOW_GEOMETRY, QRect(4000, -200, 2600, 1800));
    MainWindow window;
    EXPECT_TRUE(screen.contains(window.geometry()));
}

// ---- forms, filters, lists ---------------------------------------------------------

TEST_F(Looks, FormsWithoutARecordShowNothing) {
    auto window = demo_window();
    auto* channels = as<ChannelTableWidget>(window->channel_widget);
    auto* contacts = as<ContactWidget>(window->contact_widget);
    auto* keys = as<EncryptionWidget>(window->encryption_widget);
    const auto* contact_name = ui<QLineEdit>(contacts, "name_edit");
    const auto* contact_type = ui<QComboBox>(contacts, "type_combo");
    const auto* contact_id = ui<QSpinBox>(contacts, "dmr_id_spin");

    channels->set_current_row(row_named(ui<QTableView>(channels, "table"), ChannelTableWidget::COL_NAME, "Team AES"));
    contacts->set_current_row(0);
    keys->set_current_row(row_named(ui<QTableView>(keys, "key_table"), EncryptionWidget::COL_ALIAS, "Team AES"));
    auto* key_alias = ui<QLineEdit>(keys, "alias_edit");
    ASSERT_EQ(key_alias->text(), "Team AES");
    ASSERT_EQ(contact_name->text(), "All Call");
    ASSERT_EQ(channels->details_panel().field_text(F::NAME), "Team AES");

    // No key selected: the key form is empty, not the last key greyed out.
    keys->set_current_row(-1);
    EXPECT_FALSE(key_alias->isEnabled());
    EXPECT_EQ(key_alias->text(), "");
    EXPECT_EQ(ui<QLineEdit>(keys, "value_edit")->text(), "");
    EXPECT_EQ(ui<QComboBox>(keys, "type_combo")->currentIndex(), -1);
    EXPECT_EQ(ui<QLabel>(keys, "length_label")->text(), "");

    // Another file: nothing of the previous one is shown in any form.
    window->load_codeplug(other_codeplug(), "other");
    EXPECT_EQ(contact_name->text(), "");
    EXPECT_EQ(contact_id->cleanText(), "");
    EXPECT_EQ(contact_type->currentIndex(), -1);
    EXPECT_FALSE(channels->details_enabled());
    EXPECT_EQ(channels->details_panel().field_text(F::NAME), "");
    EXPECT_EQ(channels->details_panel().field_text(F::RX_FREQ), "");
    // Not even the step arrows say where the last channel's frequency was.
    const QDoubleSpinBox* tx_freq = channels->details_panel().field_control<QDoubleSpinBox>(F::TX_FREQ);
    EXPECT_EQ(tx_freq->value(), tx_freq->minimum());
    for (QComboBox* combo : channels->details_panel().widget()->findChildren<QComboBox*>()) {
        EXPECT_EQ(combo->currentText(), "");
    }
    EXPECT_FALSE(channels->details_panel().section_shown(ChannelDetailsPanel::Section::DMR));
    EXPECT_FALSE(channels->details_panel().section_shown(ChannelDetailsPanel::Section::ANALOG));
    EXPECT_FALSE(channels->details_panel().section_shown(ChannelDetailsPanel::Section::ZONES));

    // Choosing a record shows all of it again, also a value equal to what a spin box
    // held before it was emptied.
    contacts->set_current_row(0);
    EXPECT_EQ(contact_name->text(), "Everyone");
    EXPECT_EQ(contact_id->cleanText(), "16777215");
    EXPECT_EQ(contact_type->currentText(), "All Call");
    channels->set_current_row(0);
    EXPECT_EQ(channels->details_panel().field_text(F::NAME), "Other");
    EXPECT_EQ(channels->details_panel().field_text(F::RX_FREQ), "145.50000");
    EXPECT_EQ(channels->details_panel().field_text(F::TOT_ANALOG), "Off");
    EXPECT_TRUE(channels->details_panel().section_shown(ChannelDetailsPanel::Section::ANALOG));
    EXPECT_TRUE(channels->details_enabled());
}

TEST_F(Looks, FiltersAreClearedWhenAnotherCodeplugIsLoaded) {
    auto window = demo_window();
    auto* channels = as<ChannelTableWidget>(window->channel_widget);
    auto* zones = as<ZoneWidget>(window->zone_widget);
    auto* lists = as<GroupListWidget>(window->grouplist_widget);
    channels->set_filter("DMR");
    ASSERT_LT(channels->row_count(), 15);
    ui<QLineEdit>(zones, "available_filter")->setText("x");
    ui<QLineEdit>(zones, "member_filter")->setText("y");
    ui<QLineEdit>(lists, "available_filter")->setText("z");
    ui<QLineEdit>(lists, "members_filter")->setText("w");

    window->load_codeplug(make_demo_codeplug(), "again");
    EXPECT_EQ(channels->filter_text(), "");
    EXPECT_EQ(channels->row_count(), 15);
    for (QLineEdit* filter : {ui<QLineEdit>(zones, "available_filter"), ui<QLineEdit>(zones, "member_filter"),
                              ui<QLineEdit>(lists, "available_filter"), ui<QLineEdit>(lists, "members_filter")})
        EXPECT_EQ(filter->text(), "");
    EXPECT_EQ(ui<QTableView>(lists, "available_table")->model()->rowCount(), 5);  // every group contact of the demo
}

TEST_F(Looks, SearchableListsShowTheirEntryAfterLosingFocus) {
    auto window = demo_window();
    auto* channels = as<ChannelTableWidget>(window->channel_widget);
    auto* settings = as<SettingsWidget>(window->settings_widget);
    const int row = row_named(ui<QTableView>(channels, "table"), ChannelTableWidget::COL_NAME, "2m Repeater");
    channels->set_current_row(row);
    const ChannelPtr channel = channels->channel_at_row(row);
    ASSERT_EQ(channels->details_panel().field_text(F::RX_CTCSS), "88.5");

    // Text that names no entry goes; the entry stays, and so does the record.
    channels->details_panel().field_control<QComboBox>(F::RX_CTCSS)->setEditText("12");
    lose_focus(channels->details_panel().field_control<QComboBox>(F::RX_CTCSS));
    EXPECT_EQ(channels->details_panel().field_text(F::RX_CTCSS), "88.5");
    EXPECT_EQ(channel->rx_ctcss, "88.5");
    channels->details_panel().field_control<QComboBox>(F::TOT_ANALOG)->setEditText("nonsense");
    lose_focus(channels->details_panel().field_control<QComboBox>(F::TOT_ANALOG));
    EXPECT_EQ(channels->details_panel().field_text(F::TOT_ANALOG), "Off");

    // Text that names an entry, in any case, chooses it.
    channels->details_panel().field_control<QComboBox>(F::RX_CTCSS)->setEditText("d023n");
    lose_focus(channels->details_panel().field_control<QComboBox>(F::RX_CTCSS));
    EXPECT_EQ(channels->details_panel().field_text(F::RX_CTCSS), "D023N");
    EXPECT_EQ(channel->rx_ctcss, "D023N");

    // The popup taking the focus for a moment changes nothing.
    channels->details_panel().field_control<QComboBox>(F::TOT_ANALOG)->setEditText("3");
    QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
    QApplication::sendEvent(channels->details_panel().field_control<QComboBox>(F::TOT_ANALOG), &popup);
    EXPECT_EQ(channels->details_panel().field_text(F::TOT_ANALOG), "3");

    // The Settings tab's zone and channel lists follow the same rule.
    auto* channel_list = ui<QComboBox>(settings, "band_a_channel_combo");
    const QString shown = channel_list->currentText();
    channel_list->setEditText("zzz");
    lose_focus(channel_list);
    EXPECT_EQ(channel_list->currentText(), shown);
}

// ---- themes ------------------------------------------------------------------------

namespace {

// The colours the theme functions give for the palette now active.
QStringList semantic_colours() {
    QStringList colours{hint_color(), error_color(), success_color(), info_color()};
    const QRegularExpression hex("#[0-9a-fA-F]{3,6}\\b");
    for (const QString& sheet : {warning_style(), field_warning_style()})
        for (const QRegularExpressionMatch& m : hex.globalMatch(sheet)) colours << m.captured();
    return colours;
}

// Everything built from colours shows the active theme's, and no colour of the other.
void expect_only_theme_colours(const QStringList& stale, const char* theme) {
    SCOPED_TRACE(theme);
    for (QWidget* widget : QApplication::allWidgets()) {
        QString texts = widget->styleSheet();
        if (auto* label = qobject_cast<QLabel*>(widget)) texts += label->text();
        for (const QString& colour : stale)
            EXPECT_FALSE(texts.contains(QRegularExpression(QRegularExpression::escape(colour) + "(?![0-9a-fA-F])",
                                                           QRegularExpression::CaseInsensitiveOption)))
                << widget->metaObject()->className() << " '" << widget->objectName().toStdString() << "' keeps "
                << colour.toStdString() << ": " << texts.toStdString();
        // The palette itself reaches every widget (a style sheet may set colours of its own).
        if (widget->styleSheet().isEmpty()) {
            EXPECT_EQ(widget->palette().color(QPalette::Button), QApplication::palette().color(QPalette::Button))
                << widget->metaObject()->className();
        }
    }
    // Shaded cells are painted in the table's colours of the moment.
    for (QWidget* widget : QApplication::allWidgets()) {
        auto* table = qobject_cast<QTableView*>(widget);
        if (!table || !table->model()) continue;
        const QColor alternate = table->palette().color(QPalette::AlternateBase);
        const QAbstractItemModel* model = table->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            for (int column = 0; column < model->columnCount(); ++column) {
                const QBrush background = model->index(row, column).data(Qt::BackgroundRole).value<QBrush>();
                if (background.style() != Qt::NoBrush) {
                    EXPECT_EQ(background.color(), alternate) << row << "," << column;
                }
            }
        }
    }
}

// The colour painted near the top-left corner of a cell (away from its text).
QColor painted_cell(QTableView* table, int row, int column) {
    const QRect cell = table->visualRect(table->model()->index(row, column));
    return table->viewport()->grab().toImage().pixelColor(cell.topLeft() + QPoint(2, 2));
}

}  // namespace

TEST_F(Looks, ThemeSwitchRepaintsEverything) {
    auto window = demo_window();
    window->resize(small_screen_window());
    window->show();
    auto* fm = as<FMWidget>(window->fm_widget);
    auto* settings = as<SettingsWidget>(window->settings_widget);
    auto* contacts = as<ContactWidget>(window->contact_widget);
    for (int i = 0; i < window->tabs->count(); ++i) window->tabs->setCurrentIndex(i);
    auto* contact_name = ui<QLineEdit>(contacts, "name_edit");
    contacts->set_current_row(1);
    contact_name->setText("");  // marked: a name cannot be empty
    ASSERT_FALSE(contact_name->styleSheet().isEmpty());
    // Open dialogs follow as well as the window.
    CustomFirmwareDialog zelk(&*window->codeplug()->settings, window.get());
    zelk.show();
    FirmwareFlashDialog firmware(window.get());
    firmware.show();
    OptionsDialog options(window.get());
    options.show();

    const QStringList light = semantic_colours();
    apply_theme(app(), THEME_DARK);
    const QStringList dark = semantic_colours();
    apply_theme(app(), THEME_LIGHT);
    QStringList light_only, dark_only;
    for (const QString& c : light)
        if (!dark.contains(c)) light_only << c;
    for (const QString& c : dark)
        if (!light.contains(c)) dark_only << c;

    // Switched in the Options dialog, as the user does it.
    window->tabs->setCurrentWidget(fm);
    auto* presets = ui<QTableView>(fm, "preset_table");
    const QColor light_shade = painted_cell(presets, 0, FMWidget::COL_NUMBER);
    EXPECT_EQ(light_shade, light_palette().color(QPalette::AlternateBase));
    options.theme_combo()->setCurrentText("Dark");
    ASSERT_TRUE(is_dark_palette_active());
    QApplication::processEvents();  // Qt hands the new palette to the widgets through the event loop
    expect_only_theme_colours(light_only, "dark");
    EXPECT_EQ(painted_cell(presets, 0, FMWidget::COL_NUMBER), dark_palette().color(QPalette::AlternateBase));
    EXPECT_TRUE(options.findChildren<QLabel*>().size() > 0);

    options.theme_combo()->setCurrentText("Light");
    QApplication::processEvents();
    expect_only_theme_colours(dark_only, "light");
    EXPECT_EQ(painted_cell(presets, 0, FMWidget::COL_NUMBER), light_shade);
    // The bold buttons of the Settings tab are light again.
    window->tabs->setCurrentWidget(settings);
    auto* button = ui<QPushButton>(settings, "advanced_button");
    const QColor face = button->grab().toImage().pixelColor(button->width() - 6, button->height() / 2);
    EXPECT_GT(face.lightness(), 180);
}

// ---- tables ------------------------------------------------------------------------

TEST_F(Looks, StatusBarDropsSavedAfterAnEdit) {
    QTemporaryDir dir;
    auto window = demo_window();
    auto* contacts = as<ContactWidget>(window->contact_widget);
    const QString file = dir.filePath("saved.8kvcp");
    prompter.answer_file(file);
    ASSERT_TRUE(window->save_file());
    ASSERT_EQ(window->status_bar->currentMessage(), "Saved " + file);
    auto* contact_name = ui<QLineEdit>(contacts, "name_edit");
    contacts->set_current_row(2);
    contact_name->setText("Renamed");
    EXPECT_TRUE(window->is_modified());
    EXPECT_EQ(window->status_bar->currentMessage(), "");
    // Other messages stay until they go by themselves.
    window->status_bar->showMessage("Copied channel: X");
    contact_name->setText("Renamed again");
    EXPECT_EQ(window->status_bar->currentMessage(), "Copied channel: X");
}

// ---- room ----------------------------------------------------------------------------

TEST_F(Looks, EveryScreenFitsTheRoomOfASmallScreen) {
    auto window = demo_window();
    window->resize(small_screen_window());
    window->show();
    auto settle = [&](QWidget* tab) {
        window->tabs->setCurrentWidget(tab);
        QApplication::processEvents();
    };

    // Channels: a whole channel shows without scrolling, with room for one more line,
    // and long references show whole in their tooltip.
    auto* channels = as<ChannelTableWidget>(window->channel_widget);
    settle(channels);
    for (const char* name : {"DMR Worldwide", "2m Repeater"}) {
        SCOPED_TRACE(name);
        channels->set_current_row(row_named(ui<QTableView>(channels, "table"), ChannelTableWidget::COL_NAME, name));
        QApplication::processEvents();
        const int room = channels->details_panel().viewport()->height();
        EXPECT_GE(room - channels->details_panel().widget()->sizeHint().height(),
                  channels->details_panel().field_control<QLineEdit>(F::NAME)->height());
        EXPECT_GE(channels->details_panel().viewport()->width(),
                  channels->details_panel().widget()->minimumSizeHint().width());
    }
    channels->set_current_row(
        row_named(ui<QTableView>(channels, "table"), ChannelTableWidget::COL_NAME, "DMR Worldwide"));
    EXPECT_EQ(channels->details_panel().field_text(F::GROUP_LIST), "1: Local Hotspot [3 contacts]");
    EXPECT_EQ(channels->details_panel().field_control<QComboBox>(F::GROUP_LIST)->toolTip(),
              "1: Local Hotspot [3 contacts]");
    EXPECT_EQ(
        channels->details_panel().field_control<QComboBox>(F::GROUP_LIST)->itemData(1, Qt::ToolTipRole).toString(),
        "1: Local Hotspot [3 contacts]");
    const QComboBox* group_list = channels->details_panel().field_control<QComboBox>(F::GROUP_LIST);
    EXPECT_GE(group_list->width(), group_list->fontMetrics().horizontalAdvance("1: Local Hotspot [3 contacts]"));

    // Zones: the list tables' compact rows, and room for the member pickers.
    auto* zones = as<ZoneWidget>(window->zone_widget);
    auto* contacts = as<ContactWidget>(window->contact_widget);
    settle(zones);
    const QTableView* zone_table = ui<QTableView>(zones, "zone_table");
    zones->set_current_row(0);
    QApplication::processEvents();
    EXPECT_EQ(zone_table->rowHeight(0), ui<QTableView>(contacts, "table")->verticalHeader()->defaultSectionSize());
    for (QTableView* picker : {ui<QTableView>(zones, "available_table"), ui<QTableView>(zones, "member_table")}) {
        ASSERT_GT(picker->model()->rowCount(), 0);
        EXPECT_GE(picker->viewport()->height() / picker->rowHeight(0), 15);
    }
    for (QPushButton* button : zones->findChildren<QPushButton*>())
        EXPECT_GE(button->width(), button->minimumSizeHint().width()) << button->text().toStdString();
    // Zone names show whole (and in their tooltip when a longer one does not).
    const int hotspot = row_named(zone_table, ZoneWidget::ZONE_COL_NAME, "DMR Hotspot");
    EXPECT_GE(zone_table->columnWidth(ZoneWidget::ZONE_COL_NAME),
              zone_table->fontMetrics().horizontalAdvance("DMR Hotspot") + 8);
    EXPECT_EQ(zone_table->model()->index(hotspot, ZoneWidget::ZONE_COL_NAME).data(Qt::ToolTipRole).toString(),
              "DMR Hotspot");

    // DTMF: lists as wide as their entries, and every code row in view.
    auto* dtmf = as<DTMFWidget>(window->dtmf_widget);
    settle(dtmf);
    EXPECT_LT(ui<QComboBox>(dtmf, "send_delay_combo")->width(), 200);
    auto* codes = ui<QTableView>(dtmf, "code_table");
    EXPECT_GE(codes->viewport()->height(), DTMFWidget::CODE_COUNT * codes->rowHeight(0));

    // The Problems panel comes up with room for a few findings, leaving the tab the rest.
    settle(channels);
    window->problems_dock->show();
    QApplication::processEvents();
    EXPECT_LE(window->problems_dock->height(), window->height() / 4);
    EXPECT_GE(window->problems_dock->list->viewport()->height(),
              3 * window->problems_dock->list->fontMetrics().height());
}

TEST_F(Looks, SettingsFormsAlignTheirLabelsAndTheDialogTakesTheScreen) {
    auto window = demo_window();
    window->resize(small_screen_window());
    window->show();
    auto* tab_widget = as<SettingsWidget>(window->settings_widget);
    window->tabs->setCurrentWidget(tab_widget);
    SettingsDialog dialog(&*window->codeplug()->settings, window.get());
    dialog.show();
    CustomFirmwareDialog zelk(&*window->codeplug()->settings, window.get());
    zelk.show();
    QApplication::processEvents();

    // In every column of every settings form the fields start at one x.
    const auto check_columns = [](FormColumns* columns, QWidget* top) {
        for (const QList<QGroupBox*>& column : columns->column_groups()) {
            std::set<int> starts;
            for (QGroupBox* group : column) {
                auto* form = qobject_cast<QFormLayout*>(group->layout());
                for (int row = 0; row < form->rowCount(); ++row)
                    if (QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
                        field && field->widget() && form->itemAt(row, QFormLayout::LabelRole))
                        starts.insert(field->widget()->mapTo(top, QPoint()).x());
            }
            EXPECT_EQ(starts.size(), 1u) << top->metaObject()->className();
        }
    };
    auto* tab_columns = tab_widget->findChild<FormColumns*>();
    ASSERT_NE(tab_columns, nullptr);
    EXPECT_EQ(tab_columns->column_count(), 2);
    check_columns(tab_columns, tab_widget);
    check_columns(dialog.columns, &dialog);
    check_columns(zelk.columns, &zelk);

    // The dialog opens as large as the screen allows: the whole available height
    // (its rows do not fit), within the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect room = screen.marginsRemoved(WINDOW_FRAME_ALLOWANCE);
    EXPECT_TRUE(room.contains(dialog.geometry()));
    EXPECT_EQ(dialog.height(), room.height());
    EXPECT_GT(dialog.width(), 600);
    EXPECT_TRUE(room.contains(zelk.geometry()));
}
