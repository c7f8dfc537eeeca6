/*
 * Turns SQL text files into one SQLite file, or copies a finished database, without ever exposing
 * a partial result at the output path. A build reads and checks the source texts first, runs them
 * through SQLite on a temporary file, flushes that file and then renames it over the output.
 * Copying shares the last part of that path: create the temporary, fill it, sync it, commit. The
 * steps return false on failure and leave their message in the shared error member, which the
 * caller reads afterwards.
 */
#include "DatabaseBuilder.h"

#include <sqlite3.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// 1-based line of `at` within `text`.
int LineOf(const char* text, const char* at)
{
    int line = 1;
    for (const char* p = text; p < at; ++p)
        if (*p == '\n')
            ++line;
    return line;
}

// Skips blanks and "--" comments, so a failing statement is reported at the
// line where its text begins.
const char* SkipBlanksAndComments(const char* p, const char* end)
{
    for (;;) {
        while (p < end && std::isspace(static_cast<unsigned char>(*p)))
            ++p;
        // Looping back after a comment matters because more blanks or another comment may follow
        // it. The newline that ends the comment is eaten by the blank skipping.
        if (end - p >= 2 && p[0] == '-' && p[1] == '-') {
            while (p < end && *p != '\n')
                ++p;
            continue;
        }
        return p;
    }
}

// Offset of the first byte that is not part of a well-formed UTF-8
// sequence, or -1 when the whole text is UTF-8.
long FirstBadUtf8(const std::string& text)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        size_t len = 0;
        // Smallest code point that may use this length. It exposes overlong forms: C0 80 decodes
        // to 0, which is below 0x80, so it is rejected.
        unsigned min = 0;
        if (c < 0x80) { ++i; continue; }
        if ((c & 0xE0) == 0xC0) { len = 2; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { len = 3; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { len = 4; min = 0x10000; }
        else return static_cast<long>(i);
        if (i + len > n)
            return static_cast<long>(i);
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
        // and 4. E2 82 AC starts as 2, becomes 0x82 and ends as 0x20AC.
        unsigned cp = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80)
                return static_cast<long>(i);
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return static_cast<long>(i);
        i += len;
    }
    return -1;
}

std::string Folder(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent, so "out.db" gives "." and the result can always be opened or
    // created as a folder.
    return parent.empty() ? std::string(".") : parent.string();
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a power loss. This is best effort: a folder that cannot be opened does not fail the
// commit.
void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// The result is always false, so callers can write "return Fail(...)" or "ok = Fail(...)". A later
// call replaces the earlier message.
bool DatabaseBuilder::Fail(const std::string& message)
{
    error = message;
    return false;
}

bool DatabaseBuilder::ReadSource(const std::string& path, std::string& text)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return Fail(path + ": missing source (no such file)");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return Fail(path + ": cannot read source: " + std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    if (in.bad())
        return Fail(path + ": cannot read source: " + std::strerror(errno));
    text = buffer.str();
    const long bad = FirstBadUtf8(text);
    if (bad >= 0)
        return Fail(path + ":" + std::to_string(LineOf(text.data(), text.data() + bad)) +
                    ": source is not UTF-8 text");
    return true;
}

bool DatabaseBuilder::RunSource(sqlite3* db, const std::string& path, const std::string& text)
{
    const char* const start = text.c_str();
    const char* const end = start + text.size();
    const char* p = start;
    while (p < end) {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        int rc = sqlite3_prepare_v2(db, p, static_cast<int>(end - p), &stmt, &tail);
        if (rc != SQLITE_OK) {
            const int offset = sqlite3_error_offset(db);
            // The offset counts from p, where this prepare began, not from the start of the file.
            // It is negative when SQLite can't tie the error to a token, and then the start of the
            // statement is reported.
            const char* at = offset >= 0 ? p + offset : SkipBlanksAndComments(p, end);
            return Fail(path + ":" + std::to_string(LineOf(start, at)) + ": " + sqlite3_errmsg(db));
        }
        if (!stmt) // only blanks or comments were left
            break;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) {
            // Copied before the finalize, since the text belongs to the connection and later
            // SQLite calls may overwrite it.
            const std::string message = sqlite3_errmsg(db);
            sqlite3_finalize(stmt);
            return Fail(path + ":" + std::to_string(LineOf(start, SkipBlanksAndComments(p, end))) +
                        ": " + message);
        }
        sqlite3_finalize(stmt);
        p = tail;
    }
    return true;
}

