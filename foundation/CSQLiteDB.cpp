/*
 * Gives each object one SQLite connection and at most one current statement, and logs what fails.
 * Callers either use prepare, bind, columnText and finalize around their own sqlite3_step, or
 * leave the whole cycle to execute; prepare and execute both drop a statement still current. Lock
 * waits during start-up follow one deadline shared by all threads, while the hook run before an
 * open belongs to a single thread.
 */
#include "foundation/CSQLiteDB.h"

#include "foundation/AppLog.h"
#include "foundation/DatabaseChanges.h"
#include "foundation/OperatorNotice.h"
#include "foundation/ScrambleKey.h"
#include "foundation/TextHelpers.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

namespace {

// SQLite creates a missing database file readable by everyone; the console's
// databases hold passwords, so a missing file is created owner-only first
// (SQLite opens an empty file as an empty database, and its journals take
// the permissions of the database file).
void createOwnerOnly(const std::string& path)
{
    if (path.empty() || path == ":memory:" || path.rfind("file:", 0) == 0)
        return;
    // O_EXCL makes the call fail on an existing file, whose content and permissions stay as they
    // are. A failure is not reported here, since sqlite3_open comes next and gives the result.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

// The number of units of text to keep for a limit of n, never splitting a
// surrogate pair.
qsizetype keptUnits(const QString& text, int n)
{
    if (n <= 0)
        return 0;
    qsizetype keep = std::min<qsizetype>(text.size(), n);
    // For the letter a followed by an emoji (three units) and n = 2, keep starts at 2, the unit at
    // index 1 is a high surrogate, and keep drops to 1.
    if (keep < text.size() && keep > 0 && text.at(keep - 1).isHighSurrogate())
        --keep;
    return keep;
}

// The end of the start-up lock budget (steady clock, nanoseconds); 0 when
// no budget is running.
std::atomic<long long> g_budgetEnd{0};

long long SteadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Waits in small steps while the start-up budget lasts; 0 gives the lock up.
int StartupBusyHandler(void*, int)
{
    const long long left = g_budgetEnd.load() - SteadyNow();
    if (left <= 0)
        return 0;
    // Sleeps for 10 ms or for what is left, if less: with 4 ms left it asks for 4 ms, and the next
    // call returns 0, which makes SQLite fail the statement as busy.
    std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<long long>(left, 10'000'000)));
    return 1;
}

// The hook of this thread's opens (SetBeforeOpenHook).
thread_local CSQLiteDB::BeforeOpenHook t_beforeOpen = nullptr;

} // namespace

void CSQLiteDB::SetBeforeOpenHook(BeforeOpenHook hook) { t_beforeOpen = hook; }

void CSQLiteDB::BeginStartupLockBudget(int budgetMs)
{
    // A negative budget counts as 0, so the first lock met is given up at once. The value stays
    // set after the time is spent, so InStartupLockBudget answers true until EndStartupLockBudget
    // runs.
    g_budgetEnd = SteadyNow() + static_cast<long long>(std::max(budgetMs, 0)) * 1'000'000;
}

void CSQLiteDB::EndStartupLockBudget() { g_budgetEnd = 0; }

bool CSQLiteDB::InStartupLockBudget() { return g_budgetEnd.load() != 0; }

void CSQLiteDB::ApplyBusyWait(sqlite3* connection)
{
    if (!connection)
        return;
    if (InStartupLockBudget())
        sqlite3_busy_handler(connection, StartupBusyHandler, nullptr);
    else
        sqlite3_busy_timeout(connection, kBusyTimeoutMs);
}

CSQLiteDB::StartupLockScope::StartupLockScope(int budgetMs)
{
    // Only the scope that started the budget ends it; a nested one leaves m_began false and the
    // outer deadline untouched.
    if (!InStartupLockBudget()) {
        BeginStartupLockBudget(budgetMs);
        m_began = true;
    }
}

CSQLiteDB::StartupLockScope::~StartupLockScope()
{
    if (m_began)
        EndStartupLockBudget();
}

int CSQLiteDB::open(const QString& path)
{
    if (const BeforeOpenHook hook = t_beforeOpen)
        hook(path);
    this->path = path;
    const std::string ansiPath = WideToAnsi(path);
    createOwnerOnly(ansiPath);
    // An earlier connection is not closed here, so close must come before a second open. SQLite
    // usually sets db even on failure, so the return value, not the pointer, tells whether the
    // open worked.
    lastResult = sqlite3_open(ansiPath.c_str(), &db);
    if (lastResult != SQLITE_OK) {
        AppLog(QStringLiteral("open"), QStringLiteral("Error Opening DB"));
        return 0;
    }
    ApplyBusyWait(db);
    DatabaseChanges::Watch(db);
    return 1;
}

bool CSQLiteDB::reportWriteFault(int rc) const
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return false;
    // A lock met during start-up skips that step for this run (logged by
    // the step); it is not the operator's concern.
    const int primary = rc & 0xFF;
    // The low byte is the primary code: SQLITE_BUSY_SNAPSHOT is 517, and 517 & 0xFF gives 5,
    // SQLITE_BUSY.
    if (InStartupLockBudget() && (primary == SQLITE_BUSY || primary == SQLITE_LOCKED))
        return false;
    return ReportStorageFault(path, rc, db ? sqlite3_system_errno(db) : 0);
}

// A statement a caller left current would keep the database busy and make
// close fail; it is released before the next one is prepared.
void CSQLiteDB::dropStatement()
{
    if (stmt) {
        sqlite3_finalize(stmt);
        stmt = nullptr;
    }
}

