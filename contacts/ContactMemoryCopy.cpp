#include "contacts/ContactMemoryCopy.h"

#include "contacts/ContactGlobals.h"
#include "contacts/ContactLdapImport.h"
#include "contacts/ContactRows.h"
#include "contacts/MySqlContactSource.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"

#include <QDateTime>
#include <QSet>

#include <algorithm>
#include <limits>
#include <optional>

#include <sqlite3.h>

CSQLiteDB contactMemoryDb;
qint64 contactLastUpdate = 0;
QString contactLastUpdateText = QStringLiteral("1900-01-01 00:00:00");

namespace {

bool g_open = false;

const QString kCreateContact = QStringLiteral(
    "CREATE TABLE 'Contact' ('ID' INTEGER PRIMARY KEY  NOT NULL , 'Name' TEXT,'SecondName' TEXT,'Company' TEXT,"
    "'PhoneNumber' TEXT,'Department' TEXT,'JobTitle' TEXT,'Notes' TEXT,'Flags' INTEGER DEFAULT 0,'Source' INTEGER "
    "DEFAULT 0, 'AdditionalLabel1' TEXT, 'AdditionalNumber1' TEXT, 'AdditionalLabel2' TEXT, 'AdditionalNumber2' TEXT, "
    "'AdditionalLabel3' TEXT, 'AdditionalNumber3' TEXT, 'AdditionalLabel4' TEXT, 'AdditionalNumber4' TEXT, "
    "'AdditionalLabel5' TEXT, 'AdditionalNumber5' TEXT);");
const QString kCreateAdditional =
    QStringLiteral("CREATE TABLE 'Additional' ('IDContact' INTEGER NOT NULL , 'Label' TEXT, 'Number' TEXT);");

const QString kLocalSelect = QStringLiteral(
    "SELECT ID, Name, SecondName, Company, Department, JobTitle, PhoneNumber, Notes, AdditionalLabel1, "
    "AdditionalNumber1, AdditionalLabel2, AdditionalNumber2, AdditionalLabel3, AdditionalNumber3, AdditionalLabel4, "
    "AdditionalNumber4, AdditionalLabel5, AdditionalNumber5, LastUpdate FROM Contact");

// One row of the local address book.
struct LocalRow {
    qint64 id = 0;
    ContactInfo contact;
    QString lastUpdate;
};

QString text(sqlite3_stmt* st, int column, int max)
{
    QString out;
    CSQLiteDB::copyText(out, sqlite3_column_text(st, column), max);
    return out;
}

// The current row; none when it has no ID or no number (it cannot be listed
// or dialled). A contact with a last name only is kept.
std::optional<LocalRow> readLocalRow(sqlite3_stmt* st)
{
    if (sqlite3_column_type(st, 0) == SQLITE_NULL || sqlite3_column_type(st, 6) == SQLITE_NULL)
        return std::nullopt;
    LocalRow r;
    r.id = sqlite3_column_int64(st, 0);
    ContactInfo& c = r.contact;
    c.firstName = text(st, 1, 254);
    c.lastName = text(st, 2, 254);
    c.company = text(st, 3, 254);
    c.department = text(st, 4, 254);
    c.jobTitle = text(st, 5, 254);
    c.phoneNumber = text(st, 6, kContactNumberMax);
    c.notes = text(st, 7, 8191);
    QString* extra[] = {&c.additionalLabel1, &c.additionalNumber1, &c.additionalLabel2, &c.additionalNumber2,
                        &c.additionalLabel3, &c.additionalNumber3, &c.additionalLabel4, &c.additionalNumber4,
                        &c.additionalLabel5, &c.additionalNumber5};
    for (int i = 0; i < 10; ++i)
        *extra[i] = text(st, 8 + i, 254);
    r.lastUpdate = text(st, 18, 254);
    ContactRows::ChangeCase(c, AppSettings.LowerUpperCaseContact);
    return r;
}

// Copies the rows of the address book that the statement reads; with
// onlyChanged, a row equal to the copy's is left alone. The number of rows
// written.
int copyRows(CSQLiteDB& book, int limit, bool onlyChanged)
{
    int written = 0, read = 0;
    // The build inserts every row with one prepared statement.
    const bool reuse = !onlyChanged && contactMemoryDb.prepare(ContactRows::InsertSql(true, false));
    while (read < limit && sqlite3_step(book.getStmt()) == SQLITE_ROW) {
        ++read;
        const std::optional<LocalRow> row = readLocalRow(book.getStmt());
        if (!row)
            continue;
        UpdateNewestChangeMark(row->lastUpdate);
        if (reuse) {
            sqlite3_stmt* insert = contactMemoryDb.getStmt();
            sqlite3_reset(insert);
            QVariantList values = ContactRows::Values(row->contact);
            values.prepend(row->id);
            if (contactMemoryDb.bind(values) && sqlite3_step(insert) == SQLITE_DONE)
                ++written;
            continue;
        }
        if (onlyChanged) {
            if (ContactRows::Read(contactMemoryDb, row->id) == row->contact)
                continue;
            ContactRows::Remove(contactMemoryDb, row->id);
        }
        if (ContactRows::Insert(contactMemoryDb, row->contact, row->id, false))
            ++written;
    }
    if (reuse)
        contactMemoryDb.finalize();
    return written;
}

// Removes from the copy the contacts of the address book that are gone from
// it (LDAP entries of the copy are not the address book's). The count removed.
int dropDeleted(const QSet<qint64>& present)
{
    QList<qint64> gone;
    if (contactMemoryDb.prepare(QStringLiteral("SELECT ID FROM Contact WHERE Source IS NOT 1"))) {
        while (sqlite3_step(contactMemoryDb.getStmt()) == SQLITE_ROW)
            if (const qint64 id = sqlite3_column_int64(contactMemoryDb.getStmt(), 0); !present.contains(id))
                gone << id;
        contactMemoryDb.finalize();
    }
    for (qint64 id : gone)
        RemoveCopiedContact(id);
    return int(gone.size());
}

// The IDs of the address book; none when they could not all be read (a
// partial read must not look like deletions).
std::optional<QSet<qint64>> localIds(CSQLiteDB& book)
{
    QSet<qint64> present;
    if (!book.prepare(QStringLiteral("SELECT ID FROM Contact")))
        return std::nullopt;
    int rc;
    while ((rc = sqlite3_step(book.getStmt())) == SQLITE_ROW)
        present.insert(sqlite3_column_int64(book.getStmt(), 0));
    book.finalize();
    if (rc != SQLITE_DONE)
        return std::nullopt;
    return present;
}

// The extra numbers of a MySQL contact as the copy holds them.
QList<QPair<QString, QString>> copiedExtra(qint64 id)
{
    QList<QPair<QString, QString>> out;
    const QString sql = QStringLiteral("SELECT Label, Number FROM Additional WHERE IDContact = ? ORDER BY rowid");
    if (contactMemoryDb.prepare(sql) && contactMemoryDb.bind({id}))
        while (sqlite3_step(contactMemoryDb.getStmt()) == SQLITE_ROW)
            out.append({contactMemoryDb.columnText(0), contactMemoryDb.columnText(1)});
    contactMemoryDb.finalize();
    return out;
}

// The extra numbers the copy keeps in Additional: the non-empty ones, with
// the case setting applied.
QList<QPair<QString, QString>> storedExtra(const MySqlContact& m)
{
    QList<QPair<QString, QString>> out;
    const int mode = AppSettings.LowerUpperCaseContact;
    for (const auto& [label, number] : m.extra) {
        if (number.isEmpty())
            continue;
        const auto cased = [mode](const QString& t) { return mode == 1 ? t.toLower() : mode == 2 ? t.toUpper() : t; };
        out.append({cased(label), cased(number)});
    }
    return out;
}

// Writes a MySQL contact into the copy in place of what it held under its
// ID; with onlyChanged nothing is written when the copy already agrees.
// True when the copy changed.
bool storeMySqlContact(const MySqlContact& m, bool onlyChanged)
{
    if (m.id >= kLdapIdBase) {
        AppLog(QStringLiteral("SyncMemoryCopy"),
               QStringLiteral("MySQL contact %1 not copied: its Id is in the range of the LDAP entries").arg(m.id));
        return false;
    }
    const QList<QPair<QString, QString>> extra = storedExtra(m);
    if (onlyChanged && ContactRows::Read(contactMemoryDb, m.id) == m.contact && copiedExtra(m.id) == extra)
        return false;
    RemoveCopiedContact(m.id);
    const bool ok = ContactRows::Insert(contactMemoryDb, m.contact, m.id, false).has_value();
    for (const auto& [label, number] : extra)
        contactMemoryDb.execute(QStringLiteral("INSERT INTO Additional (IDContact, Label, Number) VALUES (?, ?, ?)"),
                                {m.id, label, number});
    return ok;
}

int maxContacts();

// The MySQL import of the build: false when the directory answered the
// connection but not the query (the build then ends).
bool buildFromMySql()
{
    MySqlContactSource source;
    if (!source.Connect()) {
        AppLog(QStringLiteral("BuildMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return true;
    }
    QList<MySqlContact> contacts;
    if (!source.ReadContacts(contacts, maxContacts())) {
        AppLog(QStringLiteral("BuildMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return false;
    }
    contactMemoryDb.execute(QStringLiteral("BEGIN"));
    for (const MySqlContact& m : contacts) {
        UpdateNewestChangeMark(m.lastUpdate);
        storeMySqlContact(m, false);
    }
    contactMemoryDb.execute(QStringLiteral("COMMIT"));
    return true;
}

bool syncFromMySql()
{
    MySqlContactSource source;
    if (!source.Connect()) {
        AppLog(QStringLiteral("SyncMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return false;
    }
    // Rows stamped in the newest second seen are read again: they may have
    // changed after they were read.
    QList<MySqlContact> contacts;
    QSet<qint64> ids;
    if (!source.ReadContacts(contacts, maxContacts(), contactLastUpdateText) || !source.ReadIds(ids)) {
        AppLog(QStringLiteral("SyncMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return false;
    }
    int changed = 0;
    contactMemoryDb.execute(QStringLiteral("BEGIN"));
    for (const MySqlContact& m : contacts) {
        UpdateNewestChangeMark(m.lastUpdate);
        if (storeMySqlContact(m, true))
            ++changed;
    }
    changed += dropDeleted(ids);
    contactMemoryDb.execute(QStringLiteral("COMMIT"));
    return changed > 0;
}

// The LDAP address book beside the main source.
void importRemoteBook()
{
    if (AppSettings.RemoteAddrBookMethod != 1)
        return;
    QString server = AppSettings.RemoteAddrBookServer;
    if (!AppSettings.RemoteAddrBookPort.isEmpty())
        server += QStringLiteral(":") + AppSettings.RemoteAddrBookPort;
    ImportLdap(contactMemoryDb, server, AppSettings.RemoteAddrBookUsername, AppSettings.RemoteAddrBookPassword,
               AppSettings.RemoteAddrBookCatalog, AppSettings.RemoteAddrBookFilter,
               AppSettings.RemoteAddrBookEnableEdit);
}

bool buildFromLocalBook()
{
    CSQLiteDB book;
    if (!book.open(addressBookPath))
        return false;
    if (book.prepare(kLocalSelect)) {
        contactMemoryDb.execute(QStringLiteral("BEGIN"));
        copyRows(book, std::numeric_limits<int>::max(), false);
        contactMemoryDb.execute(QStringLiteral("COMMIT"));
    }
    book.finalize();
    book.close();
    return true;
}

int maxContacts() { return std::clamp(AppSettings.MaxContacts, 0, kMaxContactsCap); }

} // namespace

CSQLiteDB* ContactMemoryCopy() { return g_open ? &contactMemoryDb : nullptr; }

void UpdateNewestChangeMark(const QString& value)
{
    if (value.size() < 19)
        return;
    const QString stamp = value.left(19);
    // Stamps of one form order as their texts do: only a later one is parsed.
    if (contactLastUpdate != 0 && stamp <= contactLastUpdateText.left(19))
        return;
    QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return;
    const qint64 secs = t.toSecsSinceEpoch();
    if (secs > contactLastUpdate) {
        contactLastUpdate = secs;
        contactLastUpdateText = value.left(254);
    }
}

int BuildMemoryCopy()
{
    if (g_open || !contactMemoryDb.open(QStringLiteral(":memory:")))
        return 0;
    g_open = true;
    contactDetailsEnabled = 0;
    contactMemoryDb.execute(kCreateContact);
    contactMemoryDb.execute(kCreateAdditional);
    contactLastUpdate = 0;
    contactLastUpdateText = QStringLiteral("1900-01-01 00:00:00");

    // The SQL Server source is read directly: the copy takes nothing from it.
    switch (AppSettings.Contact_dbType) {
    case DbTypeLocal:
        if (!buildFromLocalBook())
            return 0; // the details pane stays off, nothing to refresh from
        break;
    case DbTypeMySql:
        if (!buildFromMySql())
            return 0;
        break;
    case DbTypeLdap:
        // The directory is the whole copy: no details, no refresh, no
        // second directory.
        ImportLdap(contactMemoryDb, AppSettings.Contact_dbServer, AppSettings.Contact_dbUsername,
                   AppSettings.Contact_dbPassword, AppSettings.Contact_dbCatalog, AppSettings.Contact_dbFilter, 1);
        return 0;
    default:
        break;
    }
    importRemoteBook();
    contactDetailsEnabled = 1;
    return AppSettings.UpdateIntervalContactDBinMemory > 0 ? AppSettings.UpdateIntervalContactDBinMemory * 1000 : 0;
}

bool SyncMemoryCopy()
{
    if (!g_open)
        return false;
    if (AppSettings.Contact_dbType == DbTypeMySql)
        return syncFromMySql();
    if (AppSettings.Contact_dbType != DbTypeLocal)
        return false;
    CSQLiteDB book;
    if (!book.open(addressBookPath))
        return false;
    int changed = 0;
    // Rows stamped in the newest second seen may have changed after it was
    // read: they are read again and written only when they differ.
    if (book.prepare(kLocalSelect + QStringLiteral(" WHERE LastUpdate >= ? ORDER BY LastUpdate LIMIT ?")) &&
        book.bind({contactLastUpdateText.left(19), maxContacts()})) {
        contactMemoryDb.execute(QStringLiteral("BEGIN"));
        changed += copyRows(book, maxContacts(), true);
        book.finalize();
        if (const std::optional<QSet<qint64>> ids = localIds(book))
            changed += dropDeleted(*ids);
        contactMemoryDb.execute(QStringLiteral("COMMIT"));
    }
    book.finalize();
    book.close();
    return changed > 0;
}

QString LocalAddressBookPath()
{
    return AppSettings.Contact_dbType == DbTypeLdap ? DefaultAddressBookPath() : addressBookPath;
}

void RemoveCopiedContact(qint64 id)
{
    ContactRows::Remove(contactMemoryDb, id);
    contactMemoryDb.execute(QStringLiteral("DELETE FROM Additional WHERE IDContact = ?"), {id});
}

bool CopyMySqlContact(MySqlContactSource& source, qint64 id)
{
    if (!g_open)
        return true;
    std::optional<MySqlContact> contact;
    if (!source.ReadContact(id, contact))
        return false;
    if (!contact) {
        RemoveCopiedContact(id);
        return true;
    }
    return storeMySqlContact(*contact, false);
}

void ResetMemoryCopy()
{
    if (g_open) {
        contactMemoryDb.finalize();
        contactMemoryDb.close();
    }
    g_open = false;
    contactLastUpdate = 0;
    contactLastUpdateText = QStringLiteral("1900-01-01 00:00:00");
    contactDetailsEnabled = 1;
}
