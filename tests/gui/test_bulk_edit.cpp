// Editing many channels at once: Edit Selected on a mixed selection applies only the
// fields changed, skips the fields a channel's mode does not use, refuses a value
// that does not fit without changing anything, and is one undo step.
#include "gui/dialogs/find_replace_dialog.h"
#include "gui/main_window.h"
#include "gui/tabs/channel_bulk_edit.h"
#include "gui/tabs/channel_table.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/encryption_widget.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/serializer.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTableWidget>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <utility>

using namespace kv8m;
using F = ChannelPanelField;

namespace {

class BulkEditTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        window = std::make_unique<MainWindow>();
        file = dir.filePath("demo.8kvcp");
        Codeplug demo = make_demo_codeplug();
        CodeplugSerializer::to_file(demo, file);
        ASSERT_TRUE(window->load_file(file));
    }

    QByteArray image() const {
        Codeplug copy = CodeplugState::capture(*window->codeplug())->to_codeplug();
        return CodeplugSerializer::serialize(copy);
    }
    QUndoStack* stack() const { return window->document()->undo_stack(); }
    ChannelTableWidget* channels() const { return qobject_cast<ChannelTableWidget*>(window->channel_widget); }
    // Rows 5 to 10 of the demo: three analog channels, then three digital ones.
    QList<int> mixed_rows() const { return {5, 6, 7, 8, 9, 10}; }
    std::vector<ChannelPtr> channels_of(const QList<int>& rows) const {
        std::vector<ChannelPtr> out;
        for (int row : rows) out.push_back(channels()->channel_at_row(row));
        return out;
    }
    // Opens Edit Selected on the rows and works the form with `fill` before Apply.
    void edit_rows(const QList<int>& rows, const std::function<void(ChannelBulkEditDialog&)>& fill) {
        channels()->set_current_row(rows.front());
        channels()->select_rows(rows);
        prompter.answer_dialog([fill](QDialog& dialog) {
            auto& form = dynamic_cast<ChannelBulkEditDialog&>(dialog);
            fill(form);
            form.accept();
            return form.result();
        });
        channels()->edit_selected();
    }

    QTemporaryDir dir;
    QString file;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(BulkEditTest, FormStartsUnchangedShowingSharedAndMixedValues) {
    channels()->set_current_row(5);
    channels()->select_rows(mixed_rows());
    bool shown = false;
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& form = dynamic_cast<ChannelBulkEditDialog&>(dialog);
        shown = true;
        EXPECT_EQ(form.windowTitle(), "Edit 6 Channels");
        EXPECT_TRUE(form.is_mixed(F::NAME));
        EXPECT_EQ(form.field_text(F::NAME), "");
        EXPECT_TRUE(form.is_mixed(F::MODE));
        EXPECT_EQ(form.field_text(F::MODE), ChannelBulkEditDialog::MIXED_TEXT);
        EXPECT_TRUE(form.is_mixed(F::POWER));
        // All six share their scan setting.
        EXPECT_FALSE(form.is_mixed(F::SCAN));
        EXPECT_EQ(form.field_text(F::SCAN), "Add");
        EXPECT_TRUE(form.values().isEmpty());
        return int(QDialog::Rejected);
    });
    // Ctrl+E in the table opens the form.
    channels()->findChild<QAction*>("edit_selected_action")->trigger();
    EXPECT_TRUE(shown);
    EXPECT_EQ(stack()->count(), 0);
}

TEST_F(BulkEditTest, FormListsAreWideEnoughForTheirTexts) {
    // The demo's group list and the analog tone choice showed cut ("1: Local Hotsp").
    bool shown = false;
    edit_rows(mixed_rows(), [&](ChannelBulkEditDialog& form) {
        shown = true;
        for (auto [field, text] :
             {std::pair{F::GROUP_LIST, "1: Local Hotspot"}, std::pair{F::CTDCS_SELECT, "Normal Sub-tone"}}) {
            const auto* combo = form.findChild<QComboBox*>(QStringLiteral("bulk_%1").arg(int(field)));
            ASSERT_TRUE(combo) << text;
            ASSERT_GE(combo->findText(text), 0) << text;
            // The box holds the text beside its arrow and frame.
            EXPECT_GE(combo->minimumSizeHint().width(), combo->fontMetrics().horizontalAdvance(text) + 20) << text;
        }
    });
    EXPECT_TRUE(shown);
}

