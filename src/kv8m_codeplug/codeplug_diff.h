#pragma once
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/where_used.h"

#include <QByteArray>
#include <QString>
#include <vector>

// Record-by-record comparison of two codeplugs: channels by position, contacts by
// DMR ID and name, group lists, zones and keys by name, settings field by field,
// DTMF codes and FM presets by slot. Bytes that differ outside every record are
// reported as byte ranges, so no difference stays hidden.
namespace kv8m {

struct FieldChange {
    QString field;
    QString old_value, new_value;
};

struct DiffEntry {
    char op = '~';  // '+' only in the second codeplug, '-' only in the first, '~' changed
    RecordRef record;
    std::vector<FieldChange> fields;  // for '~'
    // Differing bytes outside every record (record.kind FILE with `bytes` set):
    // image offsets of the first and last byte, and the area they lie in.
    bool bytes = false;
    int first_byte = 0, last_byte = 0;
    QString area;

    // '~ channel 5 "PMR446 Ch1": tx_freq 446.00625 -> 446.01875'
    // '~ bytes 0x00100-0x0010F (configuration block, 16 bytes)'
    QString text() const;
};

struct CodeplugDiff {
    std::vector<DiffEntry> entries;  // the file first, then by tab: channels, contacts, ... FM, bytes
    bool equal() const { return entries.empty(); }
};

// Compares two codeplugs in memory: the records, the settings, DTMF codes, FM
// presets and the bytes of the raw configuration and FM blocks no field covers.
// A codeplug in memory has no layout of its own (it is written in the current one),
// so layouts are not compared here.
CodeplugDiff diff_codeplugs(const Codeplug& a, const Codeplug& b);

// Compares two codeplug images of either size and layout: everything of
// diff_codeplugs, plus the layout and size, and the bytes of the record areas that
// no record of either image covers. Throws kv8m::Error for an image of a wrong size.
CodeplugDiff diff_images(const QByteArray& a, const QByteArray& b);

}  // namespace kv8m
