// Encryption tab: the key list, the form (hex cleaning, length label, type changes),
// Initialize and Delete.
#include "gui/tabs/editor_tabs.h"
#include "gui/tabs/encryption_widget.h"
#include "gui/prompts.h"
#include "gui/theme.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/serializer.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <memory>

using namespace kv8m;

namespace {

// Sixteen digits repeated four times give 64, the full length of an AES-256 value. The first ten
// digits are all different, which makes a cut to ARC length easy to recognise.
const QString HEX64 = QStringLiteral("0123456789ABCDEF").repeated(4);

// Everything is built in SetUp and held by pointer, not as plain members, so that a test can call
// SetUp again and go on with a fresh codeplug and tab. Tests add keys to the codeplug, load it,
// select a row by alias, work the form and then compare the key, the table and the labels.
class EncryptionTabTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        codeplug = std::make_shared<Codeplug>();
        // When SetUp runs a second time, this assignment destroys the previous tab with all its
        // controls. The spy, the tester and every control pointer below therefore have to be
        // fetched again from the new one.
        tab = std::make_unique<EncryptionWidget>();
        modified = std::make_unique<QSignalSpy>(tab.get(), &EncryptionWidget::modified);
        title_label = ui<QLabel>(*tab, "title_label");
        key_table = ui<QTableView>(*tab, "key_table");
        // Every change the tab makes to its list is checked against the model rules.
        model_tester = std::make_unique<QAbstractItemModelTester>(
            key_table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        initialize_button = ui<QPushButton>(*tab, "initialize_button");
        delete_button = ui<QPushButton>(*tab, "delete_button");
        key_label = ui<QLabel>(*tab, "key_label");
        details_group = ui<QGroupBox>(*tab, "details_group");
        alias_edit = ui<QLineEdit>(*tab, "alias_edit");
        type_combo = ui<QComboBox>(*tab, "type_combo");
        value_edit = ui<QLineEdit>(*tab, "value_edit");
        value_validator = ui<KeyValueValidator>(*tab, "value_validator");
        length_label = ui<QLabel>(*tab, "length_label");
        help_label = ui<QLabel>(*tab, "help_label");
    }

    // Adds a key straight to the codeplug without telling the tab, so it belongs before load().
    // The returned pointer is the stored key itself, which lets a test watch the tab's edits
    // through it.
    EncryptionKeyPtr key(const QString& alias, EncryptionType type, const QString& value) {
        EncryptionKey k;
        k.alias = alias;
        k.enc_type = type;
        k.value = value;
        return codeplug->add_encryption_key(std::move(k));
    }
    void load() { tab->load_codeplug(codeplug); }
    // Looks for the alias shown in the table, because row numbers and positions in the key list
    // differ once a key without alias or value is left out. FAIL() ends this helper but not the
    // calling test, which goes on with the old selection.
    void select(const QString& alias) {
        for (int row = 0; row < tab->row_count(); ++row) {
            if (tab->cell_text(row, EncryptionWidget::COL_ALIAS) == alias) {
                tab->set_current_row(row);
                return;
            }
        }
        FAIL() << "no key row " << alias.toStdString();
    }
    QStringList column(int col) const {
        QStringList out;
        for (int row = 0; row < tab->row_count(); ++row) out << tab->cell_text(row, col);
        return out;
    }
    // Types into the focused value field as a user would, character by character.
    void type_value(const QString& text) {
        value_edit->setFocus();
        // Each key press passes the field's validator by itself, so an unwanted character can be
        // dropped while the ones around it stay.
        QTest::keyClicks(value_edit, text);
    }
    // Each arg() fills the lowest placeholder left, so the order is colour, current length,
    // expected length. The text has to match the label's markup exactly.
    static QString length_html(int n, int expected, const QString& color) {
        return QStringLiteral("<span style=\"color: %1\">%2 / %3 characters</span>").arg(color).arg(n).arg(expected);
    }

    CodeplugPtr codeplug;
    // Members are destroyed in reverse order, so the tester and the spy go before the tab they
    // watch.
    std::unique_ptr<EncryptionWidget> tab;
    std::unique_ptr<QSignalSpy> modified;
    // The controls the tests work by hand.
    QLabel* title_label = nullptr;
    QTableView* key_table = nullptr;
    std::unique_ptr<QAbstractItemModelTester> model_tester;
    QPushButton* initialize_button = nullptr;
    QPushButton* delete_button = nullptr;
    QLabel* key_label = nullptr;
    QGroupBox* details_group = nullptr;
    QLineEdit* alias_edit = nullptr;
    QComboBox* type_combo = nullptr;
    QLineEdit* value_edit = nullptr;
    KeyValueValidator* value_validator = nullptr;
    QLabel* length_label = nullptr;
    QLabel* help_label = nullptr;
};

}  // namespace

