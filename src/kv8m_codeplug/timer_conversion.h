#pragma once
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// The radio's timer index: one byte that stands for a duration in seconds.
// Indexes 1 to 3 step by 5 s, every higher index by 15 s (there is no 20 or 25 s).
namespace kv8m {

inline constexpr int TOT_MAX_INDEX = 40;
inline constexpr int LED_MENU_MAX_INDEX = 30;
inline constexpr int LOCK_MAX_INDEX = 40;
inline constexpr int POWER_SAVE_MAX_INDEX = 40;

// 0 -> 0, 1..3 -> 5 * index, higher -> 15 * (index - 2). Indexes below 0 read as 0.
int index_to_seconds(int index);

// Inverse of index_to_seconds. Throws kv8m::Error for a number of seconds that no
// index gives (20, 25, 31, negative numbers, ...). No upper limit is applied.
int seconds_to_index(int seconds);

// Label of a duration: "Off", "45s", "2m", "1m15s".
QString timer_label(int seconds);

// Index (0 .. max_index, ascending) -> label.
QMap<int, QString> generate_timer_values(int max_index = 40);
// Seconds of indexes 0 .. max_index, in index order.
QList<int> get_all_valid_seconds(int max_index = 40);
// (index, seconds) for indexes 0 .. max_index, in index order.
QList<QPair<int, int>> get_index_seconds_pairs(int max_index = 40);

}  // namespace kv8m
