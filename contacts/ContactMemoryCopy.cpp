#include "contacts/ContactMemoryCopy.h"

#include "contacts/ContactGlobals.h"
#include "contacts/ContactLdapImport.h"
#include "contacts/ContactRows.h"
#include "contacts/MySqlContactSource.h"
#include "contacts/SqlServerContacts.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "platform/MessageBox.h"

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

// A build or a refresh at work on its private database.
struct Work {
    const ContactCopySettings& settings;
    CSQLiteDB& copy;
    ContactChangeMark mark;
    QStringList log;
    // The contacts a refresh wrote or removed.
    QSet<qint64> changed;
    QList<qint64> removed;

    void Log(const QString& tag, const QString& text) { log << tag << text; }
};

int maxContacts(const ContactCopySettings& s) { return std::clamp(s.maxContacts, 0, kMaxContactsCap); }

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
std::optional<LocalRow> readLocalRow(sqlite3_stmt* st, int caseMode)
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
    ContactRows::ChangeCase(c, caseMode);
    return r;
}

void removeContact(CSQLiteDB& copy, qint64 id)
{
    ContactRows::Remove(copy, id);
    copy.execute(QStringLiteral("DELETE FROM Additional WHERE IDContact = ?"), {id});
}

// Writes a contact in place of what the copy held under its ID; with
// onlyChanged nothing is written when the copy already agrees. True when
// the copy changed.
bool storeContact(Work& w, qint64 id, const ContactInfo& c, bool onlyChanged)
{
    if (onlyChanged && ContactRows::Read(w.copy, id) == c)
        return false;
    if (onlyChanged)
        removeContact(w.copy, id);
    if (!ContactRows::Insert(w.copy, c, id, false))
        return false;
    w.changed.insert(id);
    return true;
}

// Copies the rows of the address book that the statement reads; with
// onlyChanged, a row equal to the copy's is left alone.
void copyRows(Work& w, CSQLiteDB& book, int limit, bool onlyChanged)
{
    int read = 0;
    // The build inserts every row with one prepared statement.
    const bool reuse = !onlyChanged && w.copy.prepare(ContactRows::InsertSql(true, false));
    while (read < limit && sqlite3_step(book.getStmt()) == SQLITE_ROW) {
        ++read;
        const std::optional<LocalRow> row = readLocalRow(book.getStmt(), w.settings.caseMode);
        if (!row)
            continue;
        w.mark.Take(row->lastUpdate);
        if (reuse) {
            sqlite3_stmt* insert = w.copy.getStmt();
            sqlite3_reset(insert);
            QVariantList values = ContactRows::Values(row->contact);
            values.prepend(row->id);
            if (w.copy.bind(values))
                sqlite3_step(insert);
            continue;
        }
        storeContact(w, row->id, row->contact, onlyChanged);
    }
    if (reuse)
        w.copy.finalize();
}

