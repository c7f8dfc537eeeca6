// The in-memory contact copy: an SQLite database held in memory, built from
// the contact source shortly after start and refreshed with what changed at
// the source since. Searches, the details pane, the editor, the import and
// the caller identification work on it while ContactDBinMemory is on.
#pragma once

#include <QString>

class CSQLiteDB;

// The copy's one connection; open from the end of the first build on.
extern CSQLiteDB contactMemoryDb;
// The newest change seen at the source, as a time and as the text read.
extern qint64 contactLastUpdate;
extern QString contactLastUpdateText;

// The copy's connection when it is open, else null.
CSQLiteDB* ContactMemoryCopy();

// Builds the copy (once per run). Returns the refresh period in ms to arm,
// 0 for none.
int BuildMemoryCopy();
// Brings the copy up to date with the source; true when a row changed.
bool SyncMemoryCopy();

// Takes a LastUpdate value into the newest-change mark when it is later.
void UpdateNewestChangeMark(const QString& value);

// Closes the copy and forgets the mark (the end of a run; tests).
void ResetMemoryCopy();