TEST_F(EncryptionTabTest, FactoryBuildsTheEncryptionTab) {
    // The tab is created without a parent, so the unique_ptr is its sole owner and deletes it.
    std::unique_ptr<QWidget> widget(default_tab_factory().create_tab(TabId::ENCRYPTION, nullptr));
    EXPECT_NE(dynamic_cast<EncryptionWidget*>(widget.get()), nullptr);
    // qobject_cast goes through Qt's meta-object data, so it also checks that EditorTab is known
    // there, which a plain C++ cast would not show.
    EXPECT_NE(qobject_cast<EditorTab*>(widget.get()), nullptr);
}

TEST_F(EncryptionTabTest, TextsAndTheStateWithoutACodeplug) {
    QStringList headers;
    for (int c = 0; c < key_table->model()->columnCount(); ++c)
        headers << key_table->model()->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(headers, QStringList({"No.", "Key Alias", "Type", "Key Value"}));
    EXPECT_EQ(title_label->text(), "<b>Encryption Keys</b>");
    EXPECT_EQ(initialize_button->text(), "Initialize 254 Keys");
    EXPECT_EQ(delete_button->text(), "Delete");
    EXPECT_EQ(details_group->title(), "Key Details");
    EXPECT_EQ(value_edit->placeholderText(), "Enter hex value (uppercase)");
    EXPECT_EQ(alias_edit->maxLength(), 14);
    EXPECT_EQ(help_label->text(), "<i>Key value lengths:</i><br>• ARC: 10 hex characters (5 bytes)<br>"
                                  "• AES-128: 32 hex characters (16 bytes)<br>• AES-256: 64 hex characters (32 bytes)");
    EXPECT_TRUE(help_label->wordWrap());
    // Each item carries the type's number as its data next to the text, so a key's type need not
    // be worked out from the label.
    QStringList types;
    for (int i = 0; i < type_combo->count(); ++i)
        types << type_combo->itemText(i) + "=" + type_combo->itemData(i).toString();
    EXPECT_EQ(types, QStringList({"ARC=0", "AES-128=1", "AES-256=2"}));

    EXPECT_EQ(key_label->text(), "<b>Select a key</b>");
    EXPECT_EQ(length_label->text(), "");
    // Without a selected key there is nothing to write to, so all three input fields are disabled.
    for (QWidget* w :
         {static_cast<QWidget*>(alias_edit), static_cast<QWidget*>(type_combo), static_cast<QWidget*>(value_edit)})
        EXPECT_FALSE(w->isEnabled());

    // Both actions end in a warning here. Initialize checks for a codeplug before it asks its
    // question, so exactly two prompts are recorded, in the order of the calls.
    tab->initialize_keys();
    tab->delete_key();
    ASSERT_EQ(prompter.records.size(), 2);
    for (const PromptRecord& r : prompter.records) {
        EXPECT_EQ(r.kind, PromptKind::WARNING);
        EXPECT_EQ(r.title, "Warning");
    }
    EXPECT_EQ(prompter.records[0].text, "No codeplug loaded");
    EXPECT_EQ(prompter.records[1].text, "No key selected");
    EXPECT_EQ(modified->count(), 0);
}

TEST_F(EncryptionTabTest, TypeNames) {
    // The values 3 and -1 lie just outside the known types on either side and must give a name,
    // not an invalid lookup.
    const std::pair<int, const char*> cases[] = {
        {0, "ARC"}, {1, "AES-128"}, {2, "AES-256"}, {3, "Unknown"}, {-1, "Unknown"}};
    for (const auto& [type, name] : cases) EXPECT_EQ(EncryptionWidget::get_type_name(type), name) << type;
}

