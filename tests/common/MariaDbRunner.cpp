/*
 * Runs a throwaway MariaDB server through two child processes: mariadb-install-db fills the data
 * folder, then mariadbd serves it. start() has to succeed before exec() or query() is of use. Each
 * of those logs in anew on m_port, so session state such as variables or temporary tables does not
 * carry over from one call to the next.
 */
#include "common/MariaDbRunner.h"

#include "platform/MariaDbClient.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QThread>

#include <mysql.h>

MariaDbRunner::MariaDbRunner() = default;

// Asks the server to end and allows it ten seconds before killing it. m_dir is declared before
// m_server and so is destroyed after it, which keeps the data folder in place until the process
// object is gone.
MariaDbRunner::~MariaDbRunner()
{
    if (m_server) {
        m_server->terminate();
        if (!m_server->waitForFinished(10000))
            m_server->kill();
        m_server->waitForFinished(5000);
    }
}

bool MariaDbRunner::start()
{
    if (!m_dir.isValid())
        return false;
    const QString data = QDir(m_dir.path()).filePath(QStringLiteral("data"));
    // Temporary tables of this server stay in its own folder: servers set up
    // at the same time never meet in /tmp.
    const QString tmp = QDir(m_dir.path()).filePath(QStringLiteral("tmp"));
    QDir().mkpath(tmp);
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // --no-defaults keeps the machine's own option files out, and the normal authentication method
    // lets root log in over TCP with the empty password used below.
    install.start(QStringLiteral("mariadb-install-db"),
                  {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data, QStringLiteral("--user=root"),
                   QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
                   QStringLiteral("--tmpdir=") + tmp});
    if (!install.waitForFinished(120000) || install.exitCode() != 0) {
        m_output += QString::fromLocal8Bit(install.readAll());
        return false;
    }
    {
        // Port 0 lets the system pick a free port. The probe lives in its own block so that the
        // port is released before mariadbd binds it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        m_port = probe.serverPort();
    }
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::MergedChannels);
    m_server->start(QStringLiteral("mariadbd"),
                    {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + data, QStringLiteral("--user=root"),
                     QStringLiteral("--socket=") + QDir(m_dir.path()).filePath(QStringLiteral("s")),
                     QStringLiteral("--port=%1").arg(m_port), QStringLiteral("--bind-address=127.0.0.1"),
                     QStringLiteral("--skip-name-resolve"), QStringLiteral("--pid-file=") +
                     QDir(m_dir.path()).filePath(QStringLiteral("pid")), QStringLiteral("--innodb-buffer-pool-size=16M"),
                     QStringLiteral("--skip-log-bin"), QStringLiteral("--tmpdir=") + tmp});
    if (!m_server->waitForStarted(10000))
        return false;
    QElapsedTimer waited;
    waited.start();
    // A started process does not take connections yet, so a real login is tried about every 100 ms
    // for up to a minute. A server that has already exited ends the wait early.
    while (waited.elapsed() < 60000) {
        MariaDbClient probe;
        if (probe.connect("127.0.0.1", m_port, "root", "", ""))
            return true;
        if (m_server->state() == QProcess::NotRunning)
            break;
        QThread::msleep(100);
    }
    m_output += QString::fromLocal8Bit(m_server->readAll());
    return false;
}

bool MariaDbRunner::exec(const QByteArray& sql)
{
    MariaDbClient db;
    if (!db.connect("127.0.0.1", m_port, "root", "", ""))
        return false;
    // The split knows nothing of quoting: a semicolon inside a string literal ends the statement
    // there too. Statements ahead of a failing one have already run.
    for (const QByteArray& statement : sql.split(';')) {
        if (statement.trimmed().isEmpty())
            continue;
        if (db.execute(statement, {}) < 0) {
            m_output += db.lastError() + QLatin1Char('\n');
            return false;
        }
    }
    return true;
}

QByteArray MariaDbRunner::query(const QByteArray& sql)
{
    MYSQL* db = mysql_init(nullptr);
    QByteArray out = "<none>";
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(db, MYSQL_OPT_PROTOCOL, &tcp);
    if (mysql_real_connect(db, "127.0.0.1", "root", "", nullptr, static_cast<unsigned int>(m_port), nullptr, 0) &&
        mysql_query(db, sql.constData()) == 0) {
        if (MYSQL_RES* result = mysql_store_result(db)) {
            if (MYSQL_ROW row = mysql_fetch_row(result); row && row[0])
                out = QByteArray(row[0]);
            mysql_free_result(result);
        }
    }
    mysql_close(db);
    return out;
}
