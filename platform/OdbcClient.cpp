/*
 * Opens a connection through the driver manager's function table and runs prepared statements on
 * it. connect() builds the handles in a local shared object and stores it in m_handles only on
 * success, so a non-null m_handles is what the other calls test first. execute() and run() share
 * one path: allocate a statement, put it under a guard, bind, execute, and read the diagnostics
 * before the guard frees the handle. run() can pass the statement on to an OdbcResult, which then
 * owns it. begin() and end() switch autocommit off and on around a transaction.
 */
#include "platform/OdbcClient.h"

#include "platform/OdbcHandles.h"
#include "platform/OdbcResult.h"

#include <vector>

namespace {

// A value inside braces in a connection text (a "}" is doubled).
QByteArray braced(QByteArray value) { return '{' + value.replace('}', "}}") + '}'; }

// An error found on this side of the driver: there is no SQLSTATE, and the native code is 0.
OdbcError plainError(const QString& text) { return OdbcError::fromRecord(QByteArray(), 0, text); }

// One parameter as it is bound: its bytes or its integer, and its length.
struct Bound {
    QByteArray text;
    SQLBIGINT number = 0;
    bool isNumber = false;
    // The driver keeps the address of this field and reads it at Execute, so it must not move
    // after binding.
    SQLLEN length = 0;
};

// Frees a statement handle at the end of a call unless handed on.
struct StatementGuard {
    const OdbcLibrary& odbc;
    // Set to SQL_NULL_HSTMT once the statement has a new owner; the destructor then leaves it
    // alone.
    SQLHSTMT statement;
    ~StatementGuard()
    {
        if (statement != SQL_NULL_HSTMT)
            odbc.FreeHandle(SQL_HANDLE_STMT, statement);
    }
};

// Prepares a statement, binds every value (whole numbers as BIGINT, the rest
// as UTF-8 text; bytes as they are) and runs it. `bound` keeps the values
// alive for the statement's life.
SQLRETURN prepareBindAndExecute(const OdbcLibrary& odbc, SQLHSTMT st, const QByteArray& sql,
                                const QVariantList& values, std::vector<Bound>& bound)
{
    // All slots are made before the first bind, because ODBC stores the addresses of the values
    // and lengths; growing the vector inside the loop would move them.
    bound.assign(size_t(values.size()), Bound{});
    // A failed step clears ok, which skips the remaining binds and Execute; the caller then reads
    // the reason from the statement handle.
    bool ok = SQL_SUCCEEDED(odbc.Prepare(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.constData())),
                                         SQLINTEGER(sql.size())));
    for (qsizetype i = 0; ok && i < values.size(); ++i) {
        Bound& b = bound[size_t(i)];
        const QVariant& v = values[i];
        const int type = v.typeId();
        // Types outside this list, such as doubles and ULongLong, take the text path below.
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt ||
            type == QMetaType::Long || type == QMetaType::Bool) {
            b.isNumber = true;
            b.number = SQLBIGINT(v.toLongLong());
            b.length = 0;
            // ODBC counts parameters from 1, so values[0] fills the first "?".
            ok = SQL_SUCCEEDED(odbc.BindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_SBIGINT,
                                                  SQL_BIGINT, 0, 0, &b.number, 0, &b.length));
            continue;
        }
        b.text = type == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
        b.length = SQLLEN(b.text.size());
        // A VARCHAR column size of 0 is not valid, so an empty value is declared with size 1 and
        // length 0, while "abc" gets 3 for both.
        ok = SQL_SUCCEEDED(odbc.BindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                              SQLULEN(b.text.size() > 0 ? b.text.size() : 1), 0, b.text.data(),
                                              b.length, &b.length));
    }
    return ok ? odbc.Execute(st) : SQL_ERROR;
}

} // namespace

OdbcClient::OdbcClient() = default;

// Gives up the client's share of the handles; a result set still being read keeps its own.
OdbcClient::~OdbcClient() { close(); }

void OdbcClient::fail(const OdbcError& error)
{
    m_diagnostic = error;
    m_error = error.toString();
}

