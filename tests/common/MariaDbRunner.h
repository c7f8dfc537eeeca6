// A MariaDB server for tests: a fresh data folder in a temporary directory,
// the server on a free loopback TCP port and a private socket, ended with the
// runner. exec() and query() run as the server's root user.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

class MariaDbRunner {
public:
    MariaDbRunner();
    ~MariaDbRunner();
    MariaDbRunner(const MariaDbRunner&) = delete;
    MariaDbRunner& operator=(const MariaDbRunner&) = delete;

    // Makes the data folder and starts the server; true once it takes
    // connections.
    bool start();
    int port() const { return m_port; }
    // Runs statements (";"-separated); false when one fails.
    bool exec(const QByteArray& sql);
    // The first column of the first row of a query ("<none>" without a row).
    QByteArray query(const QByteArray& sql);
    // What the set-up and the server wrote.
    QString output() const { return m_output; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_server;
    int m_port = 0;
    QString m_output;
};
