// The greeting files in a temporary message folder: names typed by the
// operator are reduced to safe ones, a recording replaces an old greeting only
// once it is in place, and the greeting in use is replaced in one step.
#include "history/GreetingFiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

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
    QByteArray read(const QString& relative) const
    {
        QFile f(dir.filePath(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir;
};

} // namespace

TEST(GreetingNames, TypedNamesAreReducedToSafeCharacters)
{
    const struct {
        const char* typed;
        const char* safe;
    } cases[] = {
        {"Welcome", "Welcome"},
        {"Closed at noon", "Closed at noon"},
        {"  padded  ", "padded"},
        {"../../etc/passwd", "______etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"..", ""},
        {"/", ""},
        {"x.wav", "x_wav"},
        {"Ferié-été_2", "Ferié-été_2"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreetingFiles::SafeName(QString::fromUtf8(c.typed)), QString::fromUtf8(c.safe)) << c.typed;
    EXPECT_EQ(GreetingFiles::SafeName(QString(300, QLatin1Char('a'))).size(), GreetingFiles::kNameMax);
}

TEST_F(GreetingFilesTest, PathsStayInsideTheGreetingFolder)
{
    const GreetingFiles files(dir.path());
    EXPECT_EQ(files.GreetingPath(QStringLiteral("Hello")), dir.path() + "/message/outgoing/Hello.wav");
    for (const char* bad : {"../x", "a/b", "..", "", "x\\y"})
        EXPECT_TRUE(files.GreetingPath(QString::fromLatin1(bad)).isEmpty()) << bad;
    EXPECT_FALSE(files.Delete(QStringLiteral("../selected/out")));
}

TEST_F(GreetingFilesTest, NamesListsTheWaveFilesSorted)
{
    write("message/outgoing/Night.wav", "n");
    write("message/outgoing/Day.wav", "d");
    write("message/outgoing/notes.txt", "t");
    write("message/outgoing/odd.name.wav", "o"); // not a name the console makes
    EXPECT_EQ(GreetingFiles(dir.path()).Names(), QStringList({"Day", "Night"}));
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
    write("message/tmp.wav", "new");
    EXPECT_FALSE(files.SaveRecording(QStringLiteral("Busy")));
    EXPECT_EQ(read("message/tmp.wav"), "new");

    EXPECT_TRUE(files.SaveRecording(QStringLiteral("Day")));
    EXPECT_EQ(read("message/outgoing/Day.wav"), "new");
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
    EXPECT_FALSE(files.CopyToSelected(QStringLiteral("../outgoing/Day")));
    EXPECT_EQ(read("message/selected/out.wav"), "previous");

    EXPECT_TRUE(files.CopyToSelected(QStringLiteral("Day")));
    EXPECT_EQ(read("message/selected/out.wav"), "day");
    EXPECT_EQ(read("message/outgoing/Day.wav"), "day");
    EXPECT_FALSE(QFile::exists(dir.filePath("message/selected/out.wav.part")));
}
