#include "foundation/DatabaseChanges.h"

#include <sqlite3.h>

#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace {

struct Commit {
    std::uint32_t before = 0;  // the file change counter the commit found
    // What the commit added to the counter: 1 when it wrote pages, 0 when
    // every row it touched stayed as it was; -1 until its connection says.
    int step = -1;
    std::vector<std::pair<std::string, std::int64_t>> rows;  // table, rowid
};

struct FileLog {
    std::deque<Commit> commits;
    std::uint64_t first = 0;  // the sequence number of commits.front()
    std::uint64_t next() const { return first + commits.size(); }
};

std::mutex& logMutex()
{
    static std::mutex m;
    return m;
}

std::map<std::string, FileLog>& logs()
{
    static std::map<std::string, FileLog> l;
    return l;
}

// What a watched connection wrote in its open transaction.
struct Watcher {
    sqlite3* db = nullptr;
    std::string file;
    std::vector<std::pair<std::string, std::int64_t>> rows;
    int lastAction = 0;  // the authorizer's last question
    // The connection's last logged commit, still to be settled, and the pages
    // the connection had written to the file before it.
    bool unsettled = false;
    std::uint64_t commitSeq = 0;
    int pagesBefore = 0;
};

int pagesWritten(sqlite3* db)
{
    int current = 0, highest = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &current, &highest, 0);
    return current;
}

// A commit that wrote pages to the file added one to its counter; one whose
// rows all stayed byte for byte as they were wrote nothing.
void settle(Watcher* w)
{
    if (!w->unsettled)
        return;
    w->unsettled = false;
    const int step = pagesWritten(w->db) > w->pagesBefore ? 1 : 0;
    std::lock_guard<std::mutex> lock(logMutex());
    FileLog& log = logs()[w->file];
    if (w->commitSeq >= log.first && w->commitSeq < log.next())
        log.commits[w->commitSeq - log.first].step = step;
}

std::string fileOf(sqlite3* db)
{
    const char* name = sqlite3_db_filename(db, "main");
    return name ? std::string(name) : std::string();
}

// The change counter of the database file, read through the connection's own
// file handle (another descriptor on the file would drop its locks). Only a
// rollback-journal database counts its commits there.
bool readCounter(sqlite3* db, std::uint32_t& counter)
{
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods)
        return false;
    unsigned char h[28] = {};
    if (f->pMethods->xRead(f, h, sizeof h, 0) != SQLITE_OK)
        return false;
    if (std::memcmp(h, "SQLite format 3", 16) != 0 || h[18] != 1 || h[19] != 1)
        return false;
    counter = (std::uint32_t(h[24]) << 24) | (std::uint32_t(h[25]) << 16) | (std::uint32_t(h[26]) << 8) | h[27];
    return true;
}

void onUpdate(void* arg, int, const char* database, const char* table, sqlite3_int64 rowid)
{
    auto* w = static_cast<Watcher*>(arg);
    if (database && std::strcmp(database, "main") == 0 && table)
        w->rows.emplace_back(table, rowid);
}

// A commit that changed rows is logged with the counter it found, and settled
// by the connection's next commit or its close; one that changed no rows
// moves the counter only by a schema change, which no reader can account
// for and so reads everything.
int onCommit(void* arg)
{
    auto* w = static_cast<Watcher*>(arg);
    settle(w);
    if (w->rows.empty())
        return 0;
    Commit c;
    c.rows = std::move(w->rows);
    w->rows.clear();
    if (!readCounter(w->db, c.before))
        return 0;  // the file cannot be followed: its readers never get a valid mark
    w->pagesBefore = pagesWritten(w->db);
    std::lock_guard<std::mutex> lock(logMutex());
    FileLog& log = logs()[w->file];
    w->unsettled = true;
    w->commitSeq = log.next();
    log.commits.push_back(std::move(c));
    while (log.commits.size() > DatabaseChanges::kLogLength) {
        log.commits.pop_front();
        ++log.first;
    }
    return 0;
}

void onRollback(void* arg) { static_cast<Watcher*>(arg)->rows.clear(); }

