// Texts with letters the radio's character set lacks: found in a codeplug, and
// replaced with the nearest letters the radio shows.
#include "kv8m_codeplug/codecs.h"
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/radio_charset.h"

#include <gtest/gtest.h>

using namespace kv8m;

namespace {
QString u(const char* text) { return QString::fromUtf8(text); }
}  // namespace

TEST(RadioCharset, NearestTextSpellsOutWhereThereIsRoomAndKeepsWhatTheRadioHas) {
    struct Case {
        const char* text;
        int width;
        const char* nearest;
    };
    const Case cases[] = {
        {"Köln Straße", 16, "Koeln Strasse"},
        {"Köln Straße", 12, "Koeln Strase"},  // room for one more letter: the first one gets it
        {"Köln Straße", 11, "Koln Strase"},   // no room: the single plain letter
        {"Ärger Öl Übel", 16, "Aerger Oel Uebel"},
        {"Æsir Œuvre", 16, "AEsir OEuvre"},
        {"Ørsted Åse", 16, "Orsted Ase"},        // no spelling known: the plain letter
        {"Łódź", 16, "Lódz"},                    // ó is in the radio's set
        {"Café Nürnberg", 16, "Café Nürnberg"},  // é and ü are in the radio's set
        {"中文 ä", 16, "中文 ae"},
        {"Hi 😀 there", 16, "Hi  there"},  // no near form: left out
        {"plain", 16, "plain"},
    };
    for (const Case& c : cases) {
        const QString nearest = nearest_radio_text(u(c.text), c.width);
        EXPECT_EQ(nearest, u(c.nearest)) << c.text << " / " << c.width;
        EXPECT_TRUE(gbk_missing_characters(nearest).isEmpty()) << c.text;
    }
}

TEST(RadioCharset, FindsAndReplacesEveryTextButThePassword) {
    Codeplug cp = make_demo_codeplug();
    EXPECT_TRUE(unsupported_texts(cp).empty());
    cp.channels[2]->name = u("Köln Straße");
    cp.zones[1]->name = u("Süd ß");
    cp.encryption_keys[0]->alias = u("Schlüssel ä");
    cp.settings->radio_name = u("Jörg");
    cp.settings->password_enable = 1;
    cp.settings->startup_password = u("ä");
    QStringList found;
    for (const UnsupportedText& t : unsupported_texts(cp)) found << t.describe();
    EXPECT_EQ(found, (QStringList{u("channel 3 \"Köln Straße\": ö, ß"), u("zone 2 \"Süd ß\": ß"),
                                  u("encryption key 1 \"Schlüssel ä\": ä"), u("settings radio_name: ö")}));

    EXPECT_EQ(replace_unsupported_texts(cp), 4);
    EXPECT_EQ(cp.channels[2]->name, "Koeln Strasse");
    EXPECT_EQ(cp.zones[1]->name, u("Süd ss"));
    EXPECT_EQ(cp.encryption_keys[0]->alias, u("Schlüssel ae"));
    EXPECT_EQ(cp.settings->radio_name, "Joerg");
    EXPECT_EQ(cp.settings->startup_password, u("ä"));
    EXPECT_TRUE(unsupported_texts(cp).empty());
    EXPECT_EQ(replace_unsupported_texts(cp), 0);
}
