// A DMR user list in the download's layout, for the download tests and measurements.
#pragma once
#include <QByteArray>

namespace kv8m::test {

// `rows` entries with IDs first_id, first_id + 1, ...
inline QByteArray make_user_csv(int rows, int first_id = 2620001) {
    QByteArray csv = "RADIO_ID,CALLSIGN,FIRST_NAME,LAST_NAME,CITY,STATE,COUNTRY\n";
    csv.reserve(rows * 56 + 64);
    static const char* const countries[] = {"Germany", "United States", "Austria", "Japan"};
    for (int i = 0; i < rows; ++i) {
        const int id = first_id + i;
        csv += QByteArray::number(id) + ",DL" + QByteArray::number(i % 9) + "X" + QByteArray::number(i) + ",Anna" +
               QByteArray::number(i % 97) + ",Muster,Berlin,Berlin," + countries[i % 4] + "\n";
    }
    return csv;
}

}  // namespace kv8m::test
