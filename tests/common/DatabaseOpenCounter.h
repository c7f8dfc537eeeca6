// Counts how often the process opens a database file (by the end of its
// name) while it lives: it wraps SQLite's default file system as the new
// default, so every connection opened after it is counted, whoever opens it.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <string>

class DatabaseOpenCounter {
public:
    explicit DatabaseOpenCounter(std::string fileName);
    ~DatabaseOpenCounter();
    DatabaseOpenCounter(const DatabaseOpenCounter&) = delete;
    DatabaseOpenCounter& operator=(const DatabaseOpenCounter&) = delete;

    int opens() const { return opens_; }
    void reset() { opens_ = 0; }

private:
    static int open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags);

    std::string fileName_;
    sqlite3_vfs* real_ = nullptr;
    sqlite3_vfs wrapper_{};
    std::atomic<int> opens_{0};
};
