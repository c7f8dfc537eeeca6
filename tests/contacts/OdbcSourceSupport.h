// A SQL Server contact directory for the tests: a SQLite file reached through
// unixODBC and the SQLite ODBC driver, under an ODBC configuration of the
// test process's own (ODBCSYSINI and ODBCINI name a temporary folder with
// the drivers SQLite3 and FreeTDS and the data source "Directory").
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>

class OdbcDirectory {
public:
    // The directory table with the columns every SQL Server directory has.
    static constexpr const char* kSmallTable =
        "CREATE TABLE Contact (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(255), SecondName VARCHAR(255), "
        "Company VARCHAR(255), PhoneNumber VARCHAR(255), Department VARCHAR(255))";
    // The address book's layout.
    static constexpr const char* kFullTable =
        "CREATE TABLE Contact (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT, SecondName TEXT, Company TEXT, "
        "PhoneNumber TEXT, Department TEXT, JobTitle TEXT, Notes TEXT, AdditionalLabel1 TEXT, AdditionalNumber1 TEXT, "
        "AdditionalLabel2 TEXT, AdditionalNumber2 TEXT, AdditionalLabel3 TEXT, AdditionalNumber3 TEXT, "
        "AdditionalLabel4 TEXT, AdditionalNumber4 TEXT, AdditionalLabel5 TEXT, AdditionalNumber5 TEXT)";

    explicit OdbcDirectory(const char* schema = kSmallTable)
    {
        Configure();
        m_file = QDir(m_dir.path()).filePath(QStringLiteral("Directory.sqlite"));
        EXPECT_TRUE(exec(schema));
    }
    QString file() const { return m_file; }
    // The connection string the settings loader makes for the data source
    // "Directory" with this file as its catalog.
    QString connectionString() const
    {
        return QStringLiteral("Provider=SQLOLEDB.1;Persist Security Info=False;Initial Catalog=") + m_file +
               QStringLiteral(";Data Source=Directory;");
    }
    bool exec(const char* sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open(m_file.toUtf8().constData(), &db);
        char* error = nullptr;
        const bool ok = sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK;
        if (!ok)
            ADD_FAILURE() << error;
        sqlite3_free(error);
        sqlite3_close(db);
        return ok;
    }
    bool exec(const QString& sql) const { return exec(sql.toUtf8().constData()); }
    QString query(const QString& sql) const
    {
        sqlite3* db = nullptr;
        sqlite3_open(m_file.toUtf8().constData(), &db);
        sqlite3_stmt* st = nullptr;
        QString out = QStringLiteral("<none>");
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(db);
        return out;
    }

    // The process's ODBC configuration, made once before the first ODBC call.
    static void Configure()
    {
        static QTemporaryDir folder;
        static bool done = false;
        if (done)
            return;
        done = true;
        const auto driver = [](const char* name) {
            for (const char* dir : {"/usr/lib/x86_64-linux-gnu/odbc/", "/usr/lib/aarch64-linux-gnu/odbc/",
                                    "/usr/lib/odbc/", "/usr/lib64/"})
                if (QFile::exists(QString::fromLatin1(dir) + QLatin1String(name)))
                    return QString::fromLatin1(dir) + QLatin1String(name);
            return QString::fromLatin1(name);
        };
        QFile drivers(QDir(folder.path()).filePath(QStringLiteral("odbcinst.ini")));
        EXPECT_TRUE(drivers.open(QIODevice::WriteOnly));
        drivers.write(("[SQLite3]\nDriver=" + driver("libsqlite3odbc.so") + "\n\n[FreeTDS]\nDriver=" +
                       driver("libtdsodbc.so") + "\n")
                          .toUtf8());
        drivers.close();
        QFile sources(QDir(folder.path()).filePath(QStringLiteral("odbc.ini")));
        EXPECT_TRUE(sources.open(QIODevice::WriteOnly));
        sources.write("[Directory]\nDriver=SQLite3\nDatabase=/nonexistent/Directory.sqlite\n");
        sources.close();
        setenv("ODBCSYSINI", folder.path().toUtf8().constData(), 1);
        setenv("ODBCINI", QDir(folder.path()).filePath(QStringLiteral("odbc.ini")).toUtf8().constData(), 1);
    }

private:
    QTemporaryDir m_dir;
    QString m_file;
};
