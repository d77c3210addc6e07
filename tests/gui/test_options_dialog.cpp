/*
 * Checks the options dialog from both sides: what it shows and what it leaves in the preference
 * store. Tests either write the store directly and read it through the dialog's static getters, or
 * set widgets, call accept() or reject(), and read the store back. A second dialog is often built
 * afterwards to show that saved values load into the widgets again. The store, the application
 * palette, the environment and the default backup folder outlive a single dialog, so the tests
 * depend on starting from defaults and on putting changed state back.
 */
#include "gui/dialogs/options_dialog.h"
#include "gui/preferences.h"
#include "gui/theme.h"
#include "gui/update_checker.h"
#include "kv8m_codeplug/constants.h"
#include "gui_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QSpinBox>
#include <QTemporaryDir>

using namespace kv8m;

namespace {

class OptionsTest : public GuiTest {
protected:
    // The palette belongs to the one application object, so a dark theme applied by one test would
    // otherwise carry over into the next.
    void TearDown() override { apply_theme(qobject_cast<QApplication*>(QCoreApplication::instance()), THEME_LIGHT); }
    // Writes the three shift keys directly, so the calculation can be tested without building a
    // dialog.
    static void store_shift(bool enabled, double vhf, double uhf) {
        Preferences p;
        p.setValue(OptionsDialog::KEY_AUTO_SHIFT_ENABLED, enabled);
        p.setValue(OptionsDialog::KEY_VHF_SHIFT, vhf);
        p.setValue(OptionsDialog::KEY_UHF_SHIFT, uhf);
    }
};

}  // namespace

TEST_F(OptionsTest, ShiftRuleAppliesInsideBandsOnlyBoundsIncluded) {
    store_shift(true, 0.6, 5.0);
    struct Case {
        double rx;
        double tx;
    };
    // Both band edges count as inside: 136.0 gives 136.6 and 174.0 gives 174.6, while 135.999 and
    // 174.001 come back unchanged. The same holds for 400 to 520 with the 5.0 shift. The rule
    // looks at the receive frequency alone, so 520.0 may yield 525.0, outside the band.
    const Case cases[] = {
        {145.5, 146.1},     {433.5, 438.5},     {136.0, 136.6}, {174.0, 174.6}, {400.0, 405.0}, {520.0, 525.0},
        {135.999, 135.999}, {174.001, 174.001}, {300.0, 300.0}, {399.9, 399.9}, {520.1, 520.1}, {0.0, 0.0},
    };
    // Sums such as 145.5 + 0.6 are not exact in binary, hence the tolerance. The streamed
    // frequency names the failing row.
    for (const Case& c : cases) EXPECT_NEAR(OptionsDialog::calculate_tx_freq(c.rx), c.tx, 1e-9) << c.rx;

    // Read afresh on each call: a new stored shift takes effect at once.
    store_shift(true, -0.6, -7.6);
    EXPECT_NEAR(OptionsDialog::calculate_tx_freq(145.5), 144.9, 1e-9);
    EXPECT_NEAR(OptionsDialog::calculate_tx_freq(438.65), 431.05, 1e-9);

    // Large shifts make a wrongly applied one obvious: 145.5 would become 155.5. The result must
    // be the input itself, so no tolerance is needed here.
    store_shift(false, 10.0, 10.0);
    EXPECT_DOUBLE_EQ(OptionsDialog::calculate_tx_freq(145.5), 145.5);
    EXPECT_DOUBLE_EQ(OptionsDialog::calculate_tx_freq(433.5), 433.5);
}

TEST_F(OptionsTest, FreshStoreShowsDefaults) {
    // Holds only while no options have been stored before this test runs.
    const AutoShiftSettings s = OptionsDialog::get_auto_shift_settings();
    EXPECT_FALSE(s.enabled);
    EXPECT_DOUBLE_EQ(s.vhf_shift, 0.6);
    EXPECT_DOUBLE_EQ(s.uhf_shift, 5.0);
    // A default shift of 0.6 exists, but it has no effect until the option is enabled.
    EXPECT_DOUBLE_EQ(OptionsDialog::calculate_tx_freq(145.5), 145.5);

    OptionsDialog dialog;
    EXPECT_EQ(dialog.windowTitle(), "Options");
    EXPECT_EQ(dialog.theme_combo()->currentText(), "System");
    EXPECT_EQ(dialog.theme_combo()->count(), 3);
    EXPECT_TRUE(dialog.update_check()->isChecked());
    EXPECT_FALSE(dialog.shift_check()->isChecked());
    EXPECT_EQ(dialog.vhf_spin()->text(), "0.600 MHz");
    EXPECT_EQ(dialog.uhf_spin()->text(), "5.000 MHz");
    EXPECT_DOUBLE_EQ(dialog.vhf_spin()->minimum(), -50.0);
    EXPECT_DOUBLE_EQ(dialog.uhf_spin()->singleStep(), 0.5);
}

