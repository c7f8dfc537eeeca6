#include "console/NotesPanel.h"

#include "foundation/CSQLiteDB.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPLine.h"

#include <sqlite3.h>

int pollingCheckNotes = 0;
QString notePlaceholder;
QString savedNote;

namespace {
std::int64_t g_noteTimes[MAX_LINES] = {};
}

std::int64_t suspendedNoteTime(int line)
{
    return (line >= 0 && line < MAX_LINES) ? g_noteTimes[line] : 0;
}

void setSuspendedNoteTime(int line, std::int64_t when)
{
    if (line >= 0 && line < MAX_LINES)
        g_noteTimes[line] = when;
}

void LoadNotesSettings()
{
    CSQLiteDB db;
    if (db.open(QStringLiteral("Config.sqlite")) &&
        db.prepare(QStringLiteral("SELECT PollingCheckNotes, SavedNote, WritingTimeOut FROM Notes"))) {
        if (sqlite3_step(db.getStmt()) == SQLITE_ROW) {
            pollingCheckNotes = db.columnText(0).toInt();
            savedNote = db.columnText(1);
            writingTimeout = db.columnText(2).toInt();
        }
    }
    db.finalize();
    db.close();
}
