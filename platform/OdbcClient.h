// One ODBC connection (unixODBC) that runs statements with bound text
// parameters: the SQL Server stores through their driver.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class OdbcClient {
public:
    OdbcClient() = default;
    ~OdbcClient();
    OdbcClient(const OdbcClient&) = delete;
    OdbcClient& operator=(const OdbcClient&) = delete;

    // Connects with a connection text; a user and password, when given, are
    // added as UID and PWD (braced). False with lastError() on failure.
    bool connect(const QByteArray& connection, const QByteArray& user, const QByteArray& password);
    // Runs one statement with "?" parameters bound as text: the rows it
    // changed, or -1 with lastError().
    long long execute(const QByteArray& sql, const QList<QByteArray>& parameters);
    void close();
    QString lastError() const { return m_error; }

private:
    void* m_env = nullptr;
    void* m_dbc = nullptr;
    QString m_error;
};
