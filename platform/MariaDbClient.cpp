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

bool MariaDbClient::query(const QByteArray& sql, const QVariantList& parameters, QList<Row>& rows, int maxRows)
{
    rows.clear();
    if (!m_db) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    MYSQL_STMT* st = mysql_stmt_init(m_db);
    if (!st) {
        m_error = QString::fromUtf8(mysql_error(m_db));
        return false;
    }
    struct Closer {
        MYSQL_STMT* st;
        ~Closer() { mysql_stmt_close(st); }
    } closer{st};
    const size_t count = size_t(parameters.size());
    std::vector<MYSQL_BIND> binds(count);
    std::vector<QByteArray> texts(count);
    std::vector<long long> numbers(count);
    std::vector<unsigned long> lengths(count);
    for (size_t i = 0; i < count; ++i) {
        MYSQL_BIND& b = binds[i];
        std::memset(&b, 0, sizeof b);
        const QVariant& v = parameters[qsizetype(i)];
        const int type = v.typeId();
        if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::UInt) {
            numbers[i] = v.toLongLong();
            b.buffer_type = MYSQL_TYPE_LONGLONG;
            b.buffer = &numbers[i];
        } else {
            texts[i] = type == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            lengths[i] = static_cast<unsigned long>(texts[i].size());
            b.buffer_type = MYSQL_TYPE_STRING;
            b.buffer = texts[i].data();
            b.buffer_length = lengths[i];
            b.length = &lengths[i];
        }
    }
    const auto fail = [this, st] {
        m_error = QString::fromUtf8(mysql_stmt_error(st));
        return false;
    };
    if (mysql_stmt_prepare(st, sql.constData(), static_cast<unsigned long>(sql.size())) != 0 ||
        (!binds.empty() && mysql_stmt_bind_param(st, binds.data())) || mysql_stmt_execute(st) != 0)
        return fail();
    const unsigned int columns = mysql_stmt_field_count(st);
    if (columns == 0)
        return true;
    // Each column is fetched with no room first; its length then says how
    // much to read.
    std::vector<MYSQL_BIND> out(columns);
    std::vector<unsigned long> outLengths(columns);
    std::vector<my_bool> nulls(columns);
    for (unsigned int c = 0; c < columns; ++c) {
        std::memset(&out[c], 0, sizeof(MYSQL_BIND));
        out[c].buffer_type = MYSQL_TYPE_STRING;
        out[c].length = &outLengths[c];
        out[c].is_null = &nulls[c];
    }
    if (mysql_stmt_bind_result(st, out.data()) != 0)
        return fail();
    while (maxRows < 0 || rows.size() < maxRows) {
        const int rc = mysql_stmt_fetch(st);
        if (rc == MYSQL_NO_DATA)
            break;
        if (rc == 1)
            return fail();
        Row row;
        for (unsigned int c = 0; c < columns; ++c) {
            if (nulls[c]) {
                row << std::nullopt;
                continue;
            }
            QByteArray value(qsizetype(outLengths[c]), Qt::Uninitialized);
            if (outLengths[c] > 0) {
                MYSQL_BIND one;
                std::memset(&one, 0, sizeof one);
                one.buffer_type = MYSQL_TYPE_STRING;
                one.buffer = value.data();
                one.buffer_length = outLengths[c];
                if (mysql_stmt_fetch_column(st, &one, c, 0) != 0)
                    return fail();
            }
            row << value;
        }
        rows << row;
    }
    return true;
}

void MariaDbClient::close()
{
    if (m_db)
        mysql_close(m_db);
    m_db = nullptr;
}
