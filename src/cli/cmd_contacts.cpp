// kv8m contacts add-talkgroups: the chosen talk groups of a DMR network into a
// codeplug as group-call contacts (and optionally a group list of them), from the
// cached list (`--download` refreshes it, `--from` reads a saved JSON).
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/progress.h"

#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"
#include "kv8m_codeplug/talk_groups.h"
#include "kv8m_net/talk_group_list.h"

#include <QSet>

namespace kv8m::cli {
namespace {

// Checks the requested numbers and the output folder before it fetches or reads anything, then
// takes one talk group list from a saved file, a fresh download or the cache. Each number is
// looked up in that list, and a single missing one refuses the whole request. Only after that is
// the codeplug parsed, extended in memory and written to the output path, so a failure in the
// earlier steps leaves the output untouched. run_contacts leads here with the arguments that
// follow the sub-command.
int add_talkgroups(const QStringList& rest) {
    const QString usage = QStringLiteral(
        "usage: kv8m contacts add-talkgroups CODEPLUG --ids 91,262 [--group-list NAME] -o OUT [--download [--url URL]] "
        "[--from FILE]");
    CommandLine cl;
    if (!cl.parse(QStringLiteral("contacts add-talkgroups"), rest)) return EXIT_USAGE;
    const QString output = cl.value(QStringLiteral("output"));
    if (cl.positionals().size() != 1 || output.isEmpty()) return usage_error(usage);
    QList<qint64> ids;
    // The option may be repeated, and each value may itself be a comma list: --ids 91,262 --ids
    // 91,3100 gives 91, 262, 3100. Empty parts are skipped.
    for (const QString& value : cl.values(QStringLiteral("ids"))) {
        for (const QString& part : value.split(u',', Qt::SkipEmptyParts)) {
            bool ok = false;
            const qint64 id = part.trimmed().toLongLong(&ok);
            // The upper bound is 2^24 - 1, the largest number that fits in 24 bits, so 16777215
            // passes while 0 and 16777216 are refused.
            if (!ok || id < 1 || id > 16777215)
                return usage_error(
                    QStringLiteral("--ids takes talk group numbers (1 to 16777215), not '%1'").arg(part));
            // A repeated number keeps its first place, so no group is chosen twice.
            if (!ids.contains(id)) ids << id;
        }
    }
    // Reached both when the option is missing and when its value holds nothing but commas.
    if (ids.isEmpty()) return usage_error(QStringLiteral("--ids needs at least one talk group number"));
    const QString from = cl.value(QStringLiteral("from"));
    if (!from.isEmpty() && cl.is_set(QStringLiteral("download")))
        return usage_error(QStringLiteral("--from and --download exclude each other"));
    // Tested ahead of the download, so that a bad output path is reported before any network
    // transfer.
    const QString folder_error = output_folder_error(output);
    if (!folder_error.isEmpty()) return fail(folder_error);
    set_diag_stream(stderr);

    std::vector<TalkGroup> list;
    if (!from.isEmpty()) {
        list = read_talk_groups(from);
    } else if (cl.is_set(QStringLiteral("download"))) {
        TalkGroupRequest request;
        // The address and the minimum are set only when given; otherwise the request keeps its own
        // defaults.
        if (cl.is_set(QStringLiteral("url"))) request.url = QUrl(cl.value(QStringLiteral("url")));
        if (cl.is_set(QStringLiteral("min-entries"))) {
            bool ok = false;
            request.min_entries = cl.value(QStringLiteral("min-entries")).toLongLong(&ok);
            if (!ok || request.min_entries < 1)
                return usage_error(QStringLiteral("--min-entries takes a whole number of at least 1"));
        }
        const TalkGroupOutcome got = download_talk_groups(request);
        // A failed download ends the command. It does not fall back to the cached list, which
        // might be older than the user expects.
        if (!got.ok) return fail(got.message);
        if (!quiet()) err_line(got.message);
        list = got.groups;
    } else {
        const ListCache cache = talk_group_cache();
        if (!cache.has_data())
            return fail(QStringLiteral("no cached talk group list in %1: give --download (or --from FILE)")
                            .arg(cache.folder()));
        list = read_talk_groups(cache.data_path());
    }

    // The groups in the order asked; numbers the list does not have are refused whole.
    std::vector<TalkGroup> chosen;
    QStringList unknown;
    for (qint64 id : ids) {
        // The binary search needs the list in ascending order of number, whichever source it came
        // from; an unsorted list would make present groups look unknown. lower_bound stops at the
        // first number not below the one sought: in 91, 262, 3100 a search for 200 lands on 262,
        // so the equality test after it is what decides.
        const auto it =
            std::lower_bound(list.begin(), list.end(), id, [](const TalkGroup& g, qint64 n) { return g.number < n; });
        if (it == list.end() || it->number != id)
            unknown << QString::number(id);
        else
            chosen.push_back(*it);
    }
    // Missing numbers are collected first and reported together, before the codeplug is opened.
    if (!unknown.isEmpty())
        return fail(QStringLiteral("not in the talk group list: %1").arg(unknown.join(QStringLiteral(", "))));

    Codeplug cp = CodeplugParser::from_file(cl.positionals()[0]).parse();
    const TalkGroupAddReport report = add_talk_groups(cp, chosen, cl.value(QStringLiteral("group-list")));
    for (const QString& line : report.lines()) err_line(line);
    CodeplugSerializer::to_file(cp, output);
    out_line(QStringLiteral("Wrote %1 (%2 contacts, %3 group lists)")
                 .arg(output)
                 .arg(cp.get_active_contacts().size())
                 .arg(cp.get_active_group_lists().size()));
    return EXIT_OK;
}

int run_contacts(const QStringList& args) {
    if (args.isEmpty()) return usage_error(QStringLiteral("contacts needs a sub-command: add-talkgroups"));
    if (args[0] == QLatin1String("add-talkgroups")) return add_talkgroups(args.mid(1));
    return usage_error(QStringLiteral("unknown contacts sub-command '%1'").arg(args[0]));
}

const Registrar contacts_cmd("contacts",
                             "contacts add-talkgroups CODEPLUG --ids 91,262 [--group-list NAME] -o OUT   "
                             "talk groups of the network as group contacts",
                             run_contacts);

}  // namespace
}  // namespace kv8m::cli
