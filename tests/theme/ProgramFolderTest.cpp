// The theme and the sounds meet the default configuration: the theme the
// settings name and the ring melody the ringer profile names are installed.
#include "ThemeTestSupport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace themetest;

namespace {

// The first column of the first row of a query on Config.sqlite of the
// program folder; skips the test while that file is not built.
QString ConfigValue(const char* sql)
{
    const QByteArray path = (RunDir() + "/Config.sqlite").toUtf8();
    sqlite3* db = nullptr;
    QString value;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW
            && sqlite3_column_text(stmt, 0))
            value = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return value;
}

TEST(ProgramFolder, ConfiguredThemeIsInstalled)
{
    if (!QFile::exists(RunDir() + "/Config.sqlite"))
        GTEST_SKIP() << "Config.sqlite is not built";
    const QString theme = ConfigValue("SELECT Val FROM Settings WHERE Name = 'Theme'");
    ASSERT_FALSE(theme.isEmpty());
    EXPECT_TRUE(QFile::exists(RunDir() + "/theme/" + theme + "/Settings.INI")) << qPrintable(theme);
}

TEST(ProgramFolder, RingerMelodyIsInstalled)
{
    if (!QFile::exists(RunDir() + "/Config.sqlite"))
        GTEST_SKIP() << "Config.sqlite is not built";
    const QString melody = ConfigValue("SELECT InputName FROM Audio WHERE Type = 3");
    ASSERT_FALSE(melody.isEmpty());
    const Wav wav = ReadWav(RunDir() + "/melody/" + melody);
    EXPECT_TRUE(wav.valid) << qPrintable(melody);
}

}  // namespace
