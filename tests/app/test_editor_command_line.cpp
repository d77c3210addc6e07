// The editor's command line: `kv8m-editor [--demo] [FILE]`, and a FILE opened the way
// File > Open opens the file its dialog returns.
#include "../gui/gui_fixture.h"

#include "app/editor_command_line.h"
#include "gui/main_window.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/serializer.h"

#include <QDir>
#include <QFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <memory>

using namespace kv8m;

namespace {

// Each row gives the words after the program name and what the parser should make of them. An
// unknown option, two files, or `--demo` together with a file end with exit code 2.
TEST(EditorCommandLine, ReadsFileDemoAndRefusesTheRest) {
    struct Case {
        QStringList args;
        QString file;
        bool demo;
        std::optional<int> exit_code;
    };
    const Case cases[] = {
        {{}, "", false, std::nullopt},         {{"radio.8kvcp"}, "radio.8kvcp", false, std::nullopt},
        {{"--demo"}, "", true, std::nullopt},  {{"--", "-odd name.8kvcp"}, "-odd name.8kvcp", false, std::nullopt},
        {{"--frobnicate"}, "", false, 2},      {{"a.8kvcp", "b.8kvcp"}, "", false, 2},
        {{"--demo", "a.8kvcp"}, "", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const EditorCommandLine got = parse_editor_command_line(QStringList{"kv8m-editor"} + c.args);
        EXPECT_EQ(got.exit_code, c.exit_code);
        // With an exit code there is no request to act on, so the file and demo columns of those
        // rows are not compared.
        if (c.exit_code) continue;
        EXPECT_EQ(got.request.file, c.file);
        EXPECT_EQ(got.request.demo, c.demo);
    }
}

// An answered option returns exit code 0, and no value means the editor should go on to its
// window. The option counts after a file name too.
TEST(EditorCommandLine, HelpAndVersionEndBeforeTheWindow) {
    EXPECT_EQ(answer_help_or_version({"kv8m-editor", "--help"}), 0);
    EXPECT_EQ(answer_help_or_version({"kv8m-editor", "radio.8kvcp", "-v"}), 0);
    EXPECT_EQ(answer_help_or_version({"kv8m-editor", "radio.8kvcp"}), std::nullopt);
    // After "--" every word is a file name, even one that looks like an option.
    EXPECT_EQ(answer_help_or_version({"kv8m-editor", "--", "--help"}), std::nullopt);
}

// Runs each test inside its own temporary directory, so a bare name such as `home.8kvcp` resolves
// there, as it would from a shell.
class OpenFromCommandLine : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        previous_cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    // The working directory belongs to the whole process, so it is put back for later tests. This
    // also happens before `dir` is destroyed, since some systems will not remove a directory that
    // is in use.
    void TearDown() override { QDir::setCurrent(previous_cwd); }

    std::unique_ptr<MainWindow> make_window() {
        auto window = std::make_unique<MainWindow>();
        window->show();
        return window;
    }

    QTemporaryDir dir;
    QString previous_cwd;
};

TEST_F(OpenFromCommandLine, GoodFileLoadsWithItsAbsolutePath) {
    Codeplug demo = make_demo_codeplug();
    CodeplugSerializer::to_file(demo, dir.filePath("home.8kvcp"));

    auto window = make_window();
    open_from_command_line(*window, parse_editor_command_line({"kv8m-editor", "home.8kvcp"}).request);

    // No records means no message box or other prompt came up on the way.
    EXPECT_TRUE(prompter.records.isEmpty());
    ASSERT_NE(window->codeplug(), nullptr);
    EXPECT_EQ(window->codeplug()->get_active_channels().size(), demo.get_active_channels().size());
    // The command line gave a relative name, yet the window must hold the full path, so that it
    // keeps meaning the same file if the working directory changes.
    EXPECT_EQ(window->current_file(), QDir(dir.path()).absoluteFilePath("home.8kvcp"));
    EXPECT_FALSE(window->is_modified());
    EXPECT_TRUE(window->windowTitle().endsWith(" - home.8kvcp"));
    EXPECT_TRUE(window->action_save->isEnabled());
}

// A missing or broken file gives the box File > Open gives for it, and the window
// stays empty with the codeplug actions off.
TEST_F(OpenFromCommandLine, MissingAndBrokenFilesFailAsOpenDoes) {
    QFile broken(dir.filePath("short.8kvcp"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The content does not matter here: 1000 bytes is a wrong size for a codeplug, which is what
    // the message at the end reports.
    broken.write(QByteArray(1000, '\0'));
    broken.close();

    for (const QString name : {"missing.8kvcp", "short.8kvcp"}) {
        SCOPED_TRACE(name.toStdString());
        // Clears the records of the round before, so the count of one below belongs to this file
        // alone.
        prompter.clear();
        auto window = make_window();
        open_from_command_line(*window, parse_editor_command_line({"kv8m-editor", name}).request);
        ASSERT_EQ(prompter.records.size(), 1);
        // Copied now, because the second window adds a record of its own and `last()` would then
        // return that one.
        const PromptRecord from_command_line = prompter.last();
        EXPECT_EQ(from_command_line.kind, PromptKind::CRITICAL);
        EXPECT_EQ(from_command_line.title, "Error");
        EXPECT_TRUE(from_command_line.text.startsWith("Failed to open file:\n"));
        EXPECT_EQ(window->codeplug(), nullptr);
        EXPECT_EQ(window->current_file(), std::nullopt);
        EXPECT_FALSE(window->action_save->isEnabled());
        EXPECT_EQ(window->status_bar->currentMessage(), "Failed to load file");

        // The same file goes through File > Open in a fresh window. The dialog's answer has to be
        // set before the action is triggered; the two error texts must then match word for word.
        auto other = make_window();
        prompter.answer_file(dir.filePath(name));
        other->action_open->trigger();
        EXPECT_EQ(prompter.last().kind, PromptKind::CRITICAL);
        EXPECT_EQ(prompter.last().text, from_command_line.text);
    }
    // Holds because `short.8kvcp` comes second in the loop, so the last record is about the size
    // and not about a missing file.
    EXPECT_EQ(prompter.last().text, "Failed to open file:\nInvalid file size: 1000 (expected 275712 or 275456)");
}

// The demo counts as a loaded codeplug without a path, so there is no current file even though the
// window is not empty.
TEST_F(OpenFromCommandLine, DemoLoadsWithoutFile) {
    auto window = make_window();
    open_from_command_line(*window, parse_editor_command_line({"kv8m-editor", "--demo"}).request);
    ASSERT_NE(window->codeplug(), nullptr);
    EXPECT_EQ(window->current_file(), std::nullopt);
    EXPECT_TRUE(prompter.records.isEmpty());
}

}  // namespace