bool OdbcClient::connect(const QByteArray& connection, const QByteArray& user, const QByteArray& password)
{
    // The old connection goes first, so a failed connect leaves the client disconnected rather
    // than on the previous one.
    close();
    QString why;
    const OdbcLibrary* odbc = OdbcLibrary::Get(&why);
    if (!odbc) {
        fail(plainError(why));
        return false;
    }
    // Every early return below drops this only reference, and its destructor frees whichever
    // handles were made by then.
    auto handles = std::make_shared<OdbcHandles>(*odbc);
    if (!SQL_SUCCEEDED(odbc->AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &handles->env))) {
        handles->env = SQL_NULL_HENV;
        // Without an environment there is no handle to ask for a diagnostic record, hence the
        // fixed text.
        fail(plainError(QStringLiteral("the ODBC environment cannot be made")));
        return false;
    }
    // The ODBC version must be set before a connection handle can be allocated from the
    // environment.
    odbc->SetEnvAttr(handles->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(odbc->AllocHandle(SQL_HANDLE_DBC, handles->env, &handles->dbc))) {
        handles->dbc = SQL_NULL_HDBC;
        fail(OdbcDiagnostic(*odbc, SQL_HANDLE_ENV, handles->env));
        return false;
    }
    // The login timeout is in seconds and has to be in place before DriverConnect.
    odbc->SetConnectAttr(handles->dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    // With "DSN=a", user "u" and password "p}q" this becomes "DSN=a;UID={u};PWD={p}}q};". With an
    // empty user the password is not added either.
    QByteArray text = connection;
    if (!user.isEmpty())
        text += (text.endsWith(';') || text.isEmpty() ? "" : ";") + QByteArray("UID=") + braced(user) + ";PWD=" +
                braced(password) + ';';
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    const SQLRETURN r = odbc->DriverConnect(handles->dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()),
                                            SQLSMALLINT(text.size()), out, sizeof out, &outLength,
                                            SQL_DRIVER_NOPROMPT);
    // The text holds the password: it does not outlive the call.
    text.fill('\0');
    if (!SQL_SUCCEEDED(r)) {
        fail(OdbcDiagnostic(*odbc, SQL_HANDLE_DBC, handles->dbc));
        return false;
    }
    // Tells the destructor to disconnect before it frees the handle; a handle that never connected
    // is only freed.
    handles->connected = true;
    m_handles = std::move(handles);
    return true;
}

long long OdbcClient::execute(const QByteArray& sql, const QList<QByteArray>& parameters)
{
    if (!m_handles) {
        m_error = QStringLiteral("not connected");
        return -1;
    }
    const OdbcLibrary& odbc = m_handles->odbc;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(odbc.AllocHandle(SQL_HANDLE_STMT, m_handles->dbc, &st))) {
        fail(OdbcDiagnostic(odbc, SQL_HANDLE_DBC, m_handles->dbc));
        return -1;
    }
    const StatementGuard guard{odbc, st};
    QVariantList values;
    values.reserve(parameters.size());
    for (const QByteArray& parameter : parameters)
        values.append(parameter);
    std::vector<Bound> bound;
    const SQLRETURN executed = prepareBindAndExecute(odbc, st, sql, values, bound);
    // SQL_NO_DATA is how ODBC 3 reports an UPDATE or DELETE that matched no row, so it counts as
    // success.
    if (!(SQL_SUCCEEDED(executed) || executed == SQL_NO_DATA)) {
        fail(OdbcDiagnostic(odbc, SQL_HANDLE_STMT, st));
        return -1;
    }
    SQLLEN count = 0;
    // Drivers give -1 when the count is not known; this becomes 0, since -1 means failure to the
    // caller.
    return SQL_SUCCEEDED(odbc.RowCount(st, &count)) ? (count < 0 ? 0 : count) : 0;
}

