// One ODBC connection (unixODBC) that runs statements with bound parameters:
// the SQL Server stores through their driver. A result set read row by row
// (OdbcResult) keeps the connection's handles alive until it goes, whichever
// of the two is released first.
#pragma once

#include "platform/OdbcError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <memory>

class OdbcResult;
struct OdbcHandles;

class OdbcClient {
public:
    OdbcClient();
    ~OdbcClient();
    OdbcClient(const OdbcClient&) = delete;
    OdbcClient& operator=(const OdbcClient&) = delete;

    // Connects with a connection text; a user and password, when given, are
    // added as UID and PWD (braced). False with lastError() on failure.
    bool connect(const QByteArray& connection, const QByteArray& user, const QByteArray& password);
    // Runs one statement with "?" parameters bound as text: the rows it
    // changed, or -1 with lastError().
    long long execute(const QByteArray& sql, const QList<QByteArray>& parameters);
    // Runs one statement with "?" parameters: text (QString as UTF-8,
    // QByteArray as it is) or integers. When rows is given and the statement
    // gives a result set, it is handed over to be read; maxRows > 0 asks the
    // driver for at most that many rows. False with lastDiagnostic().
    bool run(const QByteArray& sql, const QVariantList& values, std::unique_ptr<OdbcResult>* rows = nullptr,
             long maxRows = 0);
    // A transaction: statements after begin() take effect together at
    // end(true), or not at all (end(false)). False with lastDiagnostic().
    bool begin();
    bool end(bool commit);
    void close();
    bool isConnected() const { return m_handles != nullptr; }
    QString lastError() const { return m_error; }
    OdbcError lastDiagnostic() const { return m_diagnostic; }

    // The names of the data sources the ODBC configuration defines (user
    // and system).
    static QStringList dataSources();

private:
    void fail(const OdbcError& error);

    std::shared_ptr<OdbcHandles> m_handles;
    QString m_error;
    OdbcError m_diagnostic;
};
