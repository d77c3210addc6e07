// `kv8m channels export|import`: the channel CSV of the Channels tab's buttons, from
// the command line, through the same format library code (column layout, row rules,
// import summary).
#include "cli/command_line.h"
#include "cli/commands.h"

#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

namespace kv8m::cli {
namespace {

// Shared by both subcommands. The stream is switched before the parser is created, so lines from
// opening the file are redirected as well as those from parsing it.
Codeplug load(const QString& path) {
    set_diag_stream(stderr);  // standard output carries only the result
    return CodeplugParser::from_file(path).parse();
}

int channels_export(const QStringList& rest) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("channels export"), rest)) return EXIT_USAGE;
    const QString output = cl.value(QStringLiteral("output"));
    // Without -o the output is an empty string, so a missing option and an empty value are refused
    // alike, before any file is read.
    if (cl.positionals().size() != 1 || output.isEmpty())
        return usage_error(QStringLiteral("channels export takes FILE -o CHANNELS.csv"));
    const Codeplug cp = load(cl.positionals()[0]);
    write_channel_csv_file(cp, output);
    out_line(QStringLiteral("Exported %1 channels to %2").arg(cp.get_active_channels().size()).arg(output));
    return EXIT_OK;
}

int channels_import(const QStringList& rest) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("channels import"), rest)) return EXIT_USAGE;
    const QString output = cl.value(QStringLiteral("output"));
    const bool append = cl.is_set(QStringLiteral("append"));
    if (cl.positionals().size() != 2 || output.isEmpty())
        return usage_error(QStringLiteral("channels import takes FILE CHANNELS.csv [--append] -o OUT"));
    // The import changes this copy in memory; the result goes to the path given with -o.
    Codeplug cp = load(cl.positionals()[0]);
    const QString text = read_channel_csv_file(cl.positionals()[1]);
    // The references are taken from the codeplug as loaded: the argument is evaluated before the
    // import starts to change `cp`. Without --append the mode is REPLACE.
    const ChannelCsvImportResult result = import_channel_csv(
        cp, text, append ? ChannelCsvMode::APPEND : ChannelCsvMode::REPLACE, channel_csv_references(cp));
    // The summary and the warnings below go to standard error, which leaves the final "Wrote" line
    // alone on standard output.
    err_line(channel_csv_import_summary(result));
    // An extra line for append mode only; a replacing import that skipped rows gets just the
    // summary above.
    if (append && result.skipped_over_limit > 0)
        err_line(QStringLiteral("%1 channel(s) were skipped because the maximum of %2 channels was reached.")
                     .arg(result.skipped_over_limit)
                     .arg(MAX_CHANNELS));
    // Taken after the import, so the texts that came from the CSV are covered too. Warnings
    // neither stop the write nor change the exit status.
    for (const QString& line : CodeplugSerializer::text_warnings(cp)) err_line(line);
    CodeplugSerializer::to_file(cp, output);
    out_line(QStringLiteral("Wrote %1 (%2 channels)").arg(output).arg(cp.get_active_channels().size()));
    return EXIT_OK;
}

int run_channels(const QStringList& args) {
    if (args.isEmpty()) return usage_error(QStringLiteral("channels needs a sub-command: export or import"));
    // Drops the subcommand's own name, so the positionals seen by the two functions start at FILE.
    const QStringList rest = args.mid(1);
    if (args[0] == QLatin1String("export")) return channels_export(rest);
    if (args[0] == QLatin1String("import")) return channels_import(rest);
    return usage_error(QStringLiteral("unknown channels sub-command '%1'").arg(args[0]));
}

const Registrar channels_cmd("channels", "channels export FILE -o CHANNELS.csv | channels import FILE CHANNELS.csv "
                                         "[--append] -o OUT",
                             run_channels);

}  // namespace
}  // namespace kv8m::cli
