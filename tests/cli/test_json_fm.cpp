/*
 * Checks the conversion of FM settings between the binary block and JSON. The first test takes a
 * block through the parser to JSON and back through the serializer; the others feed hand-written
 * JSON to fm_from_json to pin its defaults, its limits and its refusals.
 */
#include "cli/json_fm.h"

#include "kv8m_codeplug/errors.h"

#include <QJsonArray>
#include <gtest/gtest.h>

using namespace kv8m;
using namespace kv8m::cli;

TEST(FmJson, BlockSurvivesJsonRoundTrip) {
    FMSettings s;
    s.mode = 1;
    s.selected_area = 3;
    s.selected_channel = 12;
    s.scan_mode = 1;
    s.presets[0].name = QString::fromUtf8("调频");
    s.presets[0].frequencies[0] = 87.5;
    s.presets[15].name = "Last";
    s.presets[15].frequencies[15] = 108.0;
    const QByteArray block = FMSerializer::serialize(s);

    const QJsonObject json = fm_to_json(FMParser::parse(block));
    EXPECT_EQ(json["mode"].toInt(), 1);
    const QJsonArray presets = json["presets"].toArray();
    ASSERT_EQ(presets.size(), 16);
    EXPECT_EQ(presets[0].toObject()["name"].toString(), QString::fromUtf8("调频"));
    EXPECT_DOUBLE_EQ(presets[0].toObject()["frequencies"].toArray()[0].toDouble(), 87.5);
    EXPECT_EQ(presets[15].toObject()["index"].toInt(), 15);

    // Comparing the serialized bytes also covers stored fields not checked one by one above, such
    // as the scan mode and the selected area and channel.
    EXPECT_EQ(FMSerializer::serialize(fm_from_json(json)), block);
}

TEST(FmJson, ReadingAppliesCreationRules) {
    // One preset with a 19-letter name and a single frequency: the name is cut to 16 letters, and
    // both lists are filled up to 16 entries.
    const QJsonObject json{
        {"selected_area", 2},
        {"presets", QJsonArray{QJsonObject{{"name", "ABCDEFGHIJKLMNOPQRS"}, {"frequencies", QJsonArray{88.1}}}}},
    };
    const FMSettings s = fm_from_json(json);
    EXPECT_EQ(s.selected_area, 2);
    EXPECT_EQ(s.mode, 0);
    ASSERT_EQ(s.presets.size(), 16);
    EXPECT_EQ(s.presets[0].name, "ABCDEFGHIJKLMNOP");
    ASSERT_EQ(s.presets[0].frequencies.size(), 16);
    EXPECT_DOUBLE_EQ(s.presets[0].frequencies[0], 88.1);
    // The document has no preset 9, so this index comes from filling up the list.
    EXPECT_EQ(s.presets[9].index, 9);
    EXPECT_EQ(fm_from_json(QJsonObject{}).presets.size(), 16);
}

TEST(FmJson, WrongKindsOfValueAreRefused) {
    // One wrong value per document, at different depths. 1.5 is a number but not a whole one, and
    // "87.5" is text where a number belongs.
    const QJsonObject bad[] = {
        {{"mode", "channel"}},
        {{"scan_mode", 1.5}},
        {{"presets", 3}},
        {{"presets", QJsonArray{QJsonObject{{"name", 5}}}}},
        {{"presets", QJsonArray{QJsonObject{{"frequencies", QJsonArray{"87.5"}}}}}},
    };
    for (const QJsonObject& o : bad) EXPECT_THROW(fm_from_json(o), Error);
}
