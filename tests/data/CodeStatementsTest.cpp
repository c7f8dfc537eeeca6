// Every SQL statement written in the code finds its tables and columns in the
// shipped databases. Statements are collected from the string literals of
// the system's own code (adjacent literals joined); a literal that is only part of a statement (built by
// concatenation) fails to parse on every database and is not judged here.
#include "DataTestSupport.h"

#include <QDirIterator>
#include <QRegularExpression>

#include <gtest/gtest.h>

using datatest::Db;
using datatest::SourceDir;

namespace {

const char* const kModules[] = {"foundation", "controls", "sipengine", "console", "blf",
                                "presence",   "contacts", "history",   "configdlg", "app"};

// Tables of outside systems (the MySQL directory and the call-centre
// manager's database), which no shipped file holds.
const char* const kOutsideTables[] = {"CONTATTI", "contatto_numeri", "CCPhones"};

bool IsNameError(const QString& error)
{
    return error.startsWith(QLatin1String("no such table")) || error.startsWith(QLatin1String("no such column")) ||
           error.contains(QLatin1String("has no column named"));
}

} // namespace

TEST(CodeStatements, EveryStatementOfTheCodeFindsItsTablesAndColumns)
{
    std::vector<std::unique_ptr<Db>> dbs;
    for (const char* name : {"Config", "Runtime", "Language", "AddressBook", "ConfigDefault"}) {
        dbs.push_back(std::make_unique<Db>(datatest::BuiltDatabase(QLatin1String(name))));
        ASSERT_TRUE(dbs.back()->IsOpen()) << name;
    }

    const QRegularExpression literal(QStringLiteral("\"((?:SELECT|INSERT|UPDATE|DELETE|REPLACE)\\b[^\"\\\\]*)\""));
    const QRegularExpression adjacent(QStringLiteral("\"\\s+\""));
    int judged = 0;
    for (const char* module : kModules) {
        QDirIterator it(SourceDir() + QLatin1Char('/') + QLatin1String(module), {QStringLiteral("*.cpp")},
                        QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            // Adjacent literals are one literal: "SELECT a, " "b FROM T".
            const QString code = QString::fromUtf8(file.readAll()).replace(adjacent, QString());
            QRegularExpressionMatchIterator m = literal.globalMatch(code);
            while (m.hasNext()) {
                const QString sql = m.next().captured(1);
                bool outside = false;
                for (const char* table : kOutsideTables)
                    outside = outside || sql.contains(QLatin1String(table));
                if (outside)
                    continue;
                QStringList errors;
                bool prepared = false;
                for (const auto& db : dbs) {
                    const QString error = db->PrepareError(sql);
                    prepared = prepared || error.isEmpty();
                    errors << error;
                }
                if (prepared || !std::all_of(errors.begin(), errors.end(), IsNameError))
                    continue;
                ++judged;
                ADD_FAILURE() << path.mid(SourceDir().size() + 1).toStdString() << ": " << sql.toStdString()
                              << "\n  " << errors.join(QStringLiteral("; ")).toStdString();
            }
        }
    }
    RecordProperty("unknown_names", judged);
}
