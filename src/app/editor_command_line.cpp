/*
 * Turns the editor's arguments into either an exit status or a request that is carried out on a
 * window. The raw arguments are first scanned for help and version. What Qt leaves of them then
 * goes through QCommandLineParser, which fills an EditorRequest or sets an exit code. A caller has
 * to look at the exit code before using the request, since both can be filled at once. Only the
 * last step touches the window.
 */
#include "app/editor_command_line.h"

#include "gui/main_window.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/version.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <cstdio>

namespace kv8m {
namespace {

constexpr const char* PROGRAM = "kv8m-editor";

const char* const HELP_TEXT = "Usage: kv8m-editor [--demo] [FILE]\n"
                              "The KV-8M codeplug editor and radio programmer.\n"
                              "\n"
                              "  FILE           a codeplug file (.8kvcp) to open, as File > Open would\n"
                              "  --demo         start with a demo codeplug, to try the editor without a radio or file\n"
                              "  -h, --help     show this help\n"
                              "  -v, --version  show the version\n"
                              "\n"
                              "Qt's own options (such as -platform NAME) are understood too.\n";

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

int usage_error(const QString& message) {
    // The two-string arg() fills both %1 and %2 in one pass, so a "%1" inside a mistyped argument
    // is printed as it was typed.
    print(stderr, QStringLiteral("%1: %2\nRun '%1 --help' for usage.\n").arg(QLatin1String(PROGRAM), message));
    return 2;
}

}  // namespace

std::optional<int> answer_help_or_version(const QStringList& arguments) {
    for (const QString& arg : arguments.mid(1)) {
        // After "--" everything is a file name: `kv8m-editor -- -h` goes on to open a file called
        // -h.
        if (arg == QLatin1String("--")) break;
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            print(stdout, QString::fromLatin1(HELP_TEXT));
            return 0;
        }
        if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            print(stdout, QStringLiteral("%1 %2\n").arg(QLatin1String(PROGRAM), QLatin1String(VERSION)));
            return 0;
        }
    }
    return std::nullopt;
}

EditorCommandLine parse_editor_command_line(const QStringList& arguments) {
    EditorCommandLine out;
    QCommandLineParser parser;
    const QCommandLineOption demo_opt(QStringLiteral("demo"));
    parser.addOption(demo_opt);
    parser.addPositionalArgument(QStringLiteral("FILE"), QString());
    // parse() returns false on an unknown option, where process() would print and exit by itself;
    // the caller keeps control of the exit status.
    if (!parser.parse(arguments)) {
        out.exit_code = usage_error(parser.errorText());
        return out;
    }
    const QStringList files = parser.positionalArguments();
    // addPositionalArgument() sets no limit, so the count is checked here.
    if (files.size() > 1) {
        out.exit_code = usage_error(QStringLiteral("one FILE at a time, not %1").arg(files.size()));
        return out;
    }
    out.request.demo = parser.isSet(demo_opt);
    // value(0) gives an empty string when no FILE was given, which the request takes as none.
    out.request.file = files.value(0);
    if (out.request.demo && !out.request.file.isEmpty())
        out.exit_code = usage_error(QStringLiteral("--demo and FILE exclude each other"));
    return out;
}

void open_from_command_line(MainWindow& window, const EditorRequest& request) {
    if (!request.file.isEmpty()) {
        // Save writes back to the path the window holds: make it independent of the
        // folder the program was started in.
        window.load_file(QFileInfo(request.file).absoluteFilePath());
    } else if (request.demo) {
        window.load_codeplug(make_demo_codeplug(), QStringLiteral("Loaded demo codeplug"));
    }
}

}  // namespace kv8m
