#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

// Codec of the 16-bit sub-audio tone word of analog channels.
//
// Bits 12-15 give the kind (0 none, 1 CTCSS, 2 DCS normal, 3 DCS inverted),
// bits 0-11 the value (CTCSS: hertz x 10; DCS: the code's digits read as octal).
// Tone texts: "67.0", "D023N", "D023I"; an absent text is no tone.
namespace kv8m {

using ToneText = std::optional<QString>;

inline constexpr int TONE_KIND_NONE = 0;
inline constexpr int TONE_KIND_CTCSS = 1;
inline constexpr int TONE_KIND_DCS_NORMAL = 2;
inline constexpr int TONE_KIND_DCS_INVERTED = 3;

inline constexpr int DCS_CODE_COUNT = 510;

// The 510 three-digit octal codes "000" ... "775" in numeric order; the index of a
// code is its octal value. Both tables are constant-initialised objects that build
// their contents on first use, so other tables may use them during static start-up.
struct DcsCodeList {
    constexpr qsizetype size() const { return DCS_CODE_COUNT; }
    const QStringList& list() const;
    const QString& at(qsizetype i) const { return list().at(i); }
    const QString& operator[](qsizetype i) const { return list().at(i); }
    QStringList::const_iterator begin() const { return list().cbegin(); }
    QStringList::const_iterator end() const { return list().cend(); }
};
struct DcsIndexMap {
    const QHash<QString, int>& hash() const;
    bool contains(const QString& code) const { return hash().contains(code); }
    // The index of `code`, or `fallback` when it is not a code.
    int value(const QString& code, int fallback = -1) const { return hash().value(code, fallback); }
};
inline constexpr DcsCodeList DCS_CODES{};
inline constexpr DcsIndexMap DCS_TO_INDEX{};

int encode_subaudio(const ToneText& tone);
ToneText decode_subaudio(int word);
// The word as two bytes, low byte first.
QByteArray encode_subaudio_bytes(const ToneText& tone);
// Decodes the first two bytes, low byte first; absent when fewer than two are given.
ToneText decode_subaudio_bytes(const QByteArray& bytes);

}  // namespace kv8m
