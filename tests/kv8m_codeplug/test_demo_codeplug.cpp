#include "kv8m_codeplug/demo_codeplug.h"
#include "kv8m_codeplug/fm_radio.h"

#include <gtest/gtest.h>

using namespace kv8m;

TEST(DemoCodeplug, HoldsBothModesAndConsistentReferences) {
    const Codeplug cp = make_demo_codeplug();
    EXPECT_TRUE(cp.validate_channel_positions().isEmpty());
    int digital = 0, analog = 0;
    for (const ChannelPtr& ch : cp.channels) {
        EXPECT_FALSE(ch->is_empty()) << ch->name.toStdString();
        ch->is_digital() ? ++digital : ++analog;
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
    EXPECT_EQ(cp.get_active_contacts().size(), cp.contacts.size());
    EXPECT_EQ(cp.get_active_encryption_keys().size(), cp.encryption_keys.size());
    ASSERT_TRUE(cp.settings.has_value());
    ASSERT_EQ(cp.fm_data.size(), SIZE_FM);
    EXPECT_EQ(FMParser::parse(cp.fm_data).presets[0].name, "Home");
}
