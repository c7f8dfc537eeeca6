// The BLF rows of Config.sqlite: the configuration copy's load and save, and
// the forced status the panel's menu writes through at once. Every statement
// is a fixed text with its values bound; each call opens the database, runs
// and closes it.
#pragma once

#include <QString>

class CSQLiteDB;

// Config.sqlite in the program folder.
QString BlfConfigDatabasePath();

// Fills BlfConfigTable from table BLF ordered by ID: the count starts at 0,
// at most BlfCapacity rows are read, account references take the +1 form.
// On an open connection; returns the count.
int LoadBlfConfigTable(CSQLiteDB& db);
// Opens Config.sqlite and loads; false when it cannot be opened.
bool LoadBlfConfigTable();

// True once BlfConfigTable holds the rows of table BLF (a load succeeded);
// until then no save may write it back.
extern bool blfConfigTableLoaded;

// Brings table BLF in line with BlfConfigTable on an open connection, inside
// the caller's transaction: rows whose ID no entry carries are deleted, an
// entry's own row is updated in place (its ID and ForcedStatus stay), an entry
// without a row is inserted and takes the new row's ID. Account references
// go back to the stored form, GridBLFPageID is 0. False at the first failing
// statement (the caller rolls back).
bool WriteBlfConfigRows(CSQLiteDB& db);

// WriteBlfConfigRows in a transaction of its own: everything or nothing.
bool SaveBlfConfigTable(CSQLiteDB& db);
bool SaveBlfConfigTable();

// Sets ForcedStatus of the BLF row with the runtime entry's ID. Entries without
// a row (provisioned) write nothing. false when nothing was written.
bool WriteBlfForcedStatus(int runtimeIndex, int status);
