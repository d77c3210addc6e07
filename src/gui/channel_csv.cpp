// Channel CSV exchange of the Channels tab. The file layout and its reading rules
// are not built yet; until they are, both operations refuse cleanly so that the
// buttons and the window's menu report a failure instead of doing nothing.
#include "gui/channel_table.h"
#include "kv8m_codeplug/errors.h"

namespace kv8m {

void ChannelTableWidget::import_csv(const QString&, const QString&) {
    if (!_codeplug) throw Error("No codeplug loaded");
    throw Error("Channel CSV import is not available yet in this version.");
}

void ChannelTableWidget::export_csv(const QString&) {
    if (!_codeplug) throw Error("No codeplug loaded");
    throw Error("Channel CSV export is not available yet in this version.");
}

}  // namespace kv8m
