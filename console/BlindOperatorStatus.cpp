/*
 * Builds the text from the line's state first; the operator's availability counts only when that
 * state is none of the four handled.
 */
#include "console/BlindOperatorStatus.h"

#include "sipengine/SIPLine.h"

QString BlindOperatorStatusText(const SIPLine& line, int operatorStatus, bool showRemoteQueue, int remoteQueue)
{
    // Number 201 with name Sales reads "201 Sales" when alerting and "attesa 201 Sales" on hold.
    const auto withCaller = [&line](const QString& prefix) {
        return prefix + line.number + QLatin1Char(' ') + line.displayName;
    };
    switch (line.state) {
    case LINE_ALERT_IN: return withCaller(QString());
    case LINE_HOLD: return withCaller(QStringLiteral("attesa "));
    case LINE_CONNECT: return withCaller(QStringLiteral("attiva "));
    case LINE_QUEUE: return withCaller(QStringLiteral("trasferta "));
    default: break;
    }
    if (operatorStatus != 0)
        return QStringLiteral("non disponibile");
    if (showRemoteQueue)
        return QStringLiteral("%1 disponibile").arg(remoteQueue);
    return QStringLiteral("disponibile");
}
