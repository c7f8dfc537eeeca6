// Transfers: blind and attended REFERs, parked calls with their background
// call to the target, the two-press transfer key, the SDK's transfer events and
// call forwarding.
//
// Every REFER the engine sends is remembered with the lines as they were
// before it, until the SDK reports how it ended. A transfer that the SDK
// refuses at once, or that fails for good, is logged and shown, and the lines
// go back to what they were, so that their hang-up later logs the call as what
// it was. The Recent rows name the destination once the transfer succeeded.
#include "sipengine/Transfers.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TextHelpers.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CallControl.h"
#include "sipengine/CallControlNumber.h"
#include "sipengine/CallLog.h"
#include "sipengine/CallLogBatch.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

namespace {

constexpr int kForwardUriMax = 253;
const char* const kFailedText = "Failed: impossible to transfer the calls here.";

enum class TransferKind {
    None,
    BlindNumber, // transferCall with SupportBlindTransfer
    BlindKey,    // transfer key while the consultation call still rings
    Attended,    // transfer key on an answered consultation call, or a line dropped on a line
    Handover,    // a parked call handed to its answered background call
};

// What a line was before a transfer touched it.
struct LineBefore {
    int state = LINE_READY;
    int previousState = LINE_READY;
    int transferMode = TRANSFER_NONE;
    QString remoteUri;
    QString transferTarget;
};

// A REFER under way, kept at the line whose call is transferred.
struct PendingTransfer {
    TransferKind kind = TransferKind::None;
    int account = -1;
    int session = 0;      // the transferred line's session
    int eventSession = 0; // the session whose REFER is under way
    bool reversed = false; // the other side was asked to do the transfer
    bool accepted = false;
    bool unheld = false;   // the call was taken off hold for the REFER
    LineBefore before;
    int other = -1;       // the other line of the transfer, -1 none
    int otherSession = 0; // its session, or the background call's
    LineBefore otherBefore;
    QString number;       // the destination's number, for the Recent rows
};

PendingTransfer pending[MAX_LINES];

LineBefore snapshot(const SIPLine& l)
{
    return LineBefore{l.state, l.previousState, l.transferMode, l.remoteUri, l.transferTarget};
}

void restore(SIPLine& l, const LineBefore& b)
{
    l.state = b.state;
    l.previousState = b.previousState;
    l.transferMode = b.transferMode;
    l.remoteUri = b.remoteUri;
    l.transferTarget = b.transferTarget;
    l.transferring = false;
    l.blindTransferred = 0;
    // A transfer that failed from the choosing step does not go back to
    // choosing: the call stays held and Enter answers the next caller again
    // instead of trying the same transfer over and over.
    if (l.transferMode == TRANSFER_CHOOSING) {
        l.transferMode = TRANSFER_NONE;
        l.transferTarget.clear();
    }
}

// True while the line still carries the call whose transfer is remembered.
bool isPending(int line)
{
    const PendingTransfer& p = pending[line];
    const SIPLine& l = sipLines[line];
    return p.kind != TransferKind::None && l.transferring && l.sessionId == p.session && l.account == p.account;
}

// The line whose transfer an event of a session reports, or -1.
int pendingLineOf(int session, int account)
{
    for (int i = 0; i < SIPEngine::lineCount(); ++i)
        if (isPending(i) && pending[i].account == account && pending[i].eventSession == session)
            return i;
    return -1;
}

// True when the line still carries the call of that session.
bool carries(int line, int session, int account)
{
    return isLineIndex(line) && sipLines[line].sessionId == session && sipLines[line].account == account;
}

// True while the line carries that call and the call has not ended: only
// such a line is put back or asked to take part in a transfer again. An
// ended one is left to the cleanup, which closes its Recent row.
bool carriesLiveCall(int line, int session, int account)
{
    return carries(line, session, account) && !sipLines[line].callEnded();
}

void stopTones()
{
    engineHost().stopTone(EngineTone::Busy);
    engineHost().stopTone(EngineTone::Ringback);
}

// A transfer that did not go through: logged and shown to the operator.
void reportFailure(const QString& tag, const QString& detail)
{
    AppLog(tag, detail);
    engineHost().MessageAlert(QStringLiteral("Transfer"), QString::fromLatin1(kFailedText));
}

// Mutes the parked call for the operator; with local hold the caller keeps
// hearing the music.
void muteParkedSession(int handle, int session)
{
    PortSIP_muteSession(handle, session, true, !AppSettings.LocalHoldEnabled, false, false);
}

int linesInState(int state)
{
    int count = 0;
    for (int i = 0; i < SIPEngine::lineCount(); ++i)
        if (sipLines[i].state == state)
            ++count;
    return count;
}

// A parked call goes to the PBX's queue instead of its target once enough
// calls are parked: RemoteQueuePrefix goes in front of the target's user part.
void applyRemoteQueueRule(int line)
{
    if (AppSettings.RemoteQueuePrefix.isEmpty() || queuedCallCount < AppSettings.MaxCallsOnQueue - 1)
        return;
    SIPLine& l = sipLines[line];
    KillMainTimer(IDT_QUEUE_CALL(line));
    if (l.transferMode == TRANSFER_BACKGROUND_CALL)
        sipEngine.hangupQueueCall(line);
    const qsizetype sip = l.transferTarget.indexOf(QStringLiteral("sip:"));
    const qsizetype at = sip < 0 ? -1 : l.transferTarget.indexOf(QLatin1Char('@'), sip + 4);
    if (at < 0 || !isAccountIndex(l.account))
        return;
    const QString user = AppSettings.RemoteQueuePrefix + l.transferTarget.mid(sip + 4, at - sip - 4);
    const SIPAccount& acc = sipAccounts[l.account];
    const QString target = CallControlNumber::calleeUri(user, acc.Domain, acc.RegServer, acc.ServerSipPort);
    if (target.size() > CallControlNumber::MaxFieldLength) {
        AppLog(QStringLiteral("applyRemoteQueueRule"), QStringLiteral("Queue address too long: line %1").arg(line));
        return;
    }
    l.transferTarget = target;
}

// The parked line's common tail: hold refresh, notes, ACD status, redraw and
// the first background call after delayMs.
void parkLine(int line, int delayMs)
{
    sipLines[line].queueTime = callLog.nowSeconds();
    ArmMainTimer(IDT_HOLD_REFRESH, 10);
    engineHost().ShowNotesForLine(-1);
    SendAcdStatus();
    engineHost().RefreshLineDisplay(line);
    ArmMainTimer(IDT_QUEUE_CALL(line), static_cast<UINT>(delayMs));
}

// A blind transfer did not go through: the line is back as it was, on hold
// again when the REFER went out on the call taken off hold.
void restoreBlind(int line, const LineBefore& before, bool unheld)
{
    SIPLine& l = sipLines[line];
    restore(l, before);
    if (unheld && (before.state == LINE_HOLD || before.state == LINE_QUEUE)) {
        l.state = LINE_CONNECT;
        sipEngine.holdCall(line);
        l.previousState = before.previousState;
    }
    engineHost().RefreshLineDisplay(line);
}

// An attended transfer did not go through: both lines are back as they were.
void restoreAttended(int line, const PendingTransfer& p)
{
    restore(sipLines[line], p.before);
    engineHost().RefreshLineDisplay(line);
    if (carriesLiveCall(p.other, p.otherSession, p.account)) {
        restore(sipLines[p.other], p.otherBefore);
        engineHost().RefreshLineDisplay(p.other);
    }
}

// A handover did not go through: the background call ends and the call is
// parked again; its queue timer calls the target again at the next poll.
void restoreHandover(int line, const PendingTransfer& p)
{
    SIPLine& l = sipLines[line];
    PortSIP_hangUp(sipEngine.handleOf(l.account), p.otherSession);
    callLog.closeRowOfSession(p.account, p.otherSession, 1);
    restore(l, p.before);
    l.state = LINE_QUEUE;
    l.transferMode = TRANSFER_PARKED;
    l.queueSessionId = 0;
    ArmMainTimer(IDT_QUEUE_CALL(line), SettingPeriodMs(AppSettings.QueuePollingTime, 1));
    engineHost().RefreshLineDisplay(line);
}

// The outcome of a transfer whose caller hung up meanwhile: the line stays
// as its call's end left it (the cleanup frees it), the other line of an
// attended transfer gets its call back, and a handover's background call to
// the target ends.
void dropEndedTransfer(int line)
{
    const PendingTransfer p = pending[line];
    pending[line] = PendingTransfer{};
    sipLines[line].transferring = false;
    if (p.kind == TransferKind::Attended && carriesLiveCall(p.other, p.otherSession, p.account)) {
        restore(sipLines[p.other], p.otherBefore);
        engineHost().RefreshLineDisplay(p.other);
    }
    if (p.kind == TransferKind::Handover && p.otherSession != 0) {
        PortSIP_hangUp(sipEngine.handleOf(p.account), p.otherSession);
        callLog.closeRowOfSession(p.account, p.otherSession, 1);
    }
    engineHost().RefreshLineDisplay(line);
}

void restorePending(int line)
{
    const PendingTransfer p = pending[line];
    pending[line] = PendingTransfer{};
    switch (p.kind) {
    case TransferKind::BlindNumber:
    case TransferKind::BlindKey: restoreBlind(line, p.before, p.unheld); break;
    case TransferKind::Attended: restoreAttended(line, p); break;
    case TransferKind::Handover: restoreHandover(line, p); break;
    case TransferKind::None: break;
    }
}

// The Recent rows of a transfer that went through.
void recordTransfer(int line, const PendingTransfer& p)
{
    switch (p.kind) {
    case TransferKind::BlindNumber:
    case TransferKind::BlindKey: callLog.TransferCallDbUpdate(line, p.otherSession, p.number); break;
    case TransferKind::Attended:
        if (carries(p.other, p.otherSession, p.account))
            callLog.TransferCallDbUpdate(line, p.other);
        else
            callLog.TransferCallDbUpdate(line, p.otherSession, p.number);
        break;
    case TransferKind::Handover: callLog.TransferCallDbUpdate(line); break;
    case TransferKind::None: break;
    }
}

// The REFER of a blind transfer from the transfer key was accepted: the
// consultation call to the destination is dropped only now.
void dropConsultationCall(int line)
{
    PendingTransfer& p = pending[line];
    p.accepted = true;
    if (p.kind != TransferKind::BlindKey || !carriesLiveCall(p.other, p.otherSession, p.account))
        return;
    SIPLine& t = sipLines[p.other];
    t.previousState = t.state;
    t.state = LINE_TRANSFERRING;
    sipEngine.hangupCall(p.other);
}

// Attended transfer of line a's call to line b's party: both lines enter the
// transferring state and the REFER is sent and remembered. False (the lines
// put back, the failure reported) when the SDK refuses it.
bool transferAttended(int a, int b, const QString& tag)
{
    SIPLine& la = sipLines[a];
    SIPLine& lb = sipLines[b];
    PendingTransfer p;
    p.kind = TransferKind::Attended;
    p.account = la.account;
    p.session = p.eventSession = la.sessionId;
    p.before = snapshot(la);
    p.other = b;
    p.otherSession = lb.sessionId;
    p.otherBefore = snapshot(lb);
    p.number = lb.dialledNumber;

    stopTones();
    lb.previousState = lb.state;
    la.previousState = LINE_HOLD;
    la.state = LINE_TRANSFERRING;
    lb.state = LINE_TRANSFERRING;
    la.transferring = true;
    const int result = PortSIP_attendedRefer(sipEngine.handleOf(la.account), la.sessionId, lb.sessionId,
                                             WideToAnsi(lb.remoteUri).c_str());
    pending[a] = p;
    if (result != 0) {
        restorePending(a);
        reportFailure(tag, QStringLiteral("REFER refused: %1").arg(result));
        return false;
    }
    la.transferMode = TRANSFER_NONE;
    lb.transferMode = TRANSFER_NONE;
    engineHost().RefreshLineDisplay(a);
    engineHost().RefreshLineDisplay(b);
    return true;
}

} // namespace

