// The greeting files in a temporary message folder: any file name is a
// greeting name except a path, a recording replaces an old greeting only
// once it is in place, and the greeting in use is replaced in one step.
#include "history/GreetingFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Gives a test its own message folder with the three subfolders in place; files are named relative
// to its root.
class GreetingFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const char* sub : {"message/outgoing", "message/selected", "message/incoming"})
            ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(sub)));
    }
    void write(const QString& relative, const QByteArray& data)
    {
        QFile f(dir.filePath(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // A file that cannot be opened reads as "<missing>", which keeps it apart from an empty file
    // in the comparisons.
    QByteArray read(const QString& relative) const
    {
        QFile f(dir.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

} // namespace

TEST(GreetingNames, OnlyPathsAreRefused)
{
    // What counts is whether the name could act as a path: a slash or backslash anywhere, exactly
    // "." or "..", or nothing at all is refused. Spaces, accents, a leading dot and even "..." are
    // accepted.
    const struct {
        const char* name;
        bool accepted;
    } cases[] = {
        {"Welcome", true},
        {"Closed at noon", true},
        {"  padded  ", true},
        {"odd.name", true},
        {"Café & Bar (2) 50%!", true},
        {".early", true},
        {"...", true},
        {"Ferié-été_2", true},
        {"../../etc/passwd", false},
        {"a/b", false},
        {"a\\b", false},
        {"..", false},
        {".", false},
        {"/", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreetingFiles::IsGreetingName(QString::fromUtf8(c.name)), c.accepted) << c.name;
    // Built from pieces because a C string in the table above would end at the zero character and
    // be tested as plain "a".
    EXPECT_FALSE(GreetingFiles::IsGreetingName(QStringLiteral("a") + QChar(0) + QStringLiteral("b")));
    // The limit is inclusive: kNameMax characters pass and one more fails.
    EXPECT_TRUE(GreetingFiles::IsGreetingName(QString(GreetingFiles::kNameMax, QLatin1Char('a'))));
    EXPECT_FALSE(GreetingFiles::IsGreetingName(QString(GreetingFiles::kNameMax + 1, QLatin1Char('a'))));
}

TEST_F(GreetingFilesTest, PathsStayInsideTheGreetingFolder)
{
    const GreetingFiles files(dir.path());
    EXPECT_EQ(files.GreetingPath(QStringLiteral("Hello")), dir.path() + "/message/outgoing/Hello.wav");
    // A refused name yields an empty path, which callers must check for before using it.
    for (const char* bad : {"../x", "a/b", "..", "", "x\\y"})
        EXPECT_TRUE(files.GreetingPath(QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_FALSE(files.Delete(QStringLiteral("../selected/out")));
}

TEST_F(GreetingFilesTest, NamesListsTheWaveFilesSorted)
{
    write("message/outgoing/Night.wav", "n");
    write("message/outgoing/Day.wav", "d");
    write("message/outgoing/notes.txt", "t");
    write("message/outgoing/odd.name.wav", "o");
    write("message/outgoing/Café & Bar (2).wav", "c");
    write("message/outgoing/.early.wav", "e");
    const GreetingFiles files(dir.path());
    // Only the last ".wav" is removed, so "odd.name.wav" becomes "odd.name", and notes.txt is left
    // out. ".early" shows that hidden files are listed too, which QDir does not do by default.
    EXPECT_EQ(files.Names(), QStringList({".early", "Café & Bar (2)", "Day", "Night", "odd.name"}));
    EXPECT_TRUE(files.Exists(QStringLiteral("Café & Bar (2)")));
}

TEST_F(GreetingFilesTest, RecordingReplacesTheOldGreetingOnlyWhenInPlace)
{
    const GreetingFiles files(dir.path());
    write("message/outgoing/Day.wav", "old");

    // No recording to move: the old greeting stays as it was.
    EXPECT_FALSE(files.SaveRecording(QStringLiteral("Day")));
    EXPECT_EQ(read("message/outgoing/Day.wav"), "old");

    // A target that cannot be replaced (a folder of that name): the recording
    // stays where it was.
    ASSERT_TRUE(QDir(dir.path()).mkpath("message/outgoing/Busy.wav/x"));
    // A new recording waits in message/tmp.wav until SaveRecording moves it. The entry x inside
    // Busy.wav makes that folder non-empty, so a file cannot simply be renamed over it.
    write("message/tmp.wav", "new");
    EXPECT_FALSE(files.SaveRecording(QStringLiteral("Busy")));
    EXPECT_EQ(read("message/tmp.wav"), "new");

    EXPECT_TRUE(files.SaveRecording(QStringLiteral("Day")));
    EXPECT_EQ(read("message/outgoing/Day.wav"), "new");
    // The recording is moved, not copied, so nothing is left that a later save could pick up
    // again.
    EXPECT_FALSE(QFile::exists(dir.filePath("message/tmp.wav")));

    EXPECT_FALSE(files.SaveRecording(QStringLiteral("../escape")));
}

TEST_F(GreetingFilesTest, CopyToSelectedKeepsThePreviousGreetingOnFailure)
{
    const GreetingFiles files(dir.path());
    write("message/selected/out.wav", "previous");
    write("message/outgoing/Day.wav", "day");

    EXPECT_FALSE(files.CopyToSelected(QStringLiteral("Gone")));
    EXPECT_EQ(read("message/selected/out.wav"), "previous");
    // This path leads back to the existing Day.wav, so the refusal is due to the form of the name
    // and not to a missing file.
    EXPECT_FALSE(files.CopyToSelected(QStringLiteral("../outgoing/Day")));
    EXPECT_EQ(read("message/selected/out.wav"), "previous");

    EXPECT_TRUE(files.CopyToSelected(QStringLiteral("Day")));
    EXPECT_EQ(read("message/selected/out.wav"), "day");
    EXPECT_EQ(read("message/outgoing/Day.wav"), "day");
    // No partial copy may remain beside the greeting in use after a successful replacement.
    EXPECT_FALSE(QFile::exists(dir.filePath("message/selected/out.wav.part")));
}
