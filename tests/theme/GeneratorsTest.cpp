// The build-time generators of the theme and the sounds: a missing or bad
// source stops the build with a message naming it, and nothing half-made
// replaces what was installed before.
#include "ThemeTestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace themetest;

namespace {

// Runs the mktheme and mksounds tools as child processes on sources written to a temporary folder,
// then judges them by exit code, output and the files they leave. The failure tests share one
// pattern: install from a good source, take a Snapshot of the result, run with a bad source, and
// require a non-zero exit, a message naming the source and an unchanged Snapshot. Sources are
// assembled so that the line number expected in the message can be counted from the text.
struct Result {
    // Stays -1 when the tool did not start, timed out or crashed. That also counts as non-zero, so
    // the failure tests check the message too.
    int exitCode = -1;
    QString output;
};

Result RunTool(const QString& tool, const QStringList& args)
{
    // Each tool lives in a folder of its own name, for example ../tools/mktheme/mktheme relative
    // to RunDir().
    const QString program = QDir(RunDir() + "/../tools/" + tool).filePath(tool);
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets a Qt tool that draws images run on a machine without a display.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    process.setProcessEnvironment(env);
    // Error messages may go to either stream; merging puts them all in output, where the tests
    // search.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForFinished(120000))
        return {};
    // After a crash exitCode() is not meaningful, so -1 replaces it.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAll())};
}

void Write(const QString& path, const QByteArray& text)
{
    // Creates the parent folders, so a test can plant a file in an output folder before any tool
    // has run.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Path -> content hash of every file below root.
QMap<QString, QByteArray> Snapshot(const QString& root)
{
    QMap<QString, QByteArray> files;
    // Hidden files are included so that a leftover dot file also shows up as a difference. Only
    // files are listed, so an empty folder goes unnoticed.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        files.insert(QDir(root).relativeFilePath(path), QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1));
    }
    return files;
}

const QByteArray kIni = "[BACKGROUND]\nR=1\nG=2\nB=3\n";
const QByteArray kGoodTheme = "palette ink 255,255,255\n"
                              "image Key1 66x44 key text=1 fg=ink\n"
                              "image images/Up.png 16x16 glyph glyph=arrow_up fg=ink\n";

class ThemeGeneratorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        Write(Path("theme.txt"), kGoodTheme);
        Write(Path("Settings.INI"), kIni);
    }
    QString Path(const QString& name) const { return dir_.filePath(name); }
    Result Make(const QString& source, const QString& ini)
    {
        // Two output folders in one run; both lie below run, so a single Snapshot of run covers
        // them.
        return RunTool("mktheme", {"--source", source, "--ini", ini, "--theme-out", Path("run/theme/Default"),
                               "--theme-out", Path("run/restore/theme")});
    }
    QTemporaryDir dir_;
};

TEST_F(ThemeGeneratorTest, InstallsTheWholeThemeInEveryFolderAndDropsStaleFiles)
{
    // Planted before the first install, to show that the folder's old content is replaced and not
    // merged with the new.
    Write(Path("run/theme/Default/Stale.png"), "old");
    const Result r = Make(Path("theme.txt"), Path("Settings.INI"));
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.output);
    for (const QString& folder : QStringList{"run/theme/Default", "run/restore/theme"}) {
        EXPECT_EQ(QImage(Path(folder + "/Key1.png")).size(), QSize(66, 44));
        EXPECT_EQ(QImage(Path(folder + "/images/Up.png")).size(), QSize(16, 16));
        EXPECT_TRUE(QFile::exists(Path(folder + "/Settings.INI")));
    }
    EXPECT_FALSE(QFile::exists(Path("run/theme/Default/Stale.png")));
}

