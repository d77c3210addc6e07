#include <QProcess>
#include <gtest/gtest.h>

TEST(Cli, VersionAndUnknownCommand) {
    QProcess p;
    p.start(KV8M_CLI_PATH, {"--version"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(p.readAllStandardOutput().trimmed(), "0.5.4");

    p.start(KV8M_CLI_PATH, {"no-such-command"});
    ASSERT_TRUE(p.waitForFinished());
    EXPECT_EQ(p.exitCode(), 2);
}