TEST_F(EncryptionTabTest, ListsKeysWithAliasAndValueInListOrderBanded) {
    key("One", EncryptionType::ARC, "0123456789");
    key("", EncryptionType::ARC, "0123456789");  // no alias: not listed
    key("NoValue", EncryptionType::ARC, "");     // no value: not listed
    key("Two", EncryptionType::AES_256, HEX64);
    // A type number without an enumerator, as a cast can produce it. The key is still listed, with
    // "Unknown" as its type.
    key("Three", EncryptionType(7), "AB");
    load();
    // The numbers count the rows shown, not the positions in the codeplug: "Two" is the fourth key
    // but has number 2.
    EXPECT_EQ(column(0), QStringList({"1", "2", "3"}));
    EXPECT_EQ(column(1), QStringList({"One", "Two", "Three"}));
    EXPECT_EQ(column(2), QStringList({"ARC", "AES-256", "Unknown"}));
    EXPECT_EQ(column(3), QStringList({"0123456789", HEX64, "AB"}));
    const QAbstractItemModel* model = key_table->model();
    // The first column keeps the key's uuid under UserRole. That ties a row to its key where the
    // positions differ, as here with row 1 and key 3.
    EXPECT_EQ(model->index(1, 0).data(Qt::UserRole).toString(), codeplug->encryption_keys[3]->uuid);
    // Rows 1, 3, 5 ... (counting from 1) are shaded, the others have the table's base.
    const QColor alternate = key_table->palette().color(QPalette::AlternateBase);
    for (int col = 0; col < 4; ++col) {
        // The brush is read for every column, so a band with a gap in one cell would fail.
        const auto background = [&](int row) {
            return model->index(row, col).data(Qt::BackgroundRole).value<QBrush>();
        };
        EXPECT_EQ(background(0).color(), alternate);
        // An unshaded row returns no brush at all, which leaves the view to paint its normal base
        // colour.
        EXPECT_EQ(background(1).style(), Qt::NoBrush);
        EXPECT_EQ(background(2).color(), alternate);
    }
}

TEST_F(EncryptionTabTest, SelectionLoadsTheFormWithTheTypesLengthLimit) {
    // Five digits are half an ARC value, enough to be listed but too short for the length label.
    const EncryptionKeyPtr arc = key("Short", EncryptionType::ARC, "ABCDE");
    const EncryptionKeyPtr aes = key("Long", EncryptionType::AES_256, HEX64);
    load();
    select("Long");
    EXPECT_EQ(tab->current_key(), aes);
    EXPECT_EQ(key_label->text(), "<b>Long</b>");
    EXPECT_TRUE(value_edit->isEnabled());
    EXPECT_EQ(alias_edit->text(), "Long");
    EXPECT_EQ(type_combo->currentText(), "AES-256");
    // The digit limit follows the type of the selected key: 64 for AES-256, and 10 for ARC further
    // down.
    EXPECT_EQ(value_validator->max_digits(), 64);
    EXPECT_EQ(value_edit->text(), HEX64);
    EXPECT_EQ(length_label->text(), length_html(64, 64, success_color()));

    // Going from the long key to the short one must lower the limit and replace the text without
    // touching either key.
    select("Short");
    EXPECT_EQ(tab->current_key(), arc);
    EXPECT_EQ(value_validator->max_digits(), 10);
    EXPECT_EQ(length_label->text(), length_html(5, 10, "orange"));
    EXPECT_EQ(modified->count(), 0);  // loading the form is no edit

    // Row -1 means no selection. The form returns to the state it had before a codeplug was
    // loaded.
    tab->set_current_row(-1);
    EXPECT_EQ(tab->current_key(), nullptr);
    EXPECT_EQ(key_label->text(), "<b>Select a key</b>");
    EXPECT_EQ(length_label->text(), "");
    EXPECT_FALSE(alias_edit->isEnabled());
}

TEST_F(EncryptionTabTest, TypedValuesAreCleanedToUpperCaseHex) {
    struct Case {
        const char* typed;
        const char* stored;
        const char* color;  // "ok", "short"
    };
    // Characters that are not hex digits are dropped one by one, not the whole input. From
    // "12-zz:3f g" the 1, 2, 3 and f remain and give "123F", and "0x1F" loses just its x, so the
    // leading 0 stays and three digits are stored.
    const Case cases[] = {
        {"ab12cd34ef", "AB12CD34EF", "ok"},
        {"12-zz:3f g", "123F", "short"},
        {"0x1F", "01F", "short"},
        {"ABCDEF0123456", "ABCDEF0123", "ok"},  // the field takes no more than 10
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Builds a new codeplug and tab for each case, so that keys, rows and signal counts of the
        // case before do not carry over.
        SetUp();
        // The key needs some value to start with, because a key without one is not listed and
        // could not be selected.
        const EncryptionKeyPtr k = key("K", EncryptionType::ARC, "1");
        load();
        select("K");
        value_edit->clear();
        type_value(c.typed);
        EXPECT_EQ(k->value, c.stored);
        EXPECT_EQ(value_edit->text(), c.stored);
        EXPECT_EQ(tab->cell_text(0, 3), c.stored);
        const int n = int(QString(c.stored).size());
        EXPECT_EQ(length_label->text(),
                  length_html(n, 10, QString(c.color) == "ok" ? success_color() : QStringLiteral("orange")));
        // Typing may report a change for each character, so the test asks for at least one signal
        // and not for an exact number.
        EXPECT_GT(modified->count(), 0);
    }
    // The cleaning function is also called directly with characters outside ASCII: ß and the
    // punctuation disappear, and the letters come out in upper case.
    EXPECT_EQ(EncryptionWidget::clean_hex("a-b.c ß9"), "ABC9");
}