// ---- The console's names for the parked-call operations ----

bool isLineQueued(int line) { return sipEngine.isLineQueued(line); }
void makeQueueCall(int line) { sipEngine.makeQueueCall(line); }
void hangupQueueCall(int line) { sipEngine.hangupQueueCall(line); }

// ---- Parked calls ----

bool SIPEngine::isLineQueued(int line) const
{
    if (!isLineIndex(line))
        return false;
    const int mode = sipLines[line].transferMode;
    return mode == TRANSFER_PARKED || mode == TRANSFER_TAKEN_BACK || mode == TRANSFER_BACKGROUND_CALL;
}

void SIPEngine::makeQueueCall(int line)
{
    if (!isLineIndex(line))
        return;
    SIPLine& l = sipLines[line];
    AppLog(QStringLiteral("makeQueueCall"), QStringLiteral("background call: line %1").arg(line));
    const int handle = handleOf(l.account);
    if (handle != 0) {
        const int session = PortSIP_call(handle, WideToAnsi(l.transferTarget).c_str(), AppSettings.SDPMode != 0, false);
        if (session >= 0) {
            l.transferMode = TRANSFER_BACKGROUND_CALL;
            l.queueSessionId = session;
            muteParkedSession(handle, l.sessionId);
            PortSIP_muteSession(handle, session, true, true, false, false);
        }
    }
    engineHost().RefreshLineDisplay(line);
}

