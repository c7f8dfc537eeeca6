// The fuzzing script is only run by hand: its syntax is checked here so that a
// broken edit is noticed at once.
#include <QProcess>

#include <gtest/gtest.h>

TEST(FuzzScript, ParsesAsBash)
{
    QProcess bash;
    bash.start(QStringLiteral("bash"), {QStringLiteral("-n"), QStringLiteral(QV_SOURCE_DIR "/scripts/fuzz")});
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.exitCode(), 0) << bash.readAllStandardError().toStdString();
}
