// An OpenLDAP server for tests: slapd with an mdb database below
// "dc=example,dc=org" in a temporary folder, filled from an LDIF before it
// starts, listening on a free TCP port of 127.0.0.1 and stopped by the
// destructor. The administrator "cn=admin,dc=example,dc=org" has the password
// given to start(); everybody may read.
#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class QProcess;
class QTemporaryDir;

class SlapdRunner {
public:
    SlapdRunner();
    ~SlapdRunner();
    SlapdRunner(const SlapdRunner&) = delete;
    SlapdRunner& operator=(const SlapdRunner&) = delete;

    static QString baseDn() { return QStringLiteral("dc=example,dc=org"); }
    static QString adminDn() { return QStringLiteral("cn=admin,dc=example,dc=org"); }

    // Loads the entries (LDIF, below the base, which start() creates with
    // ou=people) and starts the server; waits until it accepts connections.
    // With tls the server has a certificate for 127.0.0.1 (caFile() is the
    // certificate to trust), also listens for ldaps:// on tlsPort(), and
    // requires TLS (or the local socket) for every operation.
    // The server also listens on a local socket (ldapiUri()), where a
    // negotiated SASL EXTERNAL bind authenticates the user running the test.
    // With readersMustBind, entries can be read only after a successful bind.
    bool start(const QByteArray& ldif, const QString& adminPassword, bool tls = false, bool readersMustBind = false);
    void stop();
    int port() const { return m_port; }
    int tlsPort() const { return m_tlsPort; }
    QString ldapiUri() const;
    QString caFile() const;
    QString error() const { return m_error; }

    // An LDIF of count people uid=p<i> below ou=people: cn "Person <i>", sn
    // "Surname<i>", telephoneNumber 5000 + i.
    static QByteArray People(int count);

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_tlsPort = 0;
    QString m_error;
};
