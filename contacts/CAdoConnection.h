// CAdoConnection: one connection to the SQL Server contact directory, made on
// the stack by the handler that uses it and released when it goes. No
// operation throws: a failure leaves a readable message in the object (see
// GetLastMessage) and is reported by the result. Every value of a statement
// is a bound "?" parameter.
#pragma once

#include <QString>
#include <QVariantList>

#include <memory>

class CAdoRecordset;
class OdbcClient;
struct OdbcError;

class CAdoConnection {
public:
    CAdoConnection();
    ~CAdoConnection();
    CAdoConnection(const CAdoConnection&) = delete;
    CAdoConnection& operator=(const CAdoConnection&) = delete;

    // "NULL POINTER" before any operation, "Success" after one that worked,
    // else the error text of the last failure (at most 499 characters).
    QString GetLastMessage() const { return message; }

    // Opens the directory the connection string names ("Initial Catalog",
    // "Data Source") with the user and password, replacing a previous
    // connection. The user and password are never part of a message.
    bool Open(const QString& user, const QString& password, const QString& connectionString);
    // Runs a statement; a result set it gives is released at once. A failure
    // leaves the connection open.
    bool Execute(const QString& statement, const QVariantList& values = {});
    // Runs a statement whose result set replaces the recordset's, read from
    // its first record; maxRows > 0 reads at most that many. On a failure the
    // recordset is emptied.
    bool Execute(const QString& statement, const QVariantList& values, CAdoRecordset& recordset, long maxRows = 0);

    // A transaction: what runs after BeginTrans takes effect together at
    // CommitTrans, or not at all after RollbackTrans.
    bool BeginTrans();
    bool CommitTrans();
    bool RollbackTrans();

    // The ODBC connection text that a connection string names: a data source
    // of the ODBC configuration by its name, else the server through the SQL
    // Server driver.
    static QString OdbcConnectionText(const QString& connectionString);

    // The message text of an error, as every failing operation leaves it.
    static QString FormatComError(const OdbcError& error);
    // The message of a missing connection or recordset.
    static QString InvalidPointerMessage();

private:
    void SetMessage(const QString& text);

    std::unique_ptr<OdbcClient> connection;
    QString message;
};
