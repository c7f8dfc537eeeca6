/*
 * Fetches directory entries over LDAP and turns them into BLF table entries in two separate steps.
 * FetchLdapEntries connects, binds, searches and fills a list of rows without seeing the table.
 * AppendLdapRows then adds those rows, so a caller can stop between the two when the fetch returns
 * false.
 */
#include "blf/LdapImport.h"

#include "platform/LdapClient.h"

QString LdapImportUri(const LdapImportSource& source, bool* startTls)
{
    QString host = source.server.trimmed();
    QString scheme = QStringLiteral("ldap");
    bool upgrade = false;
    if (host.startsWith(QStringLiteral("ldaps://"), Qt::CaseInsensitive)) {
        scheme = QStringLiteral("ldaps");
        host = host.mid(8);
    } else if (host.startsWith(QStringLiteral("ldap://"), Qt::CaseInsensitive)) {
        upgrade = true;
        host = host.mid(7);
    }
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    int port = source.port.trimmed().toInt();
    if (port <= 0)
        port = scheme == QStringLiteral("ldaps") ? 636 : 389;
    if (startTls)
        *startTls = upgrade;
    return scheme + QStringLiteral("://") + host + QStringLiteral(":") + QString::number(port);
}

bool FetchLdapEntries(const LdapImportSource& source, QList<BLFInfo>& rows, QString* error)
{
    // Cleared before anything can fail, so rows left from an earlier fetch do not survive a failed
    // one.
    rows.clear();
    auto fail = [error](const QString& text, const LdapClient& client) {
        if (error)
            *error = client.Error().isEmpty() ? text : text + QStringLiteral(" (") + client.Error() + QStringLiteral(")");
        return false;
    };
    bool startTls = false;
    const QString uri = LdapImportUri(source, &startTls);
    LdapClient client;
    if (!client.Connect(uri, startTls))
        return fail(QStringLiteral("LDAP connection Fail"), client);
    const bool bound = source.bindName.isEmpty() ? client.AnonymousBind()
                                                 : client.SimpleBind(source.bindName, source.password);
    if (!bound)
        return fail(QStringLiteral("LDAP binding Fail"), client);
    const QString filter = source.filter.trimmed().isEmpty() ? QStringLiteral("(objectClass=inetOrgPerson)")
                                                             : source.filter;
    QList<LdapClient::Entry> entries;
    if (!client.Search(source.base, filter, {QStringLiteral("cn"), QStringLiteral("sn"), QStringLiteral("telephoneNumber")},
                       entries))
        return fail(QStringLiteral("LDAP Entry Search FAIL"), client);
    // The search itself succeeded here, so a fresh client is passed instead of the session's,
    // whose Error would otherwise be appended.
    if (entries.isEmpty())
        return fail(QStringLiteral("LDAP No Entry found"), LdapClient());
    for (const LdapClient::Entry& e : entries) {
        // Takes the first value of an attribute that may have several and cuts it to BlfTextMax
        // characters.
        auto first = [&e](const char* name) { return e.value(QString::fromLatin1(name)).value(0).left(BlfTextMax); };
        rows.append(BLFInfo{first("telephonenumber"), first("cn"), first("sn")});
    }
    return true;
}

void AppendLdapRows(BlfConfigTableRecord& table, const QList<BLFInfo>& rows, const BlfImportOptions& options)
{
    // A changed copy, because the second label stays switched off for imported entries whatever
    // the caller's options say.
    BlfImportOptions o = options;
    o.ShowLabel2 = false;
    // Once the table holds BlfLimit() entries, the remaining rows are passed over without an
    // error.
    for (const BLFInfo& row : rows)
        if (table.count < BlfLimit())
            table.entries[table.count++] = MakeImportedEntry(row, o);
}
