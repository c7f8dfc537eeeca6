// Translated texts: language choice, fallbacks, term lists and tab names.
#include "SettingsTestDb.h"
#include "LogCapture.h"

#include "foundation/CSQLiteDB.h"
#include "foundation/SchemaQueries.h"
#include "foundation/ConfigTables.h"
#include "foundation/TranslatedTexts.h"

#include <QFile>

#include <set>
#include <string>

namespace {

// Checks how LoadLanguageDb turns the rows of a language database into the global TranslatedTexts
// record and the names in tabEntries. Each test fills the empty tables made here, loads the file
// and then reads those globals.
class Translations : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The record is global and outlives a test, so a text left from an earlier load could hide
        // a term that was not filled.
        TranslatedTexts = TranslatedTextsRecord();
        language = work.path("Language.sqlite");
        // Settings starts without a Language row, which the test of the missing row relies on.
        RunSql(language, "CREATE TABLE Settings (Name TEXT, Val TEXT);"
                         "CREATE TABLE Translate_Runtime (Term TEXT, English TEXT, Italiano TEXT);"
                         "CREATE TABLE Translate_Config (Term TEXT, English TEXT, Italiano TEXT);");
        // The starting names are not empty, so a test can tell a name that was cleared from one
        // that was never touched.
        tabCount = 4;
        const char* names[] = {"BLF", "Contact", "Recent", "Browser"};
        for (int i = 0; i < 4; ++i) {
            tabEntries[i].Type = i;
            tabEntries[i].Name = names[i];
        }
    }
    void SetLanguage(const std::string& name)
    {
        // The name is placed between single quotes, so it must not contain one. Each call inserts
        // a row and replaces none.
        RunSql(language, "INSERT INTO Settings VALUES ('Language', '" + name + "');");
    }

    TempWorkDir work;
    QString language;
};

TEST_F(Translations, LanguageColumnThenEnglishThenTheTermItself)
{
    SetLanguage("Italiano");
    // A null term and t_unknown are included because the load must get past them and still fill
    // the other fields.
    RunSql(language, "INSERT INTO Translate_Runtime VALUES ('t_ok', 'OK', NULL), ('t_cancel', NULL, NULL),"
                     " ('t_hangup', 'Hang up', 'Riaggancia'), ('t_dnd', 'first', 'primo'), ('t_dnd', 'second', 'secondo'),"
                     " ('t_unavail', 'Runtime unavail', NULL), (NULL, 'x', 'y'), ('t_unknown', 'u', 'u'),"
                     " ('t_tab_blf', 'Lamps', 'Lampade');"
                     "INSERT INTO Translate_Config VALUES ('t_ok', 'Config OK', 'Config OK'), ('t_unavail', 'Unavailable', NULL),"
                     " ('t_move_up', 'Move up', 'Su ''alto''');");
    LoadLanguageDb(language);
    const TranslatedTextsRecord& t = TranslatedTexts;
    EXPECT_EQ(t.languageName, "Italiano");
    // The 'Config OK' row for the same term must not win, because t_ok is filled from
    // Translate_Runtime.
    EXPECT_EQ(t.t_ok, "OK");              // language null: English
    EXPECT_EQ(t.t_cancel, "t_cancel");    // both null: the term
    EXPECT_EQ(t.t_hangup, "Riaggancia");
    EXPECT_EQ(t.t_dnd, "secondo");        // the later row wins
    EXPECT_EQ(t.t_unavail, "Unavailable"); // only from Translate_Config
    EXPECT_EQ(t.t_move_up, "Su 'alto'");
    EXPECT_TRUE(t.t_error.isEmpty());     // no row: empty
    EXPECT_EQ(tabEntries[0].Name, "Lampade");
    // The name was "Contact" before the load. A missing row empties it, while a row with two
    // nulls, such as t_cancel, gives the term.
    EXPECT_TRUE(tabEntries[1].Name.isEmpty()); // no text for t_tab_contact
}

TEST_F(Translations, LanguageNameInOtherLetterCaseStillNamesItsColumn)
{
    // SQLite identifiers ignore letter case, so "italiano" is the Italiano column.
    SetLanguage("italiano");
    RunSql(language, "INSERT INTO Translate_Runtime VALUES ('t_hangup', 'Hang up', 'Riaggancia');"
                     "INSERT INTO Translate_Config VALUES ('t_move_up', 'Move up', 'Su');");
    LoadLanguageDb(language);
    EXPECT_EQ(TranslatedTexts.t_hangup, "Riaggancia");
    EXPECT_EQ(TranslatedTexts.t_move_up, "Su");

    CSQLiteDB db;
    ASSERT_TRUE(db.open(language));
    EXPECT_TRUE(TableExists(db, QStringLiteral("translate_runtime")));
    EXPECT_TRUE(ColumnExists(db, QStringLiteral("TRANSLATE_CONFIG"), QStringLiteral("ENGLISH")));
    // "Englis" is only the beginning of a column name, so the whole name has to match.
    EXPECT_FALSE(ColumnExists(db, QStringLiteral("Translate_Config"), QStringLiteral("Englis")));
    db.close();
}

