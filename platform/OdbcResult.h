// OdbcResult: the result set of one ODBC statement, read forward one row at
// a time. Columns are found by name; values come as text or as integers.
// Made by OdbcClient::run; it holds the connection's handles, so it stays
// readable after its client has gone.
#pragma once

#include "platform/OdbcError.h"

#include <QByteArray>
#include <QStringList>

#include <memory>

struct OdbcHandles;

class OdbcResult {
public:
    enum class Value { Ok, Null, Failed };

    OdbcResult(std::shared_ptr<OdbcHandles> handles, void* statement);
    ~OdbcResult();
    OdbcResult(const OdbcResult&) = delete;
    OdbcResult& operator=(const OdbcResult&) = delete;

    // Moves to the next row: true on a row; false at the end or on a failure
    // (failed() tells them apart).
    bool fetch();
    bool failed() const { return m_failed; }
    OdbcError lastDiagnostic() const { return m_diagnostic; }

    // The column names (labels) in order.
    QStringList columns() const { return m_columns; }
    // The index of a column by name (case-insensitive), -1 when there is none.
    int column(const QString& name) const;
    // The current row's value of a column.
    Value text(int column, QByteArray& out);
    Value integer(int column, long long& out);

private:
    Value fail();

    std::shared_ptr<OdbcHandles> m_handles;
    void* m_statement;
    QStringList m_columns;
    bool m_failed = false;
    OdbcError m_diagnostic;
};
