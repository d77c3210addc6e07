/*
 * Runs the built command-line tool as a child process and checks its `tables` command from the
 * outside: the exit code, the JSON on standard output, and agreement with the library's own table
 * list. The second test expects a surplus argument to end in exit code 2.
 */
#include "kv8m_codeplug/dropdowns.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

TEST(CliTables, PrintsEveryTableAsOneJsonObject) {
    QProcess p;
    p.start(KV8M_CLI_PATH, {"tables"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    // The raw bytes are kept beside the parsed document because QJsonObject sorts its keys: only
    // the text still shows the order in which the tables were printed.
    const QByteArray out = p.readAllStandardOutput();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(out, &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_TRUE(doc.isObject());
    const QJsonObject tables = doc.object();

    // Equal counts plus every library name found means that no extra table is printed either.
    EXPECT_EQ(tables.size(), kv8m::all_tables().size());
    for (const kv8m::NamedTable& t : kv8m::all_tables()) EXPECT_TRUE(tables.contains(t.name)) << t.name.toStdString();

    EXPECT_EQ(tables["TOT_VALUES"].toArray().first(), (QJsonArray{"Off", 0}));
    EXPECT_EQ(tables["TOT_VALUES"].toArray().last(), (QJsonArray{"9m30s", 40}));
    EXPECT_EQ(tables["DUAL_DISPLAY_VALUES"].toArray(), (QJsonArray{QJsonArray{"On", 0}, QJsonArray{"Off", 1}}));
    EXPECT_EQ(tables["TAIL_TONE_VALUES"].toArray()[2], (QJsonArray{QString::fromUtf8("120\xC2\xB0 Phase Shift"), 2}));
    // Tones are plain strings, not the label and value pairs of the tables above.
    const QJsonArray tones = tables["CTCSS_DCS_VALUES"].toArray();
    ASSERT_EQ(tones.size(), 261);
    EXPECT_EQ(tones[51].toString(), "D023N");

    // tables come out in the library's order, not sorted by name
    EXPECT_LT(out.indexOf("\"TOT_VALUES\""), out.indexOf("\"ALARM_VALUES\""));
}

TEST(CliTables, RefusesArguments) {
    QProcess p;
    p.start(KV8M_CLI_PATH, {"tables", "extra"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 2);
}
