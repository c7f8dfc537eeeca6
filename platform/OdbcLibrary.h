// OdbcLibrary: the ODBC driver manager (unixODBC), opened the first time a
// connection or the list of data sources needs it. Most starts use no ODBC
// source, and loading it with the program costs every start time before
// main().
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <QString>

struct OdbcLibrary {
    decltype(&::SQLAllocHandle) AllocHandle = nullptr;
    decltype(&::SQLFreeHandle) FreeHandle = nullptr;
    decltype(&::SQLSetEnvAttr) SetEnvAttr = nullptr;
    decltype(&::SQLSetConnectAttr) SetConnectAttr = nullptr;
    decltype(&::SQLSetStmtAttr) SetStmtAttr = nullptr;
    decltype(&::SQLDriverConnect) DriverConnect = nullptr;
    decltype(&::SQLDisconnect) Disconnect = nullptr;
    decltype(&::SQLGetDiagRec) GetDiagRec = nullptr;
    decltype(&::SQLPrepare) Prepare = nullptr;
    decltype(&::SQLBindParameter) BindParameter = nullptr;
    decltype(&::SQLExecute) Execute = nullptr;
    decltype(&::SQLRowCount) RowCount = nullptr;
    decltype(&::SQLNumResultCols) NumResultCols = nullptr;
    decltype(&::SQLColAttribute) ColAttribute = nullptr;
    decltype(&::SQLFetch) Fetch = nullptr;
    decltype(&::SQLGetData) GetData = nullptr;
    decltype(&::SQLEndTran) EndTran = nullptr;
    decltype(&::SQLDataSources) DataSources = nullptr;

    // Loaded once for the whole process; null when the library or one of
    // its functions is missing, with the reason in *why.
    static const OdbcLibrary* Get(QString* why);
    // The file the first Get() opens; a test may name another before it.
    static const char* fileName;
};