// One row selected: the form and its result count one channel in the singular.
TEST_F(BulkEditTest, OneRowIsSaidInTheSingular) {
    QString title;
    edit_rows({5}, [&](ChannelBulkEditDialog& form) {
        title = form.windowTitle();
        form.set_field_text(F::NAME, "Solo");
    });
    EXPECT_EQ(channels()->channel_at_row(5)->name, "Solo");
    EXPECT_EQ(title, "Edit 1 Channel");
    EXPECT_EQ(window->status_bar->currentMessage(), "Edited 1 of 1 channel.");
}

TEST_F(BulkEditTest, OnlyChangedFieldsApplyAndFieldsOfTheOtherModeAreSkippedAndCounted) {
    const QByteArray before = image();
    const std::vector<ChannelPtr> chosen = channels_of(mixed_rows());
    std::vector<Channel> old;
    for (const ChannelPtr& c : chosen) old.push_back(*c);
    const Channel outside = *channels()->channel_at_row(0);

    edit_rows(mixed_rows(), [](ChannelBulkEditDialog& form) {
        form.set_field_text(F::POWER, "Low");
        form.set_field_text(F::COLOR_CODE, "5");   // DMR: the three digital channels
        form.set_field_text(F::RX_CTCSS, "67.0");  // analog: the three analog ones
        EXPECT_TRUE(form.is_changed(F::POWER));
        EXPECT_FALSE(form.is_changed(F::NAME));
    });
    for (size_t i = 0; i < chosen.size(); ++i) {
        const Channel& c = *chosen[i];
        SCOPED_TRACE(c.name.toStdString());
        EXPECT_EQ(c.power, PowerLevel::LOW);
        EXPECT_EQ(c.name, old[i].name);
        EXPECT_EQ(c.rx_freq, old[i].rx_freq);
        EXPECT_EQ(c.mode, old[i].mode);
        EXPECT_EQ(c.dmr_color_code, c.is_digital() ? 5 : old[i].dmr_color_code);
        EXPECT_EQ(c.rx_ctcss, c.is_digital() ? old[i].rx_ctcss : std::optional<QString>("67.0"));
    }
    EXPECT_EQ(*channels()->channel_at_row(0), outside);
    ASSERT_EQ(stack()->count(), 1);
    EXPECT_EQ(window->action_undo->text(), "&Undo Edit 6 Channels");
    EXPECT_EQ(prompter.last().title, "Edit Selected");
    EXPECT_EQ(prompter.last().text,
              "Edited 6 of 6 channels.\nFields that do not apply to a channel's mode were skipped:\n"
              "Color Code: not applied to 3 channel(s) of the other mode\n"
              "RX CTCSS/DCS: not applied to 3 channel(s) of the other mode");

    const QByteArray after = image();
    window->action_undo->trigger();
    EXPECT_EQ(image(), before);
    window->action_redo->trigger();
    EXPECT_EQ(image(), after);
}

TEST_F(BulkEditTest, AModeSetInTheSameEditDecidesWhichFieldsApply) {
    edit_rows(mixed_rows(), [](ChannelBulkEditDialog& form) {
        form.set_field_text(F::MODE, "Digital");
        form.set_field_text(F::TIME_SLOT, "Slot 2");
    });
    for (const ChannelPtr& c : channels_of(mixed_rows())) {
        EXPECT_TRUE(c->is_digital());
        EXPECT_EQ(c->dmr_time_slot, 1);
    }
    EXPECT_EQ(stack()->count(), 1);
}

TEST_F(BulkEditTest, AValueThatDoesNotFitSomeChannelsRefusesTheEditNamingThemAndChangesNothing) {
    const QByteArray before = image();
    edit_rows(mixed_rows(), [](ChannelBulkEditDialog& form) {
        form.set_field_text(F::POWER, "Low");
        form.set_field_text(F::COLOR_CODE, "99");
    });
    EXPECT_EQ(image(), before);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(prompter.last().title, "Edit Selected");
    const QString text = prompter.last().text;
    EXPECT_TRUE(text.startsWith("Nothing was changed: these values do not fit the channels named.\n"));
    // Only the digital channels take a color code, so only they are named.
    for (const ChannelPtr& c : channels_of(mixed_rows())) {
        const QString line =
            QStringLiteral("Channel %1 \"%2\": Color Code: Color Code must be 0-15").arg(c->position).arg(c->name);
        EXPECT_EQ(text.contains(line), c->is_digital()) << line.toStdString();
    }

    // An RX frequency of 0 would delete every channel: refused too.
    edit_rows({0, 1}, [](ChannelBulkEditDialog& form) { form.set_field_text(F::RX_FREQ, "0"); });
    EXPECT_EQ(image(), before);
    EXPECT_TRUE(prompter.last().text.contains("an RX frequency of 0 would delete the channel"));
}

