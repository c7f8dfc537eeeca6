#include "platform/OdbcClient.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace {

// The first diagnostic record of a handle.
QString diagnostic(SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = {};
    SQLCHAR text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, state, &native, text, sizeof text, &length)))
        return QStringLiteral("unknown ODBC error");
    return QString::fromUtf8(reinterpret_cast<const char*>(state)) + QStringLiteral(": ") +
           QString::fromUtf8(reinterpret_cast<const char*>(text));
}

// A value inside braces in a connection text (a "}" is doubled).
QByteArray braced(QByteArray value) { return '{' + value.replace('}', "}}") + '}'; }

} // namespace

OdbcClient::~OdbcClient() { close(); }

bool OdbcClient::connect(const QByteArray& connection, const QByteArray& user, const QByteArray& password)
{
    close();
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) {
        m_error = QStringLiteral("the ODBC environment cannot be made");
        return false;
    }
    m_env = env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        m_error = diagnostic(SQL_HANDLE_ENV, env);
        close();
        return false;
    }
    m_dbc = dbc;
    SQLSetConnectAttr(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(5), 0);
    QByteArray text = connection;
    if (!user.isEmpty())
        text += (text.endsWith(';') || text.isEmpty() ? "" : ";") + QByteArray("UID=") + braced(user) + ";PWD=" +
                braced(password) + ';';
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    if (!SQL_SUCCEEDED(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQLSMALLINT(text.size()),
                                        out, sizeof out, &outLength, SQL_DRIVER_NOPROMPT))) {
        m_error = diagnostic(SQL_HANDLE_DBC, dbc);
        close();
        return false;
    }
    return true;
}

long long OdbcClient::execute(const QByteArray& sql, const QList<QByteArray>& parameters)
{
    if (!m_dbc) {
        m_error = QStringLiteral("not connected");
        return -1;
    }
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(m_dbc), &st))) {
        m_error = diagnostic(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_dbc));
        return -1;
    }
    long long rows = -1;
    std::vector<SQLLEN> lengths(size_t(parameters.size()));
    bool ok = SQL_SUCCEEDED(SQLPrepare(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql.constData())),
                                       SQLINTEGER(sql.size())));
    for (qsizetype i = 0; ok && i < parameters.size(); ++i) {
        lengths[size_t(i)] = SQLLEN(parameters[i].size());
        ok = SQL_SUCCEEDED(SQLBindParameter(st, SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                            SQLULEN(parameters[i].size() > 0 ? parameters[i].size() : 1), 0,
                                            const_cast<char*>(parameters[i].constData()), SQLLEN(parameters[i].size()),
                                            &lengths[size_t(i)]));
    }
    const SQLRETURN executed = ok ? SQLExecute(st) : SQL_ERROR;
    if (ok && (SQL_SUCCEEDED(executed) || executed == SQL_NO_DATA)) {
        SQLLEN count = 0;
        rows = SQL_SUCCEEDED(SQLRowCount(st, &count)) ? (count < 0 ? 0 : count) : 0;
    } else {
        m_error = diagnostic(SQL_HANDLE_STMT, st);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rows;
}

void OdbcClient::close()
{
    if (m_dbc) {
        SQLDisconnect(static_cast<SQLHDBC>(m_dbc));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(m_dbc));
    }
    if (m_env)
        SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(m_env));
    m_dbc = nullptr;
    m_env = nullptr;
}
