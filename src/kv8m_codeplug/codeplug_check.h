#pragma once
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/where_used.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Looks through a codeplug for what the radio cannot take, what a save would lose,
// and what is legal but probably a mistake. Read-only and fast enough to run after
// every edit.
namespace kv8m {

enum class Severity {
    ERROR,    // the radio cannot take it, or data would be lost
    WARNING,  // legal, but probably a mistake
    INFO,     // worth knowing
};
// "error", "warning", "info".
QString severity_text(Severity severity);

struct Finding {
    Severity severity = Severity::ERROR;
    QString rule;      // which check found it, e.g. "missing_reference" (stable, for tools)
    RecordRef record;  // the record it is about (number 0: the list as a whole)
    QString field;     // the field it is about, empty for the record as a whole
    QString message;   // for a radio user, without the record

    // 'error: channel 12 "DMR Local": contact 7f3a1c2e... does not exist'
    QString text() const;
};

// Every finding of the codeplug: errors first, then warnings, then notes; within
// each, in list order (channels, contacts, group lists, zones, keys, settings).
std::vector<Finding> check(const Codeplug& codeplug);

// Findings about references the reader dropped from an image because they name
// an empty slot (CodeplugParser::dropped_references), for the codeplug it parsed.
std::vector<Finding> check_dropped_references(const Codeplug& codeplug, const std::vector<DroppedReference>& dropped);
// Findings about DMR IDs whose stored bytes the reader did not take as they stand
// (CodeplugParser::unreadable_ids).
std::vector<Finding> check_unreadable_ids(const Codeplug& codeplug, const std::vector<UnreadableId>& ids);
// Findings about records the reader skipped (CodeplugParser::skipped_records).
std::vector<Finding> check_skipped_records(const std::vector<SkippedRecord>& skipped);
// What reading the image dropped or changed, which the next write makes final:
// the three above for the codeplug `parser` has just parsed.
std::vector<Finding> check_read(const Codeplug& codeplug, const CodeplugParser& parser);

struct FindingCounts {
    int errors = 0, warnings = 0, infos = 0;
};
FindingCounts count_findings(const std::vector<Finding>& findings);
// "1 error, 2 warnings, 0 notes"
QString counts_text(const FindingCounts& counts);

// Whether image bytes look like a codeplug at all (random bytes of the right size
// do not): most records with a frequency out of range or an unreadable name.
struct Plausibility {
    bool plausible = true;
    QString reason;  // short, for the user; empty when plausible
};
Plausibility assess_image(const QByteArray& image);

}  // namespace kv8m
