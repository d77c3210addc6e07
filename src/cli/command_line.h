// The options of one command (or sub-command), read with QCommandLineParser from the
// option table of its help: every option the help lists is accepted, no other.
#pragma once
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

namespace kv8m::cli {

class CommandLine {
public:
    // Reads the words after "kv8m radio write" (say) against the options of that path
    // in the help table. Options may come before, between and after the positionals,
    // as `--name value` or `--name=value`; "--" ends the options. On a wrong word
    // prints the usage error (naming the word and the command's help) and returns
    // false: the command then exits with EXIT_USAGE.
    bool parse(const QString& path, const QStringList& words);

    // By any of the option's names, without dashes ("output" or "o").
    bool is_set(const QString& name) const { return _parser.isSet(name); }
    // The value given last; empty when the option was not given.
    QString value(const QString& name) const { return _parser.value(name); }
    // Every value given, in order.
    QStringList values(const QString& name) const { return _parser.values(name); }
    const QStringList& positionals() const { return _positionals; }

private:
    QCommandLineParser _parser;
    QStringList _positionals;
};

}  // namespace kv8m::cli
