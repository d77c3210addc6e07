/*
 * Finds the texts of a codeplug that hold characters the radio's GBK encoding lacks, and rewrites
 * them with the nearest characters it has. `unsupported_texts` only reports, while
 * `replace_unsupported_texts` changes the records in place; both go over the same names, key
 * aliases and two settings texts, so a new text field has to be added to both. The rewriting is
 * done by `nearest_radio_text`, which first gives each missing character a short form and then
 * spends the bytes left in the field on longer spellings, from left to right.
 */
#include "kv8m_codeplug/radio_charset.h"

#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/config_block.h"
#include "kv8m_codeplug/record_layout.h"

#include <QHash>

namespace kv8m {
namespace {

// Letters written with more than their plain letter where there is room.
const QHash<QChar, QString>& spellings() {
    // Two rules hold for new entries. The first letter alone must be a fair short form, since
    // `nearest_radio_text` cuts the spelling to it (ß gives "s"), and the spelling must be ASCII,
    // since the room is counted as one byte per letter.
    static const QHash<QChar, QString> table = {
        {QChar(0x00E4), QStringLiteral("ae")}, {QChar(0x00C4), QStringLiteral("Ae")},  // ä Ä
        {QChar(0x00F6), QStringLiteral("oe")}, {QChar(0x00D6), QStringLiteral("Oe")},  // ö Ö
        {QChar(0x00FC), QStringLiteral("ue")}, {QChar(0x00DC), QStringLiteral("Ue")},  // ü Ü
        {QChar(0x00DF), QStringLiteral("ss")}, {QChar(0x1E9E), QStringLiteral("SS")},  // ß ẞ
        {QChar(0x00E6), QStringLiteral("ae")}, {QChar(0x00C6), QStringLiteral("AE")},  // æ Æ
        {QChar(0x0153), QStringLiteral("oe")}, {QChar(0x0152), QStringLiteral("OE")},  // œ Œ
        {QChar(0x00FE), QStringLiteral("th")}, {QChar(0x00DE), QStringLiteral("Th")},  // þ Þ
        {QChar(0x0133), QStringLiteral("ij")}, {QChar(0x0132), QStringLiteral("IJ")},  // ĳ Ĳ
    };
    return table;
}

// Letters whose plain form the decomposition does not give.
const QHash<QChar, QChar>& plain_letters() {
    // `plain_form` returns these without asking `radio_has`, so each value must be a character the
    // radio can store.
    static const QHash<QChar, QChar> table = {
        {QChar(0x00F8), u'o'}, {QChar(0x00D8), u'O'},  // ø Ø
        {QChar(0x00F0), u'd'}, {QChar(0x00D0), u'D'},  // ð Ð
        {QChar(0x0111), u'd'}, {QChar(0x0110), u'D'},  // đ Đ
        {QChar(0x0142), u'l'}, {QChar(0x0141), u'L'},  // ł Ł
        {QChar(0x0131), u'i'},                         // ı
        {QChar(0x00BF), u'?'}, {QChar(0x00A1), u'!'},  // ¿ ¡
        {QChar(0x00AB), u'"'}, {QChar(0x00BB), u'"'},  // « »
        {QChar(0x00A0), u' '},                         // no-break space
    };
    return table;
}

bool radio_has(const QString& text) {
    QByteArray scratch;
    return gbk_encode(text, scratch);
}

// The plain form of a character: its decomposition without marks, kept only where
// the radio has all of it; empty when there is none.
QString plain_form(const QString& ch) {
    // The table is keyed by single UTF-16 units, so a surrogate pair goes straight to the
    // decomposition.
    if (ch.size() == 1) {
        const auto it = plain_letters().constFind(ch.at(0));
        if (it != plain_letters().constEnd()) return QString(*it);
    }
    QString out;
    // The compatibility decomposition splits é into "e" and a combining accent, which is then
    // dropped. The result can be longer than one character: ™ gives "TM".
    for (QChar c : ch.normalized(QString::NormalizationForm_KD)) {
        const QChar::Category category = c.category();
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
            category == QChar::Mark_Enclosing)
            continue;
        out += c;
    }
    return !out.isEmpty() && out != ch && radio_has(out) ? out : QString();
}

// One character of the text, which may be two UTF-16 units. While `replaced` is false, the two
// other forms stay empty and `original` is used.
struct Piece {
    QString original;
    QString plain;    // the short form (empty: left out)
    QString spelled;  // the form used where there is room
    bool replaced = false;
};

template <typename List, typename Field, typename Ref>
void collect(std::vector<UnsupportedText>& out, const Codeplug& cp, const List& list, const char* field, int width,
             Field field_of, Ref ref) {
    for (const auto& record : list) {
        // Empty records are passed over, as they are when the texts are replaced.
        if (record->is_empty()) continue;
        const QString& text = field_of(*record);
        const QStringList missing = gbk_missing_characters(text);
        if (!missing.isEmpty()) out.push_back({ref(cp, *record), QString::fromLatin1(field), text, missing, width});
    }
}

}  // namespace

