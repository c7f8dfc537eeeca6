// The import of BLF entries from an LDAP directory: every entry a subtree
// search finds becomes one new entry, its telephone number the extension, its
// common name the first label and its surname the second. The search is done
// before the table is touched: a directory that cannot be reached, refuses the
// bind or the search changes nothing.
#pragma once

#include "blf/BlfCsvFile.h"

#include <QList>
#include <QString>

struct LdapImportSource {
    QString server;   // host name or address, or an ldap:// or ldaps:// URI
    QString port;     // decimal text; empty or 0: 389 (636 for ldaps://)
    QString bindName; // empty: anonymous bind
    QString password;
    QString base;
    QString filter;   // empty: (objectClass=inetOrgPerson)
};

// The URI of the session and whether StartTLS upgrades it: a server given as
// ldaps:// uses TLS from the start, one given as ldap:// must be upgraded
// with StartTLS, a bare host name talks plain LDAP.
QString LdapImportUri(const LdapImportSource& source, bool* startTls);

// Searches the directory; false (with error set) on a failure, or when
// nothing matches.
bool FetchLdapEntries(const LdapImportSource& source, QList<BLFInfo>& rows, QString* error);

// Appends one entry per row while there is room (no merge by extension).
void AppendLdapRows(BlfConfigTableRecord& table, const QList<BLFInfo>& rows, const BlfImportOptions& options);
