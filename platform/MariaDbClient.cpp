/*
 * Runs prepared statements over one MariaDB connection, calling the client library through the
 * function table that connect() obtains. connect() has to succeed before execute() or query(),
 * which otherwise fail with "not connected". Both prepare the statement, bind the parameters,
 * execute it and close it again on every path; execute() reports a row count, while query() also
 * copies the result rows out. Failures leave their text in m_error, and a later success does not
 * clear it.
 */
#include "platform/MariaDbClient.h"

#include "platform/MariaDbLibrary.h"

#include <cstring>
#include <vector>

MariaDbClient::~MariaDbClient() { close(); }

bool MariaDbClient::connect(const QByteArray& host, int port, const QByteArray& user, const QByteArray& password,
                            const QByteArray& database)
{
    // A second connect() drops the earlier connection first, as m_db is about to be overwritten.
    close();
    m_lib = MariaDbLibrary::Get(&m_error);
    if (!m_lib)
        return false;
    m_db = m_lib->init(nullptr);
    if (!m_db) {
        m_error = QStringLiteral("the client cannot be initialised");
        return false;
    }
    // In seconds, for each of the three time-outs. These options have to be set between init and
    // real_connect.
    const unsigned int timeout = 5;
    m_lib->options(m_db, MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
    m_lib->options(m_db, MYSQL_OPT_READ_TIMEOUT, &timeout);
    m_lib->options(m_db, MYSQL_OPT_WRITE_TIMEOUT, &timeout);
    // Without this the library would pick the Unix socket for the host "localhost" and ignore the
    // port.
    const unsigned int tcp = MYSQL_PROTOCOL_TCP;
    m_lib->options(m_db, MYSQL_OPT_PROTOCOL, &tcp);
    if (!m_lib->real_connect(m_db, host.constData(), user.constData(), password.constData(), database.constData(),
                             static_cast<unsigned int>(port), nullptr, CLIENT_FOUND_ROWS)) {
        // Copied before close(), which frees the handle that owns the text.
        m_error = QString::fromUtf8(m_lib->error(m_db));
        close();
        return false;
    }
    m_lib->set_character_set(m_db, "utf8mb4");
    return true;
}

long long MariaDbClient::execute(const QByteArray& sql, const QList<QByteArray>& parameters)
{
    if (!m_db) {
        m_error = QStringLiteral("not connected");
        return -1;
    }
    MYSQL_STMT* st = m_lib->stmt_init(m_db);
    if (!st) {
        m_error = QString::fromUtf8(m_lib->error(m_db));
        return -1;
    }
    long long rows = -1;
    // The binds point into lengths and into the bytes of parameters, so all of them must stay in
    // place until stmt_execute has run; sizing the vectors up front avoids a reallocation.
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
    if (m_lib->stmt_prepare(st, sql.constData(), static_cast<unsigned long>(sql.size())) != 0 ||
        (!binds.empty() && m_lib->stmt_bind_param(st, binds.data())) || m_lib->stmt_execute(st) != 0)
        m_error = QString::fromUtf8(m_lib->stmt_error(st));
    else
        rows = static_cast<long long>(m_lib->stmt_affected_rows(st));
    m_lib->stmt_close(st);
    return rows;
}

bool MariaDbClient::query(const QByteArray& sql, const QVariantList& parameters, QList<Row>& rows, int maxRows)
{
    rows.clear();
    if (!m_db) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    MYSQL_STMT* st = m_lib->stmt_init(m_db);
    if (!st) {
        m_error = QString::fromUtf8(m_lib->error(m_db));
        return false;
    }
    // Closes the statement on every return below. fail() has already copied the error text by
    // then, as the return value is computed before locals are destroyed.
    struct Closer {
        const MariaDbLibrary* lib;
        MYSQL_STMT* st;
        ~Closer() { lib->stmt_close(st); }
    } closer{m_lib, st};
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
        // Other types, QMetaType::ULongLong and double among them, go as text; an invalid QVariant
        // becomes an empty string, not NULL.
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
        m_error = QString::fromUtf8(m_lib->stmt_error(st));
        return false;
    };
    if (m_lib->stmt_prepare(st, sql.constData(), static_cast<unsigned long>(sql.size())) != 0 ||
        (!binds.empty() && m_lib->stmt_bind_param(st, binds.data())) || m_lib->stmt_execute(st) != 0)
        return fail();
    const unsigned int columns = m_lib->stmt_field_count(st);
    // A statement without a result set, such as an UPDATE, succeeds with rows left empty.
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
    if (m_lib->stmt_bind_result(st, out.data()) != 0)
        return fail();
    while (maxRows < 0 || rows.size() < maxRows) {
        const int rc = m_lib->stmt_fetch(st);
        if (rc == MYSQL_NO_DATA)
            break;
        // Only 1 is an error: with buffers of length 0 the fetch can report MYSQL_DATA_TRUNCATED,
        // which is expected here.
        if (rc == 1)
            return fail();
        Row row;
        for (unsigned int c = 0; c < columns; ++c) {
            if (nulls[c]) {
                row << std::nullopt;
                continue;
            }
            // A length of 5 gives a 5-byte array filled by the second fetch; a length of 0 gives
            // an empty value, which stays distinct from the nullopt of NULL.
            QByteArray value(qsizetype(outLengths[c]), Qt::Uninitialized);
            if (outLengths[c] > 0) {
                MYSQL_BIND one;
                std::memset(&one, 0, sizeof one);
                one.buffer_type = MYSQL_TYPE_STRING;
                one.buffer = value.data();
                one.buffer_length = outLengths[c];
                if (m_lib->stmt_fetch_column(st, &one, c, 0) != 0)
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
        m_lib->close(m_db);
    // Makes a repeated close(), and the one in the destructor, do nothing.
    m_db = nullptr;
}