void SIPEngine::hangupQueueCall(int line)
{
    if (!isLineIndex(line))
        return;
    SIPLine& l = sipLines[line];
    AppLog(QStringLiteral("hangupQueueCall"), QStringLiteral("background call hangup: line %1").arg(line));
    const int handle = handleOf(l.account);
    if (handle != 0) {
        const int session = l.queueSessionId;
        if (PortSIP_hangUp(handle, session) == 0) {
            l.transferMode = TRANSFER_PARKED;
            l.queueSessionId = 0;
        }
        callLog.closeRowOfSession(l.account, session, 0);
    }
    engineHost().RefreshLineDisplay(line);
}

void SIPEngine::transferQueueCall(int line)
{
    if (!isLineIndex(line))
        return;
    SIPLine& l = sipLines[line];
    if (l.state != LINE_QUEUE) {
        // The caller hung up (or was taken back) while the target's phone
        // rang: there is nobody to hand over, the call to the target ends.
        AppLog(QStringLiteral("transferQueueCall"), QStringLiteral("Line %1 is not parked any more").arg(line));
        PortSIP_hangUp(handleOf(l.account), l.queueSessionId);
        callLog.closeRowOfSession(l.account, l.queueSessionId, 1);
        l.queueSessionId = 0;
        if (l.transferMode == TRANSFER_BACKGROUND_CALL)
            l.transferMode = TRANSFER_PARKED;
        engineHost().RefreshLineDisplay(line);
        return;
    }
    KillMainTimer(IDT_QUEUE_CALL(line));
    PendingTransfer p;
    p.kind = TransferKind::Handover;
    p.account = l.account;
    p.session = p.eventSession = l.sessionId;
    p.before = snapshot(l);
    p.otherSession = l.queueSessionId;
    l.previousState = LINE_QUEUE;
    l.state = LINE_TRANSFERRING;
    l.transferring = true;
    const int result = PortSIP_attendedRefer(handleOf(l.account), l.sessionId, l.queueSessionId,
                                             WideToAnsi(l.transferTarget).c_str());
    pending[line] = p;
    if (result != 0) {
        restorePending(line);
        reportFailure(QStringLiteral("transferQueueCall"), QStringLiteral("Failed"));
        return;
    }
    l.transferMode = TRANSFER_NONE;
    engineHost().RefreshLineDisplay(line);
}

