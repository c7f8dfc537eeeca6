// Every Settings key and translation term the code uses has its row in the
// shipped databases. The keys and terms are collected from the source tree,
// so a key added to the code without its default row fails here.
#include "DataTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using datatest::Db;
using datatest::RunDir;
using datatest::SourceDir;

namespace {

const char* const kModules[] = {"foundation", "controls", "sipengine", "console", "blf",
                                "presence",   "contacts", "history",   "configdlg", "app"};

bool SourceExists(const QString& relativePath)
{
    return QFile::exists(SourceDir() + QLatin1Char('/') + relativePath);
}

bool HasSources(const QString& folder, const QString& pattern)
{
    return !QDir(SourceDir() + QLatin1Char('/') + folder).entryList({pattern}, QDir::Files).isEmpty();
}

// First captures of `pattern` in every .cpp file of the system's own code.
QSet<QString> CaptureInCode(const QString& pattern)
{
    QSet<QString> found;
    for (const char* module : kModules) {
        QDirIterator it(SourceDir() + QLatin1Char('/') + QLatin1String(module), {QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next().mid(SourceDir().size() + 1);
            for (const QString& value : datatest::CaptureAll(path, pattern))
                found.insert(value);
        }
    }
    return found;
}

QSet<QString> Rows(const QString& db, const QString& sql)
{
    const QStringList values = Db(RunDir() + QLatin1Char('/') + db + QStringLiteral(".sqlite")).Column(sql);
    return QSet<QString>(values.begin(), values.end());
}

QStringList Missing(const QSet<QString>& wanted, const QSet<QString>& present)
{
    QStringList missing = (wanted - present).values();
    missing.sort();
    return missing;
}

} // namespace

TEST(CodeKeys, EverySettingsKeyOfTheCodeHasItsDefaultRow)
{
    if (!SourceExists(QStringLiteral("resources/db/Config/20-settings.sql")))
        GTEST_SKIP() << "the Settings rows are not in the tree yet";

    // The key table of the settings load, and keys named in SQL text.
    QSet<QString> keys;
    for (const QString& key : datatest::CaptureAll(QStringLiteral("foundation/AppSettings.cpp"),
                                                   QStringLiteral("\\b[A-Za-z]*Key\\(\"([A-Za-z0-9_]+)\"")))
        keys.insert(key);
    ASSERT_GT(keys.size(), 100) << "the key table of the settings load was not found";
    const QSet<QString> named = CaptureInCode(
        QStringLiteral("(?i)FROM\\s+Settings\\s+WHERE\\s+Name\\s*=\\s*'([A-Za-z0-9_]+)'"));

    const QSet<QString> config = Rows(QStringLiteral("Config"), QStringLiteral("SELECT Name FROM Settings"));
    const QSet<QString> language = Rows(QStringLiteral("Language"), QStringLiteral("SELECT Name FROM Settings"));
    // AppName has no default row: only a configured row replaces the
    // built-in application name of the user agents.
    keys.remove(QStringLiteral("AppName"));
    EXPECT_EQ(Missing(keys, config), QStringList());
    // A key named in SQL text lives in Config.sqlite or, for the language,
    // in Language.sqlite.
    EXPECT_EQ(Missing(named, config + language), QStringList());
}

// The defaults the upgrade merges are the very rows Config.sqlite ships with.
TEST(CodeKeys, DefaultSettingsAreTheShippedSettings)
{
    const QString sql = QStringLiteral("SELECT Name, Val FROM Settings ORDER BY Name");
    const std::vector<QStringList> config = Db(RunDir() + QStringLiteral("/Config.sqlite")).Rows(sql);
    const std::vector<QStringList> defaults = Db(RunDir() + QStringLiteral("/ConfigDefault.sqlite")).Rows(sql);
    EXPECT_EQ(defaults, config);
}

TEST(CodeKeys, EveryTranslationTermOfTheCodeHasItsEnglishText)
{
    if (!HasSources(QStringLiteral("resources/db/Language"), QStringLiteral("20-*.sql")))
        GTEST_SKIP() << "the translation rows are not in the tree yet";
    if (!SourceExists(QStringLiteral("foundation/TranslatedTexts.cpp")))
        GTEST_SKIP() << "the translated texts are not in the tree yet";

    QSet<QString> terms;
    for (const QString& term : datatest::CaptureAll(QStringLiteral("foundation/TranslatedTexts.cpp"),
                                                    QStringLiteral("\"(t_[A-Za-z0-9_]+)\"")))
        terms.insert(term);
    ASSERT_GT(terms.size(), 100) << "the term list of the translated texts was not found";

    const QString sql = QStringLiteral("SELECT Term FROM %1 WHERE English IS NOT NULL AND English <> ''");
    const QSet<QString> present = Rows(QStringLiteral("Language"), sql.arg(QStringLiteral("Translate_Runtime"))) +
                                  Rows(QStringLiteral("Language"), sql.arg(QStringLiteral("Translate_Config")));
    EXPECT_EQ(Missing(terms, present), QStringList());

    const QSet<QString> language = Rows(QStringLiteral("Language"),
                                        QStringLiteral("SELECT Val FROM Settings WHERE Name = 'Language'"));
    EXPECT_EQ(language, QSet<QString>{QStringLiteral("English")});
}
