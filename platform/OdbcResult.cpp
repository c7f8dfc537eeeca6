/*
 * Reads a statement that has already run. The constructor collects the column labels once; after
 * that each fetch() moves to a row and text() or integer() pulls single values from it with
 * GetData. Driver failures while reading pass through fail(), which sets the flag that tells an
 * error from the end of the rows.
 */
#include "platform/OdbcResult.h"

#include "platform/OdbcHandles.h"

OdbcResult::OdbcResult(std::shared_ptr<OdbcHandles> handles, void* statement)
    : m_handles(std::move(handles)), m_statement(statement)
{
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(m_handles->odbc.NumResultCols(m_statement, &count)))
        count = 0;
    // ODBC columns start at 1, the indexes given to callers at 0.
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        SQLCHAR name[256] = {};
        SQLSMALLINT length = 0;
        // A column whose label cannot be read still gets an empty name, so that later indexes do
        // not shift.
        if (!SQL_SUCCEEDED(m_handles->odbc.ColAttribute(m_statement, i, SQL_DESC_LABEL, name, sizeof name, &length,
                                                        nullptr)))
            name[0] = 0;
        m_columns << QString::fromUtf8(reinterpret_cast<const char*>(name));
    }
}

OdbcResult::~OdbcResult()
{
    // The statement goes before the connection whose handles it shares.
    m_handles->odbc.FreeHandle(SQL_HANDLE_STMT, m_statement);
}

OdbcResult::Value OdbcResult::fail()
{
    m_failed = true;
    m_diagnostic = OdbcDiagnostic(m_handles->odbc, SQL_HANDLE_STMT, m_statement);
    return Value::Failed;
}

bool OdbcResult::fetch()
{
    const SQLRETURN r = m_handles->odbc.Fetch(m_statement);
    if (r == SQL_NO_DATA)
        return false;
    if (!SQL_SUCCEEDED(r)) {
        fail();
        return false;
    }
    return true;
}

// With repeated labels the first one wins.
int OdbcResult::column(const QString& name) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Collects a value of any length in chunks; out is changed only when the result is Ok.
OdbcResult::Value OdbcResult::text(int column, QByteArray& out)
{
    QByteArray value;
    char chunk[4096];
    for (;;) {
        SQLLEN length = 0;
        const SQLRETURN r =
            m_handles->odbc.GetData(m_statement, SQLUSMALLINT(column + 1), SQL_C_CHAR, chunk, sizeof chunk, &length);
        if (r == SQL_NO_DATA)
            break;
        if (!SQL_SUCCEEDED(r))
            return fail();
        // A null is told only by the length; the buffer holds nothing to use.
        if (length == SQL_NULL_DATA)
            return Value::Null;
        // A chunk that did not hold it all is full but for its terminator.
        const bool partial = r == SQL_SUCCESS_WITH_INFO && (length == SQL_NO_TOTAL || length >= SQLLEN(sizeof chunk));
        // A 5000-byte value first reports length 5000, at least 4096, so 4095 bytes are taken; the
        // second call reports the remaining 905 and ends the loop.
        value.append(chunk, partial ? qsizetype(sizeof chunk - 1) : qsizetype(length));
        if (!partial)
            break;
    }
    out = value;
    return Value::Ok;
}

OdbcResult::Value OdbcResult::integer(int column, long long& out)
{
    SQLBIGINT value = 0;
    SQLLEN length = 0;
    const SQLRETURN r =
        m_handles->odbc.GetData(m_statement, SQLUSMALLINT(column + 1), SQL_C_SBIGINT, &value, 0, &length);
    if (!SQL_SUCCEEDED(r))
        return fail();
    // Null leaves out as it was, so the caller must check the result before using it.
    if (length == SQL_NULL_DATA)
        return Value::Null;
    out = value;
    return Value::Ok;
}
