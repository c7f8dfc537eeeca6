// OdbcHandles: the environment and connection handles of one ODBC
// connection, shared by the client and the result sets read from it; the
// connection is closed when the last of them goes. Inside the platform layer
// only.
#pragma once

#include "platform/OdbcError.h"

#include <sql.h>

struct OdbcHandles {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    OdbcHandles() = default;
    ~OdbcHandles();
    OdbcHandles(const OdbcHandles&) = delete;
    OdbcHandles& operator=(const OdbcHandles&) = delete;
};

// The first diagnostic record of a handle.
OdbcError OdbcDiagnostic(SQLSMALLINT type, SQLHANDLE handle);
