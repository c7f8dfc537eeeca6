// OdbcError: the first diagnostic record of a failed ODBC call, split into
// what a caller shows: the SQLSTATE, the driver's native code, the bracketed
// components that report it ("[unixODBC][Driver Manager]") and the text.
#pragma once

#include <QByteArray>
#include <QString>

struct OdbcError {
    QByteArray state;  // five characters, empty when the call left no record
    long native = 0;
    QString source;    // the bracketed prefix of the message, may be empty
    QString text;      // the message after that prefix

    // "state: source text", as one line.
    QString toString() const;
    // The message of a diagnostic record, split into source and text.
    static OdbcError fromRecord(const QByteArray& state, long native, const QString& message);
};
