// The upload dialog's "closest to my DMR ID first": the codeplug's ID, the entries
// kept, and the line that says how many were left out.
#include "gui/dialogs/radio_addressbook_dialog.h"
#include "gui/preferences.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/global_contacts.h"

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

using namespace kv8m;

// Builds a book of 60 contacts in two ID groups, 50 from 2620001 and 10 from 3100001, and checks
// which three the upload dialog picks. The first pass keeps the default order, the second ranks by
// distance to the radio's ID, and a second dialog then reads the stored choice back. The test
// calls update_selection() after changing the controls and before it reads selection().
TEST_F(GuiTest, UploadDialogKeepsTheEntriesClosestToTheRadiosId) {
    auto book = std::make_shared<GlobalContactDatabase>();
    for (int i = 0; i < 50; ++i) book->add_contact(GlobalContact::make(2620001 + i, "DL1X", "Anna"), false);
    for (int i = 0; i < 10; ++i) book->add_contact(GlobalContact::make(3100001 + i, "W1X", "Bob"), false);
    RadioAddressBookDialog dialog(nullptr, book);
    dialog.max_spin->setValue(3);
    dialog.update_selection();
    auto ids = [&] {
        std::vector<qint64> out;
        for (const GlobalContact* c : dialog.selection()) out.push_back(c->dmr_id());
        return out;
    };
    EXPECT_EQ(ids(), (std::vector<qint64>{2620001, 2620002, 2620003}));
    EXPECT_FALSE(dialog.near_spin->isEnabled());

    dialog.set_radio_id(3100007);
    dialog.order_combo->setCurrentIndex(dialog.order_combo->findText("Closest to my DMR ID first"));
    EXPECT_TRUE(dialog.near_spin->isEnabled());
    EXPECT_EQ(dialog.near_spin->value(), 3100007);
    dialog.update_selection();
    // 3100007 is at distance 0; 3100006 and 3100008 are both at distance 1, and the lower ID goes
    // first.
    EXPECT_EQ(ids(), (std::vector<qint64>{3100007, 3100006, 3100008}));
    EXPECT_TRUE(dialog.selection_label->text().startsWith("3 of 60 contacts selected"))
        << dialog.selection_label->text().toStdString();
    EXPECT_TRUE(dialog.selection_label->text().endsWith("; left out: 57 past the maximum"))
        << dialog.selection_label->text().toStdString();

    // Kept for the next time, with the ID.
    EXPECT_EQ(Preferences().value(RadioAddressBookDialog::PREF_ORDER).toString(), "closest");
    // set_radio_id() is not called on this dialog, so 3100007 has to come from the stored
    // preferences.
    RadioAddressBookDialog again(nullptr, book);
    EXPECT_EQ(again.order_combo->currentText(), "Closest to my DMR ID first");
    EXPECT_EQ(again.near_spin->value(), 3100007);
}
