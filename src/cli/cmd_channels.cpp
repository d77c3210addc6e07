// `kv8m channels export|import`: the channel CSV of the Channels tab's buttons, from
// the command line, through the same format library code (column layout, row rules,
// import summary).
#include "cli/command_line.h"
#include "cli/commands.h"

#include "kv8m_codeplug/channel_csv.h"
#include "kv8m_codeplug/chirp_csv.h"
#include "kv8m_codeplug/constants.h"
#include "kv8m_codeplug/count_text.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <QFileInfo>

namespace kv8m::cli {
namespace {

// Moves channels between a codeplug and a CSV file in either direction. run_channels picks the
// sub-command and passes on the arguments after it; both sub-commands settle most of their options
// before they parse the codeplug through load, which redirects diagnostics before the parser
// starts. Export chooses its writer from the requested format, while import recognises the layout
// from the CSV text and uses the format option only as a cross-check. Import changes the codeplug
// in memory and writes it near the end, so a refusal or an exception on the way produces no output
// file. Exceptions are left to the caller.
Codeplug load(const QString& path) {
    set_diag_stream(stderr);  // standard output carries only the result
    return CodeplugParser::from_file(path).parse();
}

int channels_export(const QStringList& rest) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("channels export"), rest)) return EXIT_USAGE;
    const QString output = cl.value(QStringLiteral("output"));
    if (cl.positionals().size() != 1 || output.isEmpty())
        return usage_error(QStringLiteral("channels export takes FILE -o CHANNELS.csv"));
    const QString format = cl.value(QStringLiteral("format"));
    // An empty value is allowed and ends up in the same writer as kv8m; only chirp takes the other
    // branch below.
    if (!format.isEmpty() && format != QLatin1String("kv8m") && format != QLatin1String("chirp"))
        return usage_error(QStringLiteral("--format takes kv8m or chirp, not '%1'").arg(format));
    const Codeplug cp = load(cl.positionals()[0]);
    if (format == QLatin1String("chirp")) {
        out_line(chirp_csv_export_summary(write_chirp_csv_file(cp, output), output));
        return EXIT_OK;
    }
    write_channel_csv_file(cp, output);
    out_line(QStringLiteral("Exported %1 to %2")
                 .arg(count_text(qint64(cp.get_active_channels().size()), QStringLiteral("channel")), output));
    return EXIT_OK;
}

