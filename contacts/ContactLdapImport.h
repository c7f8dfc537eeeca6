// ImportLdap: the entries of an LDAP directory appended to the in-memory
// contact copy, as the LDAP contact source and the remote address book bring
// them in. Directory entries take IDs from kLdapIdBase up, a range the
// address book and the MySQL directory do not use, so that an entry never
// takes the place of a contact of the source.
#pragma once

#include <QString>

#include <functional>

class CSQLiteDB;

// The first ID of the directory entries in the copy.
constexpr qint64 kLdapIdBase = 2000000000;

// server: host with an optional ":port" (389 when missing or 0), or a URI:
// ldaps:// (TLS), ldap:// (upgraded with StartTLS) or ldapi:// (local
// socket). With a user name a simple bind (an empty password is refused
// without asking the server); without one a negotiated bind with the
// credentials of the user running the program. Failures are shown to the
// operator, or handed to failed (the operator's text, the log line) when it
// is set, for a caller on a thread of its own to show later; the number of
// entries added, -1 after a failure.
using LdapImportFailed = std::function<void(const QString& text, const QString& logLine)>;
int ImportLdap(CSQLiteDB& copy, const QString& server, const QString& user, const QString& password,
               const QString& base, const QString& filter, int flags, const LdapImportFailed& failed = {});
