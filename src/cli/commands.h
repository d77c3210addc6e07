#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kv8m::cli {

// Exit statuses of every command.
inline constexpr int EXIT_OK = 0;
inline constexpr int EXIT_FAILURE_ = 1;
inline constexpr int EXIT_USAGE = 2;

struct Command {
    QString name;                                     // first word after `kv8m`
    QString usage;                                    // one line shown by `kv8m --help`
    std::function<int(const QStringList& args)> run;  // args after the command name
};

std::vector<Command>& registry();

// Each command file registers itself with a static instance of this.
struct Registrar {
    Registrar(const QString& name, const QString& usage, std::function<int(const QStringList&)> run) {
        registry().push_back({name, usage, std::move(run)});
    }
};

// Printing helpers: UTF-8 lines on standard output / standard error.
void out_line(const QString& text);
void err_line(const QString& text);
// Prints "error: {message}" on standard error and returns 1.
int fail(const QString& message);
// Prints a usage error on standard error and returns 2.
int usage_error(const QString& message);
// The JSON object a file holds; throws kv8m::Error naming the file and what is wrong
// with it (cannot be read, invalid JSON and where, not an object).
QJsonObject read_json_object(const QString& path);
// Why a file cannot be written at `path` because of its folder (missing, or not a
// folder), checked before a transfer starts; empty when the folder is there.
QString output_folder_error(const QString& path);

}  // namespace kv8m::cli
