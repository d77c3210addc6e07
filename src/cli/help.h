#pragma once
#include <QList>
#include <QString>
#include <QStringList>

namespace kv8m::cli {

// One option of a command: what the command line parser accepts and what the help
// lists, from the same entry.
struct OptionSpec {
    QStringList names;  // without dashes; one letter is a short option: {"o", "output"}
    QString value;      // the name of its value in the help ("FILE"); empty for a switch
    QString text;       // what it does
    bool once = false;  // given twice is a usage error (else the last one counts)

    // "-o, --output FILE"
    QString display() const;
};

// What `kv8m help COMMAND` and `kv8m COMMAND --help` print for one command or
// sub-command; its options are also the ones its command line accepts.
struct CommandHelp {
    QString path;      // "info", "radio write"
    QString synopsis;  // the arguments after the path
    QString summary;   // one line: what it does
    QList<OptionSpec> options;
    QStringList examples;
};

// Every command and sub-command, commands with sub-commands by their first word
// too (that help lists the sub-commands).
const QList<CommandHelp>& command_helps();
// The help of "radio" or "radio write"; nullptr when there is none.
const CommandHelp* find_help(const QString& path);
// -q/--quiet: every command takes it (main takes it out of the words first).
const OptionSpec& quiet_option();
// Sub-commands of a command ("read", "write" for "radio"); empty for a plain command.
QStringList sub_commands(const QString& command);
// The text printed for one help.
QString help_text(const CommandHelp& help);
// The overview printed by `kv8m --help`.
QString overview_text();

// The command (and sub-command) that runs, for usage errors to point at its help.
void set_current_command(const QString& path);
QString current_command();

}  // namespace kv8m::cli
