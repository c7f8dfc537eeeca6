// The theme locator: folders, the 94-image check, case-blind look-up, sizes
// and caption centring.
#include "LogCapture.h"

#include "controls/CThemeFiles.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"

#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A program folder in a temporary directory, made the current directory for
// the test's lifetime.
class ThemeFolderFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        // Both settings are globals that outlive a test, so they are put back to known values
        // before each one.
        AppSettings.Theme = "Blue";
        useRestoreTheme = false;
    }
    void TearDown() override
    {
        // Leave the temporary directory before m_dir is destroyed with the fixture; some systems
        // refuse to remove the current directory.
        QDir::setCurrent(m_oldCwd);
        useRestoreTheme = false;
    }
    QString themeDir() const { return m_dir.path() + "/theme/Blue/"; }
    QString restoreDir() const { return m_dir.path() + "/restore/theme/"; }

    // Writes every checked image except `skip` into folder, as small PNG or BMP files.
    static void writeTheme(const QString& folder, const QString& skip = {})
    {
        QDir().mkpath(folder);
        const QStringList& names = CThemeFiles::CheckedImages();
        for (int i = 0; i < names.size(); ++i) {
            if (names[i] == skip)
                continue;
            QImage img(4, 3, QImage::Format_ARGB32);
            img.fill(Qt::red);
            // The last name in the list is written as BMP and the others as PNG. With 94 names
            // that is index 93, DialNumber, so a complete theme needs both kinds of file.
            const bool bmp = (i == names.size() - 1);
            // A failed ASSERT returns from this helper only; the calling test goes on and fails
            // later at its own check.
            ASSERT_TRUE(img.save(folder + names[i] + (bmp ? ".bmp" : ".png"), bmp ? "BMP" : "PNG"));
        }
    }

    QTemporaryDir m_dir;
    QString m_oldCwd;
};

} // namespace

TEST_F(ThemeFolderFixture, FoldersEndWithASlashAndFollowTheSetting)
{
    CThemeFiles files;
    EXPECT_TRUE(files.GetFolder().isEmpty());
    files.ThemeFolder();
    EXPECT_EQ(files.GetFolder(), QDir::currentPath() + "/theme/Blue/");
    files.RestoreFolder();
    EXPECT_EQ(files.GetFolder(), QDir::currentPath() + "/restore/theme/");
    // CurrentFolder chooses by this global, whereas ThemeFolder and RestoreFolder above name their
    // folder outright.
    useRestoreTheme = true;
    files.CurrentFolder();
    EXPECT_EQ(files.GetFolder(), QDir::currentPath() + "/restore/theme/");
    EXPECT_EQ(files.GetPngExt(), ".png");
    EXPECT_EQ(files.GetCurExt(), ".cur");
}

TEST_F(ThemeFolderFixture, ThemeNameIsReadFromConfigWhenTheSettingIsEmptyAndMayNotLeaveTheThemeFolder)
{
    AppSettings.Theme.clear();
    {
        CThemeFiles files;
        files.ThemeFolder(); // no Config.sqlite: the name stays empty and no database is created
        // The doubled slash is the empty theme name between its two separators.
        EXPECT_EQ(files.GetFolder(), QDir::currentPath() + "/theme//");
        EXPECT_FALSE(QFile::exists("Config.sqlite"));
    }
    // With a Theme row the name is read once and kept in the settings.
    CSQLiteDB db;
    ASSERT_TRUE(db.open(QDir::current().filePath("Config.sqlite")));
    db.execute("CREATE TABLE Settings (Name TEXT, Val TEXT)");
    db.execute("INSERT INTO Settings (Name, Val) VALUES (?, ?)", {QString("Theme"), QString("Night")});
    db.close();
    {
        CThemeFiles files;
        files.ThemeFolder();
        EXPECT_EQ(files.GetFolder(), QDir::currentPath() + "/theme/Night/");
        EXPECT_EQ(AppSettings.Theme, "Night");
    }
    // Config.sqlite still holds the Night row, but the setting is not empty, so the row is not
    // consulted. The name with path parts is dropped whole and the folder is the same as for an
    // empty name.
    AppSettings.Theme = "../../etc";
    CThemeFiles files;
    files.ThemeFolder();
    EXPECT_EQ(files.GetFolder(), QDir::currentPath() + "/theme//");
}

TEST_F(ThemeFolderFixture, CompleteThemePassesTheCheck)
{
    writeTheme(themeDir());
    CThemeFiles files;
    // Filled beforehand to show that a successful check clears the output.
    QString missing = "x";
    EXPECT_TRUE(files.CheckThemeFiles(false, &missing));
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_EQ(CThemeFiles::CheckedImages().size(), 94);
    EXPECT_EQ(CThemeFiles::CheckedImages().first(), "Key0");
    EXPECT_EQ(CThemeFiles::CheckedImages().last(), "DialNumber");
}

