/*
 * Registers a copy of SQLite's default VFS with its own open callback, which counts matching opens
 * and passes every open on to the real VFS.
 */
#include "common/DatabaseOpenCounter.h"

DatabaseOpenCounter::DatabaseOpenCounter(std::string fileName) : fileName_(std::move(fileName))
{
    real_ = sqlite3_vfs_find(nullptr);
    wrapper_ = *real_;
    wrapper_.zName = "quorvel-open-counter";
    wrapper_.pAppData = this;
    wrapper_.xOpen = &DatabaseOpenCounter::open;
    sqlite3_vfs_register(&wrapper_, 1);
}

DatabaseOpenCounter::~DatabaseOpenCounter()
{
    sqlite3_vfs_unregister(&wrapper_);
    sqlite3_vfs_register(real_, 1);
}

int DatabaseOpenCounter::open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags)
{
    auto* self = static_cast<DatabaseOpenCounter*>(vfs->pAppData);
    // Journals and WAL files come through here too; the flag limits the count to main databases.
    if (name && (flags & SQLITE_OPEN_MAIN_DB)) {
        const std::string path(name);
        if (path.size() >= self->fileName_.size()
            && path.compare(path.size() - self->fileName_.size(), self->fileName_.size(), self->fileName_) == 0)
            ++self->opens_;
    }
    return self->real_->xOpen(self->real_, name, file, flags, outFlags);
}
