// The database tool: sources in order, owner-only output, and on any bad or
// missing source a message naming it and no output (nor a leftover file).
#include "DataTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using datatest::Db;

namespace {

// Runs the database tool as a separate process on files in a temporary folder and judges it by
// exit code, error text and what is left on disk. A test writes its SQL sources with Write, passes
// their paths to Run, then opens the output through Db or lists the folder. The folder is shared
// within one test and new for the next, so a listing shows exactly what that test and its tool
// runs left behind.
class Mkdb : public ::testing::Test
{
protected:
    struct Result {
        int exitCode = -1;
        QString errors;
    };

    Result Run(const QStringList& arguments)
    {
        // The process must have finished before its exit code and error stream are read, since
        // both are complete only then.
        QProcess process;
        process.start(datatest::MkdbPath(), arguments);
        // A fatal assertion can't be used in a function that returns a value, so a timeout is
        // recorded as a failure and the run continues to the return.
        EXPECT_TRUE(process.waitForFinished(30000)) << datatest::MkdbPath().toStdString();
        Result r;
        // exitCode() has a meaning only after a normal exit. A crash is turned into -1 so that it
        // can't pass for status 0.
        r.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        r.errors = QString::fromUtf8(process.readAllStandardError());
        return r;
    }

    // The QFile is closed when it goes out of scope, which flushes the text to disk before the
    // caller hands the path to the tool.
    QString Write(const QString& name, const QByteArray& text)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QStringList FolderEntries() const
    {
        // Hidden is included so that a leftover temporary file with a leading dot is listed too.
        // Sorting by name lets the tests compare with a fixed list.
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(Mkdb, BuildsFromSourcesInOrderIntoAnOwnerOnlyFile)
{
    const QString schema = Write("10-schema.sql", "-- the table\nCREATE TABLE T (Name TEXT, Val TEXT);\n");
    const QString rows = Write("20-rows.sql", "INSERT INTO T VALUES ('a', 'é'), ('b', NULL);\n-- done\n");
    const QString out = folder.filePath("Out.sqlite");

    const Result r = Run({out, schema, rows});
    ASSERT_EQ(r.exitCode, 0) << r.errors.toStdString();
    // Clears the bits the owner may have and expects nothing to remain. Mode 0600 leaves an empty
    // set, while 0644 would leave ReadGroup and ReadOther. The User bits are masked as well
    // because Qt reports the current user's rights separately from the owner's.
    EXPECT_EQ(QFileInfo(out).permissions() & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                                QFile::WriteUser),
              QFile::Permissions());
    Db db(out);
    EXPECT_EQ(db.Rows("SELECT Name, Val FROM T ORDER BY Name"),
              (std::vector<QStringList>{{"a", QString::fromUtf8("é")}, {"b", "NULL"}}));
    EXPECT_EQ(FolderEntries(), (QStringList{"10-schema.sql", "20-rows.sql", "Out.sqlite"}));
}

// Each bad source is named (with the line of the fault where there is one);
// the build leaves neither an output nor a temporary file, and an output of
// an earlier build stays as it was.
TEST_F(Mkdb, BadSourceFailsNamingItAndInstallsNothing)
{
    const QString good = Write("10-schema.sql", "CREATE TABLE T (Name TEXT);\n");
    const QString out = folder.filePath("Out.sqlite");
    ASSERT_EQ(Run({out, good}).exitCode, 0);
    // The exact bytes of the good build, compared again after each failed rebuild.
    const QByteArray before = [&] { QFile f(out); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    struct Case {
        const char* name;
        QByteArray text;
        const char* expected; // text the message holds besides the file name
    };
    const Case cases[] = {
        {"30-syntax.sql", "INSERT INTO T VALUES ('x');\n\nINSERT INTO T VALUS ('y');\n", ":3:"},
        {"30-table.sql", "INSERT INTO Missing VALUES (1);\n", "no such table"},
        {"30-unique.sql", "CREATE UNIQUE INDEX u ON T(Name);\nINSERT INTO T VALUES ('a'), ('a');\n", ":2:"},
        {"30-latin1.sql", "INSERT INTO T VALUES ('caf\xe9');\n", "not UTF-8"},
    };
    for (const Case& c : cases) {
        const QString bad = Write(QLatin1String(c.name), c.text);
        // The good source comes first, so table T exists and the failure can only come from the
        // second source.
        const Result r = Run({folder.filePath("New.sqlite"), good, bad});
        EXPECT_NE(r.exitCode, 0) << c.name;
        EXPECT_TRUE(r.errors.contains(bad)) << c.name << ": " << r.errors.toStdString();
        EXPECT_TRUE(r.errors.contains(QLatin1String(c.expected))) << c.name << ": " << r.errors.toStdString();
        EXPECT_FALSE(QFile::exists(folder.filePath("New.sqlite"))) << c.name;

        // Rebuilding an existing output with the bad source keeps the old one.
        EXPECT_NE(Run({out, good, bad}).exitCode, 0);
        QFile kept(out);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), before) << c.name;
        // Removed so that the folder listing at the end holds only the good source and the first
        // output.
        QFile::remove(bad);
    }

    const QString missing = folder.filePath("20-missing.sql");
    const Result r = Run({folder.filePath("New.sqlite"), good, missing});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_TRUE(r.errors.contains(missing)) << r.errors.toStdString();
    EXPECT_FALSE(QFile::exists(folder.filePath("New.sqlite")));

    EXPECT_EQ(FolderEntries(), (QStringList{"10-schema.sql", "Out.sqlite"}));
}

TEST_F(Mkdb, InstallCopiesADatabaseAndRefusesAnythingElse)
{
    const QString schema = Write("10-schema.sql", "CREATE TABLE T (Name TEXT);\nINSERT INTO T VALUES ('x');\n");
    const QString built = folder.filePath("Built.sqlite");
    ASSERT_EQ(Run({built, schema}).exitCode, 0);

    // Nothing in the test creates restore/db, so the install has to make the folders itself.
    const QString spare = folder.filePath("restore/db/Built.sqlite");
    const Result ok = Run({"--install", built, spare});
    ASSERT_EQ(ok.exitCode, 0) << ok.errors.toStdString();
    EXPECT_EQ(Db(spare).Column("SELECT Name FROM T"), QStringList{"x"});
    EXPECT_EQ(QFileInfo(spare).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

    // The schema is SQL text and not a database file. The target already holds a good copy, so the
    // refusal must also leave that copy readable, as the next query checks.
    const Result bad = Run({"--install", schema, spare});
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_TRUE(bad.errors.contains(schema)) << bad.errors.toStdString();
    EXPECT_EQ(Db(spare).Column("SELECT Name FROM T"), QStringList{"x"});
    EXPECT_EQ(QDir(folder.filePath("restore/db")).entryList(QDir::Files | QDir::Hidden), QStringList{"Built.sqlite"});
}
