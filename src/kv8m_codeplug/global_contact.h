#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <array>
#include <vector>

namespace kv8m {

// One entry of the DMR user address book.
//
// Books run to hundreds of thousands of entries of short texts, so an entry does
// not hold six QStrings: it holds its six texts as one UTF-8 block with a length
// per field (24 bytes in all). Entries stored in a GlobalContactDatabase point
// into the book's text arena (no allocation per entry); a free-standing entry
// owns its block. The accessors return QString on demand.
class GlobalContact {
public:
    enum Field : int { CALLSIGN = 0, NAME, CITY, STATE, COUNTRY, REMARKS };
    static constexpr int FIELD_COUNT = 6;
    static constexpr qint64 MAX_DMR_ID = 16777215;  // 24 bits
    // Character limits per field; the city keeps one character less.
    static constexpr std::array<int, FIELD_COUNT> MAX_LENGTH{16, 16, 15, 16, 16, 16};

    GlobalContact() = default;
    // Copies always own their text, so a copy taken from a book outlives the book.
    GlobalContact(const GlobalContact& other);
    GlobalContact& operator=(const GlobalContact& other);
    GlobalContact(GlobalContact&& other) noexcept;
    GlobalContact& operator=(GlobalContact&& other) noexcept;
    ~GlobalContact();

    // Construction checks: the ID must be 0 to 16,777,215 (else kv8m::Error
    // "Invalid DMR ID: {dmr_id}"); texts are cut to their character limits.
    static GlobalContact make(qint64 dmr_id, const QString& callsign = {}, const QString& name = {},
                              const QString& city = {}, const QString& state = {}, const QString& country = {},
                              const QString& remarks = {});

    quint32 dmr_id() const { return _dmr_id; }
    QString callsign() const { return text(CALLSIGN); }
    QString name() const { return text(NAME); }
    QString city() const { return text(CITY); }
    QString state() const { return text(STATE); }
    QString country() const { return text(COUNTRY); }
    QString remarks() const { return text(REMARKS); }
    QString text(Field field) const { return QString::fromUtf8(utf8(field)); }
    QByteArrayView utf8(Field field) const;
    // True when every text is plain ASCII (the common case the writers shortcut).
    bool is_ascii() const { return _ascii; }

    // "{dmr_id}|{callsign}|{name}" in lower case.
    QString search_string() const;
    // Whether `term` (expected in lower case) occurs anywhere in the search string.
    bool matches_search(const QString& term) const;
    // "1234 - CALL - Name - (City, State)"; empty parts are left out.
    QString to_display_string() const;

    // Equal when all seven fields are equal (identity is the entry's address).
    bool operator==(const GlobalContact& other) const;
    bool operator!=(const GlobalContact& other) const { return !(*this == other); }

private:
    friend class GlobalContactDatabase;
    friend class ContactStorage;
    qsizetype text_size() const;
    void assign_owned(const char* text, qsizetype size);

    const char* _text = nullptr;  // the six fields' UTF-8, back to back
    quint32 _dmr_id = 0;
    std::array<quint8, FIELD_COUNT> _len{};
    bool _owned = false;  // _text was allocated by this entry
    bool _ascii = true;
};

// A list of entries by identity: the book's order, or a search result.
using ContactList = std::vector<const GlobalContact*>;

}  // namespace kv8m
