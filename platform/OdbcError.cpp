/*
 * Splits a driver message into its bracketed origin and its text, and joins them again behind the
 * SQLSTATE for display.
 */
#include "platform/OdbcError.h"

QString OdbcError::toString() const
{
    if (state.isEmpty() && source.isEmpty())
        return text.isEmpty() ? QStringLiteral("unknown ODBC error") : text;
    return QString::fromLatin1(state) + QStringLiteral(": ") + source + text;
}

OdbcError OdbcError::fromRecord(const QByteArray& state, long native, const QString& message)
{
    OdbcError e;
    e.state = state;
    e.native = native;
    int end = 0;
    // "[unixODBC][Driver Manager]No DSN" moves end to 10, then 26, so text is "No DSN". An
    // unclosed bracket stays in text.
    while (end < message.size() && message.at(end) == u'[') {
        const int close = message.indexOf(u']', end);
        if (close < 0)
            break;
        end = close + 1;
    }
    e.source = message.left(end);
    e.text = message.mid(end);
    return e;
}
