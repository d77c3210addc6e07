/*
 * Keeps the texts of an address book entry in one block that the entry either owns or only points
 * into. Copying allocates a new block through assign_owned, moving hands over the pointer with the
 * ownership flag, and the destructor frees only an owned block. Readers find a text by adding up
 * the lengths before it, so _len and _text must change together.
 */
#include "kv8m_codeplug/global_contact.h"

#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_codeplug/errors.h"

#include <QStringList>
#include <cstring>

namespace kv8m {

qsizetype GlobalContact::text_size() const {
    qsizetype n = 0;
    for (quint8 l : _len) n += l;
    return n;
}

void GlobalContact::assign_owned(const char* text, qsizetype size) {
    char* copy = nullptr;
    if (size > 0) {
        copy = new char[size_t(size)];
        std::memcpy(copy, text, size_t(size));
    }
    // The new block is filled before the old one is freed, so a failed allocation leaves the entry
    // unchanged.
    if (_owned) delete[] _text;
    _text = copy;
    _owned = copy != nullptr;
}

GlobalContact::GlobalContact(const GlobalContact& other)
    : _dmr_id(other._dmr_id), _len(other._len), _ascii(other._ascii) {
    assign_owned(other._text, other.text_size());
}

GlobalContact& GlobalContact::operator=(const GlobalContact& other) {
    if (this != &other) {
        // Goes first because it can throw; the old ID and lengths then still match the old text.
        assign_owned(other._text, other.text_size());
        _dmr_id = other._dmr_id;
        _len = other._len;
        _ascii = other._ascii;
    }
    return *this;
}

GlobalContact::GlobalContact(GlobalContact&& other) noexcept
    : _text(other._text), _dmr_id(other._dmr_id), _len(other._len), _owned(other._owned), _ascii(other._ascii) {
    // The source still points at the block but no longer frees it, so exactly one entry does.
    other._owned = false;
}

GlobalContact& GlobalContact::operator=(GlobalContact&& other) noexcept {
    if (this != &other) {
        if (_owned) delete[] _text;
        _text = other._text;
        _dmr_id = other._dmr_id;
        _len = other._len;
        _owned = other._owned;
        _ascii = other._ascii;
        other._owned = false;
    }
    return *this;
}

GlobalContact::~GlobalContact() {
    if (_owned) delete[] _text;
}

bool GlobalContact::operator==(const GlobalContact& other) const {
    // Equal lengths put the field boundaries at the same offsets, so one comparison of the whole
    // block covers all six texts; "AB", "C" and "A", "BC" already differ in length.
    return _dmr_id == other._dmr_id && _len == other._len &&
           (text_size() == 0 || std::memcmp(_text, other._text, size_t(text_size())) == 0);
}

GlobalContact GlobalContact::make(qint64 dmr_id, const QString& callsign, const QString& name, const QString& city,
                                  const QString& state, const QString& country, const QString& remarks) {
    if (dmr_id < 0 || dmr_id > MAX_DMR_ID) throw Error(QStringLiteral("Invalid DMR ID: %1").arg(dmr_id));
    GlobalContact c;
    c._dmr_id = quint32(dmr_id);
    const QString* texts[FIELD_COUNT] = {&callsign, &name, &city, &state, &country, &remarks};
    QByteArray all;
    for (int f = 0; f < FIELD_COUNT; ++f) {
        const QByteArray bytes = abook::left_chars(*texts[f], MAX_LENGTH[f]).toUtf8();
        c._len[f] = quint8(bytes.size());  // at most 16 characters of 4 bytes
        all.append(bytes);
    }
    c.assign_owned(all.constData(), all.size());
    c._ascii = abook::is_ascii(all);
    return c;
}

QByteArrayView GlobalContact::utf8(Field field) const {
    qsizetype offset = 0;
    for (int f = 0; f < field; ++f) offset += _len[f];
    // With lengths 4, 3, 5 the CITY text starts at offset 7; without a block the view is null and
    // empty.
    return QByteArrayView(_text ? _text + offset : _text, _len[field]);
}

QString GlobalContact::search_string() const {
    return (QString::number(_dmr_id) + QLatin1Char('|') + callsign() + QLatin1Char('|') + name()).toLower();
}

bool GlobalContact::matches_search(const QString& term) const { return search_string().contains(term); }

QString GlobalContact::to_display_string() const {
    QStringList parts{QString::number(_dmr_id)};
    if (_len[CALLSIGN]) parts << callsign();
    if (_len[NAME]) parts << name();
    // City and state share one pair of brackets, so a city alone gives "(City)" without a comma.
    if (_len[CITY] || _len[STATE]) {
        QStringList location;
        if (_len[CITY]) location << city();
        if (_len[STATE]) location << state();
        parts << QStringLiteral("(%1)").arg(location.join(QStringLiteral(", ")));
    }
    return parts.join(QStringLiteral(" - "));
}

}  // namespace kv8m