// ---- Transfer to a number ----

void SIPEngine::transferCall(int line, const QString& number)
{
    const QString tag = QStringLiteral("transferCall");
    if (number.isEmpty())
        return;
    if (!isLineIndex(line)) {
        AppLog(tag, QStringLiteral("No such line"));
        return;
    }
    SIPLine& l = sipLines[line];
    if (l.state != LINE_CONNECT && l.state != LINE_HOLD)
        return;
    if (!isAccountIndex(l.account)) {
        AppLog(tag, QStringLiteral("Line without an account"));
        return;
    }
    QString work = number;
    if (AppSettings.PrefixEnabled)
        applyDialPrefix(work);
    // The number goes out as it was given; only a dial string may become the
    // user part of the refer-to address.
    if (!CallControlNumber::isDialString(work) || work.size() > CallControlNumber::MaxFieldLength) {
        AppLog(tag, QStringLiteral("Not a number to transfer to"));
        return;
    }
    const SIPAccount& acc = sipAccounts[l.account];
    const QString uri = CallControlNumber::calleeUri(work, acc.Domain, acc.RegServer, acc.ServerSipPort);
    if (uri.size() > CallControlNumber::MaxFieldLength) {
        AppLog(tag, QStringLiteral("Address too long"));
        return;
    }

    if (AppSettings.SupportBlindTransfer) {
        const LineBefore before = snapshot(l);
        l.remoteUri = uri;
        l.state = LINE_TRANSFERRING;
        unholdCall(line);
        l.transferring = true;
        PendingTransfer p;
        p.unheld = l.state == LINE_CONNECT;
        p.kind = TransferKind::BlindNumber;
        p.account = l.account;
        p.session = p.eventSession = p.otherSession = l.sessionId;
        p.before = before;
        p.number = work;
        const int result = PortSIP_refer(handleOf(l.account), l.sessionId, WideToAnsi(uri).c_str());
        pending[line] = p;
        if (result != 0) {
            restorePending(line);
            reportFailure(tag, QStringLiteral("REFER refused: %1").arg(result));
            return;
        }
        l.transferMode = TRANSFER_NONE;
        l.blindTransferred = 1;
        engineHost().RefreshLineDisplay(line);
        return;
    }

    // Park: the caller hears the transfer music while the target is called.
    // The line keeps its caller's address: the target's is the transfer target.
    l.transferTarget = uri;
    l.transferMode = TRANSFER_PARKED;
    l.state = LINE_QUEUE;
    holdCall(line);
    parkLine(line, 500);
}

