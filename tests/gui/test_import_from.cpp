// File > Import From...: another codeplug's records, chosen in a tree, merged in with
// their references as one undo step.
#include "gui/dialogs/import_from_dialog.h"
#include "gui/main_window.h"
#include "gui_fixture.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/serializer.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QUndoStack>

using namespace kv8m;

namespace {

// Drives the main window's import from start to finish: a small YAML codeplug is merged into the
// loaded demo codeplug through the tree dialog. The fixture writes both files and opens the demo.
// Each test then queues a file answer and a dialog callback with the prompter, and only afterwards
// calls import_from(), which runs that callback. Serialized images taken before and after show
// whether the codeplug changed. One test follows a zone and its references through undo and redo,
// the other a selection too large for the free positions.
const QByteArray YAML = R"(version: 0.14.0
contacts:
  - dmr: {id: cont1, name: Trip TG, type: GroupCall, number: 2627}
groupLists:
  - {id: grp1, name: Trip RX, contacts: [cont1]}
channels:
  - dmr: {id: ch1, name: Trip DMR, rxFrequency: 439.1, txFrequency: 431.5, power: Max, colorCode: 1,
          timeSlot: TS2, groupList: grp1, contact: cont1}
  - fm: {id: ch2, name: Trip FM, rxFrequency: 145.5, txFrequency: 145.5, power: Low, bandwidth: Wide}
zones:
  - {id: zone1, name: Trip, A: [ch1], B: [ch2]}
)";

class ImportFromTest : public GuiTest {
protected:
    // A failed ASSERT here is fatal, so GoogleTest skips the test body and no test runs with a
    // half-built window.
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("demo.8kvcp");
        Codeplug demo = make_demo_codeplug();
        CodeplugSerializer::to_file(demo, file);
        window = std::make_unique<MainWindow>();
        ASSERT_TRUE(window->load_file(file));
        yaml = dir.filePath("trip.yaml");
        // The local QFile is flushed and closed when SetUp returns, so the import later reads the
        // complete text.
        QFile f(yaml);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(YAML);
    }
    // Reduces the whole codeplug to bytes, so one comparison covers every serialized record and
    // not just those a test names.
    QByteArray image() const {
        Codeplug copy = CodeplugState::capture(*window->codeplug())->to_codeplug();
        return CodeplugSerializer::serialize(copy);
    }
    // Returns the first match, or null when no channel has the name, so callers check before
    // dereferencing.
    ChannelPtr by_name(const QString& name) const {
        for (const ChannelPtr& c : window->codeplug()->channels)
            if (c->name == name) return c;
        return nullptr;
    }
    // Declared before the window, so it is destroyed after it and the files outlive the window
    // using them.
    QTemporaryDir dir;
    QString yaml;
    std::unique_ptr<MainWindow> window;
};

}  // namespace

TEST_F(ImportFromTest, AZoneTickedComesWithItsReferencesAsOneUndoStep) {
    const QByteArray before = image();
    prompter.answer_file(yaml);
    prompter.answer_dialog([](QDialog& dialog) {
        auto* d = qobject_cast<ImportFromDialog*>(&dialog);
        // ASSERT_TRUE cannot be used here: it returns without a value, but this lambda must return
        // an int.
        EXPECT_TRUE(d);
        if (!d) return int(QDialog::Rejected);
        auto* ok = ui<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok);
        EXPECT_FALSE(ok->isEnabled());  // nothing ticked yet
        auto* tree = ui<QTreeWidget>(dialog, "source_tree");
        EXPECT_EQ(tree->topLevelItemCount(), 5);
        EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);
        d->set_kind_checked(MergeKind::ZONES, true);
        EXPECT_TRUE(ok->isEnabled());
        // The zone's channels are marked as coming along.
        EXPECT_EQ(tree->topLevelItem(0)->child(0)->text(1), "439.10000 MHz, DMR  (comes along)");
        // The contact is reached indirectly: the zone lists ch1, and ch1 names cont1 both directly
        // and through grp1.
        EXPECT_EQ(tree->topLevelItem(1)->child(0)->text(1), "Group 2627  (comes along)");
        const QString preview = ui<QPlainTextEdit>(dialog, "preview_text")->toPlainText();
        EXPECT_TRUE(preview.startsWith("Channels: 2 added")) << preview.toStdString();
        EXPECT_TRUE(preview.contains("Zone lists B, appended to A (the radio's zones have one list): Trip"));
        dialog.accept();
        return int(QDialog::Accepted);
    });
    window->import_from();
    EXPECT_TRUE(prompter.problems.isEmpty()) << prompter.problems.join("; ").toStdString();
    EXPECT_EQ(prompter.last().title, "Import From");
    EXPECT_TRUE(prompter.last().text.startsWith("Imported from trip.yaml\n\nChannels: 2 added (0 renamed)"))
        << prompter.last().text.toStdString();

    const ChannelPtr dmr = by_name("Trip DMR");
    ASSERT_TRUE(dmr);
    // Looking the uuid up in the window's codeplug proves the reference resolves there, not just
    // in the source.
    const GroupListPtr rx = window->codeplug()->get_group_list(dmr->group_list_uuid);
    ASSERT_TRUE(rx);
    EXPECT_EQ(rx->name, "Trip RX");
    EXPECT_EQ(window->codeplug()->get_contact(dmr->contact_uuid)->name, "Trip TG");
    EXPECT_EQ(window->codeplug()->zones.back()->name, "Trip");

    QUndoStack* stack = window->document()->undo_stack();
    // Two channels, a contact, a group list and a zone arrive, yet they form a single step.
    EXPECT_EQ(stack->count(), 1);
    EXPECT_EQ(stack->undoText(), "Import From trip.yaml");
    stack->undo();
    EXPECT_EQ(image(), before);
    stack->redo();
    EXPECT_TRUE(by_name("Trip FM"));
}

TEST_F(ImportFromTest, APreviewThatDoesNotFitOffersNoImport) {
    // Fill every free channel position but one.
    Codeplug& cp = *window->codeplug();
    QSet<int> used = cp.get_used_positions();
    // With the demo's 15 channels, left starts at 1024 - 15 - 1 = 1008, so filling stops with one
    // position free.
    for (int p = 1, left = MAX_CHANNELS - int(used.size()) - 1; p <= MAX_CHANNELS && left > 0; ++p) {
        if (used.contains(p)) continue;
        Channel c;
        c.position = p;
        c.name = QStringLiteral("F%1").arg(p);
        c.rx_freq = c.tx_freq = 14500000;
        cp.add_channel(c);
        --left;
    }
    window->document()->commit("fill");
    // Taken after the fill, so the final comparison covers the import alone.
    const QByteArray before = image();
    prompter.answer_file(yaml);
    prompter.answer_dialog([](QDialog& dialog) {
        auto* d = qobject_cast<ImportFromDialog*>(&dialog);
        d->set_kind_checked(MergeKind::CHANNELS, true);
        EXPECT_FALSE(ui<QDialogButtonBox>(dialog, "buttons")->button(QDialogButtonBox::Ok)->isEnabled());
        EXPECT_EQ(ui<QLabel>(dialog, "status_label")->text(),
                  "<b>Nothing can be imported:</b> Channels: 2 to add, but only 1 of 1024 are free");
        return int(QDialog::Rejected);
    });
    window->import_from();
    EXPECT_EQ(image(), before);
}
