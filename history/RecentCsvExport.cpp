#include "history/RecentCsvExport.h"

#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

QByteArray field(const std::optional<QByteArray>& value) { return value ? quoted(inert(*value)) : QByteArray(); }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// What a telephone number or a number may hold after its sign.
bool isNumberCharacter(char c)
{
    return isDigit(c) || c == ' ' || c == '.' || c == ',' || c == '(' || c == ')' || c == '/' || c == '-';
}

QString systemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A file being written beside the export's target; removed unless it was
// renamed into place.
class SideFile {
public:
    SideFile() = default;
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_path.isEmpty())
            ::unlink(m_path.constData());
    }

    // Creates the file in target's folder with the permissions target has
    // (those of a new file when there is none yet); 0 or the system error.
    int create(const QByteArray& target)
    {
        const int slash = target.lastIndexOf('/');
        QByteArray name = target.left(slash + 1) + ".csv-export-XXXXXX";
        m_fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (m_fd < 0)
            return errno;
        m_path = name;
        struct stat old {};
        mode_t mode = 0;
        if (::stat(target.constData(), &old) == 0) {
            mode = old.st_mode & 07777;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            mode = 0666 & ~mask;
        }
        return ::fchmod(m_fd, mode) == 0 ? 0 : errno;
    }

    // Writes all of data; 0 or the system error.
    int write(const QByteArray& data)
    {
        const char* at = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, at, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return errno;
            if (n == 0)
                return EIO;
            at += n;
            left -= n;
        }
        return 0;
    }

    // Checks that the file on disk holds size bytes and flushes it to the
    // disk; 0 or the system error.
    int finish(qsizetype size)
    {
        struct stat written {};
        if (::fstat(m_fd, &written) != 0)
            return errno;
        if (written.st_size != static_cast<off_t>(size))
            return EIO;
        if (::fsync(m_fd) != 0)
            return errno;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0 ? 0 : errno;
    }

    // Puts the file in target's place in one step; 0 or the system error.
    int replace(const QByteArray& target)
    {
        if (std::rename(m_path.constData(), target.constData()) != 0)
            return errno;
        m_path.clear();
        // Make the rename itself last; the file is already in place, so a
        // folder that cannot be flushed does not undo the export.
        const int slash = target.lastIndexOf('/');
        const QByteArray folder = slash > 0 ? target.left(slash) : QByteArray("/");
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            if (::fsync(dir) != 0)
                AppLog(kTag, QStringLiteral("The folder of the export cannot be flushed: ") + systemError(errno));
            ::close(dir);
        }
        return 0;
    }

private:
    int m_fd = -1;
    QByteArray m_path;
};

Result fail(Result result, QString* error, const QString& text)
{
    AppLog(kTag, text);
    if (error)
        *error = text;
    return result;
}

} // namespace

QByteArray inert(const QByteArray& value)
{
    if (value.isEmpty())
        return value;
    const char first = value.at(0);
    bool formula = first == '=' || first == '@';
    if (first == '+' || first == '-') {
        // A sign starts a formula unless a number follows it and nothing but
        // the characters of a number comes after ("-2+3+cmd|..." is a formula).
        formula = value.size() > 1 && !isDigit(value.at(1));
        for (qsizetype i = 1; !formula && i < value.size(); ++i)
            formula = !isNumberCharacter(value.at(i));
    }
    return formula ? '\'' + value : value;
}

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
    // An export through a symbolic link replaces the file it points to.
    const QFileInfo info(filePath);
    const QString targetPath = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QByteArray target = QFile::encodeName(targetPath);
    SideFile file;
    if (const int err = file.create(target))
        return fail(Result::FileNotOpen, error, QStringLiteral("File Not Open: ") + systemError(err));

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

    int err = file.write(content);
    if (err == 0)
        err = file.finish(content.size());
    if (err == 0)
        err = file.replace(target);
    if (err != 0)
        return fail(Result::WriteFailed, error,
                    QStringLiteral("the file cannot be written (") + systemError(err) + QLatin1Char(')'));
    return Result::Written;
}

} // namespace RecentCsvExport
