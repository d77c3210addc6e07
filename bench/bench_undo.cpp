// Undo on a full codeplug (1,024 channels, 2,048 contacts, 256 zones of 64 members,
// 254 keys): what one edit costs the document (taking the state after it and
// recording the step), what an undo costs, and one keystroke in the Channels tab's
// name field with the whole window following it (the step, and every other tab
// refreshed). Targets: the keystroke under 5 ms, opening under 200 ms.
#include "full_codeplug.h"
#include "gui/tabs/channel_table.h"
#include "gui/codeplug_document.h"
#include "gui/tabs/contact_widget.h"
#include "gui/main_window.h"
#include "gui/prompts.h"
#include "gui/tabs/zone_widget.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QUndoStack>
#include <benchmark/benchmark.h>
#include <functional>

using namespace kv8m;

namespace {

// One field of one channel changed, recorded as a step.
void BM_CommitOneField(benchmark::State& state) {
    CodeplugDocument document;
    document.reset(std::make_shared<Codeplug>(full_codeplug()), std::nullopt);
    Channel& channel = *document.codeplug()->channels[500];
    int n = 0;
    for (auto _ : state) {
        channel.name = QStringLiteral("Edited %1").arg(++n % 1000);
        benchmark::DoNotOptimize(document.commit("Edit", "name"));
    }
}
BENCHMARK(BM_CommitOneField)->Unit(benchmark::kMicrosecond);

// Undo and redo of a step that deleted 100 channels.
void BM_UndoRedoDelete(benchmark::State& state) {
    CodeplugDocument document;
    document.reset(std::make_shared<Codeplug>(full_codeplug()), std::nullopt);
    auto& channels = document.codeplug()->channels;
    channels.erase(channels.begin() + 100, channels.begin() + 200);
    document.commit("Delete 100 Channels");
    for (auto _ : state) {
        document.undo_stack()->undo();
        document.undo_stack()->redo();
    }
}
BENCHMARK(BM_UndoRedoDelete)->Unit(benchmark::kMillisecond);

struct ShownWindow {
    ShownWindow() {
        window.resize(1440, 900);
        window.show();
        QApplication::processEvents();
    }
    MainWindow window;
};

// Open: the codeplug given to every tab, up to the window being painted.
void BM_WindowOpen(benchmark::State& state) {
    ShownWindow shown;
    const Codeplug cp = full_codeplug();
    for (auto _ : state) {
        shown.window.load_codeplug(CodeplugState::capture(cp)->to_codeplug(), "loaded");
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WindowOpen)->Unit(benchmark::kMillisecond);

// Types into a name field, one keystroke per iteration, the window following each.
void type_keystrokes(benchmark::State& state, const std::function<void(const QString&)>& type) {
    QApplication::processEvents();
    int n = 0;
    for (auto _ : state) {
        type(QStringLiteral("Name %1").arg(++n % 1000));
        QApplication::processEvents();
    }
}
void type_keystrokes(benchmark::State& state, QLineEdit* field) {
    type_keystrokes(state, [field](const QString& text) { field->setText(text); });
}

// One keystroke in the channel name field: the record, the step, the other tabs.
void BM_WindowKeystroke(benchmark::State& state) {
    ShownWindow shown;
    shown.window.load_codeplug(full_codeplug(), "loaded");
    auto* channels = qobject_cast<ChannelTableWidget*>(shown.window.channel_widget);
    channels->set_current_row(10);
    type_keystrokes(state, channels->details_panel().field_control<QLineEdit>(ChannelDetailsPanel::Field::NAME));
    state.counters["steps"] = double(shown.window.document()->undo_stack()->count());
}
BENCHMARK(BM_WindowKeystroke)->Unit(benchmark::kMillisecond);

// The same keystroke while the Zones tab shows a zone (its channel lists follow).
void BM_WindowKeystrokeZoneShown(benchmark::State& state) {
    ShownWindow shown;
    shown.window.load_codeplug(full_codeplug(), "loaded");
    qobject_cast<ZoneWidget*>(shown.window.zone_widget)->set_current_row(3);
    auto* channels = qobject_cast<ChannelTableWidget*>(shown.window.channel_widget);
    channels->set_current_row(10);
    type_keystrokes(state, channels->details_panel().field_control<QLineEdit>(ChannelDetailsPanel::Field::NAME));
}
BENCHMARK(BM_WindowKeystrokeZoneShown)->Unit(benchmark::kMillisecond);

// One keystroke in the Contacts tab's name field (the channel panel's and the group
// lists' contact names follow).
void BM_WindowKeystrokeContactName(benchmark::State& state) {
    ShownWindow shown;
    shown.window.load_codeplug(full_codeplug(), "loaded");
    shown.window.tabs->setCurrentWidget(shown.window.contact_widget);
    auto* contacts = qobject_cast<ContactWidget*>(shown.window.contact_widget);
    contacts->set_current_row(10);
    type_keystrokes(state, [contacts](const QString& text) { contacts->set_name_text(text); });
}
BENCHMARK(BM_WindowKeystrokeContactName)->Unit(benchmark::kMillisecond);

// What each tab does when told the channels changed (argument: the tab's place).
void BM_TabRefreshAfterChannelEdit(benchmark::State& state) {
    ShownWindow shown;
    shown.window.load_codeplug(full_codeplug(), "loaded");
    EditorTab* tab = shown.window.editor_tabs()[int(state.range(0))];
    state.SetLabel(shown.window.tabs->tabText(int(state.range(0))).toStdString());
    for (auto _ : state) {
        tab->refresh(CodeplugPart::CHANNELS);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_TabRefreshAfterChannelEdit)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

// Switching between the Channels and the Zones tab.
void BM_WindowTabSwitch(benchmark::State& state) {
    ShownWindow shown;
    shown.window.load_codeplug(full_codeplug(), "loaded");
    QApplication::processEvents();
    bool zones = false;
    for (auto _ : state) {
        zones = !zones;
        shown.window.tabs->setCurrentWidget(zones ? shown.window.zone_widget : shown.window.channel_widget);
        QApplication::processEvents();
    }
}
BENCHMARK(BM_WindowTabSwitch)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ScriptedPrompter prompter;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
