// The status line a screen reader reads to a blind operator: what line 1 is
// doing, or whether the operator is available.
#pragma once

#include <QString>

struct SIPLine;

QString BlindOperatorStatusText(const SIPLine& line, int operatorStatus, bool showRemoteQueue, int remoteQueue);
