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
    qint64 recentId = -1;  // ID of the call's Recent row, -1 while unknown
};
extern SuspendedNote suspendedNotes[MAX_LINES];

// Time stamp of the last change of a line's suspended note.
std::int64_t suspendedNoteTime(int line);
void setSuspendedNoteTime(int line, std::int64_t when);

// Reads PollingCheckNotes and SavedNote from the Notes table of Config.sqlite.
void ReadNotesDefaults();
// Reads WritingTimeOut from the Notes table (5 when missing).
void ReadWritingTimeout();

// Writes a note into the Recent row with that ID in Runtime.sqlite; false
// when the write failed.
bool WriteRecentNote(const QString& text, qint64 recentId);
// The ID of the newest Recent row of a call (its session id and the account's
// extension), or -1. Session ids come round again: this names the call's row
// only while the call has just ended.
qint64 RecentRowOfCall(int sessionId, const QString& ext);

// After-call notes whose write failed: written again at the next polls, a
// bounded number of times, always into the row they belong to.
constexpr int kNoteWriteAttempts = 10;
struct PendingNoteWrite {
    QString text;
    qint64 recentId = -1;
    int attempts = 1; // writes tried so far
};
void KeepFailedNoteWrite(const PendingNoteWrite& note);
// Writes the kept notes again. Notes that have now failed kNoteWriteAttempts
// times are dropped and handed to givenUp. True while some are still waiting.
bool RetryFailedNoteWrites(std::vector<PendingNoteWrite>& givenUp);
const std::vector<PendingNoteWrite>& FailedNoteWrites();
void ClearFailedNoteWrites();
