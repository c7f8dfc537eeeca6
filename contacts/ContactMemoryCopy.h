// The in-memory contact copy: an SQLite database held in memory, built from
// the contact source shortly after start and refreshed with what changed at
// the source since. Searches, the details pane, the editor, the import and
// the caller identification work on it while ContactDBinMemory is on.
//
// The source is read on a thread of its own (ContactCopyWorker): the build
// makes a complete copy in a private database there and the window's thread
// installs it in one step; a refresh works on a snapshot of the copy and
// hands back only the contacts that changed or went, which the window's
// thread writes in one transaction. Readers on the window's thread therefore
// only ever see a complete copy.
#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class CSQLiteDB;
class MySqlContactSource;

// The copy's one connection; open from the end of the first build on.
extern CSQLiteDB contactMemoryDb;
// The newest change seen at the source, as a time and as the text read.
extern qint64 contactLastUpdate;
extern QString contactLastUpdateText;

// The copy's connection when it is open, else null.
CSQLiteDB* ContactMemoryCopy();

// The newest-change mark: a LastUpdate or data_ultimo_agg value taken when
// it is later than the one held.
struct ContactChangeMark {
    qint64 time = 0;
    QString text = QStringLiteral("1900-01-01 00:00:00");
    void Take(const QString& value);
};

// What the build and the refresh read of the settings, taken on the
// window's thread.
struct ContactCopySettings {
    int dbType = 0;
    QString addressBook;
    QString server, catalog, user, password, filter, connectionString;
    int maxContacts = 0;
    int caseMode = 0;
    int updateInterval = 0;
    int remoteMethod = 0;
    QString remoteServer, remotePort, remoteUser, remotePassword, remoteCatalog, remoteFilter;
    int remoteEnableEdit = 0;
    static ContactCopySettings FromAppSettings();
};

// A database image made by sqlite3_serialize.
using ContactCopyImage = std::shared_ptr<unsigned char>;

// A built copy, ready to be installed.
struct ContactCopyBuild {
    ContactCopyImage image;
    long long size = 0;
    ContactChangeMark mark;
    // The details pane on, and the refresh period in ms (0: none).
    bool details = false;
    int period = 0;
    QStringList log;   // (tag, text) pairs
    QStringList boxes; // texts for the operator, in order
};
// Reads the source and makes the copy (any thread).
ContactCopyBuild ReadContactCopy(const ContactCopySettings& settings);
// Opens the copy on what the build made, logs and shows what the build had
// to say and takes its mark (the window's thread). False when the copy could
// not be opened; the build then left nothing.
bool InstallContactCopy(const ContactCopyBuild& build);

// What a refresh found: the contacts to write (every column of the copy's
// row, and its extra numbers) and the contacts gone from the source.
struct ContactCopyChanges {
    struct Row {
        qint64 id = 0;
        QVariantList values;
        QList<QPair<QString, QString>> extra;
    };
    QList<Row> rows;
    QList<qint64> removed;
    ContactChangeMark mark;
    QStringList log; // (tag, text) pairs
};
// The copy as it is now, for a refresh (the window's thread); null when
// there is no copy.
ContactCopyImage SnapshotContactCopy(long long& size);
// Compares the source with the snapshot (any thread).
ContactCopyChanges ReadContactCopyChanges(const ContactCopySettings& settings, const ContactCopyImage& snapshot,
                                          long long size, const ContactChangeMark& mark);
// Writes what a refresh found into the copy in one transaction and takes its
// mark (the window's thread). True when a contact changed.
bool ApplyContactCopyChanges(const ContactCopyChanges& changes);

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
