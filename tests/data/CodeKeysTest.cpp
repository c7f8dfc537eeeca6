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
    const QStringList values = Db(datatest::BuiltDatabase(db)).Column(sql);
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
        QStringLiteral("(?i)\\bSettings\\b[^\"]*?\\bWHERE\\s+Name\\s*=\\s*'([A-Za-z0-9_]+)'"));

    const QSet<QString> config = Rows(QStringLiteral("Config"), QStringLiteral("SELECT Name FROM Settings"));
    // AppName has no default row: only a configured row replaces the
    // built-in application name of the user agents.
    keys.remove(QStringLiteral("AppName"));
    EXPECT_EQ(Missing(keys, config), QStringList());
    // The Language row lives in Language.sqlite (checked with the terms).
    QSet<QString> namedInConfig = named;
    namedInConfig.remove(QStringLiteral("Language"));
    EXPECT_EQ(Missing(namedInConfig, config), QStringList());
}

// The defaults the upgrade merges are the very rows Config.sqlite ships with.
TEST(CodeKeys, DefaultSettingsAreTheShippedSettings)
{
    const QString sql = QStringLiteral("SELECT Name, Val FROM Settings ORDER BY Name");
    const std::vector<QStringList> config = Db(datatest::BuiltDatabase(QStringLiteral("Config"))).Rows(sql);
    const std::vector<QStringList> defaults = Db(datatest::BuiltDatabase(QStringLiteral("ConfigDefault"))).Rows(sql);
    EXPECT_EQ(defaults, config);
}

// The terms of one of the two lists of the translated texts: the "t_..."
// literals of the array `arrayName` in foundation/TranslatedTexts.cpp.
QSet<QString> TermsOfList(const QString& arrayName)
{
    QFile file(SourceDir() + QStringLiteral("/foundation/TranslatedTexts.cpp"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype begin = text.indexOf(arrayName + QStringLiteral("[] = {"));
    const qsizetype end = begin < 0 ? -1 : text.indexOf(QStringLiteral("};"), begin);
    QSet<QString> terms;
    if (end < 0)
        return terms;
    QRegularExpressionMatchIterator it =
        QRegularExpression(QStringLiteral("\"(t_[A-Za-z0-9_]+)\"")).globalMatch(text.mid(begin, end - begin));
    while (it.hasNext())
        terms.insert(it.next().captured(1));
    return terms;
}

// Each term of the runtime list has its English text in Translate_Runtime,
// each of the configuration list in Translate_Config.
TEST(CodeKeys, EveryTranslationTermOfTheCodeHasItsEnglishText)
{
    if (!HasSources(QStringLiteral("resources/db/Language"), QStringLiteral("20-*.sql")))
        GTEST_SKIP() << "the translation rows are not in the tree yet";
    if (!SourceExists(QStringLiteral("foundation/TranslatedTexts.cpp")))
        GTEST_SKIP() << "the translated texts are not in the tree yet";

    const QString sql = QStringLiteral("SELECT Term FROM %1 WHERE English IS NOT NULL AND English <> ''");
    const struct {
        const char* list;
        const char* table;
    } lists[] = {{"kRuntimeTerms", "Translate_Runtime"}, {"kConfigTerms", "Translate_Config"}};
    for (const auto& l : lists) {
        const QSet<QString> terms = TermsOfList(QLatin1String(l.list));
        EXPECT_GT(terms.size(), 50) << "the term list " << l.list << " was not found";
        EXPECT_EQ(Missing(terms, Rows(QStringLiteral("Language"), sql.arg(QLatin1String(l.table)))), QStringList())
            << l.table;
    }

    // The language in use names one of the language columns.
    const Db db(datatest::BuiltDatabase(QStringLiteral("Language")));
    const QStringList language = db.Column(QStringLiteral("SELECT Val FROM Settings WHERE Name = 'Language'"));
    ASSERT_EQ(language.size(), 1);
    EXPECT_TRUE(db.Columns(QStringLiteral("Translate_Runtime")).mid(2).contains(language[0]))
        << language[0].toStdString();
}