TEST_F(BulkEditTest, ShiftMovesBothFrequenciesOrRefusesNamingTheChannelsItWouldTakeOutOfRange) {
    const QList<int> rows = {0, 1};
    const std::vector<ChannelPtr> chosen = channels_of(rows);
    const qint64 rx0 = chosen[0]->rx_freq, tx1 = chosen[1]->tx_freq;
    channels()->set_current_row(0);
    channels()->select_rows(rows);
    prompter.answer_text("-0.6");
    channels()->shift_selected();
    EXPECT_EQ(chosen[0]->rx_freq, rx0 - 60000);
    EXPECT_EQ(chosen[1]->tx_freq, tx1 - 60000);
    EXPECT_EQ(window->action_undo->text(), "&Undo Shift 2 Channels");

    const QByteArray before = image();
    prompter.answer_text("-145");  // row 1 (144.9 MHz) would reach zero; row 0 stays positive
    channels()->shift_selected();
    EXPECT_EQ(image(), before);
    EXPECT_EQ(prompter.last().title, "Shift Frequencies");
    EXPECT_TRUE(
        prompter.last().text.startsWith("Nothing was changed: the shift would take these channels out of range."));
    EXPECT_TRUE(prompter.last().text.contains(
        QStringLiteral("Channel %1 \"%2\"").arg(chosen[1]->position).arg(chosen[1]->name)))
        << prompter.last().text.toStdString();
}

TEST_F(BulkEditTest, RenumberTakesOnlyAFreeRange) {
    const QList<int> rows = {1, 2, 3};
    const std::vector<ChannelPtr> chosen = channels_of(rows);
    channels()->set_current_row(1);
    channels()->select_rows(rows);
    const QByteArray before = image();
    prompter.answer_int(14);  // 14-16: 14 and 15 hold other channels
    channels()->renumber_selected();
    EXPECT_EQ(image(), before);
    EXPECT_TRUE(prompter.last().text.startsWith("Nothing was changed: positions 14-16 are not free."));
    EXPECT_TRUE(prompter.last().text.contains("holds position 15"));

    prompter.answer_int(100);
    channels()->renumber_selected();
    EXPECT_EQ(chosen[0]->position, 100);
    EXPECT_EQ(chosen[1]->position, 101);
    EXPECT_EQ(chosen[2]->position, 102);
    EXPECT_EQ(window->action_undo->text(), "&Undo Renumber 3 Channels");
    window->action_undo->trigger();
    EXPECT_EQ(image(), before);
}

TEST_F(BulkEditTest, AddToZoneAddsTheChannelsNotYetInIt) {
    const ZonePtr zone = window->codeplug()->get_active_zones().front();
    const QList<int> rows = {0, 13, 14};
    const std::vector<ChannelPtr> chosen = channels_of(rows);
    int missing = 0;
    for (const ChannelPtr& c : chosen) missing += zone->channels.contains(c->uuid) ? 0 : 1;
    ASSERT_GT(missing, 0);
    const int members = int(zone->channels.size());
    channels()->set_current_row(0);
    channels()->select_rows(rows);
    prompter.answer_text(QStringLiteral("1: %1").arg(zone->name));
    channels()->add_selected_to_zone();
    EXPECT_EQ(zone->channels.size(), members + missing);
    for (const ChannelPtr& c : chosen) EXPECT_TRUE(zone->channels.contains(c->uuid));
    EXPECT_EQ(zone->scan_list.size(), zone->channels.size());
    EXPECT_EQ(stack()->count(), 1);
}

