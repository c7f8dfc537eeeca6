// The system's sound module (libQuorvelAudio.so) seen from outside the built
// program: the executable loads no sound library before main(), the console
// started from a copy of the program folder opens the module from there, and
// a copy without it still starts, silent, and says why once.
// The program's start-up marks (QV_BENCH_TRACE) tell which steps it reached.
#include "common/ConsoleProcess.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

const QString kModule = QStringLiteral("libQuorvelAudio.so");

class SoundModuleProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(console.isValid());
        trace = QDir(console.folder()).filePath(QStringLiteral("startup.trace"));
        console.setEnvironment(QStringLiteral("QV_BENCH_TRACE"), trace);
    }

    bool marked(const QString& mark) const
    {
        QFile file(trace);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() >= 2 && QString::fromLatin1(parts[1]) == mark)
                return true;
        }
        return false;
    }
    // The libraries the running console has mapped.
    QString mapped() const
    {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(console.processId()));
        return maps.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(maps.readAll()) : QString();
    }
    // Up to the window shown after the start-up step, which makes the first
    // sound calls.
    void startAndWaitForTheWindow()
    {
        ASSERT_TRUE(console.start());
        ASSERT_TRUE(console.waitUntil([&] { return marked(QStringLiteral("shown")); }, 15000))
            << console.output().toStdString();
    }
    void expectCleanEnd()
    {
        EXPECT_TRUE(console.terminate(15000)) << console.output().toStdString();
        EXPECT_FALSE(console.crashed()) << console.output().toStdString();
        EXPECT_EQ(console.exitCode(), 0) << console.output().toStdString();
    }

    ConsoleProcess console;
    QString trace;
};

} // namespace

TEST_F(SoundModuleProcess, TheExecutableLeavesTheSoundLibrariesToTheModuleItOpensFromItsFolder)
{
    QProcess ldd;
    ldd.start(QStringLiteral("ldd"), {QDir(console.folder()).filePath(QStringLiteral(QV_PROGRAM_NAME))});
    ASSERT_TRUE(ldd.waitForFinished(30000));
    const QString needed = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Core"))) << needed.toStdString();
    for (const char* library : {"libQt6Multimedia", "libQt6Network", "libpulse", "libasound", "libQuorvelAudio"})
        EXPECT_FALSE(needed.contains(QLatin1String(library))) << library << "\n" << needed.toStdString();

    startAndWaitForTheWindow();
    const QString libraries = mapped();
    for (const char* library : {"/libQuorvelAudio.so", "/libQt6Multimedia.so"})
        EXPECT_TRUE(libraries.contains(QLatin1String(library))) << library;
    EXPECT_TRUE(libraries.contains(QDir(console.folder()).canonicalPath() + QLatin1Char('/') + kModule));
    expectCleanEnd();
    EXPECT_FALSE(console.output().contains(kModule)) << console.output().toStdString();
}

TEST_F(SoundModuleProcess, WithoutTheModuleTheConsoleStartsWithoutASoundDeviceAndSaysWhyOnce)
{
    ASSERT_TRUE(QFile::remove(QDir(console.folder()).filePath(kModule)));
    startAndWaitForTheWindow();
    const QString reason = kModule + QStringLiteral(" is missing: no sound device");
    ASSERT_TRUE(console.waitUntil([&] { return console.output().contains(reason); }, 10000))
        << console.output().toStdString();
    EXPECT_FALSE(mapped().contains(QLatin1String("/libQt6Multimedia.so")));
    expectCleanEnd();
    EXPECT_EQ(console.output().count(reason), 1) << console.output().toStdString();
}
