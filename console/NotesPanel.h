// The notes of the main window: the general note, the note of each call -
// which may outlive its call while the operator finishes writing it - and
// the writing of such an after-call note into the call's Recent row.
#pragma once

#include "sipengine/SIPLine.h"

#include <QString>

#include <cstdint>
#include <vector>

// Which note edit the panel shows.
enum NotesMode { NOTES_GENERAL = 0, NOTES_CALL = 1, NOTES_RECENT = 2 };

// Seconds a suspended call note waits after its last change (Notes table; 10
// when the table, its row or the value is missing).
constexpr int kDefaultPollingCheckNotes = 10;
constexpr int kDefaultWritingTimeout = 5;
extern int pollingCheckNotes;
// The text the general and call notes show when they are empty.
extern QString notePlaceholder;
// The general note as saved at the last shutdown.
extern QString savedNote;
extern int notesMode;

// The note of a call that has ended while its note was being written.
struct SuspendedNote {
    QString text;
    int sessionId = 0;
    int account = -1;
    std::int64_t time = 0; // when suspended or last changed (seconds since 1970)
};
extern SuspendedNote suspendedNotes[MAX_LINES];

// Time stamp of the last change of a line's suspended note.
std::int64_t suspendedNoteTime(int line);
void setSuspendedNoteTime(int line, std::int64_t when);

// Reads PollingCheckNotes and SavedNote from the Notes table of Config.sqlite.
void ReadNotesDefaults();
// Reads WritingTimeOut from the Notes table (5 when missing).
void ReadWritingTimeout();

// Writes a note into the newest Recent row of the call (its session id and
// the account's extension) in Runtime.sqlite; false when the write failed.
bool WriteRecentNote(const QString& text, int sessionId, const QString& ext);
// The ID of that Recent row, or -1.
int RecentRowOfCall(int sessionId, const QString& ext);

// After-call notes whose write failed: kept and written again at every poll.
struct PendingNoteWrite {
    QString text;
    int sessionId = 0;
    QString ext;
};
void KeepFailedNoteWrite(const PendingNoteWrite& note);
// Writes the kept notes again; true while some are still waiting.
bool RetryFailedNoteWrites();
const std::vector<PendingNoteWrite>& FailedNoteWrites();
void ClearFailedNoteWrites();
