#include "history/RecentCsvExport.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QSaveFile>

#include <sqlite3.h>

namespace RecentCsvExport {

namespace {

constexpr int kMaxFieldBytes = 8191;
const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
const QString kTag = QStringLiteral("OnBnClickedExport");

const char* const kStatement = "SELECT Direction, CallerID, PhoneNumber, StartTime, Duration, CallState, "
                               "DestinationNumber, Notes FROM Recent ORDER BY StartTime, ID";

// At most n bytes of UTF-8, never ending inside a character.
QByteArray cutUtf8(const QByteArray& value, int n)
{
    if (value.size() <= n)
        return value;
    int keep = n;
    // Step back over continuation bytes to the start of the cut character.
    int back = keep;
    while (back > 0 && (static_cast<unsigned char>(value.at(back)) & 0xC0) == 0x80)
        --back;
    keep = back;
    return value.left(keep);
}

std::optional<QByteArray> columnBytes(sqlite3_stmt* st, int index)
{
    if (sqlite3_column_type(st, index) == SQLITE_NULL)
        return std::nullopt;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, index));
    return QByteArray(text ? text : "", sqlite3_column_bytes(st, index));
}

QByteArray field(const std::optional<QByteArray>& value) { return value ? quoted(*value) : QByteArray(); }

Result fail(Result result, QString* error, const QString& text)
{
    AppLog(kTag, text);
    if (error)
        *error = text;
    return result;
}

} // namespace

QByteArray quoted(const QByteArray& value)
{
    QByteArray out = cutUtf8(value, kMaxFieldBytes);
    out.replace('"', QByteArrayLiteral("\"\""));
    return '"' + out + '"';
}

QByteArray actionWord(const QByteArray& callState)
{
    static const char* const kWords[] = {"missed", "answered", "rejected", "transfered", "autoanswer"};
    for (int code = 0; code < 5; ++code)
        if (callState == QByteArray::number(code))
            return kWords[code];
    return QByteArrayLiteral("unknown");
}

QByteArray header()
{
    return QByteArrayLiteral(
               "\"Direction\",\"Caller\",\"PhoneNumber\",\"DateTime\",\"Duration\",\"Action\",\"Destination\","
               "\"Notes\"") +
           kLineEnd;
}

QByteArray line(const Line& call)
{
    std::optional<QByteArray> direction, action;
    if (call.direction)
        direction = *call.direction == "1" ? QByteArrayLiteral("Inbound") : QByteArrayLiteral("Outbound");
    if (call.callState)
        action = actionWord(*call.callState);
    const std::optional<QByteArray>* fields[] = {&direction,     &call.caller, &call.phoneNumber, &call.dateTime,
                                                 &call.duration, &action,      &call.destination, &call.notes};
    QByteArray out;
    for (int i = 0; i < 8; ++i) {
        if (i > 0)
            out += ',';
        out += field(*fields[i]);
    }
    return out + kLineEnd;
}

Result write(const QString& dbPath, const QString& filePath, QString* error)
{
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        return fail(Result::FileNotOpen, error, QStringLiteral("File Not Open: ") + file.errorString());

    CSQLiteDB db;
    if (!db.open(dbPath))
        return fail(Result::DatabaseFailed, error, QStringLiteral("the call list cannot be opened"));
    QByteArray content = header();
    bool read = db.prepare(QString::fromLatin1(kStatement));
    int rc = SQLITE_DONE;
    if (read) {
        sqlite3_stmt* st = db.getStmt();
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            Line call;
            std::optional<QByteArray>* columns[] = {&call.direction, &call.caller,      &call.phoneNumber,
                                                    &call.dateTime,  &call.duration,    &call.callState,
                                                    &call.destination, &call.notes};
            for (int i = 0; i < 8; ++i)
                *columns[i] = columnBytes(st, i);
            content += line(call);
        }
        read = rc == SQLITE_DONE;
    }
    db.finalize();
    db.close();
    if (!read)
        return fail(Result::DatabaseFailed, error,
                    QStringLiteral("the call list cannot be read (") +
                        QString::fromLatin1(sqlite3_errstr(rc == SQLITE_DONE ? SQLITE_ERROR : rc)) + QLatin1Char(')'));

    if (file.write(content) != content.size() || !file.commit())
        return fail(Result::WriteFailed, error, QStringLiteral("the file cannot be written (") + file.errorString() + QLatin1Char(')'));
    return Result::Written;
}

} // namespace RecentCsvExport
