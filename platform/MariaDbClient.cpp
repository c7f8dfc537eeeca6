#include "platform/MariaDbClient.h"

#include <mysql.h>

#include <cstring>
#include <vector>

MariaDbClient::~MariaDbClient() { close(); }

bool MariaDbClient::connect(const QByteArray& host, int port, const QByteArray& user, const QByteArray& password,
                            const QByteArray& database)
{
    close();
    m_db = mysql_init(nullptr);
    if (!m_db) {
        m_error = QStringLiteral("the client cannot be initialised");
        return false;
    }
    const unsigned int timeout = 5;
    mysql_options(m_db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    mysql_options(m_db, MYSQL_OPT_READ_TIMEOUT, &timeout);
    mysql_options(m_db, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    mysql_options(m_db, MYSQL_OPT_PROTOCOL, &tcp);
    if (!mysql_real_connect(m_db, host.constData(), user.constData(), password.constData(), database.constData(),
                            static_cast<unsigned int>(port), nullptr, CLIENT_FOUND_ROWS)) {
        m_error = QString::fromUtf8(mysql_error(m_db));
        close();
        return false;
    }
    mysql_set_character_set(m_db, "utf8mb4");
    return true;
}

long long MariaDbClient::execute(const QByteArray& sql, const QList<QByteArray>& parameters)
{
    if (!m_db) {
        m_error = QStringLiteral("not connected");
        return -1;
    }
    MYSQL_STMT* st = mysql_stmt_init(m_db);
    if (!st) {
        m_error = QString::fromUtf8(mysql_error(m_db));
        return -1;
    }
    long long rows = -1;
    std::vector<MYSQL_BIND> binds(size_t(parameters.size()));
    std::vector<unsigned long> lengths(size_t(parameters.size()));
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        std::memset(&binds[size_t(i)], 0, sizeof(MYSQL_BIND));
        lengths[size_t(i)] = static_cast<unsigned long>(parameters[i].size());
        binds[size_t(i)].buffer_type = MYSQL_TYPE_STRING;
        binds[size_t(i)].buffer = const_cast<char*>(parameters[i].constData());
        binds[size_t(i)].buffer_length = lengths[size_t(i)];
        binds[size_t(i)].length = &lengths[size_t(i)];
    }
    if (mysql_stmt_prepare(st, sql.constData(), static_cast<unsigned long>(sql.size())) != 0 ||
        (!binds.empty() && mysql_stmt_bind_param(st, binds.data())) || mysql_stmt_execute(st) != 0)
        m_error = QString::fromUtf8(mysql_stmt_error(st));
    else
        rows = static_cast<long long>(mysql_stmt_affected_rows(st));
    mysql_stmt_close(st);
    return rows;
}

void MariaDbClient::close()
{
    if (m_db)
        mysql_close(m_db);
    m_db = nullptr;
}
