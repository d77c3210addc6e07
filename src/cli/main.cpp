#include "cli/commands.h"

#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/version.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <algorithm>
#include <new>
#include <cstdio>

namespace kv8m::cli {

std::vector<Command>& registry() {
    static std::vector<Command> commands;
    return commands;
}

void out_line(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stdout);
    std::fputc('\n', stdout);
}

void err_line(const QString& text) {
    const QByteArray b = text.toUtf8();
    std::fwrite(b.constData(), 1, size_t(b.size()), stderr);
    std::fputc('\n', stderr);
}

int fail(const QString& message) {
    err_line(QStringLiteral("error: ") + message);
    return EXIT_FAILURE_;
}

int usage_error(const QString& message) {
    err_line(QStringLiteral("usage error: ") + message);
    err_line(QStringLiteral("Run 'kv8m --help' for the list of commands."));
    return EXIT_USAGE;
}

QJsonObject read_json_object(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw kv8m::Error(QStringLiteral("%1: %2").arg(path, f.errorString()));
    QJsonParseError parse_error;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        throw kv8m::Error(QStringLiteral("%1: invalid JSON at offset %2: %3")
                              .arg(path)
                              .arg(parse_error.offset)
                              .arg(parse_error.errorString()));
    if (!doc.isObject()) throw kv8m::Error(QStringLiteral("%1: the document must be a JSON object").arg(path));
    return doc.object();
}

}  // namespace kv8m::cli

using namespace kv8m::cli;

static void print_help() {
    auto commands = registry();
    std::sort(commands.begin(), commands.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    out_line(QStringLiteral("kv8m %1 - KV-8M codeplug and radio tool").arg(kv8m::VERSION));
    out_line(QString());
    out_line(QStringLiteral("Commands:"));
    for (const Command& c : commands) out_line(QStringLiteral("  kv8m ") + c.usage);
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("kv8m");
    QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        print_help();
        return EXIT_USAGE;
    }
    const QString name = args.takeFirst();
    if (name == "--help" || name == "-h" || name == "help") {
        print_help();
        return EXIT_OK;
    }
    if (name == "--version") {
        out_line(QString::fromLatin1(kv8m::VERSION));
        return EXIT_OK;
    }
    for (const Command& c : registry()) {
        if (c.name == name) {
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
    return usage_error(QStringLiteral("unknown command '%1'").arg(name));
}
