/*
 * Converts between UTC milliseconds and the call log's local time texts, and turns seconds or
 * pairs of texts into durations.
 */
#include "sipengine/CallLogTime.h"

#include <QDateTime>

#include <cstdio>

namespace CallLogTime {

Clock systemClock()
{
    return Clock{[] { return QDateTime::currentMSecsSinceEpoch(); }, QTimeZone::systemTimeZone()};
}

QString recentTimeText(qint64 utcMs, const QTimeZone& zone)
{
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(utcMs, zone);
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QStringLiteral(".000");
}

QString messageDateText(qint64 utcMs, const QTimeZone& zone)
{
    return QDateTime::fromMSecsSinceEpoch(utcMs, zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

bool parseRecentTime(const QString& text, const QTimeZone& zone, qint64& utcMs)
{
    // Six fields are required and the seventh is optional. utcMs is written only on success, so a
    // caller's value survives a false result.
    const QByteArray bytes = text.toLatin1();
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    const int fields = std::sscanf(bytes.constData(), "%d-%d-%d %d:%d:%d.%d", &y, &mo, &d, &h, &mi, &s, &ms);
    if (fields < 6)
        return false;
    const QDate date(y, mo, d);
    // A missing or out-of-range fraction counts as 0 instead of rejecting the text. It is read as
    // a whole number, so ".5" means 5 ms.
    const QTime time(h, mi, s, fields == 7 && ms >= 0 && ms < 1000 ? ms : 0);
    if (!date.isValid() || !time.isValid())
        return false;
    const QDateTime local(date, time, zone);
    if (!local.isValid())
        return false;
    utcMs = local.toMSecsSinceEpoch();
    return true;
}

QString durationText(qint64 seconds)
{
    if (seconds < 0)
        seconds = 0;
    // Hours are not wrapped at 24: 3725 seconds give "01:02:05" and 360000 give "100:00:00".
    const qint64 hours = seconds / 3600;
    const qint64 minutes = (seconds % 3600) / 60;
    return QString::asprintf("%.2lld:%.2lld:%.2lld", static_cast<long long>(hours),
                             static_cast<long long>(minutes), static_cast<long long>(seconds % 60));
}

QString formatCallDuration(const QString& start, const QString& end, const QTimeZone& zone)
{
    qint64 startMs = 0, endMs = 0;
    if (!parseRecentTime(start, zone, startMs) || !parseRecentTime(end, zone, endMs))
        return durationText(0);
    // Division drops the part second, so 1999 ms count as one second.
    return durationText((endMs - startMs) / 1000);
}

} // namespace CallLogTime