TEST_F(Translations, MissingLanguageRowMeansEnglishAndOneLogLine)
{
    // The Italian text is filled as well, so "OK" shows that the English column was read.
    RunSql(language, "INSERT INTO Translate_Runtime VALUES ('t_ok', 'OK', 'Va bene');");
    LogCapture log;
    LoadLanguageDb(language);
    EXPECT_EQ(TranslatedTexts.languageName, "English");
    EXPECT_EQ(TranslatedTexts.t_ok, "OK");
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].first, "LoadLanguageDb");
    EXPECT_EQ(log.entries()[0].second, "Db Language not accessed: Set language to default - English");
}

TEST_F(Translations, LanguageThatIsNoColumnIsNeverPutIntoTheStatement)
{
    // SQLite cannot bind a column name as a parameter. The last two names would change the
    // statement if they were pasted into it.
    const char* names[] = {"Klingon", "", "English, Term FROM Settings --", "Italiano\" FROM Settings; --"};
    for (const char* name : names) {
        TranslatedTexts = TranslatedTextsRecord();
        RunSql(language, "DELETE FROM Settings; DELETE FROM Translate_Runtime;"
                         "INSERT INTO Translate_Runtime VALUES ('t_ok', 'OK', 'Va bene'), ('t_tab_blf', 'BLF', 'BLF');");
        CSQLiteDB db;
        ASSERT_TRUE(db.open(language));
        // The value is bound, so every name is stored exactly as written, quotes and dashes
        // included.
        db.execute("INSERT INTO Settings VALUES ('Language', ?)", {QString(name)});
        db.close();
        LogCapture log;
        LoadLanguageDb(language);
        EXPECT_EQ(TranslatedTexts.languageName, QString(name));
        EXPECT_TRUE(TranslatedTexts.t_ok.isEmpty()) << name;
        EXPECT_TRUE(tabEntries[0].Name.isEmpty()) << name;
        EXPECT_FALSE(log.entries().empty());
    }
}

TEST_F(Translations, TermListsAreDistinctAndComplete)
{
    EXPECT_EQ(TranslationTermCount(false), 107);
    EXPECT_EQ(TranslationTermCount(true), 201);
    std::set<std::string> seen;
    // Both lists share one set, so a term that occurs in both fails just like a duplicate within
    // one list.
    for (bool config : {false, true})
        for (int i = 0; i < TranslationTermCount(config); ++i)
            EXPECT_TRUE(seen.insert(TranslationTerm(config, i)).second) << TranslationTerm(config, i);
    EXPECT_EQ(TranslationTerm(false, 0), std::string("t_ok"));
    EXPECT_EQ(TranslationTerm(true, 200), std::string("t_move_down"));
    // A runtime term looked up among the configuration terms gives null.
    EXPECT_EQ(TranslatedTextField(TranslatedTexts, true, "t_ok"), nullptr);
}

TEST(TranslationRows, EveryTermHasAnEnglishRowInItsTable)
{
    QFile f(QStringLiteral(QV_SOURCE_DIR "/resources/db/Language/20-english.sql"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString rows = QString::fromUtf8(f.readAll());
    // The first insert into Translate_Config divides the script: runtime rows are expected before
    // this offset and configuration rows after it.
    const int configStart = rows.indexOf("INSERT INTO Translate_Config");
    ASSERT_GT(configStart, 0);
    for (bool config : {false, true})
        for (int i = 0; i < TranslationTermCount(config); ++i) {
            // The quotes and the comma make the key match a whole term, so t_ok cannot match a
            // longer term that begins the same way.
            const QString key = QStringLiteral("('%1',").arg(TranslationTerm(config, i));
            const int at = rows.indexOf(key);
            // A missing row gives -1 and fails for both lists. Only the first match counts, so a
            // configuration term that also has a runtime row fails too.
            EXPECT_TRUE(at >= 0 && (at > configStart) == config) << TranslationTerm(config, i);
        }
}

} // namespace