// ---- The transfer key ----

void SIPEngine::transferKeyAction(int a)
{
    if (!isLineIndex(a) || a >= lineCount())
        return;
    SIPLine& la = sipLines[a];

    if (la.transferMode == TRANSFER_NONE) {
        if (la.state != LINE_CONNECT && la.state != LINE_HOLD)
            return;
        int connected = -1;
        for (int i = 0; i < lineCount(); ++i) {
            if (isLineQueued(i))
                continue;
            sipLines[i].transferMode = TRANSFER_NONE;
            engineHost().RefreshLineDisplay(i);
            if (sipLines[i].state == LINE_CONNECT)
                connected = i;
        }
        la.transferMode = TRANSFER_CHOOSING;
        ArmMainTimer(IDT_TRANSFER_BLINK, 10);
        engineHost().SelectAccount(la.account);
        if (la.state == LINE_CONNECT)
            holdCall(a);
        else if (la.transferTarget.isEmpty() && connected >= 0 && sipLines[connected].account == la.account)
            la.transferTarget = sipLines[connected].remoteUri;
        engineHost().RefreshLineDisplay(a);
        engineHost().ShowNotesForLine(-1);
        return;
    }

    // Second press. A call that ended meanwhile goes nowhere: parked, its
    // line would wait for a caller who is gone, and the clean-up, which frees
    // it and closes its Recent row, would pass it by.
    if (la.callEnded())
        return;
    // The destination is the line called meanwhile.
    if (la.transferTarget.isEmpty()) {
        const int connected = findConnectedLine();
        if (connected < 0 || connected == a)
            return;
        if (sipLines[connected].account == la.account)
            la.transferTarget = sipLines[connected].remoteUri;
    }
    if (la.transferTarget.isEmpty())
        return;
    const int t = findLineByUri(la.transferTarget);
    currentLine = t;

    if (t == a)
        return;
    if (t < 0) {
        // Nobody was called: park the call until the target answers.
        const bool wasConnected = la.state == LINE_CONNECT;
        queuedCallCount = linesInState(LINE_QUEUE);
        applyRemoteQueueRule(a);
        la.state = LINE_QUEUE;
        la.transferMode = TRANSFER_PARKED;
        if (wasConnected || AppSettings.LocalHoldEnabled)
            holdCall(a);
        parkLine(a, 1000);
        return;
    }
    SIPLine& lt = sipLines[t];
    if (lt.account != la.account)
        return;

    if (lt.state == LINE_ALERT_OUT || lt.state == LINE_TRYING) {
        if (AppSettings.SupportBlindTransfer) {
            // The consultation call stays until the REFER is accepted.
            const LineBefore before = snapshot(la);
            unholdCall(a);
            PendingTransfer p;
            p.unheld = la.state == LINE_CONNECT;
            la.state = LINE_TRANSFERRING;
            la.transferring = true;
            p.kind = TransferKind::BlindKey;
            p.account = la.account;
            p.session = p.eventSession = la.sessionId;
            p.before = before;
            p.other = t;
            p.otherSession = lt.sessionId;
            p.number = lt.number;
            const int result = PortSIP_refer(handleOf(la.account), la.sessionId, WideToAnsi(lt.remoteUri).c_str());
            pending[a] = p;
            if (result != 0) {
                restorePending(a);
                reportFailure(QStringLiteral("transferKeyAction"), QStringLiteral("REFER refused: %1").arg(result));
                return;
            }
            la.transferMode = TRANSFER_NONE;
            la.blindTransferred = 1;
            engineHost().RefreshLineDisplay(a);
            return;
        }
        // The ringing consultation call becomes the parked call's background call.
        const bool wasConnected = la.state == LINE_CONNECT;
        const int handle = handleOf(la.account);
        muteParkedSession(handle, la.sessionId);
        stopTones();
        queuedCallCount = linesInState(LINE_QUEUE);
        la.state = LINE_QUEUE;
        la.transferMode = TRANSFER_BACKGROUND_CALL;
        la.queueSessionId = lt.sessionId;
        PortSIP_muteSession(handle, lt.sessionId, true, true, false, false);
        if (wasConnected || AppSettings.LocalHoldEnabled)
            holdCall(a);
        applyRemoteQueueRule(a);
        lt.reset(); // its Recent row stays open until the background call ends
        updateLineAvailability();
        engineHost().RefreshLineDisplay(t);
        parkLine(a, 1000);
        return;
    }

    if (lt.state == LINE_CONNECT || lt.state == LINE_HOLD)
        transferAttended(a, t, QStringLiteral("transferKeyAction"));
}

