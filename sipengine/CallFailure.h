// Why a call failed, in the words a line shows: the SIP status of the final
// answer (or of the stack's own time-out) turned into a short text.
#pragma once

#include <QString>

namespace CallFailure {

// Longest reason a line shows.
constexpr int MaxReasonLength = 40;

// The operator's text for a failure status: a fixed text for the statuses an
// operator meets every day (busy, unknown number, unreachable, ...), else the
// peer's reason phrase reduced to printable characters, else "SIP <code>";
// empty when there is neither a status nor a phrase.
QString reasonText(int statusCode, const QString& phrase);

// The text with control characters dropped (runs of blanks as one blank),
// cut to limit characters: what of a peer's text reaches the screen and the log.
QString printableText(const QString& text, int limit);

// The log text of a failed call: its number, status and the peer's phrase.
QString logText(const QString& number, int statusCode, const QString& phrase);

} // namespace CallFailure
