// The qdmr YAML reader and the merge of everything it read into an empty codeplug:
// whatever merges, the writer must take.
#include "fuzz_common.h"

#include "kv8m_codeplug/codeplug_merge.h"
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/qdmr_yaml.h"
#include "kv8m_codeplug/serializer.h"

using namespace kv8m;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    fuzz::quiet();
    QdmrDocument doc;
    try {
        doc = read_qdmr_yaml(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    } catch (const Error&) {
        return 0;
    }
    Codeplug target;
    const QSet<QString> all = merge_select_all(
        doc.codeplug, {MergeKind::CHANNELS, MergeKind::CONTACTS, MergeKind::GROUP_LISTS, MergeKind::ZONES});
    merge_codeplug(target, doc.codeplug, all, MergeConflict::RENAME, true, doc.notes);
    try {
        CodeplugSerializer::serialize(target);
    } catch (const Error& e) {
        fuzz::broken("the writer refused a merged codeplug", e.message());
    }
    return 0;
}