void SIPEngine::attendedTransferLines(int a, int b)
{
    if (!isLineIndex(a) || !isLineIndex(b) || a == b)
        return;
    SIPLine& la = sipLines[a];
    SIPLine& lb = sipLines[b];
    const auto talking = [](const SIPLine& l) { return l.state == LINE_CONNECT || l.state == LINE_HOLD; };
    if (!talking(la) || !talking(lb) || la.account != lb.account || !isAccountIndex(la.account))
        return;
    if (transferAttended(a, b, QStringLiteral("attendedTransferLines")))
        KillMainTimer(IDT_TRANSFER_BLINK);
}

// ---- The SDK's transfer events ----

void SIPEngine::onSIPReferAccepted(SIPEventParams* parameters, int account)
{
    const int line = pendingLineOf(parameters->getSessionId(), account);
    if (line >= 0 && !pending[line].accepted)
        dropConsultationCall(line);
}

void SIPEngine::onSIPTransferTrying(SIPEventParams* parameters, int account)
{
    const int session = parameters->getSessionId();
    // Trying also says that the REFER was accepted.
    const int transferred = pendingLineOf(session, account);
    if (transferred >= 0 && !pending[transferred].accepted)
        dropConsultationCall(transferred);

    // A line whose call has ended stays as it is: the cleanup frees it and
    // closes its Recent row, which it would skip in the transferring state.
    const int line = findLineBySession(session, account);
    if (line < 0 || sipLines[line].callEnded())
        return;
    SIPLine& l = sipLines[line];
    if (l.blindTransferred == 1) {
        engineHost().ShowNotesForLine(-1);
        return;
    }
    l.previousState = l.state;
    l.state = LINE_TRANSFERRING;
    engineHost().RefreshLineDisplay(line);
    // A parked call is handed to its background call, which has no line: a
    // line that calls the same number is another call.
    const bool handover = transferred == line && pending[line].kind == TransferKind::Handover;
    const int target = l.transferTarget.isEmpty() || handover ? -1 : findLineByUri(l.transferTarget);
    if (target >= 0 && target != line && !sipLines[target].callEnded()) {
        sipLines[target].previousState = sipLines[target].state;
        sipLines[target].state = LINE_TRANSFERRING;
        engineHost().RefreshLineDisplay(target);
    }
}

void SIPEngine::onSIPACTVTransferSuccess(SIPEventParams* parameters, int account)
{
    const int session = parameters->getSessionId();
    const int line = pendingLineOf(session, account);
    if (line < 0) {
        hangupCall(findLineBySession(session, account));
        engineHost().ShowNotesForLine(-1);
        return;
    }
    // The transfer's rows and the ends of both legs are written in one
    // transaction.
    const CallLogBatch rows;
    const PendingTransfer p = pending[line];
    pending[line] = PendingTransfer{};
    recordTransfer(line, p);

    // The transferred call is logged as transferred (state 9 with the flag).
    const auto endTransferred = [this](int i) {
        SIPLine& l = sipLines[i];
        if (l.state != LINE_TRANSFERRING && l.state != LINE_TRANSFER_FAILED) {
            l.previousState = l.state;
            l.state = LINE_TRANSFERRING;
        }
        l.transferring = true;
        hangupCall(i);
    };
    if (p.reversed && p.kind == TransferKind::Handover)
        PortSIP_hangUp(handleOf(account), p.otherSession);
    // A consultation call that went on as the background call was handed over with the call.
    if (p.kind == TransferKind::Handover)
        callLog.closeRowOfSession(p.account, p.otherSession, 5);
    if (p.reversed && p.kind == TransferKind::Attended && carries(p.other, p.otherSession, p.account))
        endTransferred(p.other);
    endTransferred(line);
    engineHost().ShowNotesForLine(-1);
}

