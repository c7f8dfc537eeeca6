// One connection to a MySQL or MariaDB server (libmariadb) that runs
// statements with bound text parameters.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

struct MariaDbLibrary;
struct st_mysql;

class MariaDbClient {
public:
    MariaDbClient() = default;
    ~MariaDbClient();
    MariaDbClient(const MariaDbClient&) = delete;
    MariaDbClient& operator=(const MariaDbClient&) = delete;

    // Connects over TCP (host and port) within a few seconds; false with
    // lastError() when it fails. Counts the rows an update matches, not only
    // those it changed.
    bool connect(const QByteArray& host, int port, const QByteArray& user, const QByteArray& password,
                 const QByteArray& database);
    // Runs one statement with "?" parameters bound as text: the rows it
    // matched, or -1 with lastError().
    long long execute(const QByteArray& sql, const QList<QByteArray>& parameters);
    // One value of a result row; none for NULL.
    using Value = std::optional<QByteArray>;
    using Row = QList<Value>;
    // Runs one statement whose "?" parameters are bound (integers as
    // integers, everything else as its bytes) and reads at most maxRows rows
    // of its result, every column as text; false with lastError() when it
    // fails.
    bool query(const QByteArray& sql, const QVariantList& parameters, QList<Row>& rows, int maxRows = -1);
    void close();
    QString lastError() const { return m_error; }

private:
    const MariaDbLibrary* m_lib = nullptr; // the client library, loaded by connect()
    st_mysql* m_db = nullptr;
    QString m_error;
};
