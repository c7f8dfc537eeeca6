// Builds an SQLite database file from SQL text sources and installs finished
// files. Every output is written to a temporary file in the target folder and
// renamed into place only when complete, so a failure leaves nothing behind
// and never a half-made database. Outputs are owner-only (0600).
#pragma once

#include <string>
#include <vector>

class DatabaseBuilder
{
public:
    // Runs every source, in the given order, on a new database and moves the
    // result to `output`. Returns false (with `error` naming the source and,
    // where known, its line) when a source is missing, unreadable, not UTF-8
    // or holds a statement that fails.
    bool Build(const std::string& output, const std::vector<std::string>& sources);

    // Copies the database `source` to `destination` through a temporary file.
    bool Install(const std::string& source, const std::string& destination);

    const std::string& Error() const { return error; }

private:
    bool ReadSource(const std::string& path, std::string& text);
    bool RunSource(struct sqlite3* db, const std::string& path, const std::string& text);
    bool CreateTemp(const std::string& target, std::string& tempPath, int& fd);
    bool Commit(const std::string& tempPath, const std::string& target);
    bool Fail(const std::string& message);

    std::string error;
};
