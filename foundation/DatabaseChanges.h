// DatabaseChanges: which rows this program's own connections wrote, per
// database file, and whether those writes account for every change the file
// has seen. A window that shows the rows of a table re-reads only the rows
// written since its last read, and reads everything again when the file
// changed in a way not seen here: another process, a connection opened
// outside CSQLiteDB, a statement that changes rows without naming them (a
// DELETE of a whole table), a schema change.
//
// Every write transaction of a rollback-journal database that writes pages
// adds one to the file change counter in its header. Each commit of a watched
// connection is logged with the counter it found, the rows it touched and
// (once its connection wrote again or closed) whether it wrote pages; a
// reader that holds a read transaction compares the log with the counter it
// reads itself: when every step from its last mark to now is a logged
// commit, the logged rows are all that changed.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

struct sqlite3;

class DatabaseChanges {
public:
    // Starts logging the commits of a connection (CSQLiteDB::open).
    static void Watch(sqlite3* connection);
    // Stops it, before the connection is closed.
    static void Unwatch(sqlite3* connection);

    // Where a reader stood at its last read.
    struct Mark {
        bool valid = false;
        std::uint64_t seq = 0;
        std::uint32_t counter = 0;
    };
    // The mark of this moment, on a connection that holds a read transaction
    // of its database; an invalid mark when the file cannot be followed
    // (a write-ahead log, an unreadable header).
    static Mark Now(sqlite3* reader);
    // On a connection that holds a read transaction: the rowids of table
    // written by watched connections since the mark, when those writes are
    // all the file saw since then; nullopt when something else changed it or
    // the log no longer reaches back that far. The mark moves on to now.
    static std::optional<std::vector<std::int64_t>> RowsSince(sqlite3* reader, const QString& table, Mark& mark);

    // The commits kept per file; a reader further behind reads everything.
    static constexpr std::size_t kLogLength = 4096;
};
