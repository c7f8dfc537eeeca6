#include "sipengine/Transfers.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/TextHelpers.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"

bool isLineQueued(int line)
{
    if (line < 0 || line >= MAX_LINES)
        return false;
    const int mode = sipLines[line].transferMode;
    return mode == TRANSFER_PARKED || mode == TRANSFER_TAKEN_BACK || mode == TRANSFER_BACKGROUND_CALL;
}

void makeQueueCall(int line)
{
    if (line < 0 || line >= MAX_LINES)
        return;
    SIPLine& l = sipLines[line];
    AppLog(QStringLiteral("makeQueueCall"), QStringLiteral("background call: line %1").arg(line));
    const int handle = sipEngine.handleOf(l.account);
    if (handle != 0) {
        const std::string target = WideToAnsi(l.transferTarget);
        const int session = PortSIP_call(handle, target.c_str(), AppSettings.SDPMode != 0, false);
        if (session >= 0) {
            l.transferMode = TRANSFER_BACKGROUND_CALL;
            l.queueSessionId = session;
            // The caller keeps hearing the hold music when it is played locally.
            if (AppSettings.LocalHoldEnabled)
                PortSIP_muteSession(handle, l.sessionId, true, false, false, false);
            else
                PortSIP_muteSession(handle, l.sessionId, true, true, false, false);
            PortSIP_muteSession(handle, session, true, true, false, false);
        }
    }
    engineHost().RefreshLineDisplay(line);
}

void hangupQueueCall(int line)
{
    if (line < 0 || line >= MAX_LINES)
        return;
    SIPLine& l = sipLines[line];
    AppLog(QStringLiteral("hangupQueueCall"), QStringLiteral("background call hangup: line %1").arg(line));
    const int handle = sipEngine.handleOf(l.account);
    if (handle != 0 && PortSIP_hangUp(handle, l.queueSessionId) == 0) {
        l.transferMode = TRANSFER_PARKED;
        l.queueSessionId = 0;
    }
    engineHost().RefreshLineDisplay(line);
}

// Interface only until the transfer operations land.
void SIPEngine::transferCall(int line, const QString& number) { engineHost().transferCall(line, number); }
void SIPEngine::transferKeyAction(int) { AppLog(QStringLiteral("transferKeyAction"), QStringLiteral("not available yet")); }
void SIPEngine::attendedTransferLines(int, int)
{
    AppLog(QStringLiteral("attendedTransferLines"), QStringLiteral("not available yet"));
}
