/*
 * Runs a private OpenLDAP server for tests. start() builds everything in a temporary folder in a
 * fixed order: certificate if wanted, configuration, database filled by slapadd, then slapd itself
 * on loopback ports and a Unix socket. Each step needs the files of the one before, and a failing
 * step leaves its reason in m_error. stop() ends the process but keeps the folder, so the paths
 * from caFile() and ldapiUri() last until the next start().
 */
#include "SlapdRunner.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Binding to port 0 makes the system choose; getsockname() then tells which port it was. The
// socket is closed again so that slapd can bind the port.
int freeTcpPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// Tests only that a TCP connection is accepted; no LDAP is spoken, so it works whatever security
// the server asks for.
bool accepts(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

} // namespace

SlapdRunner::SlapdRunner() = default;

SlapdRunner::~SlapdRunner() { stop(); }

// Entry 3 is uid p3, "Person 3", "Surname3", number 5003. The blank line at the end of each entry
// separates it from the next, and a count of 0 gives no entries.
QByteArray SlapdRunner::People(int count)
{
    QByteArray out;
    for (int i = 1; i <= count; ++i)
        out += QStringLiteral("dn: uid=p%1,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: p%1\n"
                              "cn: Person %1\nsn: Surname%1\ntelephoneNumber: %2\n\n")
                   .arg(i)
                   .arg(5000 + i)
                   .toUtf8();
    return out;
}

// The certificate is self-signed, so the same file serves a client as its CA. The path is given
// even when the server was started without TLS.
QString SlapdRunner::caFile() const { return m_dir ? m_dir->path() + QStringLiteral("/cert.pem") : QString(); }

QString SlapdRunner::ldapiUri() const
{
    if (!m_dir)
        return QString();
    return QStringLiteral("ldapi://") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_dir->path() + QStringLiteral("/ldapi")));
}

bool SlapdRunner::start(const QByteArray& ldif, const QString& adminPassword, bool tls, bool readersMustBind)
{
    // The old server has to end before its folder is replaced, and so deleted, by the next line.
    stop();
    m_dir = std::make_unique<QTemporaryDir>();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir->path();
    QDir(dir).mkpath(QStringLiteral("db"));
    QString tlsConfig;
    if (tls) {
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                       QStringLiteral("-nodes"), QStringLiteral("-keyout"), dir + QStringLiteral("/key.pem"),
                       QStringLiteral("-out"), dir + QStringLiteral("/cert.pem"), QStringLiteral("-days"),
                       QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1")});
        if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl: ") + QString::fromLocal8Bit(openssl.readAllStandardError());
            return false;
        }
        // "security ssf=1" makes slapd refuse operations over an unprotected connection, so
        // clients on the plain port need StartTLS first.
        tlsConfig = QStringLiteral("TLSCertificateFile %1/cert.pem\nTLSCertificateKeyFile %1/key.pem\nsecurity ssf=1\n")
                        .arg(dir);
    }
    const QString conf = dir + QStringLiteral("/slapd.conf");
    QFile c(conf);
    c.open(QIODevice::WriteOnly);
    // All four values are filled in by one arg() call, so a "%1" inside the password is not
    // replaced in turn. The TLS lines stand before "database" because they are global settings,
    // while the access rule after it applies to this database. With readersMustBind an anonymous
    // client may only authenticate.
    c.write(QStringLiteral("include /etc/ldap/schema/core.schema\n"
                           "include /etc/ldap/schema/cosine.schema\n"
                           "include /etc/ldap/schema/inetorgperson.schema\n"
                           "pidfile %1/slapd.pid\nargsfile %1/slapd.args\n"
                           "modulepath /usr/lib/ldap\nmoduleload back_mdb\n%3"
                           "database mdb\nmaxsize 33554432\nsuffix \"dc=example,dc=org\"\n"
                           "rootdn \"cn=admin,dc=example,dc=org\"\nrootpw %2\ndirectory %1/db\n"
                           "%4")
                .arg(dir, adminPassword, tlsConfig,
                     readersMustBind ? QStringLiteral("access to * by users read by anonymous auth\n")
                                     : QStringLiteral("access to * by * read\n"))
                .toUtf8());
    c.close();
    QFile data(dir + QStringLiteral("/data.ldif"));
    data.open(QIODevice::WriteOnly);
    // Parents must exist before their children, so the suffix and ou=people come ahead of the
    // caller's entries.
    data.write("dn: dc=example,dc=org\nobjectClass: dcObject\nobjectClass: organization\no: Example\ndc: example\n\n"
               "dn: ou=people,dc=example,dc=org\nobjectClass: organizationalUnit\nou: people\n\n");
    data.write(ldif);
    data.close();
    QProcess add;
    add.start(QStringLiteral("/usr/sbin/slapadd"), {QStringLiteral("-f"), conf, QStringLiteral("-l"), data.fileName()});
    if (!add.waitForFinished(60000) || add.exitCode() != 0) {
        m_error = QStringLiteral("slapadd: ") + QString::fromLocal8Bit(add.readAllStandardError());
        return false;
    }
    m_port = freeTcpPort();
    QString listen = QStringLiteral("ldap://127.0.0.1:%1/ %2").arg(m_port).arg(ldapiUri());
    if (tls) {
        m_tlsPort = freeTcpPort();
        listen += QStringLiteral(" ldaps://127.0.0.1:%1/").arg(m_tlsPort);
    }
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // The -d option, even at level 0, keeps slapd from detaching; otherwise the process watched
    // here would exit at once and stop() could not reach the server.
    m_process->start(QStringLiteral("/usr/sbin/slapd"),
                     {QStringLiteral("-f"), conf, QStringLiteral("-h"),
                      listen, QStringLiteral("-d"), QStringLiteral("0")});
    if (!m_process->waitForStarted(10000)) {
        m_error = QStringLiteral("slapd did not start");
        return false;
    }
    // Up to 200 tries 50 ms apart give slapd about ten seconds to listen; one that has exited ends
    // the wait early.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (accepts(m_port))
            return true;
        if (m_process->state() != QProcess::Running)
            break;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("slapd does not answer: ") + QString::fromLocal8Bit(m_process->readAll());
    return false;
}

// Does nothing without a running process, so it may be called repeatedly. A server that ignores
// the polite request for five seconds is killed.
void SlapdRunner::stop()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(2000);
        }
    }
    m_process.reset();
}
