/*
 * Maps the radio's timer index to seconds and back, and derives labels and tables from that
 * mapping. The tables call index_to_seconds for each index, while seconds_to_index spells out the
 * reverse rule on its own, so a change to the steps must be made in both converters.
 */
#include "kv8m_codeplug/timer_conversion.h"

#include "kv8m_codeplug/errors.h"

namespace kv8m {

int index_to_seconds(int index) {
    if (index <= 0) return 0;
    if (index <= 3) return 5 * index;
    return 15 * (index - 2);
}

int seconds_to_index(int seconds) {
    switch (seconds) {
        case 0: return 0;
        case 5: return 1;
        case 10: return 2;
        case 15: return 3;
        default: break;
    }
    // Negative durations are refused too: no index stands for them.
    if (seconds < 0 || seconds % 15 != 0)
        throw Error(QStringLiteral("Invalid seconds value: %1. Must be 0, 5, 10, 15, or a multiple of 15 "
                                   "starting from 30.")
                        .arg(seconds));
    // 45 s gives 45 / 15 + 2 = 5, and index 5 gives back 15 * 3 = 45. Zero needs its own case
    // above: it divides evenly and would come out here as index 2, which means 10 s.
    return seconds / 15 + 2;
}

QString timer_label(int seconds) {
    if (seconds == 0) return QStringLiteral("Off");
    if (seconds < 60) return QStringLiteral("%1s").arg(seconds);
    const int minutes = seconds / 60;
    const int rest = seconds % 60;
    if (rest == 0) return QStringLiteral("%1m").arg(minutes);
    return QStringLiteral("%1m%2s").arg(minutes).arg(rest);
}

QMap<int, QString> generate_timer_values(int max_index) {
    QMap<int, QString> out;
    for (int i = 0; i <= max_index; ++i) out.insert(i, timer_label(index_to_seconds(i)));
    return out;
}

QList<int> get_all_valid_seconds(int max_index) {
    QList<int> out;
    for (int i = 0; i <= max_index; ++i) out.append(index_to_seconds(i));
    return out;
}

QList<QPair<int, int>> get_index_seconds_pairs(int max_index) {
    QList<QPair<int, int>> out;
    for (int i = 0; i <= max_index; ++i) out.append({i, index_to_seconds(i)});
    return out;
}

}  // namespace kv8m
