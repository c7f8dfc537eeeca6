/*
 * Wraps an ODBC client so that each operation returns a bool and leaves a text behind. Open
 * translates the connection string into ODBC form and creates the client; the other operations
 * need that client and report an invalid pointer without it. A query passes its result set on to a
 * CAdoRecordset, which reads it from then on. Error texts are built from the client's last
 * diagnostic, so they are taken before the client is dropped or used again.
 */
#include "contacts/CAdoConnection.h"

#include "contacts/CAdoRecordset.h"
#include "foundation/TextHelpers.h"
#include "platform/OdbcClient.h"
#include "platform/OdbcResult.h"

namespace {

constexpr int kMessageMax = 499;
// The code a missing connection or recordset reports: an invalid pointer.
constexpr quint32 kInvalidPointer = 0x80004003u;

const QString kSuccess = QStringLiteral("Success");

// A text cut to the message's room without splitting a character.
QString cut(const QString& text)
{
    if (text.size() <= kMessageMax)
        return text;
    int n = kMessageMax;
    // If the 499th unit is the first half of a surrogate pair, its second half would be cut off,
    // so 498 units are kept.
    if (text.at(n - 1).isHighSurrogate())
        --n;
    return text.left(n);
}

// Used for the connection text, user and password; statements are sent as UTF-8 instead.
QByteArray ansi(const QString& text)
{
    const std::string s = WideToAnsi(text);
    return QByteArray(s.data(), qsizetype(s.size()));
}

// A value of an ODBC connection text, braced when it needs to be.
QString odbcValue(const QString& value)
{
    static const QString special = QStringLiteral(";{}=");
    // An empty value, or one with spaces at either end, is braced too. A closing brace inside is
    // doubled, so a;b} becomes {a;b}}}.
    bool plain = !value.isEmpty() && value.trimmed() == value;
    for (QChar c : value)
        plain = plain && !special.contains(c);
    if (plain)
        return value;
    QString v = value;
    return QLatin1Char('{') + v.replace(QStringLiteral("}"), QStringLiteral("}}")) + QLatin1Char('}');
}

} // namespace

CAdoConnection::CAdoConnection() : message(QStringLiteral("NULL POINTER")) {}

// The connection goes with its wrapper; a result set read from it keeps it
// open until the result set goes too.
CAdoConnection::~CAdoConnection() = default;

void CAdoConnection::SetMessage(const QString& text) { message = cut(text); }

// Without an SQLSTATE the native code stands in for the meaning: native 5 gives "Code = 00000005"
// and "Unknown error 0x5". Each line fills its own placeholder before it is appended, so a percent
// sign in the driver's text is never taken for a marker.
QString CAdoConnection::FormatComError(const OdbcError& error)
{
    const QString meaning = error.state.isEmpty()
                                ? QStringLiteral("Unknown error 0x") + QString::number(quint32(error.native), 16).toUpper()
                                : QStringLiteral("SQLSTATE ") + QString::fromLatin1(error.state);
    QString text = QStringLiteral("Error:\n");
    text += QStringLiteral("Code = %1\n").arg(quint32(error.native), 8, 16, QLatin1Char('0'));
    text += QStringLiteral("Code meaning = %1\n").arg(meaning);
    text += QStringLiteral("Source = %1\n").arg(error.source.isEmpty() ? QStringLiteral("(null)") : error.source);
    text += QStringLiteral("Description = %1").arg(error.text.isEmpty() ? QStringLiteral("(null)") : error.text);
    return cut(text);
}

QString CAdoConnection::InvalidPointerMessage()
{
    return QStringLiteral("Error:\nCode = %1\nCode meaning = Invalid pointer\nSource = (null)\nDescription = (null)")
        .arg(kInvalidPointer, 8, 16, QLatin1Char('0'));
}

