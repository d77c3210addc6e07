/*
 * Checks the conversion between a timer index and seconds in both directions, and the labels and
 * lists built on it. Indexes 0 to 3 go up in steps of 5 s; from index 4 on the value is (index -
 * 2) * 15, so 4 gives 30 s and 40 gives 570 s. Seconds that fall on no step are an error and are
 * not rounded.
 */
#include "kv8m_codeplug/errors.h"
#include "kv8m_codeplug/timer_conversion.h"

#include <gtest/gtest.h>

using namespace kv8m;

TEST(TimerIndex, SecondsOfIndexes) {
    // The cases sit closest around 3 and 4, where the step changes from 5 s to 15 s and a wrong
    // offset would show first.
    const std::pair<int, int> cases[] = {{0, 0},  {1, 5},  {2, 10},   {3, 15},   {4, 30},    {5, 45},
                                         {6, 60}, {7, 75}, {30, 420}, {40, 570}, {255, 3795}};
    for (const auto& [index, seconds] : cases) {
        EXPECT_EQ(index_to_seconds(index), seconds) << "index " << index;
        EXPECT_EQ(seconds_to_index(seconds), index) << "seconds " << seconds;
    }
}

TEST(TimerIndex, EveryByteRoundTrips) {
    for (int index = 0; index <= 255; ++index) EXPECT_EQ(seconds_to_index(index_to_seconds(index)), index);
    EXPECT_EQ(seconds_to_index(90), 8);
    EXPECT_EQ(seconds_to_index(15 * 1000), 1002);  // no upper limit
}

TEST(TimerIndex, SecondsThatNoIndexGivesFail) {
    try {
        seconds_to_index(20);
        FAIL() << "20 s has no index";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  "Invalid seconds value: 20. Must be 0, 5, 10, 15, or a multiple of 15 starting from 30.");
    }
    // -15 is a multiple of 15 and -5 a multiple of 5, so a remainder test alone would let them
    // through; the lower bound has to be checked too.
    for (int seconds : {1, 25, 31, 44, -5, -15}) EXPECT_THROW(seconds_to_index(seconds), Error) << seconds;
}

TEST(TimerIndex, Labels) {
    const QMap<int, QString> labels = generate_timer_values();
    // The limit is the last index and is included, so the default of 40 gives 41 entries and a
    // limit of 30 gives 31.
    ASSERT_EQ(labels.size(), 41);
    EXPECT_EQ(labels.firstKey(), 0);
    EXPECT_EQ(labels.lastKey(), 40);
    // A part that is zero is dropped from the label: 120 s reads "2m", while 75 s reads "1m15s".
    const std::pair<int, const char*> cases[] = {{0, "Off"}, {1, "5s"},    {3, "15s"}, {4, "30s"}, {5, "45s"},
                                                 {6, "1m"},  {7, "1m15s"}, {10, "2m"}, {30, "7m"}, {40, "9m30s"}};
    for (const auto& [index, label] : cases) EXPECT_EQ(labels.value(index), label) << index;
    EXPECT_EQ(generate_timer_values(30).lastKey(), 30);
}

TEST(TimerIndex, SecondsListsFollowIndexOrder) {
    const QList<int> seconds = get_all_valid_seconds(30);
    const QList<QPair<int, int>> pairs = get_index_seconds_pairs(30);
    ASSERT_EQ(seconds.size(), 31);
    ASSERT_EQ(pairs.size(), 31);
    for (int i = 0; i <= 30; ++i) {
        EXPECT_EQ(pairs[i], qMakePair(i, index_to_seconds(i)));
        EXPECT_EQ(seconds[i], index_to_seconds(i));
    }
    EXPECT_EQ(get_all_valid_seconds().size(), 41);
    EXPECT_EQ(get_index_seconds_pairs().last(), qMakePair(40, 570));
}
