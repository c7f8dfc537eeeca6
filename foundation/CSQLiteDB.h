// CSQLiteDB: the console's one way into its SQLite databases. An object opens
// one database, prepares one statement at a time and hands it to the caller for
// stepping and reading; execute() runs a statement that returns no rows with
// its values bound as parameters. Every failure is logged with the operation's
// name as the tag; nothing throws. Paths, SQL and column texts cross the
// boundary in the ANSI code page (foundation/TextHelpers.h).
//
// Usual shape: open, prepare, bind, step while SQLITE_ROW and read, finalize,
// close. Destroying the object releases nothing: finalize and close first.
#pragma once

#include <QString>
#include <QVariant>
#include <QVariantList>

#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

class CSQLiteDB {
public:
    // How long a connection waits for another connection's lock before a
    // statement fails as busy.
    static constexpr int kBusyTimeoutMs = 5000;

    CSQLiteDB() = default;
    CSQLiteDB(const CSQLiteDB&) = delete;
    CSQLiteDB& operator=(const CSQLiteDB&) = delete;

    // 1 opened, 0 failed ("open", "Error Opening DB"). A missing file is created
    // as an empty database readable by its owner only.
    int open(const QString& path);
    // 1 prepared, 0 failed ("prepare", "SQL error prepare: " + sql). Only the
    // first statement of the text is prepared.
    int prepare(const QString& sql);
    sqlite3_stmt* getStmt() const { return stmt; }
    // 1 also when nothing is prepared; 0 failed ("finalize", "Error Finalize Query DB").
    int finalize();
    // 1 closed, 0 failed ("close", "Error Closing DB").
    int close();
    // Prepare, bind the values in order, one step, finalize. Failures are only
    // logged under "execute".
    void execute(const QString& sql, const QVariantList& values = {});

    // Binds values to the current statement's parameters in order: null,
    // integers, floating point, byte arrays as blobs and everything else as
    // text in the ANSI code page. 1 when every value was bound.
    int bind(const QVariantList& values);
    // The text of a column of the current row, from the ANSI code page, read
    // by length (a scrambled password may hold a terminator).
    QString columnText(int column) const;

    // Copies a column text (ANSI code page) into dest: at most n UTF-16 units,
    // never half a character. The buffer forms fill the rest of the first n
    // units with terminators and always terminate at dest[n] (dest holds n + 1
    // units). A null text copies as an empty text.
    static void copyText(QString& dest, const unsigned char* text, int n);
    static void copyText(char16_t* dest, const unsigned char* text, int n);
    static void copyText(QChar* dest, const unsigned char* text, int n);

    // The stored form of a password: every UTF-16 unit XOR kScrambleKey; the
    // pair is its own inverse and keeps the length.
    static void scramble(QString& text);
    static int unscramble(QString& text);

    int getLastResult() const { return lastResult; }
    sqlite3* getDb() const { return db; }
    const QString& getPath() const { return path; }

    // Tells the operator (once per file and run) when rc, the result of a
    // write on this connection, is a fault of the storage: disk full,
    // read-only file or folder, a lock held elsewhere. True when it was one.
    bool reportWriteFault(int rc) const;

    // The start-up budget for locks: from Begin until End (or until the
    // budget is spent) every connection waits for another connection's lock
    // only as long as the whole budget still allows, so all start-up steps
    // together wait at most budgetMs; afterwards kBusyTimeoutMs applies again.
    static void BeginStartupLockBudget(int budgetMs);
    static void EndStartupLockBudget();
    static bool InStartupLockBudget();
    // Gives a connection opened outside this class the same lock waits.
    static void ApplyBusyWait(sqlite3* connection);

    // Called with the path before open() opens a database file on the thread
    // that set it (null: nothing). A writer that keeps a transaction open
    // across several changes sets it to commit first, so that no other
    // connection of its own thread waits for its lock or misses its rows.
    using BeforeOpenHook = void (*)(const QString& path);
    static void SetBeforeOpenHook(BeforeOpenHook hook);

    // A start-up step's own budget when no start-up budget runs already
    // (ended with the scope); inside a running budget it changes nothing.
    class StartupLockScope {
    public:
        explicit StartupLockScope(int budgetMs);
        ~StartupLockScope();
        StartupLockScope(const StartupLockScope&) = delete;
        StartupLockScope& operator=(const StartupLockScope&) = delete;

    private:
        bool m_began = false;
    };

private:
    void dropStatement();

    sqlite3* db = nullptr;
    sqlite3_stmt* stmt = nullptr;
    std::int32_t lastResult = 0;
    QString path;
};