// Rows go to a spreadsheet as tab-separated text with the CSV header, and such text
// (without the editor's own format, as a spreadsheet puts it) comes back as an
// append import with its report, one undo step.
TEST_F(BulkEditTest, ClipboardRoundTripThroughTabSeparatedText) {
    const QList<int> rows = {1, 8, 13};
    const std::vector<ChannelPtr> chosen = channels_of(rows);
    channels()->set_current_row(1);
    channels()->select_rows(rows);
    channels()->on_copy_channel(1);
    const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_TRUE(copied->hasFormat(ChannelTableWidget::CHANNELS_MIME_TYPE));
    const QString tsv = copied->text();
    const QStringList lines = tsv.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], CHANNEL_CSV_HEADERS().join('\t'));
    EXPECT_TRUE(lines[2].contains("\t" + chosen[1]->name + "\t"));

    // A spreadsheet gives back the text alone, with Windows line ends.
    auto* from_sheet = new QMimeData;
    from_sheet->setText(QString(tsv).replace("\n", "\r\n"));
    QGuiApplication::clipboard()->setMimeData(from_sheet);
    const QByteArray before = image();
    const int count = channels()->row_count();
    channels()->on_paste_channel(0);
    ASSERT_EQ(channels()->row_count(), count + 3);
    EXPECT_EQ(prompter.last().title, "Success");
    EXPECT_TRUE(prompter.last().text.contains("3")) << prompter.last().text.toStdString();
    for (int i = 0; i < 3; ++i) {
        Channel pasted = *channels()->channel_at_row(count + i);
        Channel original = *chosen[size_t(i)];
        pasted.uuid = original.uuid;
        pasted.position = original.position;
        EXPECT_EQ(pasted, original) << original.name.toStdString();
    }
    EXPECT_EQ(stack()->count(), 1);
    EXPECT_EQ(window->action_undo->text(), "&Undo Paste 3 Channels");
    window->action_undo->trigger();
    EXPECT_EQ(image(), before);

    // The editor's own format with several rows: all of them are pasted.
    channels()->select_rows(rows);
    channels()->on_copy_channel(1);
    channels()->on_paste_channel(0);
    EXPECT_EQ(channels()->row_count(), count + 3);
    EXPECT_EQ(window->action_undo->text(), "&Undo Paste 3 Channels");
    window->action_undo->trigger();

    // Text without the header is no channel rows: Paste does what it did before.
    auto* plain = new QMimeData;
    plain->setText("hello\tworld\n");
    QGuiApplication::clipboard()->setMimeData(plain);
    channels()->on_paste_channel(0);
    EXPECT_EQ(channels()->row_count(), count + 1);
    EXPECT_EQ(window->action_undo->text(), "&Undo Paste Channel");
}

// "Update existing" changes the channels the file numbers in place: zones keep their
// members, channels the file does not name stay, other rows are added.
TEST_F(BulkEditTest, UpdateImportKeepsWhatRefersToTheChannels) {
    Codeplug& cp = *window->codeplug();
    const ZonePtr zone = cp.get_active_zones().front();
    const QStringList members = zone->channels;
    ASSERT_FALSE(members.isEmpty());
    const ChannelPtr member = cp.get_channel(members.front());
    const int total = channels()->row_count();

    // A file with the member renamed and its power changed, and a new channel 100;
    // only some columns, as a trimmed spreadsheet has them.
    const QString path = dir.filePath("update.csv");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(QStringLiteral("Channel Number,Rx Frequency,Channel Name,Power\n"
                             "%1,%2,Renamed,Low\n"
                             "100,145.3,Brand New,High\n")
                  .arg(member->position)
                  .arg(QString::number(double(member->rx_freq) / 100000, 'f', 5))
                  .toUtf8());
    out.close();
    const Channel old = *member;
    const QByteArray before = image();

    prompter.answer_file(path);
    prompter.answer_choice(3);  // "Update existing"
    window->import_csv();
    const PromptRecord question = prompter.of_kind(PromptKind::CHOICE).last();
    EXPECT_TRUE(question.text.contains("\"Update existing\" changes in place the channels whose Channel Number"));

    EXPECT_EQ(cp.get_channel(old.uuid), member);
    EXPECT_EQ(member->name, "Renamed");
    EXPECT_EQ(member->power, PowerLevel::LOW);
    EXPECT_EQ(member->mode, old.mode);  // a column the file lacks keeps its value
    EXPECT_EQ(member->contact_uuid, old.contact_uuid);
    EXPECT_EQ(zone->channels, members);
    EXPECT_EQ(channels()->row_count(), total + 1);
    EXPECT_EQ(channels()->channel_at_row(channels()->row_count() - 1)->name, "Brand New");
    EXPECT_EQ(window->action_undo->text(), "&Undo Import CSV (Update)");
    window->action_undo->trigger();
    EXPECT_EQ(image(), before);
}

