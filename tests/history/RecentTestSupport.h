// What the Recent tests share: a Runtime.sqlite made from the shipped schema,
// Recent rows written with NULLs where a test wants them, and a clock fixed
// at a local time.
#pragma once

#include "sipengine/CallLogTime.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTimeZone>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <string>

namespace recenttest {

using Text = std::optional<std::string>;
inline const Text null = std::nullopt;

// One Recent row; nullopt columns are written as NULL.
struct Row {
    Text direction = "1";
    Text phoneNumber = "201";
    Text callerId = "Ann";
    Text startTime = "2026-03-10 09:05:00.000";
    Text duration = "00:01:00";
    Text callState = "1";
    Text destinationNumber = "";
    Text destinationId = "";
    Text notes = "";
};

// Runs SQL on a database file; fails the test when it fails.
inline void execSql(const QString& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error);
    EXPECT_EQ(rc, SQLITE_OK) << (error ? error : "") << " in " << sql;
    sqlite3_free(error);
    sqlite3_close(db);
}

// Creates the runtime database from the shipped schema.
inline void createRuntimeDb(const QString& path)
{
    QFile schema(QStringLiteral(QV_SOURCE_DIR "/resources/db/Runtime/10-schema.sql"));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    execSql(path, schema.readAll().toStdString());
}

// Inserts a row and returns its ID.
inline qint64 insertRow(const QString& path, const Row& r)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Recent (Direction, PhoneNumber, CallerID, StartTime, Duration, CallState, "
                       "DestinationNumber, DestinationID, Notes, Ext, Active) VALUES (?,?,?,?,?,?,?,?,?,'200','0')",
                       -1, &st, nullptr);
    const Text* values[] = {&r.direction, &r.phoneNumber,       &r.callerId,      &r.startTime, &r.duration,
                            &r.callState, &r.destinationNumber, &r.destinationId, &r.notes};
    for (int i = 0; i < 9; ++i) {
        if (*values[i])
            sqlite3_bind_text(st, i + 1, (*values[i])->c_str(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(st, i + 1);
    }
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    const qint64 id = sqlite3_last_insert_rowid(db);
    sqlite3_close(db);
    return id;
}

// The first column of the first row of a query, "<null>" for NULL, "" for none.
inline std::string queryText(const QString& path, const std::string& sql)
{
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW) {
        const auto* t = sqlite3_column_text(st, 0);
        out = t ? reinterpret_cast<const char*>(t) : "<null>";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

// A clock standing still at a local time ("yyyy-MM-dd hh:mm:ss") of a zone.
inline CallLogTime::Clock clockAt(const QString& local, const QTimeZone& zone = QTimeZone::utc())
{
    const QDateTime at = QDateTime::fromString(local, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const qint64 ms = QDateTime(at.date(), at.time(), zone).toMSecsSinceEpoch();
    return CallLogTime::Clock{[ms] { return ms; }, zone};
}

} // namespace recenttest