// Parts without "=" and keys other than the two known ones are ignored. If "db1,1433" is not a
// configured data source, "Data Source=db1,1433;Initial Catalog=Book" gives
// DRIVER={FreeTDS};SERVER=db1;PORT=1433;DATABASE=Book;ClientCharset=UTF-8;.
QString CAdoConnection::OdbcConnectionText(const QString& connectionString)
{
    QString source, catalog;
    for (const QString& part : connectionString.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        if (key.compare(QStringLiteral("Data Source"), Qt::CaseInsensitive) == 0)
            source = part.mid(eq + 1).trimmed();
        else if (key.compare(QStringLiteral("Initial Catalog"), Qt::CaseInsensitive) == 0)
            catalog = part.mid(eq + 1).trimmed();
    }
    // Without a catalog the DATABASE part is left out altogether.
    const QString database = catalog.isEmpty() ? QString() : QStringLiteral("DATABASE=") + odbcValue(catalog) + ';';
    if (!source.isEmpty() && OdbcClient::dataSources().contains(source, Qt::CaseInsensitive))
        return QStringLiteral("DSN=") + odbcValue(source) + ';' + database;
    // A server as SQL Server names it: "host", "host\instance" or "host,port".
    QString server = source, port;
    if (const int comma = source.indexOf(QLatin1Char(',')); comma >= 0) {
        server = source.left(comma).trimmed();
        port = source.mid(comma + 1).trimmed();
    }
    QString text = QStringLiteral("DRIVER={FreeTDS};SERVER=") + odbcValue(server) + ';';
    bool numeric = false;
    // The conversion also checks the range: a port such as 70000, or one that is not a number,
    // adds no PORT part.
    port.toUShort(&numeric);
    if (numeric)
        text += QStringLiteral("PORT=") + port + ';';
    return text + database + QStringLiteral("ClientCharset=UTF-8;");
}

bool CAdoConnection::Open(const QString& user, const QString& password, const QString& connectionString)
{
    // The old client is replaced before the new one connects, so a failed Open leaves no
    // connection at all, even if one was open before.
    connection = std::make_unique<OdbcClient>();
    if (!connection->connect(ansi(OdbcConnectionText(connectionString)), ansi(user), ansi(password))) {
        // The diagnostic belongs to the client, so it must be read before the reset below.
        SetMessage(FormatComError(connection->lastDiagnostic()));
        connection.reset();
        return false;
    }
    SetMessage(kSuccess);
    return true;
}

bool CAdoConnection::Execute(const QString& statement, const QVariantList& values)
{
    if (!connection) {
        SetMessage(InvalidPointerMessage());
        return false;
    }
    if (!connection->run(statement.toUtf8(), values)) {
        SetMessage(FormatComError(connection->lastDiagnostic()));
        return false;
    }
    SetMessage(kSuccess);
    return true;
}

bool CAdoConnection::Execute(const QString& statement, const QVariantList& values, CAdoRecordset& recordset,
                             long maxRows)
{
    // Emptied first, so that on every failing path the caller is left without records of an
    // earlier query.
    recordset.Release();
    if (!connection) {
        SetMessage(InvalidPointerMessage());
        return false;
    }
    std::unique_ptr<OdbcResult> rows;
    if (!connection->run(statement.toUtf8(), values, &rows, maxRows)) {
        SetMessage(FormatComError(connection->lastDiagnostic()));
        return false;
    }
    QString error;
    // A statement that gives no result set leaves the recordset empty and still succeeds. Take
    // reads the first record, so a failure there is reported as a failure of the query.
    if (rows && !recordset.Take(std::move(rows), error)) {
        SetMessage(error);
        return false;
    }
    SetMessage(kSuccess);
    return true;
}

bool CAdoConnection::BeginTrans()
{
    if (!connection) {
        SetMessage(InvalidPointerMessage());
        return false;
    }
    const bool ok = connection->begin();
    SetMessage(ok ? kSuccess : FormatComError(connection->lastDiagnostic()));
    return ok;
}

// A failed commit keeps the connection, so the caller can still call RollbackTrans.
bool CAdoConnection::CommitTrans()
{
    if (!connection) {
        SetMessage(InvalidPointerMessage());
        return false;
    }
    const bool ok = connection->end(true);
    SetMessage(ok ? kSuccess : FormatComError(connection->lastDiagnostic()));
    return ok;
}

bool CAdoConnection::RollbackTrans()
{
    if (!connection) {
        SetMessage(InvalidPointerMessage());
        return false;
    }
    const bool ok = connection->end(false);
    SetMessage(ok ? kSuccess : FormatComError(connection->lastDiagnostic()));
    return ok;
}
