/*
 * Gives each test freshly loaded global settings and puts recording hooks where the program would
 * wait for a person or ask for sound devices. SetUp installs the hooks before it loads anything,
 * so messages raised while loading are recorded too. The database helpers open their own SQLite
 * connection for each call and therefore see what is committed in the file, not what a page still
 * holds in memory.
 */
#include "ConfigTestSupport.h"

#include "configdlg/ConfigAlert.h"
#include "configdlg/WaveDevices.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/LoadSettings.h"
#include "foundation/TranslatedTexts.h"
#include "platform/MessageBox.h"

#include <QDir>

#include <sqlite3.h>

void ConfigTest::SetUp()
{
    ASSERT_TRUE(folder.isValid());
    SetConfigAlertHook([this](const QString& caption, const QString& text) {
        alerts << caption + ": " + text;
        return alertAnswer;
    });
    SetMessageBoxHook([this](const QString& text, const QString&, UINT) {
        boxes << text;
        return 1;
    });
    SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + ": " + text; });
    SetWaveDeviceProvider([](bool output) {
        return output ? QStringList{"Speakers", "USB Headset"} : QStringList{"Microphone", "USB Headset"};
    });
    reload();
    LoadLanguageDb(QStringLiteral("Language.sqlite"));
}

void ConfigTest::TearDown()
{
    // An empty function removes a hook. The first three capture this fixture and must not outlive
    // it.
    SetConfigAlertHook({});
    SetMessageBoxHook({});
    SetAppLogHook({});
    SetWaveDeviceProvider({});
}

void ConfigTest::reload()
{
    // Starting from the built-in values keeps a setting without a row from retaining what an
    // earlier test left.
    AppSettings = BuiltInSettings();
    LoadSettings(QStringLiteral("Config.sqlite"));
}

void ConfigTest::exec(const QString& database, const QString& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QDir(folder.path()).filePath(database).toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql.toStdString();
    sqlite3_free(error);
    sqlite3_close(db);
}

QStringList ConfigTest::rows(const QString& database, const QString& sql)
{
    QStringList out;
    sqlite3* db = nullptr;
    if (sqlite3_open(QDir(folder.path()).filePath(database).toUtf8().constData(), &db) != SQLITE_OK)
        return out;
    sqlite3_stmt* st = nullptr;
    // SQL that does not compile gives an empty list; st then stays null, which sqlite3_finalize
    // accepts.
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
        while (sqlite3_step(st) == SQLITE_ROW) {
            QStringList cells;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                // SQLite returns a null pointer for SQL NULL, shown as "<null>" to tell it from an
                // empty text.
                cells << (text ? QString::fromUtf8(text, sqlite3_column_bytes(st, c)) : QStringLiteral("<null>"));
            }
            out << cells.join('|');
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

QString ConfigTest::value(const QString& database, const QString& sql)
{
    const QStringList r = rows(database, sql);
    // Cuts the joined row at the first bar: "Desk|5060" gives "Desk".
    return r.isEmpty() ? QStringLiteral("<none>") : r.first().section('|', 0, 0);
}

QString ConfigTest::setting(const QString& name)
{
    return value(QStringLiteral("Config.sqlite"),
                 QStringLiteral("SELECT Val FROM Settings WHERE Name = '%1'").arg(name));
}
