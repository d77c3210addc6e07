/*
 * Maps region names to their offset and length in the codeplug image, lists the regions in fixed
 * orders, shortens quoted text and decides which copy of a zone page is live. The functions share
 * no state, and an unknown region name gives an absent area.
 */
#include "kv8m_codeplug/utils.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/constants.h"

namespace kv8m {

std::optional<ImageArea> region_image_area(const QString& name) {
    struct Entry {
        const char* name;
        ImageArea area;
    };
    static constexpr Entry AREAS[] = {
        {"main_settings", {OFFSET_CFG, SIZE_CFG}},
        {"channels", {OFFSET_CHANNELS, SIZE_CHANNELS}},
        {"zones", {OFFSET_ZONES, SIZE_ZONES}},
        {"contacts", {OFFSET_CONTACTS, SIZE_CONTACTS}},
        {"groups", {OFFSET_GROUPLISTS, SIZE_GROUPLISTS}},
        {"dmr_keys", {OFFSET_ENCRYPT, SIZE_ENCRYPT}},
        // Only the first KiB of the 4 KiB FM region belongs to the codeplug.
        {"fm_settings", {OFFSET_FM, SIZE_FM}},
        {"dtmf_names", {OFFSET_DTMF_NAMES, SIZE_DTMF_NAMES}},
    };
    for (const Entry& e : AREAS)
        if (name == QLatin1String(e.name)) return e.area;
    return std::nullopt;
}

QStringList default_write_regions() { return {"main_settings", "channels", "contacts", "groups", "dmr_keys", "zones"}; }

QString text_excerpt(const QString& text) {
    constexpr qsizetype WHOLE = 300, SHOWN = 250;
    // The gap between 250 and 300 leaves room for the note, so the excerpt of a 301-character text
    // does not outgrow the text itself.
    if (text.size() <= WHOLE) return text;
    return text.left(SHOWN) + QStringLiteral("... (%1 characters)").arg(abook::thousands(text.size()));
}

QStringList codeplug_regions() {
    return {"main_settings", "channels", "contacts", "groups", "dmr_keys", "zones", "fm_settings", "dtmf_names"};
}

bool zone_page_uses_b(const std::optional<QByteArray>& marker_a, const std::optional<QByteArray>& marker_b) {
    const QByteArray full(reinterpret_cast<const char*>(ZONE_AB_MARKER.data()), int(ZONE_AB_MARKER.size()));
    const bool a_valid = marker_a && *marker_a == full;
    // B's first four bytes may be anything (a write counter); its layout marker decides.
    const bool b_marked = marker_b && marker_b->size() == 8 && marker_b->endsWith(BETA41_MAGIC_TEXT);
    const bool b_full = marker_b && *marker_b == full;
    // B wins when it carries the full marker, even if A does too, or when only its layout part
    // matches and A is not valid. With neither marked, the answer is A.
    return b_marked && (!a_valid || b_full);
}

}  // namespace kv8m
