#include "platform/OdbcHandles.h"

#include <sqlext.h>

OdbcHandles::~OdbcHandles()
{
    if (dbc != SQL_NULL_HDBC) {
        if (connected)
            SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
    if (env != SQL_NULL_HENV)
        SQLFreeHandle(SQL_HANDLE_ENV, env);
}

OdbcError OdbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = {};
    SQLCHAR text[1024] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return OdbcError::fromRecord(QByteArray(), 0, QStringLiteral("unknown ODBC error"));
    return OdbcError::fromRecord(QByteArray(reinterpret_cast<const char*>(state)), long(native),
                                 QString::fromUtf8(reinterpret_cast<const char*>(text)));
}