void SIPEngine::onSIPACTVTransferFailure(SIPEventParams* parameters, int account)
{
    const QString tag = QStringLiteral("onSIPACTVTransferFailure");
    const int session = parameters->getSessionId();
    const int a = pendingLineOf(session, account);
    if (a < 0) {
        // No transfer of the engine's own: nothing to put back.
        AppLog(tag, QString::fromLatin1(kFailedText));
        return;
    }
    if (sipLines[a].callEnded()) {
        dropEndedTransfer(a);
        AppLog(tag, QStringLiteral("The transferred call had ended: line %1").arg(a));
        return;
    }
    PendingTransfer& p = pending[a];
    SIPLine& la = sipLines[a];

    // An attended transfer or a handover is tried once the other way round:
    // the other party is asked to take over this line's call.
    const bool otherUp = p.kind == TransferKind::Handover || carriesLiveCall(p.other, p.otherSession, p.account);
    if ((p.kind == TransferKind::Attended || p.kind == TransferKind::Handover) && !p.reversed && otherUp) {
        const int handle = handleOf(la.account);
        la.previousState = LINE_TRANSFERRING;
        la.state = LINE_TRANSFER_FAILED;
        if (p.kind == TransferKind::Attended) {
            SIPLine& lb = sipLines[p.other];
            lb.previousState = LINE_TRANSFERRING;
            lb.state = LINE_TRANSFER_FAILED;
            lb.transferTarget = la.remoteUri;
            lb.transferring = true;
            engineHost().RefreshLineDisplay(p.other);
        }
        engineHost().RefreshLineDisplay(a);
        const int result = PortSIP_attendedRefer(handle, p.otherSession, la.sessionId, WideToAnsi(la.remoteUri).c_str());
        if (result == 0) {
            p.reversed = true;
            p.eventSession = p.otherSession;
            AppLog(tag, QStringLiteral("Trying the transfer the other way round"));
            return;
        }
    }
    restorePending(a);
    engineHost().ShowNotesForLine(-1);
    reportFailure(tag, QString::fromLatin1(kFailedText));
}

// ---- Forwarding ----

QString SIPEngine::buildForwardUri(int account) const
{
    const QString tag = QStringLiteral("buildForwardUri");
    const QString number = ForwardNumber;
    if (number.isEmpty())
        return QString();
    QString uri;
    if (number.contains(QLatin1Char('@'))) {
        uri = number.startsWith(QStringLiteral("sip:")) ? number : QStringLiteral("sip:") + number;
    } else {
        if (account == -1)
            account = selectedAccount;
        if (!isAccountIndex(account)) {
            AppLog(tag, QStringLiteral("No account for the forward address"));
            return QString();
        }
        // Only a dial string becomes the user part of the forward address.
        if (!CallControlNumber::isDialString(number)) {
            AppLog(tag, QStringLiteral("Forward number refused"));
            return QString();
        }
        const SIPAccount& acc = sipAccounts[account];
        uri = QStringLiteral("sip:%1@%2").arg(number, acc.Domain.isEmpty() ? acc.RegServer : acc.Domain);
    }
    if (uri.size() > kForwardUriMax) {
        AppLog(tag, QStringLiteral("Forward address too long"));
        return QString();
    }
    return uri;
}

void SIPEngine::setCallForward(bool enable)
{
    const QString uri = enable ? buildForwardUri() : QString();
    if (enable && uri.isEmpty()) {
        AppLog(QStringLiteral("setCallForward"), QStringLiteral("No forward address: forwarding stays off"));
        return;
    }
    const std::string target = WideToAnsi(uri);
    for (int account = 0; account < accountCount && account < MAX_ACCOUNTS; ++account) {
        const int handle = handleOf(account);
        if (handle == 0)
            continue;
        if (enable)
            PortSIP_enableCallForward(handle, false, target.c_str());
        else
            PortSIP_disableCallForward(handle);
    }
}
