/*
 * Releases a connection's handles in dependency order and turns a handle's first diagnostic record
 * into an OdbcError.
 */
#include "platform/OdbcHandles.h"

OdbcHandles::~OdbcHandles()
{
    // ODBC requires disconnecting before the connection handle is freed, and freeing that before
    // its environment.
    if (dbc != SQL_NULL_HDBC) {
        if (connected)
            odbc.Disconnect(dbc);
        odbc.FreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV)
        odbc.FreeHandle(SQL_HANDLE_ENV, env);
}

OdbcError OdbcDiagnostic(const OdbcLibrary& odbc, SQLSMALLINT type, SQLHANDLE handle)
{
    // Five SQLSTATE characters and the terminator.
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(odbc.GetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return OdbcError::fromRecord(QByteArray(), 0, QStringLiteral("unknown ODBC error"));
    return OdbcError::fromRecord(QByteArray(reinterpret_cast<const char*>(state)), long(native),
                                 QString::fromUtf8(reinterpret_cast<const char*>(text)));
}