QString nearest_radio_text(const QString& text, qsizetype width) {
    // A text without missing characters comes back as it is, even when it is longer than `width`.
    if (gbk_missing_characters(text).isEmpty()) return text;
    std::vector<Piece> pieces;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A surrogate pair is handled as one character; its halves could be neither encoded nor
        // looked up on their own.
        const qsizetype n = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        Piece p;
        p.original = text.mid(i, n);
        i += n - 1;
        if (!radio_has(p.original)) {
            p.replaced = true;
            const auto spelled = n == 1 ? spellings().constFind(p.original.at(0)) : spellings().constEnd();
            if (spelled != spellings().constEnd()) {
                p.spelled = *spelled;
                p.plain = spelled->left(1);
            } else {
                // Both forms are the same here, so this piece asks for no extra room. If there is
                // no plain form, both are empty and the character disappears.
                p.plain = p.spelled = plain_form(p.original);
            }
        }
        pieces.push_back(std::move(p));
    }
    QString shortest;
    for (const Piece& p : pieces) shortest += p.replaced ? p.plain : p.original;
    // The spelled forms are plain ASCII: each letter more takes one byte more.
    qsizetype room = width - encoded_text_size(shortest);
    QString out;
    for (const Piece& p : pieces) {
        if (!p.replaced) {
            out += p.original;
            continue;
        }
        const qsizetype extra = p.spelled.size() - p.plain.size();
        // Earlier letters are served first. If ö and ß are missing, "Größe" with width 6 has the
        // short form "Grose" of 5 bytes, so the room is 1: ö takes it as "oe", ß gets "s", and the
        // result is "Groese". With width 7 it is "Groesse".
        if (extra <= room) {
            out += p.spelled;
            room -= extra;
        } else {
            out += p.plain;
        }
    }
    return out;
}

QString UnsupportedText::describe() const {
    // The settings hold two texts that are checked, so the field is named too; the other records
    // have one each.
    const QString what = record.kind == RecordKind::SETTINGS ? QStringLiteral("%1 %2").arg(record.describe(), field)
                                                             : record.describe();
    return QStringLiteral("%1: %2").arg(what, characters.join(QStringLiteral(", ")));
}

std::vector<UnsupportedText> unsupported_texts(const Codeplug& cp) {
    std::vector<UnsupportedText> out;
    collect(
        out, cp, cp.channels, "name", channel_map::NAME_SIZE, [](const Channel& c) { return c.name; },
        [](const Codeplug&, const Channel& c) { return ref_of(c); });
    collect(
        out, cp, cp.contacts, "name", contact_map::NAME_SIZE, [](const Contact& c) { return c.name; },
        [](const Codeplug& p, const Contact& c) { return ref_of(p, c); });
    collect(
        out, cp, cp.group_lists, "name", group_list_map::NAME_SIZE, [](const GroupList& g) { return g.name; },
        [](const Codeplug& p, const GroupList& g) { return ref_of(p, g); });
    collect(
        out, cp, cp.zones, "name", zone_map::NAME_SIZE, [](const Zone& z) { return z.name; },
        [](const Codeplug& p, const Zone& z) { return ref_of(p, z); });
    collect(
        out, cp, cp.encryption_keys, "alias", key_map::ALIAS_SIZE, [](const EncryptionKey& k) { return k.alias; },
        [](const Codeplug& p, const EncryptionKey& k) { return ref_of(p, k); });
    if (cp.settings) {
        // Pointers into `cp.settings`, used only inside this block while `cp` is unchanged.
        const std::pair<const char*, std::pair<const QString*, int>> fields[] = {
            {"radio_name", {&cp.settings->radio_name, CFG_RADIO_NAME_SIZE}},
            {"startup_message", {&cp.settings->startup_message, CFG_STARTUP_MESSAGE_SIZE}},
        };
        for (const auto& [field, value] : fields) {
            const QStringList missing = gbk_missing_characters(*value.first);
            if (!missing.isEmpty())
                out.push_back(
                    {RecordRef{RecordKind::SETTINGS}, QString::fromLatin1(field), *value.first, missing, value.second});
        }
    }
    return out;
}

// Returns the number of texts changed. A text left alone because nothing would remain is not
// counted, and `unsupported_texts` still reports it afterwards.
int replace_unsupported_texts(Codeplug& cp) {
    int changed = 0;
    auto fix = [&changed](QString& text, int width) {
        const QString nearest = nearest_radio_text(text, width);
        // Nothing left (a name of emoji only) would empty the record: left as it is.
        if (nearest == text || nearest.trimmed().isEmpty()) return;
        text = nearest;
        ++changed;
    };
    for (const ChannelPtr& c : cp.channels)
        if (!c->is_empty()) fix(c->name, channel_map::NAME_SIZE);
    for (const ContactPtr& c : cp.contacts)
        if (!c->is_empty()) fix(c->name, contact_map::NAME_SIZE);
    for (const GroupListPtr& g : cp.group_lists)
        if (!g->is_empty()) fix(g->name, group_list_map::NAME_SIZE);
    for (const ZonePtr& z : cp.zones)
        if (!z->is_empty()) fix(z->name, zone_map::NAME_SIZE);
    for (const EncryptionKeyPtr& k : cp.encryption_keys)
        if (!k->is_empty()) fix(k->alias, key_map::ALIAS_SIZE);
    if (cp.settings) {
        fix(cp.settings->radio_name, CFG_RADIO_NAME_SIZE);
        fix(cp.settings->startup_message, CFG_STARTUP_MESSAGE_SIZE);
    }
    return changed;
}

}  // namespace kv8m
