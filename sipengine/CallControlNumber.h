// Dial texts on their way to a SIP address: the normalisation of a dialled
// number into the user part of a callee URI, and the URI itself.
#pragma once

#include <QString>

namespace CallControlNumber {

// Longest number or URI a line field holds (254 characters and a terminator).
constexpr int MaxFieldLength = 254;

// Normalises a dial text in place: a leading "+" becomes "00"; every "%XX"
// escape is decoded, from the start again after each decoding, until none is
// left; with digitOnly (or in mode 5) every character but digits, "*" and
// "#" is removed. The result must still be a dial string - letters, digits,
// "+", "*", "#" and the separators "-", ".", "_", "!", "~", "(", ")" - and
// not empty; otherwise the text is emptied, the reason is set and false is
// returned, so that nothing that could change the SIP address is ever sent.
bool normalize(QString& text, int mode, bool digitOnly, QString* reason = nullptr);

// True when every character of the text may stand in a dial string.
bool isDialString(const QString& text);

// "sip:<user>@<domain>" when the domain is set (no port), else
// "sip:<user>@<registrar>" with ":<port>" unless the port is 5060.
QString calleeUri(const QString& user, const QString& domain, const QString& registrar, int registrarPort);

} // namespace CallControlNumber
