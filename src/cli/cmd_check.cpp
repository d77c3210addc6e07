// `kv8m check FILE` and `kv8m diff A B`: what the radio may not accept in a codeplug
// file, and what differs between two of them.
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/help.h"

#include "kv8m_codeplug/codeplug_check.h"
#include "kv8m_codeplug/codeplug_diff.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/parser.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>

namespace kv8m::cli {
namespace {

// The file names and the --json switch of `path`; false after a usage error.
bool files_and_json(const QString& path, const QStringList& args, int files, QStringList& names, bool& json) {
    CommandLine cl;
    if (!cl.parse(path, args)) return false;
    // Both out parameters are filled before the count is tested, so they hold values even when the
    // result is false; callers have to go by the return value.
    json = cl.is_set(QStringLiteral("json"));
    names = cl.positionals();
    if (names.size() == files) return true;
    // The result of find_help is used directly, so `path` has to be a command with a help entry.
    // The same string serves as the parser's command name.
    usage_error(QStringLiteral("%1 takes %2").arg(path, find_help(path)->synopsis));
    return false;
}

void print_json(const QJsonObject& o) {
    // QJsonObject keeps its keys sorted, so the output order is alphabetical and not the order of
    // the initialisers in the callers. The bytes are UTF-8 and are written by length, without any
    // conversion.
    const QByteArray bytes = QJsonDocument(o).toJson(QJsonDocument::Indented);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

QJsonObject record_json(const RecordRef& r) {
    QJsonObject o{{"kind", kind_text(r.kind)}};
    // Number 0 stands for a record without a number. It is left out, as is an empty name, so
    // readers of the JSON must treat both members as optional.
    if (r.number) o.insert("number", r.number);
    if (!r.name.isEmpty()) o.insert("name", r.name);
    return o;
}

// The image of a file; the reader's lines go to standard error.
QByteArray read_image(const QString& path) {
    set_diag_stream(stderr);
    // Only the raw image is taken; parse() is not called, so a comparison works on bytes that have
    // not been through the codeplug model here. Errors pass to the caller.
    return CodeplugParser::from_file(path).data;
}

int run_check(const QStringList& args) {
    QStringList files;
    bool json = false;
    if (!files_and_json(QStringLiteral("check"), args, 1, files, json)) return EXIT_USAGE;
    std::vector<Finding> findings;
    try {
        // The parser is kept in a variable because it is needed after parse(): assess_image looks
        // at its data, and check_read takes it along with the parsed codeplug.
        CodeplugParser parser(read_image(files[0]));
        const Codeplug cp = parser.parse();
        const Plausibility plausible = assess_image(parser.data);
        // An implausible image is recorded as an error finding and does not stop the run. The
        // other checks still add theirs, and the exit status becomes a failure through the error
        // count.
        if (!plausible.plausible)
            findings.push_back(
                {Severity::ERROR, QStringLiteral("not_a_codeplug"), RecordRef(RecordKind::FILE), QString(),
                 QStringLiteral("This file does not look like a KV-8M codeplug: %1").arg(plausible.reason)});
        for (Finding& f : check_read(cp, parser)) findings.push_back(std::move(f));
        for (Finding& f : check(cp)) findings.push_back(std::move(f));
    } catch (const Error& e) {
        err_line(QStringLiteral("error: %1: %2").arg(files[0], e.message()));
        // A file that cannot be read returns EXIT_USAGE, which keeps EXIT_FAILURE_ for a file that
        // was read and found to have errors.
        return EXIT_USAGE;
    }
    // Severities are ordered by their enum value. The sort must be stable so that findings of
    // equal severity stay in the order collected: plausibility, then reading, then the codeplug
    // checks.
    std::stable_sort(findings.begin(), findings.end(),
                     [](const Finding& a, const Finding& b) { return int(a.severity) < int(b.severity); });
    const FindingCounts counts = count_findings(findings);
    if (json) {
        QJsonArray list;
        for (const Finding& f : findings) {
            QJsonObject o{{"severity", severity_text(f.severity)},
                          {"rule", f.rule},
                          {"record", record_json(f.record)},
                          {"message", f.message},
                          {"text", f.text()}};
            if (!f.field.isEmpty()) o.insert("field", f.field);
            list.append(o);
        }
        print_json({{"file", files[0]},
                    {"findings", list},
                    {"errors", counts.errors},
                    {"warnings", counts.warnings},
                    {"notes", counts.infos}});
    } else {
        for (const Finding& f : findings) out_line(f.text());
        out_line(counts_text(counts));
    }
    // Warnings and notes alone leave the result at EXIT_OK.
    return counts.errors > 0 ? EXIT_FAILURE_ : EXIT_OK;
}

int run_diff(const QStringList& args) {
    QStringList files;
    bool json = false;
    if (!files_and_json(QStringLiteral("diff"), args, 2, files, json)) return EXIT_USAGE;
    CodeplugDiff diff;
    try {
        QByteArray images[2];
        for (int i = 0; i < 2; ++i) {
            try {
                images[i] = read_image(files[i]);
            } catch (const Error& e) {
                // The inner catch puts the file name in front, because with two inputs the message
                // alone would not tell which one failed. The outer catch prints it, and also
                // handles an error from the comparison itself, which belongs to no single file.
                throw Error(QStringLiteral("%1: %2").arg(files[i], e.message()));
            }
        }
        diff = diff_images(images[0], images[1]);
    } catch (const Error& e) {
        err_line(QStringLiteral("error: %1").arg(e.message()));
        return EXIT_USAGE;
    }
    if (json) {
        QJsonArray changes;
        for (const DiffEntry& e : diff.entries) {
            QJsonObject o{{"op", QString(QLatin1Char(e.op))}, {"text", e.text()}};
            // Entries come in two shapes. A byte range carries kind, first, last and area; any
            // other entry carries a record and, if there are some, its changed fields. Both have
            // op and text.
            if (e.bytes) {
                o.insert("kind", QStringLiteral("bytes"));
                o.insert("first", e.first_byte);
                o.insert("last", e.last_byte);
                o.insert("area", e.area);
            } else {
                o.insert("record", record_json(e.record));
                QJsonArray fields;
                for (const FieldChange& f : e.fields)
                    fields.append(QJsonObject{{"field", f.field}, {"old", f.old_value}, {"new", f.new_value}});
                if (!fields.isEmpty()) o.insert("fields", fields);
            }
            changes.append(o);
        }
        print_json({{"a", files[0]}, {"b", files[1]}, {"equal", diff.equal()}, {"changes", changes}});
    } else {
        for (const DiffEntry& e : diff.entries) out_line(e.text());
    }
    // Differences give EXIT_FAILURE_ and unreadable input gives EXIT_USAGE, so a script can tell
    // the two apart. Text mode prints no summary line, which leaves this status as the plain
    // answer.
    return diff.equal() ? EXIT_OK : EXIT_FAILURE_;
}

const Registrar check_cmd("check", "check FILE [--json]   what the radio may not accept; exit 1 when errors were found",
                          run_check);
const Registrar diff_cmd("diff",
                         "diff A B [--json]     differences between two codeplug files; exit 1 when they differ",
                         run_diff);

}  // namespace
}  // namespace kv8m::cli