bool OdbcClient::run(const QByteArray& sql, const QVariantList& values, std::unique_ptr<OdbcResult>* rows,
                     long maxRows)
{
    // Cleared before anything can fail, so the caller never keeps an earlier result set by
    // mistake.
    if (rows)
        rows->reset();
    if (!m_handles) {
        fail(plainError(QStringLiteral("not connected")));
        return false;
    }
    const OdbcLibrary& odbc = m_handles->odbc;
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(odbc.AllocHandle(SQL_HANDLE_STMT, m_handles->dbc, &st))) {
        fail(OdbcDiagnostic(odbc, SQL_HANDLE_DBC, m_handles->dbc));
        return false;
    }
    StatementGuard guard{odbc, st};
    // The limit has to be set before the statement runs; with 0 or less the driver's default
    // stays.
    if (maxRows > 0)
        odbc.SetStmtAttr(st, SQL_ATTR_MAX_ROWS, reinterpret_cast<SQLPOINTER>(SQLULEN(maxRows)), 0);
    std::vector<Bound> bound;
    const SQLRETURN executed = prepareBindAndExecute(odbc, st, sql, values, bound);
    if (!(SQL_SUCCEEDED(executed) || executed == SQL_NO_DATA)) {
        fail(OdbcDiagnostic(odbc, SQL_HANDLE_STMT, st));
        return false;
    }
    SQLSMALLINT columns = 0;
    // A statement without a result set reports 0 columns: run() still succeeds, *rows stays null
    // and the guard frees the statement.
    if (rows && SQL_SUCCEEDED(odbc.NumResultCols(st, &columns)) && columns > 0) {
        // From here the OdbcResult frees the statement, so the guard must not free it as well.
        guard.statement = SQL_NULL_HSTMT;
        *rows = std::make_unique<OdbcResult>(m_handles, st);
    }
    return true;
}

// Nothing is sent as an explicit BEGIN: with autocommit off, the next statement opens the
// transaction.
bool OdbcClient::begin()
{
    if (!m_handles) {
        fail(plainError(QStringLiteral("not connected")));
        return false;
    }
    const OdbcLibrary& odbc = m_handles->odbc;
    if (!SQL_SUCCEEDED(odbc.SetConnectAttr(m_handles->dbc, SQL_ATTR_AUTOCOMMIT,
                                           reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0))) {
        fail(OdbcDiagnostic(odbc, SQL_HANDLE_DBC, m_handles->dbc));
        return false;
    }
    return true;
}

bool OdbcClient::end(bool commit)
{
    if (!m_handles) {
        fail(plainError(QStringLiteral("not connected")));
        return false;
    }
    const OdbcLibrary& odbc = m_handles->odbc;
    const bool ended =
        SQL_SUCCEEDED(odbc.EndTran(SQL_HANDLE_DBC, m_handles->dbc, commit ? SQL_COMMIT : SQL_ROLLBACK));
    // The diagnostic is read before the next call on this handle, which would replace its records.
    if (!ended)
        fail(OdbcDiagnostic(odbc, SQL_HANDLE_DBC, m_handles->dbc));
    odbc.SetConnectAttr(m_handles->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    return ended;
}

// Disconnects at once when no OdbcResult shares the handles; otherwise the last of those does it.
void OdbcClient::close() { m_handles.reset(); }

// Needs no connection: it makes an environment of its own and frees it at the end. The list is
// empty when the library or the environment is not available.
QStringList OdbcClient::dataSources()
{
    QStringList names;
    const OdbcLibrary* odbc = OdbcLibrary::Get(nullptr);
    SQLHENV env = SQL_NULL_HENV;
    if (!odbc || !SQL_SUCCEEDED(odbc->AllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return names;
    odbc->SetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    SQLCHAR name[SQL_MAX_DSN_LENGTH + 1];
    SQLCHAR description[256];
    SQLSMALLINT nameLength = 0, descriptionLength = 0;
    // The first call starts the list and the later ones step through it; SQL_NO_DATA at its end
    // stops the loop.
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    while (SQL_SUCCEEDED(odbc->DataSources(env, direction, name, sizeof name, &nameLength, description,
                                           sizeof description, &descriptionLength))) {
        names << QString::fromUtf8(reinterpret_cast<const char*>(name));
        direction = SQL_FETCH_NEXT;
    }
    odbc->FreeHandle(SQL_HANDLE_ENV, env);
    return names;
}