// Removes from the copy the contacts of the source that are gone from it
// (LDAP entries of the copy are not the source's).
void dropDeleted(Work& w, const QSet<qint64>& present)
{
    QList<qint64> gone;
    if (w.copy.prepare(QStringLiteral("SELECT ID FROM Contact WHERE Source IS NOT 1"))) {
        while (sqlite3_step(w.copy.getStmt()) == SQLITE_ROW)
            if (const qint64 id = sqlite3_column_int64(w.copy.getStmt(), 0); !present.contains(id))
                gone << id;
        w.copy.finalize();
    }
    for (qint64 id : gone) {
        removeContact(w.copy, id);
        w.changed.remove(id);
        w.removed << id;
    }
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

// The extra numbers of a contact as a copy holds them.
QList<QPair<QString, QString>> copiedExtra(CSQLiteDB& copy, qint64 id)
{
    QList<QPair<QString, QString>> out;
    const QString sql = QStringLiteral("SELECT Label, Number FROM Additional WHERE IDContact = ? ORDER BY rowid");
    if (copy.prepare(sql) && copy.bind({id}))
        while (sqlite3_step(copy.getStmt()) == SQLITE_ROW)
            out.append({copy.columnText(0), copy.columnText(1)});
    copy.finalize();
    return out;
}

// The extra numbers the copy keeps in Additional: the non-empty ones, with
// the case setting applied.
QList<QPair<QString, QString>> storedExtra(const MySqlContact& m, int mode)
{
    QList<QPair<QString, QString>> out;
    for (const auto& [label, number] : m.extra) {
        if (number.isEmpty())
            continue;
        const auto cased = [mode](const QString& t) { return mode == 1 ? t.toLower() : mode == 2 ? t.toUpper() : t; };
        out.append({cased(label), cased(number)});
    }
    return out;
}

void insertExtra(CSQLiteDB& copy, qint64 id, const QList<QPair<QString, QString>>& extra)
{
    for (const auto& [label, number] : extra)
        copy.execute(QStringLiteral("INSERT INTO Additional (IDContact, Label, Number) VALUES (?, ?, ?)"),
                     {id, label, number});
}

// Writes a MySQL contact into the copy in place of what it held under its
// ID; with onlyChanged nothing is written when the copy already agrees.
// True when the copy changed.
bool storeMySqlContact(CSQLiteDB& copy, const MySqlContact& m, int caseMode, bool onlyChanged, QStringList& log)
{
    if (m.id >= kLdapIdBase) {
        log << QStringLiteral("SyncMemoryCopy")
            << QStringLiteral("MySQL contact %1 not copied: its Id is in the range of the LDAP entries").arg(m.id);
        return false;
    }
    const QList<QPair<QString, QString>> extra = storedExtra(m, caseMode);
    if (onlyChanged && ContactRows::Read(copy, m.id) == m.contact && copiedExtra(copy, m.id) == extra)
        return false;
    removeContact(copy, m.id);
    const bool ok = ContactRows::Insert(copy, m.contact, m.id, false).has_value();
    insertExtra(copy, m.id, extra);
    return ok;
}

bool connectMySql(MySqlContactSource& source, const ContactCopySettings& s)
{
    return source.Connect(s.server, s.user, s.password, s.catalog);
}

// The MySQL import of the build: false when the directory answered the
// connection but not the query (the build then ends).
bool buildFromMySql(Work& w)
{
    MySqlContactSource source;
    if (!connectMySql(source, w.settings)) {
        w.Log(QStringLiteral("BuildMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return true;
    }
    QList<MySqlContact> contacts;
    if (!source.ReadContacts(contacts, maxContacts(w.settings))) {
        w.Log(QStringLiteral("BuildMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return false;
    }
    w.copy.execute(QStringLiteral("BEGIN"));
    for (const MySqlContact& m : contacts) {
        w.mark.Take(m.lastUpdate);
        storeMySqlContact(w.copy, m, w.settings.caseMode, false, w.log);
    }
    w.copy.execute(QStringLiteral("COMMIT"));
    return true;
}

void syncFromMySql(Work& w)
{
    MySqlContactSource source;
    if (!connectMySql(source, w.settings)) {
        w.Log(QStringLiteral("SyncMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return;
    }
    // Rows stamped in the newest second seen are read again: they may have
    // changed after they were read.
    QList<MySqlContact> contacts;
    QSet<qint64> ids;
    if (!source.ReadContacts(contacts, maxContacts(w.settings), w.mark.text) || !source.ReadIds(ids)) {
        w.Log(QStringLiteral("SyncMemoryCopy"), QStringLiteral("MySQL: ") + source.Error());
        return;
    }
    w.copy.execute(QStringLiteral("BEGIN"));
    for (const MySqlContact& m : contacts) {
        w.mark.Take(m.lastUpdate);
        if (storeMySqlContact(w.copy, m, w.settings.caseMode, true, w.log))
            w.changed.insert(m.id);
    }
    dropDeleted(w, ids);
    w.copy.execute(QStringLiteral("COMMIT"));
}

// The SQL Server directory: its contacts under their IDs, as received.
// onlyChanged: a refresh, which writes only the contacts that differ and
// drops those gone from the directory. False when the directory could not
// be read.
bool copySqlServer(Work& w, bool onlyChanged)
{
    const QString tag = onlyChanged ? QStringLiteral("SyncMemoryCopy") : QStringLiteral("BuildMemoryCopy");
    std::vector<SqlServerContacts::SourceContact> contacts;
    QSet<qint64> ids;
    QString error;
    const SqlServerContacts::Login login{w.settings.user, w.settings.password, w.settings.connectionString};
    if (!SqlServerContacts::ReadForCopy(login, maxContacts(w.settings), contacts, ids, error)) {
        w.Log(tag, QStringLiteral("SQL Server: ") + error);
        return false;
    }
    w.copy.execute(QStringLiteral("BEGIN"));
    for (const SqlServerContacts::SourceContact& c : contacts) {
        if (c.id >= kLdapIdBase) {
            w.Log(tag, QStringLiteral("SQL Server contact %1 not copied: its ID is in the range of the LDAP entries")
                           .arg(c.id));
            continue;
        }
        storeContact(w, c.id, c.contact, onlyChanged);
    }
    if (onlyChanged)
        dropDeleted(w, ids);
    w.copy.execute(QStringLiteral("COMMIT"));
    return true;
}

void syncFromLocalBook(Work& w)
{
    CSQLiteDB book;
    if (!book.open(w.settings.addressBook))
        return;
    // Rows stamped in the newest second seen may have changed after it was
    // read: they are read again and written only when they differ.
    const int limit = maxContacts(w.settings);
    if (book.prepare(kLocalSelect + QStringLiteral(" WHERE LastUpdate >= ? ORDER BY LastUpdate LIMIT ?")) &&
        book.bind({w.mark.text.left(19), limit})) {
        w.copy.execute(QStringLiteral("BEGIN"));
        copyRows(w, book, limit, true);
        book.finalize();
        if (const std::optional<QSet<qint64>> ids = localIds(book))
            dropDeleted(w, *ids);
        w.copy.execute(QStringLiteral("COMMIT"));
    }
    book.finalize();
    book.close();
}

bool buildFromLocalBook(Work& w)
{
    CSQLiteDB book;
    if (!book.open(w.settings.addressBook))
        return false;
    if (book.prepare(kLocalSelect)) {
        w.copy.execute(QStringLiteral("BEGIN"));
        copyRows(w, book, std::numeric_limits<int>::max(), false);
        w.copy.execute(QStringLiteral("COMMIT"));
    }
    book.finalize();
    book.close();
    return true;
}

// The LDAP import; its failures go to the operator once the copy is
// installed.
void importLdap(Work& w, QStringList& boxes, const QString& server, const QString& user, const QString& password,
                const QString& base, const QString& filter, int flags)
{
    ImportLdap(w.copy, server, user, password, base, filter, flags,
               [&w, &boxes](const QString& box, const QString& line) {
                   w.Log(QStringLiteral("ImportLdap"), line);
                   boxes << box;
               });
}

// The LDAP address book beside the main source.
void importRemoteBook(Work& w, QStringList& boxes)
{
    const ContactCopySettings& s = w.settings;
    if (s.remoteMethod != 1)
        return;
    QString server = s.remoteServer;
    if (!s.remotePort.isEmpty())
        server += QStringLiteral(":") + s.remotePort;
    importLdap(w, boxes, server, s.remoteUser, s.remotePassword, s.remoteCatalog, s.remoteFilter, s.remoteEnableEdit);
}

// A private in-memory database, on a serialized image when one is given.
bool openPrivate(CSQLiteDB& db, const ContactCopyImage& image, long long size)
{
    if (!db.open(QStringLiteral(":memory:")))
        return false;
    if (!image)
        return true;
    auto* data = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(size)));
    if (!data) {
        db.close();
        return false;
    }
    std::copy(image.get(), image.get() + size, data);
    if (sqlite3_deserialize(db.getDb(), "main", data, size, size,
                            SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE) != SQLITE_OK) {
        db.close();
        return false;
    }
    return true;
}

ContactCopyImage serialize(CSQLiteDB& db, long long& size)
{
    sqlite3_int64 n = 0;
    unsigned char* data = sqlite3_serialize(db.getDb(), "main", &n, 0);
    size = data ? n : 0;
    return ContactCopyImage(data, [](unsigned char* p) { sqlite3_free(p); });
}

// Every column of the copy's row of that ID, in the table's order.
QVariantList rowValues(CSQLiteDB& copy, qint64 id)
{
    QVariantList values;
    if (copy.prepare(QStringLiteral("SELECT * FROM Contact WHERE ID = ?")) && copy.bind({id}) &&
        sqlite3_step(copy.getStmt()) == SQLITE_ROW) {
        sqlite3_stmt* st = copy.getStmt();
        for (int i = 0, n = sqlite3_column_count(st); i < n; ++i) {
            switch (sqlite3_column_type(st, i)) {
            case SQLITE_NULL:
                values << QVariant();
                break;
            case SQLITE_INTEGER:
                values << qint64(sqlite3_column_int64(st, i));
                break;
            default:
                values << copy.columnText(i);
            }
        }
    }
    copy.finalize();
    return values;
}

} // namespace

void ContactChangeMark::Take(const QString& value)
{
    if (value.size() < 19)
        return;
    const QString stamp = value.left(19);
    // Stamps of one form order as their texts do: only a later one is parsed.
    if (time != 0 && stamp <= text.left(19))
        return;
    QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!t.isValid())
        return;
    const qint64 secs = t.toSecsSinceEpoch();
    if (secs > time) {
        time = secs;
        text = value.left(254);
    }
}

ContactCopySettings ContactCopySettings::FromAppSettings()
{
    ContactCopySettings s;
    const AppSettingsRecord& a = AppSettings;
    s.dbType = a.Contact_dbType;
    s.addressBook = addressBookPath;
    s.server = a.Contact_dbServer;
    s.catalog = a.Contact_dbCatalog;
    s.user = a.Contact_dbUsername;
    s.password = a.Contact_dbPassword;
    s.filter = a.Contact_dbFilter;
    s.connectionString = a.contactConnectionString;
    s.maxContacts = a.MaxContacts;
    s.caseMode = a.LowerUpperCaseContact;
    s.updateInterval = a.UpdateIntervalContactDBinMemory;
    s.remoteMethod = a.RemoteAddrBookMethod;
    s.remoteServer = a.RemoteAddrBookServer;
    s.remotePort = a.RemoteAddrBookPort;
    s.remoteUser = a.RemoteAddrBookUsername;
    s.remotePassword = a.RemoteAddrBookPassword;
    s.remoteCatalog = a.RemoteAddrBookCatalog;
    s.remoteFilter = a.RemoteAddrBookFilter;
    s.remoteEnableEdit = a.RemoteAddrBookEnableEdit;
    return s;
}

CSQLiteDB* ContactMemoryCopy() { return g_open ? &contactMemoryDb : nullptr; }

void UpdateNewestChangeMark(const QString& value)
{
    ContactChangeMark mark{contactLastUpdate, contactLastUpdateText};
    mark.Take(value);
    contactLastUpdate = mark.time;
    contactLastUpdateText = mark.text;
}

ContactCopyBuild ReadContactCopy(const ContactCopySettings& settings)
{
    ContactCopyBuild out;
    CSQLiteDB copy;
    if (!openPrivate(copy, nullptr, 0)) {
        out.log << QStringLiteral("BuildMemoryCopy") << QStringLiteral("The in-memory copy could not be opened");
        return out;
    }
    Work w{settings, copy, {}, {}, {}, {}};
    copy.execute(kCreateContact);
    copy.execute(kCreateAdditional);

    bool complete = true;
    switch (settings.dbType) {
    case DbTypeLocal:
        // Without the address book the details pane stays off and nothing is
        // refreshed.
        complete = buildFromLocalBook(w);
        break;
    case DbTypeMySql:
        complete = buildFromMySql(w);
        break;
    case DbTypeSqlServer:
        // An unreachable directory leaves the copy without its contacts; the
        // refresh brings them once it answers.
        copySqlServer(w, false);
        break;
    case DbTypeLdap:
        // The directory is the whole copy: no details, no refresh, no
        // second directory.
        importLdap(w, out.boxes, settings.server, settings.user, settings.password, settings.catalog, settings.filter,
                   1);
        complete = false;
        break;
    default:
        break;
    }
    if (complete) {
        importRemoteBook(w, out.boxes);
        out.details = true;
        out.period = settings.updateInterval > 0 ? settings.updateInterval * 1000 : 0;
    }
    copy.finalize();
    out.image = serialize(copy, out.size);
    copy.close();
    out.mark = w.mark;
    out.log += w.log;
    return out;
}

bool InstallContactCopy(const ContactCopyBuild& build)
{
    for (qsizetype i = 0; i + 1 < build.log.size(); i += 2)
        AppLog(build.log[i], build.log[i + 1]);
    if (g_open || !build.image)
        return false;
    if (!openPrivate(contactMemoryDb, build.image, build.size))
        return false;
    g_open = true;
    contactLastUpdate = build.mark.time;
    contactLastUpdateText = build.mark.text;
    contactDetailsEnabled = build.details ? 1 : 0;
    for (const QString& box : build.boxes)
        ::MessageBox(nullptr, box, QStringLiteral(QV_PRODUCT_NAME), MB_OK);
    return true;
}

ContactCopyImage SnapshotContactCopy(long long& size)
{
    size = 0;
    if (!g_open)
        return nullptr;
    return serialize(contactMemoryDb, size);
}

ContactCopyChanges ReadContactCopyChanges(const ContactCopySettings& settings, const ContactCopyImage& snapshot,
                                          long long size, const ContactChangeMark& mark)
{
    ContactCopyChanges out;
    out.mark = mark;
    CSQLiteDB copy;
    if (!snapshot || !openPrivate(copy, snapshot, size))
        return out;
    Work w{settings, copy, mark, {}, {}, {}};
    switch (settings.dbType) {
    case DbTypeLocal:
        syncFromLocalBook(w);
        break;
    case DbTypeMySql:
        syncFromMySql(w);
        break;
    case DbTypeSqlServer:
        copySqlServer(w, true);
        break;
    default:
        break;
    }
    for (qint64 id : std::as_const(w.changed)) {
        ContactCopyChanges::Row row;
        row.id = id;
        row.values = rowValues(copy, id);
        row.extra = copiedExtra(copy, id);
        if (!row.values.isEmpty())
            out.rows << row;
    }
    out.removed = w.removed;
    out.mark = w.mark;
    out.log = w.log;
    copy.finalize();
    copy.close();
    return out;
}

bool ApplyContactCopyChanges(const ContactCopyChanges& changes)
{
    for (qsizetype i = 0; i + 1 < changes.log.size(); i += 2)
        AppLog(changes.log[i], changes.log[i + 1]);
    if (!g_open)
        return false;
    if (changes.mark.time > contactLastUpdate) {
        contactLastUpdate = changes.mark.time;
        contactLastUpdateText = changes.mark.text;
    }
    if (changes.rows.isEmpty() && changes.removed.isEmpty())
        return false;
    contactMemoryDb.finalize();
    contactMemoryDb.execute(QStringLiteral("BEGIN"));
    for (qint64 id : changes.removed)
        RemoveCopiedContact(id);
    for (const ContactCopyChanges::Row& row : changes.rows) {
        RemoveCopiedContact(row.id);
        QStringList marks;
        for (qsizetype i = 0; i < row.values.size(); ++i)
            marks << QStringLiteral("?");
        contactMemoryDb.execute(QStringLiteral("INSERT INTO Contact VALUES (") + marks.join(QLatin1Char(',')) +
                                    QLatin1Char(')'),
                                row.values);
        insertExtra(contactMemoryDb, row.id, row.extra);
    }
    contactMemoryDb.execute(QStringLiteral("COMMIT"));
    return true;
}

QString LocalAddressBookPath()
{
    return AppSettings.Contact_dbType == DbTypeLdap ? DefaultAddressBookPath() : addressBookPath;
}

void RemoveCopiedContact(qint64 id) { removeContact(contactMemoryDb, id); }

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
    QStringList log;
    const bool ok = storeMySqlContact(contactMemoryDb, *contact, AppSettings.LowerUpperCaseContact, false, log);
    for (qsizetype i = 0; i + 1 < log.size(); i += 2)
        AppLog(log[i], log[i + 1]);
    return ok;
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
