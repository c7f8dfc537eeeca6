// CAdoRecordset: the result set of one statement on the SQL Server contact
// directory, filled by CAdoConnection::Execute and read forward: while
// IsEOF() answers 0, read the fields of the record and MoveNext(). No
// operation throws; each keeps its own last message.
#pragma once

#include "platform/OdbcResult.h"

#include <QString>

#include <memory>

class CAdoRecordset {
public:
    CAdoRecordset();
    ~CAdoRecordset();
    CAdoRecordset(const CAdoRecordset&) = delete;
    CAdoRecordset& operator=(const CAdoRecordset&) = delete;

    // 0 on a record; -1 past the last record or without a result set
    // ("Invalid Record"); -2 when reading failed (the result set is then
    // released, so later calls answer -1).
    int IsEOF();
    // The named field of the current record: text cut to maxChars
    // characters, or an integer. False (the destination unchanged) for a
    // field that is not there, a NULL value or a failed read; the message
    // then ends with "\n**For Field Name:" and the name.
    bool GetFieldValue(const QString& name, QString& value, int maxChars);
    bool GetFieldValue(const QString& name, long long& value);
    // 0 on success, -2 on a failure. The result set reads forward only:
    // MoveFirst succeeds while the first record is the current one.
    int MoveNext();
    int MoveFirst();
    // The names of the result set's fields in order.
    QStringList FieldNames() const;
    QString GetLastMessage() const { return message; }

private:
    friend class CAdoConnection;
    // Takes a new result set and moves to its first record; false (and
    // empty) when that read failed.
    bool Take(std::unique_ptr<OdbcResult> result, QString& error);
    void Release();
    bool Field(const QString& name, int& column);
    void FieldFailed(const QString& text, const QString& name);
    // The outcome of reading a field: true for a value, else the message set.
    bool FieldRead(OdbcResult::Value read, const QString& name);

    std::unique_ptr<OdbcResult> recordset;
    bool onRecord = false;
    bool readFailed = false;
    long long position = 0;
    QString message;
};