TEST_F(ThemeGeneratorTest, BadOrMissingSourceFailsNamingItAndKeepsTheInstalledTheme)
{
    // A good install comes first, so there is something a failing run could damage.
    ASSERT_EQ(Make(Path("theme.txt"), Path("Settings.INI")).exitCode, 0);
    const auto before = Snapshot(Path("run"));

    struct Case {
        QString source;
        QString ini;
        // When empty, nothing is written: missing.txt stays absent, and theme.txt keeps the valid
        // text from SetUp so that only the INI is at fault.
        QByteArray sourceText;
        QString expected;  // in the message
    };
    const QList<Case> cases = {
        {Path("missing.txt"), Path("Settings.INI"), {}, "missing.txt"},
        {Path("theme.txt"), Path("Missing.INI"), {}, "Missing.INI"},
        {Path("bad-colour.txt"), Path("Settings.INI"), kGoodTheme + "image Key2 66x44 key text=2 fg=nocolour\n",
         "bad-colour.txt:4"},
        {Path("bad-glyph.txt"), Path("Settings.INI"), kGoodTheme + "image Key2 66x44 button glyph=unicorn\n",
         "bad-glyph.txt:4"},
        {Path("bad-key.txt"), Path("Settings.INI"), kGoodTheme + "image Key2 66x44 key txt=2\n", "bad-key.txt:4"},
        {Path("bad-size.txt"), Path("Settings.INI"), "image Key2 66by44 key\n", "bad-size.txt:1"},
        {Path("bad-path.txt"), Path("Settings.INI"), "image ../Key2 66x44 key\n", "bad-path.txt:1"},
        {Path("twice.txt"), Path("Settings.INI"), kGoodTheme + "image Key1 66x44 key text=1\n", "twice.txt:4"},
    };
    for (const Case& c : cases) {
        if (!c.sourceText.isEmpty())
            Write(c.source, c.sourceText);
        const Result r = Make(c.source, c.ini);
        EXPECT_NE(r.exitCode, 0) << qPrintable(c.expected);
        EXPECT_TRUE(r.output.contains(c.expected)) << qPrintable(r.output);
        // Compared after every case, so a change is reported with the case that caused it.
        EXPECT_EQ(Snapshot(Path("run")), before) << qPrintable(c.expected);
    }
    Write(Path("Broken.INI"), "[BACKGROUND]\nR=1\nnot a key\n");
    const Result r = Make(Path("theme.txt"), Path("Broken.INI"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("Broken.INI:3")) << qPrintable(r.output);
    EXPECT_EQ(Snapshot(Path("run")), before);
}

TEST(SoundGenerator, BadOrMissingSourceFailsNamingItAndKeepsTheInstalledSounds)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = "sound/busy.wav tone freq=425 cadence=500,500\n";
    Write(dir.filePath("sounds.txt"), good);
    const QString out = dir.filePath("run");
    Result r = RunTool("mksounds", {"--source", dir.filePath("sounds.txt"), "--out", out});
    ASSERT_EQ(r.exitCode, 0) << qPrintable(r.output);
    const Wav busy = ReadWav(out + "/sound/busy.wav");
    ASSERT_TRUE(busy.valid);
    EXPECT_EQ(busy.sampleRate, 8000);
    const auto before = Snapshot(out);

    const QList<QPair<QByteArray, QString>> cases = {
        {good + "sound/beep.wav tone freq=1000 cadence=500\nmelody/Bad.wav notes notes=\"H9:100\"\n", "sounds.txt:3"},
        {"sound/busy.wav tone freq=99999 cadence=500\n", "sounds.txt:1"},
        {"sound/busy.wav tone freq=425\n", "sounds.txt:1"},
        {"../busy.wav tone freq=425 cadence=500\n", "sounds.txt:1"},
        {"sound/busy.wav tone freq=425 cadense=500\n", "sounds.txt:1"},
        {"message/selected/out.wav speech\n", "sounds.txt:1"},
    };
    for (const auto& [text, expected] : cases) {
        // Overwrites the same source each round, so the good text is gone after the first case and
        // only the installed files remain to compare.
        Write(dir.filePath("sounds.txt"), text);
        r = RunTool("mksounds", {"--source", dir.filePath("sounds.txt"), "--out", out});
        EXPECT_NE(r.exitCode, 0) << qPrintable(expected);
        EXPECT_TRUE(r.output.contains(expected)) << qPrintable(r.output);
        EXPECT_EQ(Snapshot(out), before) << qPrintable(expected);
    }
    r = RunTool("mksounds", {"--source", dir.filePath("absent.txt"), "--out", out});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.output.contains("absent.txt")) << qPrintable(r.output);
    EXPECT_EQ(Snapshot(out), before);
}

}  // namespace