TEST_F(OptionsTest, OkStoresEverything) {
    OptionsDialog dialog;
    dialog.update_check()->setChecked(false);
    dialog.shift_check()->setChecked(true);
    dialog.vhf_spin()->setValue(-0.6);
    dialog.uhf_spin()->setValue(-7.6);
    dialog.accept();
    EXPECT_FALSE(is_update_check_enabled());
    const AutoShiftSettings s = OptionsDialog::get_auto_shift_settings();
    EXPECT_TRUE(s.enabled);
    EXPECT_DOUBLE_EQ(s.vhf_shift, -0.6);
    EXPECT_DOUBLE_EQ(s.uhf_shift, -7.6);

    // A new dialog has only the store to load from, so this covers reading as well as writing.
    OptionsDialog again;
    EXPECT_FALSE(again.update_check()->isChecked());
    EXPECT_TRUE(again.shift_check()->isChecked());
    EXPECT_DOUBLE_EQ(again.uhf_spin()->value(), -7.6);
}

TEST_F(OptionsTest, ThemeKeptAfterCancelWhileOtherValuesAreNot) {
    {
        OptionsDialog dialog;
        // Choosing a theme takes effect and is saved at once, so reject() does not undo it. The
        // check boxes below are stored only on accept().
        dialog.theme_combo()->setCurrentText("Dark");
        dialog.shift_check()->setChecked(true);
        dialog.update_check()->setChecked(false);
        dialog.reject();
    }
    EXPECT_EQ(get_saved_theme(), "dark");
    EXPECT_TRUE(is_dark_palette_active());
    EXPECT_FALSE(OptionsDialog::get_auto_shift_settings().enabled);
    EXPECT_TRUE(is_update_check_enabled());

    OptionsDialog dialog;
    EXPECT_EQ(dialog.theme_combo()->currentText(), "Dark");
}

TEST_F(OptionsTest, UnknownStoredThemeShowsSystem) {
    save_theme("blue");
    OptionsDialog dialog;
    EXPECT_EQ(dialog.theme_combo()->currentText(), "System");
}

// The dialog names the one backups folder, and the editor's former one while it holds backups.
TEST_F(OptionsTest, NamesTheBackupsFolderItSharesWithTheCommandLineTool) {
    // Builds a new dialog on each call so the label reflects the folders as they are at that
    // moment. With no matching label the result is a null string, which fails the comparison.
    auto folder_text = [] {
        OptionsDialog dialog;
        for (const QLabel* label : dialog.findChildren<QLabel*>())
            if (label->text().startsWith("Backups are saved in ")) return label->text();
        return QString();
    };
    EXPECT_EQ(folder_text(), "Backups are saved in " + default_backup_dir() + ", with those of kv8m radio write.");

    QTemporaryDir home;
    // Both variables are saved before being changed. With XDG_DATA_HOME unset, paths that follow
    // the XDG rules fall back to HOME, here the temporary directory.
    const QByteArray old_home = qgetenv("HOME"), old_data = qgetenv("XDG_DATA_HOME");
    qputenv("HOME", home.path().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    // Must be read before the next line replaces it, since the end of the test puts this value
    // back.
    const QString old_override = default_backup_dir();
    set_default_backup_dir(QString());
    const QStringList former = former_backup_dirs();
    // Stops here on any other size, because former[0] is indexed below.
    ASSERT_EQ(former.size(), 1);
    // The former folder is known but holds no backup yet, so the label leaves it out.
    EXPECT_EQ(folder_text(), "Backups are saved in " + default_backup_dir() + ", with those of kv8m radio write.");
    // One saved image is enough to make the label gain its second line.
    save_radio_backup(QByteArray(TOTAL_SIZE, char(0xFF)), former[0], 20);
    EXPECT_EQ(folder_text(), "Backups are saved in " + default_backup_dir() +
                                 ", with those of kv8m radio write.\nEarlier backups in " + former[0] +
                                 " are still offered by Compare and Restore from Backup.");
    set_default_backup_dir(old_override);
    qputenv("HOME", old_home);
    // qgetenv() gives an empty array for an unset variable, so in that case it is left unset and
    // not set to an empty value.
    if (!old_data.isEmpty()) qputenv("XDG_DATA_HOME", old_data);
}

TEST_F(OptionsTest, RadioWritesAreBackedUpAndVerifiedUnlessTurnedOff) {
    const WriteSafety fresh = OptionsDialog::get_write_safety();
    EXPECT_TRUE(fresh.backup);
    EXPECT_TRUE(fresh.verify);
    EXPECT_EQ(fresh.keep_backups, 20);
    EXPECT_EQ(fresh.backup_dir, default_backup_dir());

    OptionsDialog dialog;
    EXPECT_EQ(dialog.backup_check()->text(), "Back up the radio before writing");
    EXPECT_EQ(dialog.verify_check()->text(), "Verify after writing");
    EXPECT_TRUE(dialog.backup_check()->isChecked());
    EXPECT_TRUE(dialog.verify_check()->isChecked());
    EXPECT_EQ(dialog.keep_spin()->value(), 20);
    // Every value moves away from its default, so a dialog that ignored the store could not pass
    // the checks below.
    dialog.backup_check()->setChecked(false);
    dialog.verify_check()->setChecked(false);
    dialog.keep_spin()->setValue(5);
    dialog.accept();

    const WriteSafety stored = OptionsDialog::get_write_safety();
    EXPECT_FALSE(stored.backup);
    EXPECT_FALSE(stored.verify);
    EXPECT_EQ(stored.keep_backups, 5);
    OptionsDialog again;
    EXPECT_FALSE(again.backup_check()->isChecked());
    EXPECT_FALSE(again.verify_check()->isChecked());
    EXPECT_EQ(again.keep_spin()->value(), 5);
}