TEST_F(EncryptionTabTest, AliasEditsShowAtOnceAndAnEmptiedFieldIsRefused) {
    const EncryptionKeyPtr k = key("Old", EncryptionType::ARC, "0123456789");
    key("Other", EncryptionType::ARC, "0123456789");
    load();
    select("Old");
    // Setting the text in one go makes one change and so one signal, while the table and the
    // heading follow without a reload.
    alias_edit->setText("Renamed");
    EXPECT_EQ(k->alias, "Renamed");
    EXPECT_EQ(tab->cell_text(0, 1), "Renamed");
    EXPECT_EQ(key_label->text(), "<b>Renamed</b>");
    EXPECT_EQ(modified->count(), 1);

    // A key without alias or value is an empty slot the next save would drop with
    // the channels' references: the fields say so and the key keeps what it had when
    // it was selected.
    alias_edit->clear();
    // The alias goes back to "Old", the one at the time of selection, and not to "Renamed", the
    // last one accepted.
    EXPECT_EQ(k->alias, "Old");
    EXPECT_EQ(alias_edit->toolTip(), "Alias cannot be empty");
    value_edit->clear();
    EXPECT_EQ(k->value, "0123456789");
    EXPECT_EQ(value_edit->toolTip(), "Key value cannot be empty");
    EXPECT_FALSE(k->is_empty());
    // The rebuilt list leaves out keys without alias or value, so finding both aliases again
    // proves that the emptied fields did not reach the key.
    tab->refresh_table();
    EXPECT_EQ(column(1), QStringList({"Old", "Other"}));
    EXPECT_EQ(tab->current_key(), nullptr);  // a rebuild keeps no selection
}

TEST_F(EncryptionTabTest, TypeChangeCutsTheValueForGood) {
    const EncryptionKeyPtr k = key("Cut", EncryptionType::AES_256, HEX64);
    const EncryptionKeyPtr other = key("Other", EncryptionType::AES_256, HEX64);
    load();
    select("Cut");
    // The new type allows 10 digits, so the 64 digits are cut to the first 10 in the key, the
    // field and the table alike.
    type_combo->setCurrentIndex(type_combo->findText("ARC"));
    EXPECT_EQ(k->enc_type, EncryptionType::ARC);
    EXPECT_EQ(k->value, "0123456789");
    EXPECT_EQ(value_edit->text(), "0123456789");
    EXPECT_EQ(value_validator->max_digits(), 10);
    EXPECT_EQ(tab->cell_text(0, 2), "ARC");
    EXPECT_EQ(tab->cell_text(0, 3), "0123456789");
    EXPECT_EQ(length_label->text(), length_html(10, 10, success_color()));
    // The new type and the shortened value belong to one user action and are reported together.
    EXPECT_EQ(modified->count(), 1);

    // Going back raises the limit to 64, but the key now holds 10 digits, so the label shows 10 of
    // 64 in orange.
    type_combo->setCurrentIndex(type_combo->findText("AES-256"));
    EXPECT_EQ(k->value, "0123456789");  // the rest does not come back
    EXPECT_EQ(value_validator->max_digits(), 64);
    EXPECT_EQ(length_label->text(), length_html(10, 64, "orange"));

    // Leaves the limit at 10 just before a 64-digit key is selected. The form must raise the limit
    // before it fills in the value, or the other key would be shown, and perhaps stored, cut to 10
    // digits.
    type_combo->setCurrentIndex(type_combo->findText("ARC"));
    // Another AES-256 key selected right after shows its whole value.
    select("Other");
    EXPECT_EQ(value_edit->text(), HEX64);
    EXPECT_EQ(other->value, HEX64);
    EXPECT_EQ(other->enc_type, EncryptionType::AES_256);
}

