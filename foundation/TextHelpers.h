// Text helpers shared by the whole console: the code-page crossings between
// the console's UTF-16 text and the byte strings of SQLite, the wire protocols
// and the SIP SDK; in-place case folding; a file-existence test; the
// whitespace stripper for dialled numbers; a wait that keeps windows alive.
//
// The "ANSI code page" of the console is UTF-8, chosen in one place
// (TextHelpers.cpp); every crossing goes through AnsiToWide / WideToAnsi.
#pragma once

#include <QString>

#include <string>

// Conversions; each returns a new string and leaves its input alone.
QString AnsiToWide(const std::string& text);
QString AnsiToWide(const char* text); // a null pointer converts as an empty text
std::string WideToAnsi(const QString& text);
QString Utf8ToWide(const std::string& text);
QString Utf8ToWide(const char* text); // a null pointer converts as an empty text
std::string WideToUtf8(const QString& text);

// In-place case folding: the ASCII letters change, every other character stays.
void StrLowerA(std::string& text);
void StrUpperA(std::string& text);
void StrLowerA(char* text); // terminated byte text; a null pointer is ignored
void StrUpperA(char* text);
void StrLowerW(QString& text);
void StrUpperW(QString& text);

// True when a directory search for the path finds at least one entry, a file
// or a folder. The last component may hold the wildcards '*' and '?', which
// match names without regard to case ("*.*" matches every name).
bool FileExists(const QString& path);

// Removes, in place, every white-space character (whole characters: blanks,
// tabs, CR, LF and the other Unicode spaces), keeping the order of the rest.
void StripWhitespace(QString& text);

// Returns after the given number of milliseconds, dispatching the calling
// thread's events and window messages meanwhile (windows stay responsive and
// handlers may run re-entrantly). 0 or less returns after one dispatch round.
void WaitWithMessagePump(int milliseconds);