// The temporary sits beside the target so that the later rename stays within one file system. On
// success the caller owns both the open descriptor and the file, and must close the one and rename
// or remove the other.
bool DatabaseBuilder::CreateTemp(const std::string& target, std::string& tempPath, int& fd)
{
    std::error_code ec;
    // A failure here is not reported by itself; mkstemp then fails in the missing folder and gives
    // the reason.
    std::filesystem::create_directories(Folder(target), ec);
    std::string pattern = target + ".tmp-XXXXXX";
    fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return Fail(target + ": cannot create a temporary file: " + std::strerror(errno));
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    tempPath = pattern;
    return true;
}

bool DatabaseBuilder::Commit(const std::string& tempPath, const std::string& target)
{
    if (std::rename(tempPath.c_str(), target.c_str()) != 0) {
        // Saved first because remove may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(tempPath.c_str());
        return Fail(target + ": cannot install: " + reason);
    }
    SyncFolder(Folder(target));
    return true;
}

bool DatabaseBuilder::Build(const std::string& output, const std::vector<std::string>& sources)
{
    // Read every source first: a missing one stops the build before anything
    // is written.
    std::vector<std::string> texts(sources.size());
    for (size_t i = 0; i < sources.size(); ++i)
        if (!ReadSource(sources[i], texts[i]))
            return false;

    std::string tempPath;
    int fd = -1;
    if (!CreateTemp(output, tempPath, fd))
        return false;

    sqlite3* db = nullptr;
    // No create flag is needed: mkstemp has already made the file, and SQLite takes an empty file
    // as a new database.
    bool ok = sqlite3_open_v2(tempPath.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    if (!ok)
        Fail(output + ": cannot open the new database: " + (db ? sqlite3_errmsg(db) : "out of memory"));
    // The file is private until renamed and is thrown away on any failure, so
    // it needs neither a journal nor synchronous writes.
    if (ok && sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;", nullptr, nullptr,
                           nullptr) != SQLITE_OK)
        ok = Fail(output + ": " + sqlite3_errmsg(db));
    for (size_t i = 0; ok && i < sources.size(); ++i)
        ok = RunSource(db, sources[i], texts[i]);
    // The close stands first in the condition so that it runs after failures too, while "&& ok"
    // keeps the earlier message.
    if (sqlite3_close(db) != SQLITE_OK && ok)
        ok = Fail(output + ": cannot close the new database");
    // SQLite wrote through its own descriptor, but fsync flushes the file itself, so this one
    // serves. It must come after the close and before the rename.
    if (ok && ::fsync(fd) != 0)
        ok = Fail(output + ": cannot write: " + std::strerror(errno));
    ::close(fd);
    if (!ok) {
        std::remove(tempPath.c_str());
        return false;
    }
    return Commit(tempPath, output);
}

bool DatabaseBuilder::Install(const std::string& source, const std::string& destination)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        return Fail(source + ": cannot read database: " + std::strerror(errno));
    std::ostringstream buffer;
    buffer << in.rdbuf();
    const std::string bytes = buffer.str();
    // The array is 16 bytes with its closing zero, which is part of the SQLite file signature, so
    // sizeof is right here and strlen would not be. A shorter file compares unequal.
    static const char header[] = "SQLite format 3";
    if (in.bad() || bytes.compare(0, sizeof header, header, sizeof header) != 0)
        return Fail(source + ": not an SQLite database");

    std::string tempPath;
    int fd = -1;
    if (!CreateTemp(destination, tempPath, fd))
        return false;
    size_t written = 0;
    while (written < bytes.size()) {
        // write may take fewer bytes than asked, so the loop resumes at the first unwritten one.
        // An interrupted call is simply repeated.
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const bool ok = written == bytes.size() && ::fsync(fd) == 0;
    // Taken before the close and the remove, either of which may change errno.
    const std::string reason = std::strerror(errno);
    ::close(fd);
    if (!ok) {
        std::remove(tempPath.c_str());
        return Fail(destination + ": cannot write: " + reason);
    }
    return Commit(tempPath, destination);
}