TEST_F(EncryptionTabTest, LongerThanExpectedIsShownRed) {
    // Twelve digits are two more than an ARC value has. Selecting the key does not cut them, and
    // the label shows 12 of 10 in the error colour.
    key("Odd", EncryptionType::ARC, "0123456789AB");  // as a file may hold it
    load();
    select("Odd");
    EXPECT_EQ(length_label->text(), length_html(12, 10, error_color()));
}

TEST_F(EncryptionTabTest, InitializeReplacesEveryKeyAfterAsking) {
    key("Mine", EncryptionType::AES_128, QString(32, 'A'));
    load();
    // There are two ways to refuse: answering No, and closing the box, for which no answer is
    // queued. Both must leave the existing key in place.
    for (const QMessageBox::StandardButton refusal : {QMessageBox::No, QMessageBox::NoButton}) {
        if (refusal == QMessageBox::No) prompter.answer_button(refusal);  // else: the box is closed
        tab->initialize_keys();
        EXPECT_EQ(codeplug->encryption_keys.size(), 1u);
        EXPECT_EQ(codeplug->encryption_keys[0]->alias, "Mine");
    }
    const PromptRecord q = prompter.last();
    EXPECT_EQ(q.kind, PromptKind::QUESTION);
    EXPECT_EQ(q.title, "Initialize Keys");
    EXPECT_EQ(q.text, "This will initialize 254 encryption keys with default values.\n"
                      "Any existing keys will be replaced. Continue?");
    EXPECT_EQ(modified->count(), 0);

    prompter.clear();
    prompter.answer_button(QMessageBox::Yes);
    tab->initialize_keys();
    ASSERT_EQ(codeplug->encryption_keys.size(), 254u);
    // The value is the key's number in upper-case hex, padded with zeros to the 10 digits of an
    // ARC key: 26 becomes 1A and 254 becomes FE.
    const struct {
        int n;
        const char* alias;
        const char* value;
    } samples[] = {
        {1, "Key Alias 1", "0000000001"}, {26, "Key Alias 26", "000000001A"}, {254, "Key Alias 254", "00000000FE"}};
    for (const auto& s : samples) {
        // Keys are numbered from 1 and the list from 0, hence the minus one.
        const EncryptionKey& k = *codeplug->encryption_keys[size_t(s.n - 1)];
        EXPECT_EQ(k.alias, s.alias);
        EXPECT_EQ(k.enc_type, EncryptionType::ARC);
        EXPECT_EQ(k.value, s.value);
    }
    EXPECT_EQ(tab->row_count(), 254);
    // The key selected before would no longer be in the codeplug, so the new list starts without a
    // selection.
    EXPECT_EQ(tab->current_key(), nullptr);
    // Replacing the whole list is one change, however many keys it makes.
    EXPECT_EQ(modified->count(), 1);
    EXPECT_EQ(prompter.last().kind, PromptKind::INFORMATION);
    EXPECT_EQ(prompter.last().title, "Success");
    EXPECT_EQ(prompter.last().text, "Initialized 254 encryption keys");
    // Every initialized key can be saved.
    EXPECT_NO_THROW(CodeplugSerializer::serialize(*codeplug));
}

TEST_F(EncryptionTabTest, DeleteAsksFirst) {
    key("Keep", EncryptionType::ARC, "0123456789");
    key("Drop", EncryptionType::ARC, "0123456789");
    load();
    // The second key is selected, so a delete that took the first row regardless of the selection
    // would remove "Keep" and fail below.
    select("Drop");
    prompter.answer_button(QMessageBox::No);
    tab->delete_key();
    EXPECT_EQ(prompter.last().title, "Delete Key");
    EXPECT_EQ(prompter.last().text, "Delete encryption key \"Drop\"?");
    // After a No both keys are still there and no change has been reported.
    EXPECT_EQ(codeplug->encryption_keys.size(), 2u);
    EXPECT_EQ(modified->count(), 0);

    prompter.answer_button(QMessageBox::Yes);
    tab->delete_key();
    // The size is asserted, not just expected, because the next line reads the first element.
    ASSERT_EQ(codeplug->encryption_keys.size(), 1u);
    EXPECT_EQ(codeplug->encryption_keys[0]->alias, "Keep");
    EXPECT_EQ(column(1), QStringList({"Keep"}));
    // The selection does not move on to the neighbouring row. The form is empty and disabled, so a
    // further edit cannot land on a key the user did not choose.
    EXPECT_EQ(tab->current_key(), nullptr);
    EXPECT_FALSE(value_edit->isEnabled());
    EXPECT_EQ(modified->count(), 1);
}
