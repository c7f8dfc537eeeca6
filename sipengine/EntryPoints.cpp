// The free entry points through which the windows reach the engine.
#include "sipengine/SIPEngine.h"

#include "foundation/AppLog.h"
#include "sipengine/EngineHost.h"

// ---- UI entry points ----

int sipCall(int account, const QString& number, int mode)
{
    return sipEngine.makeCall(account, number, mode);
}

void sipTransfer(int line, const QString& number)
{
    // The transfer works on a text of 260 units: longer numbers are refused
    // rather than cut into another number.
    if (number.size() > 259) {
        AppLog("sipTransfer", "Transfer number too long");
        return;
    }
    sipEngine.transferCall(line, number);
}

void sipHoldAll() { sipEngine.holdAllCalls(); }

int sipPickup(int account, const QString& number) { return sipEngine.pickupCall(account, number); }

int sipBargeIn(int account, const QString& number) { return sipEngine.bargeInCall(account, number); }

void sipHangup(int line) { sipEngine.hangupCall(line); }

void sipAnswer(int line) { sipEngine.answerCall(line); }
