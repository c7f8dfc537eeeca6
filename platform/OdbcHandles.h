// OdbcHandles: the environment and connection handles of one ODBC
// connection, shared by the client and the result sets read from it; the
// connection is closed when the last of them goes, through the ODBC library
// that made them. Inside the platform layer only.
#pragma once

#include "platform/OdbcError.h"
#include "platform/OdbcLibrary.h"

struct OdbcHandles {
    const OdbcLibrary& odbc;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    bool connected = false;

    explicit OdbcHandles(const OdbcLibrary& library) : odbc(library) {}
    ~OdbcHandles();
    OdbcHandles(const OdbcHandles&) = delete;
    OdbcHandles& operator=(const OdbcHandles&) = delete;
};

// The first diagnostic record of a handle.
OdbcError OdbcDiagnostic(const OdbcLibrary& odbc, SQLSMALLINT type, SQLHANDLE handle);
