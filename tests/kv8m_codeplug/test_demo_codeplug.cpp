/*
 * Checks the built-in sample codeplug from make_demo_codeplug in two stages. The first test looks
 * at the object alone: it must contain digital and analog channels, and the uuids that link
 * channels, zones and group lists to other records must resolve. The second sends it through
 * CodeplugSerializer and CodeplugParser and compares the result with the original, which works
 * because the sample has no inactive records to be lost on the way.
 */
#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/diag.h"
#include "kv8m_codeplug/fm_radio.h"
#include "kv8m_codeplug/parser.h"
#include "kv8m_codeplug/serializer.h"

#include <gtest/gtest.h>

using namespace kv8m;

TEST(DemoCodeplug, HoldsBothModesAndConsistentReferences) {
    const Codeplug cp = make_demo_codeplug();
    EXPECT_TRUE(cp.validate_channel_positions().isEmpty());
    int digital = 0, analog = 0;
    for (const ChannelPtr& ch : cp.channels) {
        EXPECT_FALSE(ch->is_empty()) << ch->name.toStdString();
        ch->is_digital() ? ++digital : ++analog;
        // An empty uuid stands for no reference, so a link has to resolve just when it is filled
        // in.
        if (!ch->contact_uuid.isEmpty()) {
            EXPECT_NE(cp.get_contact(ch->contact_uuid), nullptr);
        }
        if (!ch->group_list_uuid.isEmpty()) {
            EXPECT_NE(cp.get_group_list(ch->group_list_uuid), nullptr);
        }
        if (!ch->encrypt_uuid.isEmpty()) {
            EXPECT_NE(cp.get_encryption_key(ch->encrypt_uuid), nullptr);
        }
    }
    EXPECT_GT(digital, 0);
    EXPECT_GT(analog, 0);
    for (const ZonePtr& z : cp.zones) {
        EXPECT_EQ(z->channels.size(), z->scan_list.size());
        for (const QString& ref : z->channels) EXPECT_NE(cp.get_channel(ref), nullptr) << z->name.toStdString();
    }
    for (const GroupListPtr& g : cp.group_lists)
        for (const QString& ref : g->contacts) EXPECT_NE(cp.get_contact(ref), nullptr) << g->name.toStdString();
    // Equal sizes mean that no contact or key in the sample is inactive. The round trip test
    // builds on this when it compares the active counts after reading with the full list sizes.
    EXPECT_EQ(cp.get_active_contacts().size(), cp.contacts.size());
    EXPECT_EQ(cp.get_active_encryption_keys().size(), cp.encryption_keys.size());
    ASSERT_TRUE(cp.settings.has_value());
    ASSERT_EQ(cp.fm_data.size(), SIZE_FM);
    EXPECT_EQ(FMParser::parse(cp.fm_data).presets[0].name, "Home");
}

TEST(DemoCodeplug, SurvivesWriteAndRead) {
    DiagCapture quiet;
    Codeplug demo = make_demo_codeplug();
    const Codeplug back = CodeplugParser(CodeplugSerializer::serialize(demo)).parse();
    ASSERT_EQ(back.get_active_channels().size(), demo.channels.size());
    ASSERT_EQ(back.get_active_contacts().size(), demo.contacts.size());
    ASSERT_EQ(back.get_active_group_lists().size(), demo.group_lists.size());
    ASSERT_EQ(back.get_active_zones().size(), demo.zones.size());
    ASSERT_EQ(back.get_active_encryption_keys().size(), demo.encryption_keys.size());
    for (const ChannelPtr& ch : demo.channels) {
        // Channels are paired by position, and their references below by the name they lead to, so
        // the test does not require the uuids themselves to be the same after reading.
        const ChannelPtr b = back.get_channel_by_position(ch->position);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->name, ch->name);
        EXPECT_EQ(b->rx_freq, ch->rx_freq);
        EXPECT_EQ(b->tx_freq, ch->tx_freq);
        EXPECT_EQ(b->rx_ctcss, ch->rx_ctcss) << ch->name.toStdString();
        EXPECT_EQ(b->tx_ctcss, ch->tx_ctcss) << ch->name.toStdString();
        // References survive as references to the records of the same names.
        if (!ch->contact_uuid.isEmpty()) {
            // This has to be an ASSERT because the next line dereferences the result. The demo
            // side needs no such check here, since the first test already resolves its references.
            ASSERT_NE(back.get_contact(b->contact_uuid), nullptr);
            EXPECT_EQ(back.get_contact(b->contact_uuid)->name, demo.get_contact(ch->contact_uuid)->name);
        }
        if (!ch->encrypt_uuid.isEmpty()) {
            ASSERT_NE(back.get_encryption_key(b->encrypt_uuid), nullptr);
            EXPECT_EQ(back.get_encryption_key(b->encrypt_uuid)->alias,
                      demo.get_encryption_key(ch->encrypt_uuid)->alias);
        }
    }
    // Every key value comes back whole: none holds a byte FF, which ends a value.
    for (const EncryptionKeyPtr& k : demo.encryption_keys) {
        // Keys are paired by their index, so a key that comes back in another slot fails here even
        // if its value is intact.
        const EncryptionKeyPtr b = back.get_encryption_key_by_index(k->index);
        ASSERT_NE(b, nullptr) << k->alias.toStdString();
        EXPECT_EQ(b->value, k->value) << k->alias.toStdString();
    }
    ASSERT_TRUE(back.settings.has_value());
    EXPECT_EQ(back.settings->radio_name, "KV-8M Demo");
    EXPECT_EQ(back.fm_data, demo.fm_data);
}