// Find and replace in names: a preview of what changes, refused while a new name
// would not fit its field, one undo step otherwise.
TEST_F(BulkEditTest, FindAndReplaceInNamesPreviewsAndRefusesOverflow) {
    const QByteArray before = image();
    EXPECT_EQ(window->action_find_replace->shortcut(), QKeySequence("Ctrl+H"));
    bool could = true;
    QString summary;
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = dynamic_cast<FindReplaceDialog&>(dialog);
        d.set_find("DMR");
        d.set_replace("Digital Radio");  // "DMR Worldwide" -> 23 bytes: too long
        could = d.can_replace();
        summary = d.summary();
        // Records are named as the Problems panel names them.
        EXPECT_EQ(ui<QTableWidget>(d, "preview_table")->item(0, 0)->text(), "Channel 9");
        EXPECT_FALSE(d.preview().empty());
        d.accept();  // as if forced: the window refuses as well
        return int(QDialog::Accepted);
    });
    window->action_find_replace->trigger();
    EXPECT_FALSE(could);
    EXPECT_TRUE(summary.contains("would not fit their field")) << summary.toStdString();
    EXPECT_EQ(image(), before);
    EXPECT_EQ(stack()->count(), 0);
    EXPECT_EQ(prompter.last().title, "Find and Replace");
    EXPECT_TRUE(prompter.last().text.contains("channel 9 \"DMR Worldwide\": \"Digital Radio Worldwide\""))
        << prompter.last().text.toStdString();

    // In any case by default; channels and the other lists alike.
    std::vector<NameReplacement> preview;
    prompter.answer_dialog([&](QDialog& dialog) {
        auto& d = dynamic_cast<FindReplaceDialog&>(dialog);
        d.set_find("club");
        d.set_replace("Team");
        preview = d.preview();
        d.accept();
        return int(QDialog::Accepted);
    });
    window->action_find_replace->trigger();
    QSet<int> kinds;
    for (const NameReplacement& r : preview) kinds.insert(int(r.record.kind));
    EXPECT_TRUE(kinds.contains(int(RecordKind::CHANNEL)));
    EXPECT_TRUE(kinds.contains(int(RecordKind::ZONE)));
    EXPECT_EQ(window->codeplug()->get_channel(preview.front().record.uuid)->name, preview.front().after);
    ASSERT_EQ(stack()->count(), 1);
    window->action_undo->trigger();
    EXPECT_EQ(image(), before);
}

TEST_F(BulkEditTest, ContactsAndKeysTakeOneTypeForTheSelection) {
    auto* contacts = qobject_cast<ContactWidget*>(window->contact_widget);
    const QByteArray before = image();
    // Rows 0 (All call, protected) to 3.
    contacts->set_current_row(1);
    contacts->select_rows({0, 1, 2, 3});
    prompter.answer_text("Private Call");
    contacts->findChild<QAction*>("edit_selected_action")->trigger();
    EXPECT_EQ(contacts->contact_at_row(0)->contact_type, ContactType::ALL_CALL);
    for (int row : {1, 2, 3}) EXPECT_EQ(contacts->contact_at_row(row)->contact_type, ContactType::PRIVATE);
    EXPECT_EQ(window->action_undo->text(), "&Undo Edit 3 Contacts");
    EXPECT_EQ(prompter.last().text, "Changed 3 contact(s); the first contact (All call) keeps its type.");
    window->action_undo->trigger();
    EXPECT_EQ(image(), before);

    // Keys: a type whose value is shorter than a key's would cut it: refused, named.
    auto* keys = qobject_cast<EncryptionWidget*>(window->encryption_widget);
    ASSERT_GE(keys->row_count(), 2);
    keys->set_current_row(0);
    keys->select_rows({0, 1});
    prompter.answer_text("ARC");
    keys->edit_selected();
    EXPECT_EQ(image(), before);
    EXPECT_TRUE(prompter.last().text.startsWith("Nothing was changed: these keys' values would be cut."));
    EXPECT_TRUE(prompter.last().text.contains("Key 2 \"Team AES\""));
    prompter.answer_text("AES-256");
    keys->edit_selected();
    for (int row : {0, 1}) EXPECT_EQ(keys->cell_text(row, EncryptionWidget::COL_TYPE), "AES-256");
    EXPECT_EQ(window->action_undo->text(), "&Undo Edit 2 Keys");
    window->action_undo->trigger();
    EXPECT_EQ(image(), before);
}
