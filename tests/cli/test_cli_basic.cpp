/*
 * Runs the built program twice through QProcess and checks the version line with exit status 0,
 * then status 2 for an unknown command.
 */
#include "kv8m_codeplug/version.h"

#include <QProcess>
#include <gtest/gtest.h>

TEST(Cli, VersionAndUnknownCommand) {
    QProcess p;
    p.start(KV8M_CLI_PATH, {"--version"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), QByteArray("kv8m ") + kv8m::VERSION);

    p.start(KV8M_CLI_PATH, {"no-such-command"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 2);
}
