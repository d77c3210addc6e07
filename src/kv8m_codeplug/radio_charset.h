#pragma once
// Texts of a codeplug holding characters the radio's character set (GBK) lacks.
// The writer stores such a text as ISO 8859-1, which the radio reads back as GBK:
// "Köln Straße" shows as other characters. These find them and put in the nearest
// letters the radio can show.
#include "kv8m_codeplug/models.h"
#include "kv8m_codeplug/where_used.h"

#include <QString>
#include <QStringList>
#include <vector>

namespace kv8m {

// `text` with every character GBK lacks replaced by the nearest the radio can show:
// a letter's usual spelling without its mark (ä → ae, ö → oe, ß → ss, æ → ae), else
// its plain letter (å → a); where the field of `width` bytes has no room for a
// spelling, the single plain letter (ä → a, ß → s), earlier characters first. A
// character with no such form is left out. A text GBK holds whole comes back as it is.
QString nearest_radio_text(const QString& text, qsizetype width);

// One text of a codeplug record with characters GBK lacks.
struct UnsupportedText {
    RecordRef record;
    QString field;  // "name", "alias", "radio_name", "startup_message"
    QString text;
    QStringList characters;  // gbk_missing_characters(text)
    int width = 0;           // the field's size in bytes

    // 'channel 3 "Köln Straße": ö, ß'
    QString describe() const;
};

// Every such text of the records that are not empty, in list order (channels,
// contacts, group lists, zones, keys, then the radio name and startup message).
// The startup password is left out: it is a secret, never shown or changed here.
std::vector<UnsupportedText> unsupported_texts(const Codeplug& codeplug);

// Replaces each such text by nearest_radio_text; the number of texts changed.
int replace_unsupported_texts(Codeplug& codeplug);

}  // namespace kv8m
