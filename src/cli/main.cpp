/*
 * Entry point of the kv8m command line, with the output, error and JSON reading helpers its
 * commands share. The main function first takes out the common options, then answers help and
 * version requests, and otherwise looks the first argument up in the registry and runs that
 * command with the rest. Exceptions from a command become an error line and an exit status. The
 * current command has to be set before usage_error is called, because the closing hint is built
 * from it.
 */
#include "cli/commands.h"
#include "cli/help.h"
#include "cli/json_keys.h"
#include "cli/progress.h"

#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <algorithm>
#include <new>
#include <cstdio>

namespace kv8m::cli {

std::vector<Command>& registry() {
    // Built on the first call, so the list exists even when that call comes from another file's
    // static initialiser. Callers get a reference and can add to it.
    static std::vector<Command> commands;
    return commands;
}

void out_line(const QString& text) {
    // Written by byte count as UTF-8, whatever the locale, so a zero character does not cut the
    // text short.
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
}

void err_line(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fputc('\n', stderr);
}

// Hands back the exit status so that a caller can print and leave in one statement.
int fail(const QString& message) {
    err_line(QStringLiteral("error: ") + message);
    return EXIT_FAILURE_;
}

int usage_error(const QString& message) {
    err_line(QStringLiteral("usage error: ") + message);
    // With no current command, the hint points to the general list; with one set, to that
    // command's own help.
    if (current_command().isEmpty())
        err_line(QStringLiteral("Run 'kv8m --help' for the list of commands."));
    else
        err_line(QStringLiteral("Run 'kv8m help %1' for its usage.").arg(current_command()));
    return EXIT_USAGE;
}

QJsonObject read_json_object(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw kv8m::Error(QStringLiteral("%1: %2").arg(path, f.errorString()));
    QJsonParseError parse_error;
    // The bytes are kept after parsing because the check for repeated keys needs the original
    // text. That check expects valid JSON, so it comes after the parse error has been ruled out.
    const QByteArray bytes = f.readAll();
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        throw kv8m::Error(QStringLiteral("%1: invalid JSON at offset %2: %3")
                              .arg(path, QString::number(parse_error.offset), parse_error.errorString()));
    if (!doc.isObject()) throw kv8m::Error(QStringLiteral("%1: the document must be a JSON object").arg(path));
    // The parser keeps the last of two equal keys: a document saying a thing twice is refused.
    const QString twice = duplicate_json_key(bytes);
    if (!twice.isEmpty()) throw kv8m::Error(QStringLiteral("%1: %2").arg(path, twice));
    return doc.object();
}

QString output_folder_error(const QString& path) {
    // For a bare file name this is the working directory. Only the folder is examined, not whether
    // the file can be created in it, and an empty result means no objection. The messages say
    // nothing was read from the radio, so call this before any transfer starts.
    const QFileInfo folder(QFileInfo(path).absolutePath());
    if (!folder.exists())
        return QStringLiteral("cannot write %1: the folder %2 does not exist; nothing was read from the radio")
            .arg(path, QDir::toNativeSeparators(folder.filePath()));
    if (!folder.isDir())
        return QStringLiteral("cannot write %1: %2 is not a folder; nothing was read from the radio")
            .arg(path, QDir::toNativeSeparators(folder.filePath()));
    return QString();
}

}  // namespace kv8m::cli

using namespace kv8m::cli;

namespace {

void print_out(const QString& text) {
    // Adds no line end, unlike out_line.
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
}

// Takes the options every command understands out of `args` (up to a "--"):
// -q/--quiet. Returns whether -h/--help was among them, which stays in place.
bool take_common_options(QStringList& args) {
    bool help = false;
    // The index moves on only when an argument stays: removal shifts the next one into the same
    // place. In "-q -q read" both options go at index 0.
    for (int i = 0; i < args.size();) {
        const QString& a = args[i];
        // The "--" itself stays in the list, and a -q after it is left for the command.
        if (a == QLatin1String("--")) break;
        if (a == QLatin1String("-q") || a == QLatin1String("--quiet")) {
            set_quiet(true);
            // `a` refers into the list and must not be used after this, hence the immediate
            // continue.
            args.removeAt(i);
            continue;
        }
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) help = true;
        ++i;
    }
    return help;
}

// `kv8m help [COMMAND [SUB-COMMAND]]`.
int run_help(const QStringList& words) {
    if (words.isEmpty()) {
        print_out(overview_text());
        return EXIT_OK;
    }
    QString path;
    for (const QString& word : words) {
        // Grows the path one word at a time, so the error can name the deepest part that exists. A
        // wrong first word gets the general hint; a wrong later word gets the hint for the command
        // before it.
        const QString next = path.isEmpty() ? word : path + u' ' + word;
        if (!find_help(next)) {
            if (path.isEmpty()) return usage_error(QStringLiteral("no command '%1'").arg(word));
            set_current_command(path);
            return usage_error(QStringLiteral("%1 has no sub-command '%2'").arg(path, word));
        }
        path = next;
    }
    // The loop has just found this same path, so the lookup has a result to dereference.
    print_out(help_text(*find_help(path)));
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kv8m");
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kv8m::VERSION));
    QStringList args = QCoreApplication::arguments().mid(1);
    // Runs before the test for an empty list, so "kv8m -q" alone also ends in the overview with
    // the usage status.
    const bool help = take_common_options(args);
    if (args.isEmpty()) {
        print_out(overview_text());
        return EXIT_USAGE;
    }
    const QString name = args.takeFirst();
    // Applies only when the option comes first; after a command name it is handled in the registry
    // loop.
    if (name == "--help" || name == "-h") {
        print_out(overview_text());
        return EXIT_OK;
    }
    if (name == "help") {
        // `kv8m help --help` is the help of help; elsewhere --help adds nothing.
        if (help) {
            args.removeAll(QStringLiteral("--help"));
            args.removeAll(QStringLiteral("-h"));
            // "help --help" leaves no words, so the word "help" is put back as the topic; "help
            // read --help" keeps "read".
            if (args.isEmpty()) args << name;
        }
        return run_help(args);
    }
    if (name == "--version" || name == "-V") {
        out_line(QStringLiteral("kv8m %1").arg(QLatin1String(kv8m::VERSION)));
        return EXIT_OK;
    }
    for (const Command& c : registry()) {
        if (c.name == name) {
            // The sub-command, when the first argument names one, for help and usage errors.
            QString path = name;
            // Only the path for help and errors is extended; the sub-command also stays in `args`
            // for the command itself.
            if (!args.isEmpty() && sub_commands(name).contains(args.first())) path += u' ' + args.first();
            set_current_command(path);
            // If no help text exists for the path, the command runs with the help option still
            // among its arguments.
            if (help) {
                const CommandHelp* h = find_help(path);
                if (h) {
                    print_out(help_text(*h));
                    return EXIT_OK;
                }
            }
            // Handlers are tried in order, and bad_alloc is itself a std::exception, so its own
            // message depends on standing before the general handler.
            try {
                return c.run(args);
            } catch (const kv8m::Error& e) {
                return fail(e.message());
            } catch (const std::bad_alloc&) {
                return fail(QStringLiteral("out of memory: the input is too large for the memory available"));
            } catch (const std::exception& e) {
                return fail(QString::fromLocal8Bit(e.what()));
            }
        }
    }
    // Reached only when no registered name matched, even if --help was given as well.
    if (name.startsWith(u'-')) return usage_error(QStringLiteral("unknown option '%1'").arg(name));
    return usage_error(QStringLiteral("unknown command '%1'").arg(name));
}
