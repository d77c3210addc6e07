// `kv8m import`: records of another codeplug (.8kvcp or qdmr YAML) merged into one,
// with their references, through the format library's merge.
#include "cli/command_line.h"
#include "cli/commands.h"

#include "kv8m_codeplug/codeplug_merge.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

namespace kv8m::cli {
namespace {

// Settles the conflict rule and the kinds of record first, then reads both files and lets
// merge_codeplug work on the target in memory. The report is printed before its fit is tested, so
// the user sees it even when the import is refused. The output is written last, and only for a
// real run whose records fit.
int run_import(const QStringList& args) {
    CommandLine cl;
    if (!cl.parse(QStringLiteral("import"), args)) return EXIT_USAGE;
    const QString output = cl.value(QStringLiteral("output"));
    const bool dry_run = cl.is_set(QStringLiteral("dry-run"));
    if (cl.positionals().size() != 2 || (output.isEmpty() && !dry_run))
        return usage_error(QStringLiteral("import takes CODEPLUG SOURCE -o OUT (or --dry-run)"));
    MergeConflict rule = MergeConflict::KEEP;
    // The value is parsed only when the switch is present, so leaving it out keeps the rule at
    // KEEP, while an unknown word is refused.
    if (cl.is_set(QStringLiteral("on-conflict")) &&
        !parse_merge_conflict(cl.value(QStringLiteral("on-conflict")), rule))
        return usage_error(QStringLiteral("--on-conflict takes keep, replace or rename, not '%1'")
                               .arg(cl.value(QStringLiteral("on-conflict"))));
    QSet<MergeKind> kinds{MergeKind::CHANNELS, MergeKind::CONTACTS, MergeKind::GROUP_LISTS, MergeKind::ZONES,
                          MergeKind::KEYS};
    if (cl.is_set(QStringLiteral("only"))) {
        // The default of five kinds is emptied first, so the words given replace it instead of
        // adding to it. For example, "zones, keys" leaves just those two, and a value of only
        // commas leaves none and is refused after the loop.
        kinds.clear();
        for (const QString& word : cl.value(QStringLiteral("only")).split(u',', Qt::SkipEmptyParts)) {
            MergeKind kind;
            if (!parse_merge_kind(word.trimmed(), kind))
                return usage_error(
                    QStringLiteral("--only takes channels, contacts, group_lists, zones, keys; not '%1'").arg(word));
            kinds.insert(kind);
        }
        if (kinds.isEmpty()) return usage_error(QStringLiteral("--only needs at least one kind of record"));
    }

    set_diag_stream(stderr);  // standard output carries the report
    Codeplug cp = CodeplugParser::from_file(cl.positionals()[0]).parse();
    const MergeSource source = read_merge_source(cl.positionals()[1]);
    // The flag !dry_run tells the merge whether to apply its result; the report comes back in both
    // cases.
    const MergeReport report =
        merge_codeplug(cp, source.codeplug, merge_select_all(source.codeplug, kinds), rule, !dry_run, source.notes);
    out_line(QStringLiteral("Import from %1 (%2)%3:")
                 .arg(cl.positionals()[1], source.kind, dry_run ? QStringLiteral(", dry run") : QString()));
    out_line(merge_report_text(report));
    // This test stands before the dry-run return, so a dry run also fails when the records do not
    // fit and its exit status can be used to try an import out.
    if (!report.fits()) return fail(QStringLiteral("nothing was imported: the codeplug lacks room"));
    if (dry_run) return EXIT_OK;
    for (const QString& line : CodeplugSerializer::text_warnings(cp)) err_line(line);
    CodeplugSerializer::to_file(cp, output);
    out_line(QStringLiteral("Wrote %1").arg(output));
    return EXIT_OK;
}

const Registrar import_cmd("import", "import CODEPLUG SOURCE -o OUT [--only KINDS] [--on-conflict RULE] [--dry-run]",
                           run_import);

}  // namespace
}  // namespace kv8m::cli
