// A client of an LDAP directory over the platform's LDAP library: one session
// to a URI (ldap:// or ldaps://, optionally upgraded with StartTLS), a simple
// bind that never sends an empty password (that would be an unauthenticated
// bind, which servers accept without checking anything), or an anonymous
// bind, and a synchronous subtree search whose entries come back as maps of
// attribute names (lower case: names compare without regard to case) to
// their values.
#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

struct LdapLibrary;
struct ldap;

class LdapClient {
public:
    // attribute name in lower case -> its values in the order received
    using Entry = QMap<QString, QStringList>;

    LdapClient() = default;
    ~LdapClient();
    LdapClient(const LdapClient&) = delete;
    LdapClient& operator=(const LdapClient&) = delete;

    // Opens a session for the URI (protocol version 3, network and operation
    // time-outs of timeoutSeconds) and connects; with startTls the session is
    // upgraded before anything else is sent, and a server that cannot do it
    // fails the connect.
    bool Connect(const QString& uri, bool startTls, int timeoutSeconds = 10);
    // Simple bind; refuses an empty password without sending anything.
    bool SimpleBind(const QString& dn, const QString& password);
    // Bind without a name or password.
    bool AnonymousBind();
    // Negotiated bind with the credentials of the user running the program:
    // over a local socket (ldapi://) the identity of the process (SASL
    // EXTERNAL), elsewhere the user's Kerberos ticket (SASL GSSAPI). No name
    // or password is sent.
    bool NegotiatedBind();
    // Subtree search below base; entries in the order of the result. An
    // empty result is no failure.
    bool Search(const QString& base, const QString& filter, const QStringList& attributes, QList<Entry>& entries);
    void Close();

    // The last failure, for messages and logs.
    const QString& Error() const { return m_error; }

private:
    bool Fail(const QString& what, int code);

    const LdapLibrary* m_lib = nullptr; // the LDAP library, loaded by Connect()
    ldap* m_ld = nullptr;
    QString m_error;
};
