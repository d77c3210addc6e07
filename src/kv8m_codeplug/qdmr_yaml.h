#pragma once
#include "kv8m_codeplug/models.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The YAML codeplug of qdmr, the DMR programming tool of many radios: its channels,
// contacts, group lists and zones read into a codeplug of our own records, to be
// merged into the user's (codeplug_merge.h). What our radio cannot hold is not
// dropped silently: each field or record left out or changed is named in `notes`.
namespace kv8m {

struct QdmrDocument {
    Codeplug codeplug;  // records only: no settings, raw blocks erased
    QStringList notes;  // "{what}: {records}" lines, one per kind of loss
};

// Reads a qdmr YAML text. Throws Error when the text is no YAML, or is no qdmr
// codeplug (a map with none of channels, contacts, groupLists, zones).
QdmrDocument read_qdmr_yaml(const QByteArray& text);

}  // namespace kv8m
