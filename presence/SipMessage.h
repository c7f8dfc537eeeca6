// Text helpers of the presence agent's SIP messages: random tokens (tags,
// branches, Call-IDs) and the header look-ups the replies and the parsers use.
#pragma once

#include <QString>

// A text of exactly n characters of [a-zA-Z0-9], each drawn from the system's
// cryptographic random source.
QString MakeSipToken(int n);

// The first header line that begins with name (without regard to case; only
// lines between the start line and the empty line count, so a name inside
// another header's value or in the body is never taken for a header): from
// the name to the end of its line, CRLF excluded. Empty when there is none or
// no CRLF follows. With keepName false the first name.size() characters are
// dropped.
QString GetHeader(const QString& text, const QString& name, bool keepName);

// Every header line that begins with name, each through its CRLF, in order.
QString GetHeaderLines(const QString& text, const QString& name);

// The text after the first ":" of a header line (the whole line when it has
// none), white space trimmed.
QString HeaderValue(const QString& line);