TEST_F(ThemeFolderFixture, CheckStopsAtTheFirstMissingImage)
{
    struct Case {
        QString skip;
        QString expectedMissing;
    };
    // The first name, the last name and one in between. DialNumber is expected with .bmp because
    // the check looks for the last image in that format.
    const Case cases[] = {{"Key0", "Key0.png"}, {"DialNumber", "DialNumber.bmp"}, {"TabSmallOFF", "TabSmallOFF.png"}};
    for (const Case& c : cases) {
        // Without this, files left by the previous pass would fill the gap: the Key0 pass writes
        // DialNumber.bmp, which the next pass needs to be absent.
        QDir(themeDir()).removeRecursively();
        writeTheme(themeDir(), c.skip);
        CThemeFiles files;
        QString missing;
        testfx::LogCapture log;
        EXPECT_FALSE(files.CheckThemeFiles(false, &missing)) << c.skip.toStdString();
        EXPECT_EQ(missing, themeDir() + c.expectedMissing);
        const auto lines = log.entries("CheckFile");
        // ASSERT rather than EXPECT, since lines[0] is read next and must exist.
        ASSERT_EQ(lines.size(), 1u) << "one entry, and the check stops there";
        EXPECT_EQ(lines[0].second, "File Not Found: " + themeDir() + c.expectedMissing);
    }
    // The restore folder is checked on its own.
    writeTheme(restoreDir());
    CThemeFiles files;
    // The theme folder still lacks TabSmallOFF from the last pass and useRestoreTheme is false, so
    // success shows that the argument alone selects the restore folder.
    EXPECT_TRUE(files.CheckThemeFiles(true));
    EXPECT_EQ(files.GetFolder(), QDir::currentPath() + "/restore/theme/");
}

TEST_F(ThemeFolderFixture, FilesAreFoundWhateverTheirCase)
{
    QDir().mkpath(themeDir() + "IMAGES");
    QImage img(7, 5, QImage::Format_ARGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(themeDir() + "tabsmalloff.PNG"));
    ASSERT_TRUE(img.save(themeDir() + "IMAGES/loading.png"));
    CThemeFiles files;
    // No folder method was called on files, so the look-up has to settle on the theme folder by
    // itself. The size comes from the image, 7 by 5.
    EXPECT_EQ(files.ImageRect("TabSmallOFF"), QRect(0, 0, 7, 5));
    // Case is ignored in the subfolder as well as in the file name, and the result carries the
    // spelling found on disk.
    EXPECT_EQ(files.FilePath("images/Loading.png"), themeDir() + "IMAGES/loading.png");
    EXPECT_TRUE(files.CheckFile("TABSMALLOFF", false, false));
    EXPECT_EQ(files.ImageRect("Missing"), QRect(0, 0, 0, 0));
    // Only a PNG of this name exists, and the BMP look-up does not fall back to it; like a missing
    // image it gives an empty rectangle.
    EXPECT_EQ(files.BmpImageRect("TabSmallOFF"), QRect(0, 0, 0, 0));
    EXPECT_EQ(CThemeFiles::JoinPath("a/", "/b"), "a/b");
    EXPECT_EQ(CThemeFiles::JoinPath("a", "b"), "a/b");
}

TEST(ThemeFilesCentring, CaptionsAreCentredOnTheImageRectangle)
{
    QImage dc(10, 10, QImage::Format_ARGB32);
    QFont font("Arial");
    // The calls below pass 100 for the same font, so their size counts tenths of a point. The
    // metrics use the same image as device, because its resolution affects the text width.
    font.setPointSizeF(10.0);
    const QFontMetrics fm(font, &dc);
    const int w = fm.horizontalAdvance("Hello");
    const int h = fm.height();

    int x = 0, y = 0;
    CThemeFiles::CenterText(&dc, 100, "Arial", "Hello", x, y, QRect(0, 0, 101, 61));
    EXPECT_EQ(x, (101 - w) / 2);
    EXPECT_EQ(y, (61 - h) / 2);
    // Narrower than the text: a negative x, truncated toward zero.
    CThemeFiles::CenterText(&dc, 100, "Arial", "Hello", x, y, QRect(0, 0, 0, 0));
    // The minus applies before the division: a width of 31 would give -15, where rounding down
    // would give -16.
    EXPECT_EQ(x, -w / 2);
    EXPECT_LT(x, 0);

    int x1, y1, x2, y2;
    // The 46 spare pixels tell the rounding orders apart: 46 / 4 = 11 and 3 * 11 = 33, while 3 *
    // 46 / 4 would give 34.
    CThemeFiles::CenterTwoLines(&dc, 100, "Arial", "Hello", x1, y1, 100, "Arial", "Hello", x2, y2, QRect(0, 0, 80, h + 46));
    EXPECT_EQ(y1, 11); // (bottom - height) / 4 with bottom - height = 46
    EXPECT_EQ(y2, 33); // three quarters, the quarter truncated first
    EXPECT_EQ(x1, (80 - w) / 2);
    EXPECT_EQ(x2, x1);
}
