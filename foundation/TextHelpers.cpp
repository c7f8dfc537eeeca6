/*
 * Converts between UTF-16 and byte text, folds ASCII case in place, tests paths, strips white
 * space and waits while events run. The conversions all go through decode and encode and differ
 * only in the encoding they pass. No state is kept from one call to the next.
 */
#include "foundation/TextHelpers.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QStringConverter>
#include <QTimer>

#include <cstring>

namespace {

// The console's "ANSI code page". Changing it here changes every crossing.
constexpr QStringConverter::Encoding kAnsiCodePage = QStringConverter::Utf8;

QString decode(QStringConverter::Encoding enc, const char* data, qsizetype size)
{
    if (!data || size <= 0)
        return {};
    // A decoder remembers an incomplete sequence at the end of its input, so a shared one would
    // carry it into the next text.
    QStringDecoder decoder(enc);
    return decoder.decode(QByteArrayView(data, size));
}

std::string encode(QStringConverter::Encoding enc, const QString& text)
{
    if (text.isEmpty())
        return {};
    QStringEncoder encoder(enc);
    const QByteArray bytes = encoder.encode(text);
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

// UTF-8 bytes of non-ASCII characters are 0x80 or above and pass unchanged, whatever the locale.
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool hasWildcard(const QString& name)
{
    return name.contains(QLatin1Char('*')) || name.contains(QLatin1Char('?'));
}

} // namespace

// The size is passed on, so zero bytes inside the string are kept; the pointer form below ends at
// the first one.
QString AnsiToWide(const std::string& text) { return decode(kAnsiCodePage, text.data(), static_cast<qsizetype>(text.size())); }
QString AnsiToWide(const char* text) { return text ? decode(kAnsiCodePage, text, static_cast<qsizetype>(std::strlen(text))) : QString(); }
std::string WideToAnsi(const QString& text) { return encode(kAnsiCodePage, text); }
QString Utf8ToWide(const std::string& text) { return decode(QStringConverter::Utf8, text.data(), static_cast<qsizetype>(text.size())); }
QString Utf8ToWide(const char* text) { return text ? decode(QStringConverter::Utf8, text, static_cast<qsizetype>(std::strlen(text))) : QString(); }
std::string WideToUtf8(const QString& text) { return encode(QStringConverter::Utf8, text); }

void StrLowerA(std::string& text)
{
    for (char& c : text)
        c = lowerAscii(c);
}

void StrUpperA(std::string& text)
{
    for (char& c : text)
        c = upperAscii(c);
}

void StrLowerA(char* text)
{
    for (; text && *text; ++text)
        *text = lowerAscii(*text);
}

void StrUpperA(char* text)
{
    for (; text && *text; ++text)
        *text = upperAscii(*text);
}

void StrLowerW(QString& text)
{
    for (QChar& c : text)
        if (c.unicode() >= 'A' && c.unicode() <= 'Z')
            c = QChar(c.unicode() - 'A' + 'a');
}

void StrUpperW(QString& text)
{
    for (QChar& c : text)
        if (c.unicode() >= 'a' && c.unicode() <= 'z')
            c = QChar(c.unicode() - 'a' + 'A');
}

bool FileExists(const QString& path)
{
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    QString name = info.fileName();
    if (!hasWildcard(name))
        return info.exists();
    // As a Qt pattern "*.*" needs a dot in the name and would miss a file such as README.
    if (name == QLatin1String("*.*"))
        name = QStringLiteral("*");
    QDir dir = info.dir();
    dir.setNameFilters({name});
    // Without QDir::CaseSensitive the patterns match names without regard to case.
    dir.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    return !dir.entryList().isEmpty();
}

void StripWhitespace(QString& text)
{
    // kept never runs ahead of i, so each write lands on a character already read. "0 12 3"
    // becomes "0123": kept ends at 4 and the truncate drops the two left over.
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSpace() || c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            continue;
        text[kept++] = c;
    }
    text.truncate(kept);
}

void WaitWithMessagePump(int milliseconds)
{
    QEventLoop loop;
    // The timer fires only once the loop runs, so even 0 cannot quit before exec has started.
    QTimer::singleShot(milliseconds > 0 ? milliseconds : 0, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}