int channels_import(const QStringList& rest) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("channels import"), rest)) return EXIT_USAGE;
    const QString output = cl.value(QStringLiteral("output"));
    const bool append = cl.is_set(QStringLiteral("append"));
    const bool update = cl.is_set(QStringLiteral("update"));
    if (cl.positionals().size() != 2 || output.isEmpty())
        return usage_error(QStringLiteral("channels import takes FILE CHANNELS.csv [--append | --update] -o OUT"));
    if (append && update)
        return usage_error(QStringLiteral("--append and --update exclude each other: --append adds every row after "
                                          "the last channel, --update changes the channels the rows number"));
    // Plain replacement is the default. Both switches together were refused just above, so the
    // order of these two tests cannot hide one of them.
    const ChannelCsvMode mode = append   ? ChannelCsvMode::APPEND
                                : update ? ChannelCsvMode::UPDATE
                                         : ChannelCsvMode::REPLACE;
    const QString format = cl.value(QStringLiteral("format"));
    if (!format.isEmpty() && format != QLatin1String("kv8m") && format != QLatin1String("chirp"))
        return usage_error(QStringLiteral("--format takes kv8m or chirp, not '%1'").arg(format));
    ChirpCsvOptions chirp;
    chirp.mode = append ? ChannelCsvMode::APPEND : ChannelCsvMode::REPLACE;
    if (cl.is_set(QStringLiteral("low-power-max"))) {
        bool ok = false;
        chirp.low_power_max_watts = cl.value(QStringLiteral("low-power-max")).toDouble(&ok);
        // A value that does not parse as a number clears ok. A limit of 0 or 2.5 passes, -1 is
        // refused.
        if (!ok || chirp.low_power_max_watts < 0)
            return usage_error(
                QStringLiteral("--low-power-max takes watts, not '%1'").arg(cl.value(QStringLiteral("low-power-max"))));
    }
    if (cl.is_set(QStringLiteral("new-zone"))) {
        if (!append) return usage_error(QStringLiteral("--new-zone needs --append"));
        chirp.zone_name = QFileInfo(cl.positionals()[1]).completeBaseName();
    }
    Codeplug cp = load(cl.positionals()[0]);
    const QString text = read_channel_csv_file(cl.positionals()[1]);
    // The content decides the layout, not the file name. Without --format this flag alone selects
    // the importer.
    const bool is_chirp = is_chirp_csv(text);
    // A stated format never forces an importer onto the other layout: a mismatch in either
    // direction ends the command before the codeplug is changed.
    if (format == QLatin1String("chirp") && !is_chirp)
        throw Error(QStringLiteral("%1: the header is not CHIRP's").arg(cl.positionals()[1]));
    if (format == QLatin1String("kv8m") && is_chirp)
        throw Error(QStringLiteral("%1: the file is a CHIRP list, not the editor's layout").arg(cl.positionals()[1]));
    // This can be judged only once the layout is known. The importer for the editor's layout
    // receives neither setting, so accepting them would drop them without a word.
    if (!is_chirp && (cl.is_set(QStringLiteral("new-zone")) || cl.is_set(QStringLiteral("low-power-max"))))
        return usage_error(QStringLiteral("--new-zone and --low-power-max are for CHIRP lists"));
    // A CHIRP list names no channel of this codeplug: there is nothing to update by.
    if (is_chirp && update)
        return usage_error(QStringLiteral("--update is for the editor's layout: %1 is a CHIRP list, which is "
                                          "imported by replacing the channels or with --append")
                               .arg(cl.positionals()[1]));
    // The two importers get their mode by different routes: a CHIRP list through its options
    // structure, the editor's layout as an argument together with references taken from the
    // codeplug as loaded. Both change cp in place.
    const ChannelCsvImportResult result = is_chirp ? import_chirp_csv(cp, text, chirp)
                                                   : import_channel_csv(cp, text, mode, channel_csv_references(cp));
    err_line(channel_csv_import_summary(result));
    // Reaching the channel limit during an append is not a failure: the command goes on to write
    // the file and still returns EXIT_OK, so this line is what tells the user that rows were left
    // out.
    if (append && result.skipped_over_limit > 0)
        err_line(QStringLiteral("%1 channel(s) were skipped because the maximum of %2 channels was reached.")
                     .arg(result.skipped_over_limit)
                     .arg(MAX_CHANNELS));
    // Text warnings go to standard error and do not hold back the write.
    for (const QString& line : CodeplugSerializer::text_warnings(cp)) err_line(line);
    CodeplugSerializer::to_file(cp, output);
    out_line(QStringLiteral("Wrote %1 (%2)")
                 .arg(output, count_text(qint64(cp.get_active_channels().size()), QStringLiteral("channel"))));
    return EXIT_OK;
}

int run_channels(const QStringList& args) {
    if (args.isEmpty()) return usage_error(QStringLiteral("channels needs a sub-command: export or import"));
    const QStringList rest = args.mid(1);
    if (args[0] == QLatin1String("export")) return channels_export(rest);
    if (args[0] == QLatin1String("import")) return channels_import(rest);
    return usage_error(QStringLiteral("unknown channels sub-command '%1'").arg(args[0]));
}

const Registrar channels_cmd("channels",
                             "channels export FILE -o CHANNELS.csv [--format F] | channels import FILE "
                             "CHANNELS.csv [--append | --update] [--format F] -o OUT",
                             run_channels);

}  // namespace
}  // namespace kv8m::cli