// A DELETE without a WHERE clause empties a table without naming its rows;
// asked to ignore it, SQLite deletes row by row and the update hook sees each
// one. The DELETE a DROP asks about right after its own question, and those
// of the schema tables, are let through as they are.
int onAuthorize(void* arg, int action, const char* table, const char*, const char*, const char*)
{
    auto* w = static_cast<Watcher*>(arg);
    const int before = w->lastAction;
    w->lastAction = action;
    if (action != SQLITE_DELETE || !table || std::strncmp(table, "sqlite_", 7) == 0)
        return SQLITE_OK;
    switch (before) {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW: return SQLITE_OK;
    default: return SQLITE_IGNORE;
    }
}

// The mark of now under the lock: the counter read, and the log up to the
// commits that may not have finished yet (unsettled ones that found the
// counter as it is).
DatabaseChanges::Mark markOf(const std::string& file, std::uint32_t counter)
{
    DatabaseChanges::Mark m;
    m.valid = true;
    m.counter = counter;
    const auto it = logs().find(file);
    if (it == logs().end())
        return m;
    const FileLog& log = it->second;
    std::uint64_t seq = log.next();
    while (seq > log.first && log.commits[seq - 1 - log.first].before == counter
           && log.commits[seq - 1 - log.first].step < 0)
        --seq;
    m.seq = seq;
    return m;
}

} // namespace

void DatabaseChanges::Watch(sqlite3* connection)
{
    if (!connection)
        return;
    std::string file = fileOf(connection);
    if (file.empty())
        return;  // an in-memory or temporary database
    auto* w = new Watcher{connection, std::move(file), {}};
    sqlite3_update_hook(connection, onUpdate, w);
    sqlite3_commit_hook(connection, onCommit, w);
    sqlite3_rollback_hook(connection, onRollback, w);
    sqlite3_set_authorizer(connection, onAuthorize, w);
}

void DatabaseChanges::Unwatch(sqlite3* connection)
{
    if (!connection)
        return;
    auto* w = static_cast<Watcher*>(sqlite3_update_hook(connection, nullptr, nullptr));
    if (w)
        settle(w);
    sqlite3_commit_hook(connection, nullptr, nullptr);
    sqlite3_rollback_hook(connection, nullptr, nullptr);
    sqlite3_set_authorizer(connection, nullptr, nullptr);
    delete w;
}

DatabaseChanges::Mark DatabaseChanges::Now(sqlite3* reader)
{
    std::uint32_t counter = 0;
    if (!reader || !readCounter(reader, counter))
        return Mark{};
    const std::string file = fileOf(reader);
    std::lock_guard<std::mutex> lock(logMutex());
    return markOf(file, counter);
}

std::optional<std::vector<std::int64_t>> DatabaseChanges::RowsSince(sqlite3* reader, const QString& table, Mark& mark)
{
    std::uint32_t counter = 0;
    if (!reader || !readCounter(reader, counter)) {
        mark = Mark{};
        return std::nullopt;
    }
    const std::string file = fileOf(reader);
    const std::string name = table.toStdString();
    std::lock_guard<std::mutex> lock(logMutex());
    const Mark since = mark;
    mark = markOf(file, counter);
    if (!since.valid)
        return std::nullopt;
    std::vector<std::int64_t> rows;
    std::uint32_t c = since.counter;
    std::uint64_t seq = since.seq;
    const auto it = logs().find(file);
    if (it != logs().end()) {
        const FileLog& log = it->second;
        if (seq < log.first)
            return std::nullopt;
        // Every step of the counter must be the next logged commit. An
        // unsettled commit that found the counter as it is now may still be
        // under way: its rows are read next time.
        for (; seq < log.next(); ++seq) {
            const Commit& k = log.commits[seq - log.first];
            if (k.before != c)
                return std::nullopt;
            if (k.step < 0) {
                if (c == counter)
                    break;
                return std::nullopt;
            }
            for (const auto& [t, rowid] : k.rows)
                if (t == name)
                    rows.push_back(rowid);
            c += static_cast<std::uint32_t>(k.step);
        }
        mark.seq = seq;
    }
    if (c != counter)
        return std::nullopt;
    return rows;
}
