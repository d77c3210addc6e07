#include "cli/command_line.h"

#include "cli/commands.h"
#include "cli/help.h"
#include "cli/progress.h"

#include <QRegularExpression>

namespace kv8m::cli {
namespace {

bool has_option(const CommandHelp& help, const QString& name) {
    for (const OptionSpec& o : help.options)
        if (o.names.contains(name)) return true;
    return false;
}

// The word of the command line that brought the unknown option `name` (the parser
// names it without dashes, and a word "-xy" by its letters).
QString word_of(const QString& name, const QStringList& words) {
    for (const QString& w : words) {
        if (w == QLatin1String("--")) break;
        if (w.startsWith(QLatin1String("--")) && w.mid(2).section(u'=', 0, 0) == name) return w.section(u'=', 0, 0);
        if (name.size() == 1 && w.size() > 1 && w.startsWith(u'-') && !w.startsWith(QLatin1String("--")) &&
            w.mid(1).section(u'=', 0, 0).contains(name))
            return w;
    }
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// "unknown option '--no-verify' (messages write has it)": a sibling sub-command
// that knows the option is named.
QString unknown_option_text(const QString& path, const QString& name, const QStringList& words) {
    QString text = QStringLiteral("unknown option '%1'").arg(word_of(name, words));
    const qsizetype space = path.indexOf(u' ');
    if (space < 0) return text;
    const QString command = path.left(space);
    for (const QString& sub : sub_commands(command)) {
        const QString sibling = command + u' ' + sub;
        if (sibling != path && has_option(*find_help(sibling), name))
            return text + QStringLiteral(" (%1 has it)").arg(sibling);
    }
    return text;
}

// The parser's own error in the wording of kv8m's usage errors.
QString error_text(const QCommandLineParser& parser, const QString& path, const QStringList& words) {
    const QStringList unknown = parser.unknownOptionNames();
    if (!unknown.isEmpty()) return unknown_option_text(path, unknown.first(), words);
    const QString qt = parser.errorText();
    static const QRegularExpression quoted(QStringLiteral("^(Missing|Unexpected) value after '(.*)'"));
    const QRegularExpressionMatch m = quoted.match(qt);
    if (!m.hasMatch()) return qt;
    const QString format = m.captured(1) == QLatin1String("Missing") ? QStringLiteral("%1 needs a value")
                                                                     : QStringLiteral("%1 takes no value");
    return format.arg(m.captured(2));
}

}  // namespace

bool CommandLine::parse(const QString& path, const QStringList& words) {
    const CommandHelp* help = find_help(path);
    Q_ASSERT(help);
    for (const OptionSpec& o : help->options) _parser.addOption(QCommandLineOption(o.names, o.text, o.value));
    // main takes -q/--quiet out first; here it is only for "-qo FILE" and the like.
    if (!has_option(*help, QStringLiteral("quiet"))) {
        const OptionSpec& q = quiet_option();
        _parser.addOption(QCommandLineOption(q.names, q.text));
    }
    if (!_parser.parse(QStringList{QStringLiteral("kv8m")} + words)) {
        usage_error(error_text(_parser, path, words));
        return false;
    }
    if (_parser.isSet(QStringLiteral("quiet"))) set_quiet(true);
    for (const OptionSpec& o : help->options) {
        if (o.once && _parser.values(o.names.first()).size() > 1) {
            usage_error(QStringLiteral("%1 is given twice").arg(o.display().section(u',', 0, 0).section(u' ', 0, 0)));
            return false;
        }
    }
    _positionals = _parser.positionalArguments();
    return true;
}

}  // namespace kv8m::cli
