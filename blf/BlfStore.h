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

// Rewrites table BLF from BlfConfigTable inside one transaction: every row is
// deleted and one row per valid entry inserted in table order (account
// references back to the stored form, GridBLFPageID 0). A failed step rolls
// the whole rewrite back, so the stored rows are never lost half-way.
bool SaveBlfConfigTable(CSQLiteDB& db);
bool SaveBlfConfigTable();

// Sets ForcedStatus of the BLF row with the runtime entry's ID. Entries without
// a row (provisioned) write nothing. false when nothing was written.
bool WriteBlfForcedStatus(int runtimeIndex, int status);