int CSQLiteDB::prepare(const QString& sql)
{
    const std::string ansiSql = WideToAnsi(sql);
    dropStatement();
    lastResult = sqlite3_prepare_v2(db, ansiSql.c_str(), -1, &stmt, nullptr);
    // Empty text or a lone comment gives SQLITE_OK with a null stmt; that counts as a failure too,
    // although lastResult stays SQLITE_OK.
    if (lastResult != SQLITE_OK || !stmt) {
        if (stmt) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
        AppLog(QStringLiteral("prepare"), QStringLiteral("SQL error prepare: ") + sql);
        return 0;
    }
    return 1;
}

int CSQLiteDB::finalize()
{
    if (!stmt)
        return 1;
    // The result repeats the error of a failed last step, so 0 can mean that the step went wrong.
    // The statement is freed in either case, hence stmt is cleared before the check.
    lastResult = sqlite3_finalize(stmt);
    stmt = nullptr;
    if (lastResult != SQLITE_OK) {
        AppLog(QStringLiteral("finalize"), QStringLiteral("Error Finalize Query DB"));
        return 0;
    }
    return 1;
}

int CSQLiteDB::close()
{
    DatabaseChanges::Unwatch(db);
    lastResult = sqlite3_close(db);
    // SQLite refuses to close while a statement is not finalized; db is then kept, so close can be
    // called again after finalize.
    if (lastResult != SQLITE_OK) {
        AppLog(QStringLiteral("close"), QStringLiteral("Error Closing DB"));
        return 0;
    }
    db = nullptr;
    return 1;
}

void CSQLiteDB::execute(const QString& sql, const QVariantList& values)
{
    const std::string ansiSql = WideToAnsi(sql);
    dropStatement();
    lastResult = sqlite3_prepare_v2(db, ansiSql.c_str(), -1, &stmt, nullptr);
    if (lastResult != SQLITE_OK || !stmt) {
        AppLog(QStringLiteral("execute"), QStringLiteral("Error Prepare Query DB"));
    } else if (!bind(values)) {
        // A statement missing some of its values is never run.
        AppLog(QStringLiteral("execute"), QStringLiteral("Error Binding Query DB"));
    } else {
        lastResult = sqlite3_step(stmt);
        if (lastResult != SQLITE_DONE) {
            AppLog(QStringLiteral("execute"), QStringLiteral("Error Executing Query DB"));
            reportWriteFault(lastResult);
        }
    }
    if (stmt) {
        // This replaces the step's code: after success lastResult is SQLITE_OK, not SQLITE_DONE,
        // and after a failed step it is that error again.
        lastResult = sqlite3_finalize(stmt);
        stmt = nullptr;
        if (lastResult != SQLITE_OK)
            AppLog(QStringLiteral("execute"), QStringLiteral("Error Finalize Query DB"));
    }
}

int CSQLiteDB::bind(const QVariantList& values)
{
    if (!stmt)
        return values.isEmpty() ? 1 : 0;
    if (values.size() > sqlite3_bind_parameter_count(stmt))
        return 0;
    int index = 1;
    for (const QVariant& v : values) {
        int rc;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            rc = sqlite3_bind_int64(stmt, index, v.toLongLong());
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            rc = sqlite3_bind_double(stmt, index, v.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            // SQLITE_TRANSIENT makes SQLite copy the data, because bytes ends with this block,
            // before the statement is stepped.
            rc = sqlite3_bind_blob(stmt, index, bytes.constData(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            if (v.isNull()) {
                rc = sqlite3_bind_null(stmt, index);
                break;
            }
            const std::string text = WideToAnsi(v.toString());
            rc = sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) {
            lastResult = rc;
            return 0;
        }
        ++index;
    }
    return 1;
}

QString CSQLiteDB::columnText(int column) const
{
    if (!stmt)
        return {};
    // Read by length: a scrambled password may hold a terminator.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    if (!text)
        return {};
    // The length is asked for after sqlite3_column_text, because that call may convert the value
    // and so change its size in bytes.
    return AnsiToWide(std::string(text, static_cast<size_t>(sqlite3_column_bytes(stmt, column))));
}

void CSQLiteDB::copyText(QString& dest, const unsigned char* text, int n)
{
    // Only a pointer arrives here, so the text ends at its first terminator; columnText is the one
    // that reads past it.
    const QString wide = AnsiToWide(reinterpret_cast<const char*>(text));
    dest = wide.left(keptUnits(wide, n));
}

void CSQLiteDB::copyText(char16_t* dest, const unsigned char* text, int n)
{
    if (!dest)
        return;
    const QString wide = AnsiToWide(reinterpret_cast<const char*>(text));
    const qsizetype keep = keptUnits(wide, n);
    std::memcpy(dest, wide.utf16(), static_cast<size_t>(keep) * sizeof(char16_t));
    // For the text ab and n = 4, keep is 2 and indexes 2, 3 and 4 are cleared. With n at 0 or
    // below, dest[0] is still written.
    for (qsizetype i = keep; i <= std::max(n, 0); ++i)
        dest[i] = u'\0';
}

void CSQLiteDB::copyText(QChar* dest, const unsigned char* text, int n)
{
    copyText(reinterpret_cast<char16_t*>(dest), text, n);
}

void CSQLiteDB::scramble(QString& text)
{
    // A unit equal to kScrambleKey becomes 0, so the stored text can hold a terminator in its
    // middle.
    for (QChar& c : text)
        c = QChar(static_cast<char16_t>(c.unicode() ^ kScrambleKey));
}

int CSQLiteDB::unscramble(QString& text)
{
    scramble(text);
    // The result is the length in UTF-16 units, so 0 means an empty text, not an error.
    return static_cast<int>(text.size());
}
