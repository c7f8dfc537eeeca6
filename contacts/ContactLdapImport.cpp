/*
 * Connects to a directory, binds, searches and appends the entries found to the Contact table of
 * the copy. The first step that fails ends the import through refuse, so the table is untouched
 * until a search has returned at least one entry. The ID query and the insert share the one
 * statement of the CSQLiteDB, which is why the first is finalized before the second is prepared.
 */
#include "contacts/ContactLdapImport.h"

#include "blf/LdapImport.h"
#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"
#include "platform/LdapClient.h"
#include "platform/MessageBox.h"

#include <sqlite3.h>

namespace {

// The session's URI and whether StartTLS upgrades it.
QString sessionUri(const QString& server, bool* startTls)
{
    const QString text = server.left(253).trimmed();
    *startTls = false;
    if (text.startsWith(QStringLiteral("ldapi://"), Qt::CaseInsensitive))
        return text;
    // A trailing ":port" after the host (not the colon of a scheme).
    const qsizetype schemeEnd = text.indexOf(QStringLiteral("://"));
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    LdapImportSource source;
    source.server = text;
    if (colon > 0 && (schemeEnd < 0 || colon > schemeEnd + 2)) {
        source.server = text.left(colon);
        source.port = text.mid(colon + 1);
    }
    return LdapImportUri(source, startTls);
}

qint64 nextLdapId(CSQLiteDB& copy)
{
    qint64 next = kLdapIdBase;
    // MAX over no rows still returns one row, holding NULL; without the type check it would read
    // as 0 and the IDs would start at 1. With 2000000004 as the highest, the next is 2000000005.
    if (copy.prepare(QStringLiteral("SELECT MAX(ID) FROM Contact WHERE ID >= ?")) && copy.bind({kLdapIdBase}) &&
        sqlite3_step(copy.getStmt()) == SQLITE_ROW && sqlite3_column_type(copy.getStmt(), 0) != SQLITE_NULL)
        next = sqlite3_column_int64(copy.getStmt(), 0) + 1;
    copy.finalize();
    return next;
}

// Gives the -1 of a failed import. The client's error text goes into the log line only, and with a
// callback set nothing is logged or shown here.
int refuse(const QString& text, const LdapClient& client, const LdapImportFailed& failed)
{
    const QString detail = client.Error().isEmpty() ? QString() : QStringLiteral(": ") + client.Error();
    if (failed) {
        failed(text, text + detail);
        return -1;
    }
    AppLog(QStringLiteral("ImportLdap"), text + detail);
    ::MessageBox(nullptr, text, QStringLiteral(QV_PRODUCT_NAME), MB_OK);
    return -1;
}

} // namespace

int ImportLdap(CSQLiteDB& copy, const QString& server, const QString& user, const QString& password,
               const QString& base, const QString& filter, int flags, const LdapImportFailed& failed)
{
    bool startTls = false;
    const QString uri = sessionUri(server, &startTls);
    LdapClient client;
    if (!client.Connect(uri, startTls)) {
        // The choice of message depends on the wording of the client's error, so the two must
        // change together.
        const bool noSession = client.Error().startsWith(QStringLiteral("Cannot open a session"));
        return refuse(noSession ? QStringLiteral("LDAP init Fail") : QStringLiteral("LDAP connection Fail"), client,
                      failed);
    }
    const bool bound = user.isEmpty() ? client.NegotiatedBind() : client.SimpleBind(user, password);
    if (!bound)
        return refuse(QStringLiteral("LDAP binding Fail"), client, failed);
    QList<LdapClient::Entry> entries;
    const QString query = filter.trimmed().isEmpty() ? QStringLiteral("(objectClass=inetOrgPerson)") : filter;
    if (!client.Search(base, query,
                       {QStringLiteral("cn"), QStringLiteral("sn"), QStringLiteral("telephoneNumber"),
                        QStringLiteral("company"), QStringLiteral("department"), QStringLiteral("mobile")},
                       entries))
        return refuse(QStringLiteral("LDAP Entry Search FAIL"), client, failed);
    client.Close();
    // A fresh client is passed so that no error text of the finished session is added.
    if (entries.isEmpty())
        return refuse(QStringLiteral("LDAP No Entry found"), LdapClient(), failed);

    qint64 id = nextLdapId(copy);
    int added = 0;
    // One transaction spares a commit per entry.
    copy.execute(QStringLiteral("BEGIN"));
    if (copy.prepare(QStringLiteral("INSERT INTO Contact (ID, Name, SecondName, PhoneNumber, Company, Department, "
                                    "AdditionalLabel1, AdditionalNumber1, Flags, Source) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, 1)"))) {
        for (const LdapClient::Entry& e : entries) {
            const auto first = [&e](const char* name) {
                // Attributes are looked up in lower case; a missing one gives an empty text, and
                // of several values the first is kept.
                return e.value(QString::fromLatin1(name).toLower()).value(0).left(255);
            };
            const QString mobile = first("mobile");
            // SQLite refuses new bindings on a statement that has been stepped until it is reset.
            sqlite3_reset(copy.getStmt());
            if (copy.bind({id, first("cn"), first("sn"), first("telephoneNumber"), first("company"),
                           first("department"), mobile.isEmpty() ? QString() : QStringLiteral("mobile"), mobile,
                           flags}) &&
                sqlite3_step(copy.getStmt()) == SQLITE_DONE) {
                // A row that fails is skipped without ending the import: it is not counted and its
                // ID goes to the next entry.
                ++added;
                ++id;
            }
        }
    }
    copy.finalize();
    copy.execute(QStringLiteral("COMMIT"));
    return added;
}
