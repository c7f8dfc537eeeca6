// Time texts of the call log: the Recent row's local time stamps, the
// MessageBox date and call durations. Durations are real elapsed seconds
// taken from time stamps, so a call across a daylight-saving change keeps
// its true length.
#pragma once

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

#include <functional>

namespace CallLogTime {

// The clock of the call log: milliseconds since 1970 (UTC) and the zone in
// which local texts are written. Tests replace both.
struct Clock {
    std::function<qint64()> nowMs;
    QTimeZone zone;
};
Clock systemClock();

// "YYYY-MM-DD hh:mm:ss.000" in the clock's zone (milliseconds always "000").
QString recentTimeText(qint64 utcMs, const QTimeZone& zone);
// "YYYY-MM-DD hh:mm:ss" in the clock's zone.
QString messageDateText(qint64 utcMs, const QTimeZone& zone);

// Reads a Recent time text ("%d-%d-%d %d:%d:%d.%d", the milliseconds part
// optional) as local time of the zone; false when the text is no valid time.
bool parseRecentTime(const QString& text, const QTimeZone& zone, qint64& utcMs);

// "hh:mm:ss" of a number of seconds; the hour field grows beyond two digits
// as needed; a negative count (a clock set back) gives "00:00:00".
QString durationText(qint64 seconds);

// The duration between two Recent time texts of the zone, as durationText.
// A text that cannot be read counts as equal to the other, so the result is
// "00:00:00".
QString formatCallDuration(const QString& start, const QString& end, const QTimeZone& zone);

} // namespace CallLogTime
