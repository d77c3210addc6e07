#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>

// Text and number encodings shared by every record of the codeplug image,
// the configuration block, the FM block, the message regions and the address book.
namespace kv8m {

inline constexpr char EMPTY_BYTE_CHAR = char(0xFF);

// GBK (code page 936). Decoding drops every byte sequence that is not valid GBK.
QString gbk_decode(const char* data, qsizetype size);
inline QString gbk_decode(const QByteArray& bytes) { return gbk_decode(bytes.constData(), bytes.size()); }

// Decodes as GBK only when every byte sequence is valid GBK; returns false otherwise.
bool gbk_decode_strict(const QByteArray& bytes, QString& out);

// Encodes as GBK. Returns false (and leaves `out` unspecified) when any character
// has no GBK form.
bool gbk_encode(const QString& text, QByteArray& out);

// GBK when every character has a GBK form, otherwise ISO 8859-1 with the characters
// outside it dropped (`latin1_replacement` 0) or replaced by that byte (e.g. '?').
QByteArray gbk_or_latin1(const QString& text, char latin1_replacement = 0);

// How many bytes a text takes in a fixed-width field before any cut: its GBK
// size, or its ISO 8859-1 size when the text falls back to that. Every input that
// ends in a fixed-width field limits what it takes by this, not by characters.
qsizetype encoded_text_size(const QString& text);

// The characters of a text that GBK lacks, each once, in order of appearance. A
// text holding any of them is written as ISO 8859-1, which the radio reads back as
// GBK and shows garbled; its characters outside ISO 8859-1 are dropped.
QStringList gbk_missing_characters(const QString& text);

// The longest start of a text that fits `width` bytes (encoded_text_size), never
// ending in half a character. Takes time in proportion to the text.
QString fit_encoded_text(const QString& text, qsizetype width);

// How many characters (UTF-16 units) the encoders have looked at on this thread
// so far: the work of an encoding, counted the same on every machine.
qint64 encoded_units();

// The ISO 8859-1 half of gbk_or_latin1: characters outside it dropped
// (`replacement` 0) or replaced by that byte. For callers that settled on
// Latin-1 for a whole text and convert it piece by piece.
QByteArray latin1_encode(QStringView text, char replacement = 0);

// Fixed-width text field: read = drop every 0xFF byte, decode GBK, trim white space.
QString decode_fixed_text(const char* data, qsizetype width);
inline QString decode_fixed_text(const QByteArray& field) { return decode_fixed_text(field.constData(), field.size()); }

// What a fixed-width field gives back after the text was written into it: the
// text cut to the field, as the reader decodes and trims it.
QString fixed_text_read_back(const QString& text, qsizetype width);

// Fixed-width text field: write = GBK (or Latin-1 fallback), cut to width, 0xFF fill.
QByteArray encode_fixed_text(const QString& text, qsizetype width);
// Same, written in place at `dest` (exactly `width` bytes).
void write_fixed_text(char* dest, const QString& text, qsizetype width);

// Four-byte BCD number, least significant digit pair first.
quint32 decode_bcd(const char* data);
inline quint32 decode_bcd(const QByteArray& bytes) { return bytes.size() >= 4 ? decode_bcd(bytes.constData()) : 0; }
void encode_bcd(quint64 value, char* dest);
QByteArray encode_bcd(quint64 value);

}  // namespace kv8m
