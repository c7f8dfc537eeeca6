/*
 * Fills the table of ODBC entry points on first use and hands the same table to each later caller.
 * It is all or nothing, so callers need not test single pointers.
 */
#include "platform/OdbcLibrary.h"

#include "platform/SharedLibrary.h"

const char* OdbcLibrary::fileName = "libodbc.so.2";

namespace {

bool Load(OdbcLibrary& l, QString& why)
{
    // This local object may go at the end of Load: it has no destructor that closes the library,
    // so the pointers stay valid.
    SharedLibrary library(OdbcLibrary::fileName, QStringLiteral("ODBC library"), why);
    // The chain stops at the first missing function, which is the one named in why.
    return library.Resolve("SQLAllocHandle", l.AllocHandle) && library.Resolve("SQLFreeHandle", l.FreeHandle)
        && library.Resolve("SQLSetEnvAttr", l.SetEnvAttr) && library.Resolve("SQLSetConnectAttr", l.SetConnectAttr)
        && library.Resolve("SQLSetStmtAttr", l.SetStmtAttr) && library.Resolve("SQLDriverConnect", l.DriverConnect)
        && library.Resolve("SQLDisconnect", l.Disconnect) && library.Resolve("SQLGetDiagRec", l.GetDiagRec)
        && library.Resolve("SQLPrepare", l.Prepare) && library.Resolve("SQLBindParameter", l.BindParameter)
        && library.Resolve("SQLExecute", l.Execute) && library.Resolve("SQLRowCount", l.RowCount)
        && library.Resolve("SQLNumResultCols", l.NumResultCols) && library.Resolve("SQLColAttribute", l.ColAttribute)
        && library.Resolve("SQLFetch", l.Fetch) && library.Resolve("SQLGetData", l.GetData)
        && library.Resolve("SQLEndTran", l.EndTran) && library.Resolve("SQLDataSources", l.DataSources);
}

} // namespace

// A failed load is remembered too and not tried again.
const OdbcLibrary* OdbcLibrary::Get(QString* why) { return SharedLibrary::Once<OdbcLibrary>(why, Load); }
