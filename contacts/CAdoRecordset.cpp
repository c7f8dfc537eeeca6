/*
 * Steps forward through an ODBC result set and reads fields of the current record by name. Take
 * loads the first record at once, so a caller loops on IsEOF, reads fields, then calls MoveNext.
 * Three values describe the position: whether a record is loaded, whether the last read failed,
 * and how many steps were taken. Each failure leaves its text in message.
 */
#include "contacts/CAdoRecordset.h"

#include "contacts/CAdoConnection.h"
#include "platform/OdbcResult.h"

#include <QStringList>

namespace {

const QString kSuccess = QStringLiteral("Success");

// The error of a recordset that reads forward only and was asked to go back.
OdbcError forwardOnly()
{
    OdbcError e;
    e.native = 0x80004001; // not implemented
    e.text = QStringLiteral("The recordset reads forward only");
    return e;
}

} // namespace

CAdoRecordset::CAdoRecordset() = default;
CAdoRecordset::~CAdoRecordset() = default;

// Resets the whole position together with the result set. The message is left alone, so an error
// text set just before can still be read.
void CAdoRecordset::Release()
{
    recordset.reset();
    onRecord = false;
    readFailed = false;
    position = 0;
}

// The result must not be null. An empty result set is not a failure: it is kept with no current
// record. The error text is built before Release, which frees the object holding the diagnostic.
bool CAdoRecordset::Take(std::unique_ptr<OdbcResult> result, QString& error)
{
    Release();
    recordset = std::move(result);
    onRecord = recordset->fetch();
    if (recordset->failed()) {
        error = CAdoConnection::FormatComError(recordset->lastDiagnostic());
        Release();
        return false;
    }
    return true;
}

// Gives 0 on a record, -1 at the end or without a result set, and -2 after a failed read. The -2
// comes once: it releases the result set, so the next call gives -1.
int CAdoRecordset::IsEOF()
{
    if (!recordset) {
        message = QStringLiteral("Invalid Record");
        return -1;
    }
    if (readFailed) {
        message = CAdoConnection::FormatComError(recordset->lastDiagnostic());
        Release();
        return -2;
    }
    message = kSuccess;
    return onRecord ? 0 : -1;
}

// Stepping off the last record succeeds with 0, and IsEOF then reports the end; one more step
// gives -2. A failed read is remembered in readFailed so that IsEOF can tell it from a normal end.
int CAdoRecordset::MoveNext()
{
    if (!recordset) {
        message = CAdoConnection::InvalidPointerMessage();
        return -2;
    }
    if (!onRecord) {
        message = CAdoConnection::FormatComError(forwardOnly());
        return -2;
    }
    onRecord = recordset->fetch();
    if (recordset->failed()) {
        readFailed = true;
        message = CAdoConnection::FormatComError(recordset->lastDiagnostic());
        return -2;
    }
    ++position;
    message = kSuccess;
    return 0;
}

int CAdoRecordset::MoveFirst()
{
    if (!recordset) {
        message = CAdoConnection::InvalidPointerMessage();
        return -2;
    }
    // Succeeds only while no step has been taken, when the first record is still the current one;
    // an empty result set passes too.
    if (position != 0) {
        message = CAdoConnection::FormatComError(forwardOnly());
        return -2;
    }
    message = kSuccess;
    return 0;
}

QStringList CAdoRecordset::FieldNames() const { return recordset ? recordset->columns() : QStringList(); }

void CAdoRecordset::FieldFailed(const QString& text, const QString& name)
{
    // The name is kept whole; the error text gives way when room is short.
    const QString suffix = QStringLiteral("\n**For Field Name:") + name;
    // The suffix is 18 characters plus the name, so for "Phone" the error text keeps at most 476
    // of the 499.
    message = text.left(std::max<qsizetype>(0, 499 - suffix.size())) + suffix;
}

// Common entry check of both readers: there must be a current record and a column of that name.
bool CAdoRecordset::Field(const QString& name, int& column)
{
    if (!recordset || !onRecord) {
        FieldFailed(recordset ? QStringLiteral("Invalid Record") : CAdoConnection::InvalidPointerMessage(), name);
        return false;
    }
    column = recordset->column(name);
    if (column < 0) {
        OdbcError e;
        e.native = 0x800A0CC1; // the item is not in the collection
        e.text = QStringLiteral("No field of that name");
        FieldFailed(CAdoConnection::FormatComError(e), name);
        return false;
    }
    return true;
}

// The caller's value changes only on success. The limit counts UTF-16 units: with maxChars 10, a
// pair starting at the tenth unit is dropped whole and 9 remain, while a negative limit gives an
// empty text.
bool CAdoRecordset::GetFieldValue(const QString& name, QString& value, int maxChars)
{
    int column = 0;
    if (!Field(name, column))
        return false;
    QByteArray bytes;
    const OdbcResult::Value read = recordset->text(column, bytes);
    if (read == OdbcResult::Value::Ok) {
        QString text = QString::fromUtf8(bytes);
        if (text.size() > maxChars) {
            int n = std::max(0, maxChars);
            if (n > 0 && text.at(n - 1).isHighSurrogate())
                --n;
            text.truncate(n);
        }
        value = text;
    }
    return FieldRead(read, name);
}

bool CAdoRecordset::GetFieldValue(const QString& name, long long& value)
{
    int column = 0;
    if (!Field(name, column))
        return false;
    // Read into a local first, so a NULL or failed read leaves the caller's value as it was.
    long long number = 0;
    const OdbcResult::Value read = recordset->integer(column, number);
    if (read == OdbcResult::Value::Ok)
        value = number;
    return FieldRead(read, name);
}

// Turns the outcome of a read into the result and message. NULL counts as a failure with its own
// text, so callers see false for it as well.
bool CAdoRecordset::FieldRead(OdbcResult::Value read, const QString& name)
{
    switch (read) {
    case OdbcResult::Value::Ok:
        message = kSuccess;
        return true;
    case OdbcResult::Value::Null:
        FieldFailed(QStringLiteral("NULL value"), name);
        return false;
    case OdbcResult::Value::Failed:
        break;
    }
    FieldFailed(CAdoConnection::FormatComError(recordset->lastDiagnostic()), name);
    return false;
}
