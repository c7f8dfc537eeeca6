/*
 * Moves notes between memory and two SQLite files: settings and the general note come from
 * Config.sqlite, and after-call notes go into Recent rows of Runtime.sqlite. Each database
 * function opens its own connection and finalizes the statement before closing it. A note whose
 * write failed can be handed to the list kept here, which a later retry pass works through. That
 * list lives in memory only.
 */
#include "console/NotesPanel.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TranslatedTexts.h"
#include "sipengine/EngineHost.h"

#include <sqlite3.h>

int pollingCheckNotes = kDefaultPollingCheckNotes;
QString notePlaceholder;
QString savedNote;
int notesMode = NOTES_GENERAL;
SuspendedNote suspendedNotes[MAX_LINES];

namespace {

constexpr int kMaxSavedNote = 1023;
std::vector<PendingNoteWrite> g_failedWrites;

// A decimal number of a Notes column; fallback when null, empty or no number.
int notesNumber(const CSQLiteDB& db, int column, int fallback)
{
    // Null is tested before the text is read, so a null column never reaches the number parser.
    if (sqlite3_column_type(db.getStmt(), column) == SQLITE_NULL)
        return fallback;
    bool ok = false;
    const int value = db.columnText(column).left(255).trimmed().toInt(&ok);
    // Zero is accepted, a negative number is not: " 12 " gives 12, while "-3" and "10 s" give the
    // fallback.
    return ok && value >= 0 ? value : fallback;
}

} // namespace

std::int64_t suspendedNoteTime(int line) { return isLineIndex(line) ? suspendedNotes[line].time : 0; }

void setSuspendedNoteTime(int line, std::int64_t when)
{
    if (isLineIndex(line))
        suspendedNotes[line].time = when;
}

void ReadNotesDefaults()
{
    // The defaults are set before the database is opened, so a second call that finds no row does
    // not keep the values of the first.
    const QString tag = QStringLiteral("SetWritingNotesDefault");
    pollingCheckNotes = kDefaultPollingCheckNotes;
    savedNote.clear();
    CSQLiteDB db;
    bool row = false;
    if (db.open(QStringLiteral("Config.sqlite")) &&
        db.prepare(QStringLiteral("SELECT PollingCheckNotes, SavedNote FROM Notes")) &&
        sqlite3_step(db.getStmt()) == SQLITE_ROW) {
        row = true;
        pollingCheckNotes = notesNumber(db, 0, kDefaultPollingCheckNotes);
        if (sqlite3_column_type(db.getStmt(), 1) != SQLITE_NULL)
            savedNote = db.columnText(1).left(kMaxSavedNote);
    }
    if (!row)
        AppLog(tag, QStringLiteral("Error Accessing Notes Database"));
    notePlaceholder = TranslatedTexts.t_note;
    db.finalize();
    db.close();
}

void ReadWritingTimeout()
{
    writingTimeout = kDefaultWritingTimeout;
    CSQLiteDB db;
    if (db.open(QStringLiteral("Config.sqlite")) && db.prepare(QStringLiteral("SELECT WritingTimeOut FROM Notes")) &&
        sqlite3_step(db.getStmt()) == SQLITE_ROW)
        writingTimeout = notesNumber(db, 0, kDefaultWritingTimeout);
    else
        AppLog(QStringLiteral("SetWritingNotesTimeout"),
               QStringLiteral("DB Notes not accessed. WritingTimeout setted to default"));
    db.finalize();
    db.close();
}

bool WriteRecentNote(const QString& text, qint64 recentId)
{
    const QString tag = QStringLiteral("UpdateDBSuspendedNotes");
    CSQLiteDB db;
    bool done = false;
    // A negative ID fails here without opening the database. True means that the statement ran to
    // its end, which is also the case when no row has that ID.
    if (recentId >= 0 && db.open(QStringLiteral("Runtime.sqlite")) &&
        db.prepare(QStringLiteral("UPDATE Recent SET Notes = ? WHERE ID = ?")) && db.bind({text, recentId}))
        done = sqlite3_step(db.getStmt()) == SQLITE_DONE;
    if (!done)
        AppLog(tag, QStringLiteral("Exec Query Failed in Recent DB"));
    db.finalize();
    db.close();
    return done;
}

qint64 RecentRowOfCall(int sessionId, const QString& ext)
{
    CSQLiteDB db;
    qint64 id = -1;
    if (db.open(QStringLiteral("Runtime.sqlite")) &&
        db.prepare(QStringLiteral("SELECT ID FROM Recent WHERE Active = ? AND Ext = ? ORDER BY ID DESC LIMIT 1")) &&
        db.bind({QString::number(sessionId), ext}) && sqlite3_step(db.getStmt()) == SQLITE_ROW)
        id = sqlite3_column_int64(db.getStmt(), 0);
    db.finalize();
    db.close();
    return id;
}

void KeepFailedNoteWrite(const PendingNoteWrite& note) { g_failedWrites.push_back(note); }

bool RetryFailedNoteWrites(std::vector<PendingNoteWrite>& givenUp)
{
    std::vector<PendingNoteWrite> still;
    // Each note is a copy and the survivors are gathered in a second list, so nothing is erased
    // while the loop runs, and their order is kept.
    for (PendingNoteWrite n : g_failedWrites) {
        if (WriteRecentNote(n.text, n.recentId))
            continue;
        // The count starts at 1 for the write that failed first, so with a limit of 10 a note is
        // given up at its ninth failed retry.
        if (++n.attempts >= kNoteWriteAttempts)
            givenUp.push_back(n);
        else
            still.push_back(n);
    }
    g_failedWrites.swap(still);
    return !g_failedWrites.empty();
}

// This is the live list, not a copy: keeping, retrying or clearing notes changes it and can
// invalidate iterators the caller holds.
const std::vector<PendingNoteWrite>& FailedNoteWrites() { return g_failedWrites; }
void ClearFailedNoteWrites() { g_failedWrites.clear(); }
