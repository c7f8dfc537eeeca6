// The notes of the main window: the general note and the note of each call,
// which may outlive its call while the operator finishes writing it.
#pragma once

#include <QString>

#include <cstdint>

// Seconds a suspended call note waits after its last change (Notes table).
extern int pollingCheckNotes;
// The text the general note shows when it is empty.
extern QString notePlaceholder;
// The general note as saved at the last shutdown.
extern QString savedNote;

// Time stamp of the last change of a line's suspended note.
std::int64_t suspendedNoteTime(int line);
void setSuspendedNoteTime(int line, std::int64_t when);

// Reads the saved general note and the note settings from the Notes table.
void LoadNotesSettings();
