#include "foundation/IniFile.h"

#include "foundation/AppLog.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The longest line read or written, its line end included. A longer line
// is skipped whole by the readers (never read in pieces, which would make
// its tail a line of its own) and refused by the writer.
constexpr size_t kMaxLine = 65536;
constexpr size_t kMaxKeyWritten = 509;
constexpr size_t kMaxSectionWritten = 508;

bool isBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

std::string_view trimLeft(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view trimRight(std::string_view s)
{
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

struct File {
    std::FILE* f = nullptr;
    File(const char* name, const char* mode) : f(name ? std::fopen(name, mode) : nullptr) {}
    ~File()
    {
        if (f)
            std::fclose(f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    explicit operator bool() const { return f != nullptr; }
    // The next line whole, its line end included; false at the end of the
    // file. An over-long line is read to its end and given as overlong with
    // an empty text.
    bool readLine(std::string& line, bool& overlong)
    {
        line.clear();
        overlong = false;
        int c;
        bool any = false;
        // The stream is this object's alone: no lock per character.
        while ((c = getc_unlocked(f)) != EOF) {
            any = true;
            if (!overlong) {
                if (line.size() >= kMaxLine) {
                    overlong = true;
                    line.clear();
                } else {
                    line.push_back(static_cast<char>(c));
                }
            }
            if (c == '\n')
                break;
        }
        return any;
    }
    // The next line that is not over-long.
    bool readLine(std::string& line)
    {
        bool overlong = false;
        while (readLine(line, overlong)) {
            if (!overlong)
                return true;
        }
        return false;
    }
    // Closes and reports whether everything written reached the file.
    bool close()
    {
        const bool ok = std::fflush(f) == 0 && !std::ferror(f);
        const bool closed = std::fclose(f) == 0;
        f = nullptr;
        return ok && closed;
    }
};

// The kinds of line of an INI file.
struct Line {
    enum Kind { Other, Header, Comment, Key } kind = Other;
    std::string_view name;  // section name or key
    std::string_view value; // raw value: after the separator, leading blanks dropped
};

Line classify(std::string_view text)
{
    Line line;
    const std::string_view s = trimLeft(text);
    if (s.empty())
        return line;
    if (s.front() == ';' || s.front() == '#') {
        line.kind = Line::Comment;
        return line;
    }
    if (s.front() == '[') {
        const size_t close = s.find(']', 1);
        if (close != std::string_view::npos) {
            line.kind = Line::Header;
            line.name = s.substr(1, close - 1);
            return line;
        }
    }
    size_t sep = s.find('=');
    if (sep == std::string_view::npos)
        sep = s.find(':');
    if (sep == std::string_view::npos)
        return line;
    line.kind = Line::Key;
    line.name = trimRight(s.substr(0, sep));
    line.value = trimLeft(s.substr(sep + 1));
    return line;
}

// A value as read: an unquoted ';' or '#' starts a comment, trailing blanks
// go, and a value in double quotes is unquoted ("" and \" are one quote).
std::string prepareValue(std::string_view raw)
{
    bool quoted = false;
    size_t end = raw.size();
    for (size_t i = 0; i < raw.size(); ++i) {
        const char c = raw[i];
        const bool nextQuote = i + 1 < raw.size() && raw[i + 1] == '"';
        if ((c == '\\' || c == '"') && nextQuote) {
            ++i;
            continue;
        }
        if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ';' || c == '#')) {
            end = i;
            break;
        }
    }
    std::string_view v = trimRight(raw.substr(0, end));
    if (v.size() < 2 || v.front() != '"' || v.back() != '"')
        return std::string(v);
    v = v.substr(1, v.size() - 2);
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        if ((v[i] == '"' || v[i] == '\\') && i + 1 < v.size() && v[i + 1] == '"')
            ++i;
        out.push_back(v[i]);
    }
    return out;
}

// The value written for v: in quotes (with \" for each quote) when it holds a
// quote, ';' or '#', or would lose a blank at either end.
std::string quoteForWriting(std::string_view v)
{
    const bool needsQuotes = v.find_first_of("\";#") != std::string_view::npos ||
                             (!v.empty() && (isBlank(v.back()) || isBlank(v.front())));
    if (!needsQuotes)
        return std::string(v);
    std::string out = "\"";
    for (char c : v) {
        if (c == '"')
            out.push_back('\\');
        out.push_back(c);
    }
    out.push_back('"');
    return out;
}

int copyOut(const std::string& text, char* buffer, int size)
{
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

// Moves the file to the first line of the named section's body; false when the
// section is not there. The empty name is the top of the file.
bool seekSection(File& file, std::string_view section)
{
    if (section.empty())
        return true;
    std::string text;
    while (file.readLine(text)) {
        const Line line = classify(text);
        if (line.kind == Line::Header && sameName(line.name, section))
            return true;
    }
    return false;
}

// The key line of section matching key (or the index-th key line when key is
// null): its key name and prepared value.
std::optional<std::pair<std::string, std::string>> findKey(const char* fileName, const char* section,
                                                           const char* key, int index)
{
    File file(fileName, "rb");
    if (!file || !seekSection(file, section ? section : ""))
        return std::nullopt;
    std::string text;
    int seen = 0;
    while (file.readLine(text)) {
        const Line line = classify(text);
        if (line.kind == Line::Header)
            return std::nullopt;
        if (line.kind != Line::Key)
            continue;
        if (key ? sameName(line.name, key) : seen++ == index)
            return std::make_pair(std::string(line.name), prepareValue(line.value));
    }
    return std::nullopt;
}

bool hasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

std::string keyLine(std::string_view key, std::string_view value)
{
    return std::string(key.substr(0, kMaxKeyWritten)) + "=" + quoteForWriting(value) + "\n";
}

std::string headerLine(std::string_view section)
{
    return "[" + std::string(section.substr(0, kMaxSectionWritten)) + "]\n";
}

// Writes text and remembers whether the output so far ends with a line end.
struct Writer {
    std::FILE* f;
    bool ok = true;
    bool endsWithNewline = true;
    void put(std::string_view s)
    {
        if (s.empty())
            return;
        ok = ok && std::fwrite(s.data(), 1, s.size(), f) == s.size();
        endsWithNewline = s.back() == '\n';
    }
    void putOnNewLine(std::string_view s)
    {
        if (!endsWithNewline)
            put("\n");
        put(s);
    }
};

int writeNewFile(const char* section, const char* key, const char* value, const char* fileName)
{
    File out(fileName, "wb");
    if (!out) {
        AppLog(QStringLiteral("IniPutString"), QStringLiteral("Cannot create ") + QString::fromLocal8Bit(fileName));
        return 0;
    }
    Writer w{out.f};
    if (section && *section)
        w.put(headerLine(section));
    w.put(keyLine(key, value));
    if (!w.ok || !out.close()) {
        AppLog(QStringLiteral("IniPutString"), QStringLiteral("Cannot write ") + QString::fromLocal8Bit(fileName));
        std::remove(fileName);
        return 0;
    }
    return 1;
}

} // namespace

int IniGetString(const char* section, const char* key, const char* defaultValue, char* buffer, int bufferSize,
                 const char* fileName)
{
    if (!buffer || bufferSize <= 0 || !key)
        return 0;
    const auto found = findKey(fileName, section, key, -1);
    if (found)
        return copyOut(found->second, buffer, bufferSize);
    return copyOut(defaultValue ? defaultValue : "", buffer, bufferSize);
}

std::int32_t IniGetLong(const char* section, const char* key, std::int32_t defaultValue, const char* fileName)
{
    char buf[64];
    const int len = IniGetString(section, key, "", buf, sizeof buf, fileName);
    if (len == 0)
        return defaultValue;
    const int base = (len >= 2 && (buf[1] == 'x' || buf[1] == 'X')) ? 16 : 10;
    const long v = std::strtol(buf, nullptr, base);
    // The stored numbers are 32-bit: out-of-range text saturates as it would there.
    return static_cast<std::int32_t>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
}

float IniGetFloat(const char* section, const char* key, float defaultValue, const char* fileName)
{
    char buf[64];
    const int len = IniGetString(section, key, "", buf, sizeof buf, fileName);
    if (len == 0)
        return defaultValue;
    // Locale-independent: a decimal point is always '.'.
    const char* first = buf;
    if (*first == '+')
        ++first;
    double v = 0.0;
    std::from_chars(first, buf + len, v);
    return static_cast<float>(v);
}

int IniGetBool(const char* section, const char* key, int defaultValue, const char* fileName)
{
    char buf[2] = "";
    IniGetString(section, key, "", buf, sizeof buf, fileName);
    switch (buf[0]) {
    case 'Y': case 'y': case '1': case 'T': case 't': return 1;
    case 'N': case 'n': case '0': case 'F': case 'f': return 0;
    default: return defaultValue;
    }
}

int IniGetSection(int index, char* buffer, int bufferSize, const char* fileName)
{
    if (!buffer || bufferSize <= 0 || index < 0)
        return 0;
    buffer[0] = '\0';
    File file(fileName, "rb");
    if (!file)
        return 0;
    std::string text;
    int seen = 0;
    while (file.readLine(text)) {
        const Line line = classify(text);
        if (line.kind == Line::Header && seen++ == index)
            return copyOut(std::string(line.name), buffer, bufferSize);
    }
    return 0;
}

int IniGetKey(const char* section, int index, char* buffer, int bufferSize, const char* fileName)
{
    if (!buffer || bufferSize <= 0)
        return 0;
    buffer[0] = '\0';
    if (index < 0)
        return 0;
    const auto found = findKey(fileName, section, nullptr, index);
    return found ? copyOut(found->first, buffer, bufferSize) : 0;
}

int IniBrowse(IniBrowseCallback callback, void* userData, const char* fileName)
{
    if (!callback)
        return 0;
    File file(fileName, "rb");
    if (!file)
        return 0;
    std::string section;
    std::string text;
    while (file.readLine(text)) {
        const Line line = classify(text);
        if (line.kind == Line::Header) {
            section.assign(line.name);
        } else if (line.kind == Line::Key) {
            const std::string key(line.name);
            const std::string value = prepareValue(line.value);
            if (callback(section.c_str(), key.c_str(), value.c_str(), userData) == 0)
                break;
        }
    }
    return 1;
}

int IniPutString(const char* section, const char* key, const char* value, const char* fileName)
{
    if (!fileName || !*fileName)
        return 0;
    const std::string_view sect = section ? section : "";
    // A line break would turn the rest of the text into lines of their own.
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value)) {
        AppLog(QStringLiteral("IniPutString"), QStringLiteral("Line break in a name or value refused"));
        return 0;
    }
    if (key && value && keyLine(key, value).size() > kMaxLine) {
        AppLog(QStringLiteral("IniPutString"), QStringLiteral("Value too long for one line refused"));
        return 0;
    }
    File in(fileName, "rb");
    if (!in)
        return (key && value) ? writeNewFile(section, key, value, fileName) : 1;

    if (key && value) {
        const auto current = findKey(fileName, section, key, -1);
        if (current && current->second == value)
            return 1;
    }

    // The temporary file is the name with its last character replaced by
    // '~'; a name that ends in '~' gets one more, so the two never meet.
    std::string tempName(fileName);
    if (tempName.back() == '~')
        tempName.push_back('~');
    else
        tempName.back() = '~';
    File out(tempName.c_str(), "wb");
    if (!out) {
        AppLog(QStringLiteral("IniPutString"), QStringLiteral("Cannot create ") + QString::fromLocal8Bit(tempName.c_str()));
        return 0;
    }
    struct stat st {};
    if (::fstat(fileno(in.f), &st) == 0)
        ::fchmod(fileno(out.f), st.st_mode & 07777);

    Writer w{out.f};
    std::string text;
    bool inSection = sect.empty();
    bool done = false; // the change is made; the rest is copied as it is
    bool overlong = false;
    while (in.readLine(text, overlong)) {
        if (overlong) {
            // A line this writer cannot copy whole: the file stays as it is.
            w.ok = false;
            break;
        }
        if (done) {
            w.put(text);
            continue;
        }
        const Line line = classify(text);
        if (!inSection) {
            if (line.kind == Line::Header && sameName(line.name, sect)) {
                inSection = true;
                if (!key)
                    continue; // deleting the section: its header goes too
            }
            w.put(text);
            continue;
        }
        if (line.kind == Line::Header) {
            if (key && value)
                w.putOnNewLine(keyLine(key, value));
            w.put(text);
            done = true;
        } else if (!key) {
            // The body of a section being deleted.
        } else if (line.kind == Line::Key && sameName(line.name, key)) {
            if (value)
                w.put(keyLine(key, value));
            done = true;
        } else {
            w.put(text);
        }
    }
    if (!done && key && value) {
        if (!inSection)
            w.putOnNewLine(headerLine(sect));
        w.putOnNewLine(keyLine(key, value));
    }
    const bool readOk = !std::ferror(in.f);
    const bool written = w.ok && out.close();
    if (!readOk || !written || std::rename(tempName.c_str(), fileName) != 0) {
        const int err = errno;
        std::remove(tempName.c_str());
        AppLog(QStringLiteral("IniPutString"), QStringLiteral("Cannot update ") + QString::fromLocal8Bit(fileName) +
                                                   QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(err)));
        return 0;
    }
    return 1;
}

int IniPutLong(const char* section, const char* key, long value, const char* fileName)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%ld", value);
    return IniPutString(section, key, buf, fileName);
}

int IniPutFloat(const char* section, const char* key, float value, const char* fileName)
{
    // "%f" form (six decimals) with '.' whatever the locale.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf - 1, static_cast<double>(value), std::chars_format::fixed, 6);
    *r.ptr = '\0';
    return IniPutString(section, key, buf, fileName);
}

void IniParseText(std::string_view text, const IniTextVisitor& visit)
{
    if (!visit)
        return;
    std::string section;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const size_t length = end == std::string_view::npos ? text.size() : end + 1;
        const std::string_view lineText = text.substr(0, length);
        text.remove_prefix(length);
        if (lineText.size() > kMaxLine)
            continue; // skipped whole, as the file readers do
        const Line line = classify(lineText);
        if (line.kind == Line::Header) {
            section.assign(line.name);
        } else if (line.kind == Line::Key) {
            if (!visit(section, std::string(line.name), prepareValue(line.value)))
                return;
        }
    }
}
