// The in-memory contact copy: an SQLite database held in memory, built from
// the contact source shortly after start and refreshed with what changed at
// the source since. Searches, the details pane, the editor, the import and
// the caller identification work on it while ContactDBinMemory is on.
#pragma once

#include <QString>

class CSQLiteDB;
class MySqlContactSource;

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

// The SQLite address book that the editor and Delete write: addressBookPath
// for the local source; with the LDAP source, whose server setting names the
// directory, the address book in the working folder.
QString LocalAddressBookPath();

// Removes a contact and its extra numbers from the copy.
void RemoveCopiedContact(qint64 id);
// Reads one contact of the MySQL directory again and puts it in the copy
// under its Id (removes it when the directory no longer has it); false when
// it could not be read or written.
bool CopyMySqlContact(MySqlContactSource& source, qint64 id);

// Closes the copy and forgets the mark (the end of a run; tests).
void ResetMemoryCopy();
