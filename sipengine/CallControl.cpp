/*
 * Places, answers, holds and ends calls by moving each line through its states and telling the
 * SDK, the call log, the call-centre link and the host about it. makeCall takes a free line and
 * fills it, answerCall and unholdCall make it connected, holdCall holds or parks it, and
 * hangupCall closes its row and frees it, unless an unfinished note keeps it. state, previousState
 * and transferMode together describe a call, and the code logged at its end is derived from them.
 * Lines, timers and the selected account are shared globals, so the order of state changes and
 * notifications matters.
 */
#include "sipengine/CallControl.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TextHelpers.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CallControlNumber.h"
#include "sipengine/CallLog.h"
#include "sipengine/CallLogBatch.h"
#include "sipengine/CallLogTime.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/TimerIds.h"

namespace {

// In this operator status makeCall refuses calls other than feature codes, and hangupCall logs
// calls with code 4.
constexpr int kAnsweringMachineStatus = 4;
// Calls the call-centre link reports as released by the console.
constexpr int kReleasedByOperator = 6;

void stopTones()
{
    engineHost().stopTone(EngineTone::Busy);
    engineHost().stopTone(EngineTone::Ringback);
}

// Goes by the transfer mode, not the line state, so a parked call that was taken back and is now
// connected still counts as queued.
bool isQueued(const SIPLine& line)
{
    return line.transferMode == TRANSFER_PARKED || line.transferMode == TRANSFER_TAKEN_BACK ||
           line.transferMode == TRANSFER_BACKGROUND_CALL;
}

// Modes that put the outbound prefix in front of the number.
bool modeTakesPrefix(int mode)
{
    // Keypad calls follow their own setting, a callback goes without the prefix and other modes
    // take it. makeCall asks this only when prefixes are enabled at all.
    if (mode == CALL_MODE_DIAL)
        return AppSettings.DisableOutboundPrefixOnKeyPad == 0;
    return mode != CALL_MODE_CALLBACK;
}

// Busy delay after a hang-up: without call waiting, new calls are turned
// away for BusyDelayOnHangup seconds.
void startBusyDelay()
{
    // Nothing is done when call waiting is on or the delay is zero or negative.
    if (AppSettings.CallWaitingEnabled != 0 || AppSettings.BusyDelayOnHangup <= 0)
        return;
    busyAfterHangup = true;
    ArmMainTimer(IDT_BUSY_DELAY, SettingPeriodMs(AppSettings.BusyDelayOnHangup, 1000));
}

// The CallState code of a parked call: it was answered and is on hold
// (transferred once its handover was under way).
int codeOfParkedCall(const SIPLine& l) { return l.transferring ? 5 : 1; }

// The CallState code of a call that ended from state 13, 14 or 17.
int codeOfEndedCall(const SIPLine& l)
{
    // The state just says that the call is over, so the state before it decides. A call that was
    // connected or on hold gives 1, one ended during a transfer 5, and one that never got that far
    // 0.
    const int previousState = l.previousState;
    if (previousState == LINE_QUEUE)
        return codeOfParkedCall(l);
    if (previousState == LINE_HOLD || previousState == LINE_CONNECT)
        return 1;
    if (previousState == LINE_TRANSFERRING)
        return 5;
    return 0;
}

} // namespace

// Changes the number in place. On refusal the reason goes to the log and the caller gets false.
bool normalizeNumber(QString& number, int mode)
{
    QString reason;
    if (CallControlNumber::normalize(number, mode, AppSettings.DialDigitOnly == 1, &reason))
        return true;
    AppLog(QStringLiteral("normalizeNumber"), QStringLiteral("Number refused: ") + reason);
    return false;
}

int SIPEngine::makeCall(int account, const QString& number, int mode)
{
    const QString tag = QStringLiteral("makeCall");
    if (operatorStatus == kAnsweringMachineStatus && !placingFeatureCode)
        return -1;
    stopTones();
    // The prefix and the clean-up work on this copy; the number as dialled is kept for the line's
    // dialledNumber.
    QString work = number;

    // Added before normalizeNumber, so the prefix goes through the same checks as the number
    // itself.
    if (AppSettings.PrefixEnabled && modeTakesPrefix(mode))
        applyDialPrefix(work);

    const int line = findFreeLine();
    if (line < 0) {
        engineHost().MessageAlert(QStringLiteral("Error"), QStringLiteral("No more available lines!"));
        return -1;
    }
    // Account -1 stands for the one selected in the console. An account without an SDK handle is
    // turned away here, before a line or the transfer target is changed.
    if (account == -1)
        account = selectedAccount;
    if (!isAccountIndex(account) || handleOf(account) == 0) {
        AppLog(tag, QStringLiteral("No registered account for the call"));
        return -1;
    }
    if (number.size() > CallControlNumber::MaxFieldLength) {
        AppLog(tag, QStringLiteral("Number too long"));
        return -1;
    }
    if (!normalizeNumber(work, mode))
        return -1;

    const SIPAccount& acc = sipAccounts[account];
    const QString uri = CallControlNumber::calleeUri(work, acc.Domain, acc.RegServer, acc.ServerSipPort);
    // Checked apart from the number's length, because the domain and server parts can push a
    // number of allowed length over the limit.
    if (uri.size() > CallControlNumber::MaxFieldLength) {
        AppLog(tag, QStringLiteral("Address too long"));
        return -1;
    }
    // A number the operator dials may become the destination of the call
    // being transferred; the engine's own feature codes never do.
    if (!placingFeatureCode)
        engineHost().setTransferTarget(work);

    SIPLine& l = sipLines[line];
    l.remoteUri = uri;
    l.dialledNumber = number;
    l.number = work;
    // The converted text is a temporary that lives until the end of this statement, long enough
    // for the call. A negative result is an error, otherwise it is the session id.
    const int session = PortSIP_call(handleOf(account), WideToAnsi(uri).c_str(), AppSettings.SDPMode != 0, false);
    if (session < 0) {
        // The line stays free; it keeps nothing of the call that was not placed.
        l.reset();
        return -1;
    }
    // Counts from dialling. The line takes its state and session id after the SDK accepted the
    // call, so a refused call does not show as trying.
    l.callTime = callLog.nowSeconds();
    l.state = LINE_TRYING;
    l.sessionId = session;
    l.account = account;
    engineHost().RefreshLineDisplay(line);
    engineHost().headsetFollowLines();
    return line;
}

int SIPEngine::pickupCall(int account, const QString& number)
{
    stopTones();
    // With prefix "*8", number "123" and no suffix, "*8123" is dialled.
    return makeCall(account, AppSettings.PickupPrefix + number + AppSettings.PickupSuffix, CALL_MODE_BLF);
}

int SIPEngine::bargeInCall(int account, const QString& number)
{
    stopTones();
    // A refusal returns -1, the same as a call that could not be placed.
    if (!confirmBargeIn(number))
        return -1;
    return sipBargeInConfirmed(account, number);
}

bool confirmBargeIn(const QString& number)
{
    return engineHost().confirm(QStringLiteral("Barge In"), QStringLiteral("Do you want to Barge In?\nNumber: ") + number);
}

int sipBargeInConfirmed(int account, const QString& number)
{
    // A confirmation dialog can stay open for a while, so tones started in the meantime are
    // stopped as well.
    stopTones();
    return sipEngine.makeCall(account, AppSettings.BargeinPrefix + number + AppSettings.BargeinSuffix, CALL_MODE_BLF);
}

void SIPEngine::answerCall(int line)
{
    if (!isLineIndex(line)) {
        AppLog(QStringLiteral("answerCall"), QStringLiteral("No such line"));
        return;
    }
    stopTones();
    SIPLine& l = sipLines[line];
    if (l.state == LINE_ALERT_IN) {
        KillMainTimer(IDT_AUTO_LOGOFF);
        // If the SDK refuses, the line stays alerting and the ringer goes on, so the operator can
        // try again.
        const int result = PortSIP_answerCall(handleOf(l.account), l.sessionId, false);
        if (result == 0) {
            AppLog(QStringLiteral("Answer"), QStringLiteral("Connected"));
            engineHost().ringerControl(0, -1);
            ArmMainTimer(IDT_TALK_REFRESH, 10);
            // Talk time starts at the answer; a line coming from hold keeps the time it had.
            if (l.previousState != LINE_HOLD)
                l.callTime = callLog.nowSeconds();
            l.previousState = LINE_ALERT_IN;
            l.state = LINE_CONNECT;
            // All three must point to the answered line, or later operations would act on the
            // previous call.
            currentLine = activeLine = transferSourceLine = line;
            engineHost().RefreshLineDisplay(line);
            engineHost().ShowNotesForLine(line);
            if (AppSettings.CallsRecordMode == 1)
                engineHost().startCallRecording(line);
        } else {
            AppLog(QStringLiteral("Answer fail"),
                   QStringLiteral("clid:%1 Err:%2").arg(l.sessionId).arg(result));
        }
    }
    // Reached after a failed answer too, so the headset matches the lines in either case.
    engineHost().headsetFollowLines();
}

void SIPEngine::holdCall(int line)
{
    AppLog(QStringLiteral("sip driver"), QStringLiteral("hold call"));
    stopTones();
    if (!isLineIndex(line))
        return;
    SIPLine& l = sipLines[line];
    // Besides a connected call, one in transfer or already parked may be held again, which
    // restarts its music and queue time.
    if (l.state != LINE_CONNECT && l.state != LINE_TRANSFERRING && l.state != LINE_QUEUE)
        return;
    const int handle = handleOf(l.account);
    if (AppSettings.LocalHoldEnabled) {
        // The console holds the call itself: music to the caller, and the
        // caller's audio muted for the operator.
        PortSIP_stopPlayAudioFileToRemote(handle, l.sessionId);
        const bool transferMusic = l.state == LINE_TRANSFERRING || l.state == LINE_QUEUE || l.transferMode != TRANSFER_NONE;
        const QString music = QStringLiteral("sound/") + (transferMusic ? QStringLiteral("transfer.wav") : QStringLiteral("hold.wav"));
        // A file the sound reader refuses (logged there) is not played: the caller hears silence.
        const int rate = engineHost().waveSampleRate(music);
        if (rate > 0)
            PortSIP_playAudioFileToRemote(handle, l.sessionId, WideToAnsi(music).c_str(), rate, true);
        PortSIP_muteSession(handle, l.sessionId, true, false, false, false);
    } else {
        const int result = PortSIP_hold(handle, l.sessionId);
        // A refused hold leaves the line's state and times untouched.
        if (result != 0) {
            AppLog(QStringLiteral("holdCall"), QStringLiteral("clid:%1 Err:%2").arg(l.sessionId).arg(result));
            return;
        }
    }
    // Set whatever the state was, so that a call ending while on hold is logged as answered by
    // codeOfEndedCall.
    l.previousState = LINE_CONNECT;
    if (isQueued(l)) {
        // A call taken back from parking and held again returns to the queue as parked. One that
        // is already in the queue state keeps its transfer mode.
        if (l.state != LINE_QUEUE) {
            l.state = LINE_QUEUE;
            l.transferMode = TRANSFER_PARKED;
        }
        SendAcdStatus();
    } else {
        l.state = LINE_HOLD;
    }
    l.queueTime = callLog.nowSeconds();
    ArmMainTimer(IDT_HOLD_REFRESH, 10);
    engineHost().RefreshLineDisplay(line);
}

void SIPEngine::unholdCall(int line)
{
    AppLog(QStringLiteral("sip driver"), QStringLiteral("unhold call"));
    stopTones();
    if (!isLineIndex(line))
        return;
    SIPLine& l = sipLines[line];
    if (l.state != LINE_HOLD && l.state != LINE_TRANSFERRING && l.state != LINE_QUEUE)
        return;
    const int handle = handleOf(l.account);
    // Lifts the mute of a local hold and is done in both modes, ahead of the SDK's own unhold.
    PortSIP_muteSession(handle, l.sessionId, false, false, false, false);
    if (AppSettings.LocalHoldEnabled) {
        PortSIP_stopPlayAudioFileToRemote(handle, l.sessionId);
    } else {
        const int result = PortSIP_unHold(handle, l.sessionId);
        if (result != 0) {
            AppLog(QStringLiteral("unholdCall"), QStringLiteral("clid:%1 Err:%2").arg(l.sessionId).arg(result));
            return;
        }
    }
    // Coming from the queue, previousState stays as holdCall left it.
    if (l.state == LINE_HOLD || l.state == LINE_TRANSFERRING)
        l.previousState = l.state;
    if (isQueued(l)) {
        // Has to happen before the mode is overwritten below, since the mode is what tells that a
        // second call is running in the background.
        if (l.transferMode == TRANSFER_BACKGROUND_CALL)
            hangupQueueCall(line);
        // The call still counts as queued, so the next hold parks it again instead of holding it
        // plainly.
        l.transferMode = TRANSFER_TAKEN_BACK;
    }
    l.state = LINE_CONNECT;
    ArmMainTimer(IDT_TALK_REFRESH, 10);
    engineHost().RefreshLineDisplay(line);
}

void SIPEngine::holdAllCalls()
{
    engineHost().ringerControl(0, -1);
    stopTones();
    for (int line = 0; line < lineCount(); ++line) {
        // Connected calls are held, while outgoing calls not yet answered are hung up. Incoming
        // calls that are still ringing are left alone.
        const int state = sipLines[line].state;
        if (state == LINE_CONNECT) {
            holdCall(line);
            engineHost().RefreshLineDisplay(line);
        } else if (state == LINE_ALERT_OUT || state == LINE_TRYING) {
            hangupCall(line);
        }
    }
    engineHost().ShowNotesForLine(-1);
}

void SIPEngine::hangupAllCalls()
{
    engineHost().ringerControl(0, -1);
    stopTones();
    // Every call's row is closed in one transaction.
    const CallLogBatch rows;
    for (int line = 0; line < lineCount(); ++line) {
        const int state = sipLines[line].state;
        // Held, parked and ringing calls survive this; only connected and outgoing ones are ended.
        if (state == LINE_CONNECT || state == LINE_TRYING || state == LINE_ALERT_OUT) {
            hangupCall(line);
            engineHost().RefreshLineDisplay(line);
        }
    }
    engineHost().ShowNotesForLine(-1);
}

void SIPEngine::hangupCall(int line)
{
    // Stops the timer even for line -1, where nothing else is done.
    KillMainTimer(IDT_AUTO_LOGOFF);
    if (line == -1)
        return;
    if (!isLineIndex(line)) {
        AppLog(QStringLiteral("hangupCall"), QStringLiteral("No such line"));
        return;
    }
    stopTones();
    engineHost().ringerControl(0, -1);
    // Sent while the line still holds the call; further down it may be reset.
    SendCallReleased(line, kReleasedByOperator);

    SIPLine& l = sipLines[line];
    bool notesWritten = false;
    // A second hang-up on a line that was kept for its note. The row is already closed, so only
    // the note and a background call remain to be dealt with.
    if (l.state == LINE_NOTES) {
        // The call's row was closed when the call ended; the pending note is
        // written now and the line is freed. Nothing else is left to do.
        if (l.transferMode == TRANSFER_BACKGROUND_CALL && isAccountIndex(l.account)) {
            PortSIP_hangUp(handleOf(l.account), l.queueSessionId);
            callLog.closeRowOfSession(l.account, l.queueSessionId, 0);
        }
        engineHost().updateDBSuspendedNotes(line);
        notesWritten = true;
    } else if (isAccountIndex(l.account)) {
        // A line without an account (free, being dialled) has no call: no
        // SDK call and no Recent row for it.
        const int handle = handleOf(l.account);
        // A background call has its own session and its own log row, closed here with code 0 apart
        // from the line's own call.
        if (l.transferMode == TRANSFER_BACKGROUND_CALL) {
            PortSIP_hangUp(handle, l.queueSessionId);
            callLog.closeRowOfSession(l.account, l.queueSessionId, 0);
        }

        // Stays 0 for a call hung up before it was answered.
        int code = 0;
        switch (l.state) {
        case LINE_TRYING:
        case LINE_ALERT_OUT:
        case LINE_ALERT_IN: {
            l.state = LINE_HUNGUP;
            const int result = PortSIP_hangUp(handle, l.sessionId);
            if (result != 0)
                AppLog(QStringLiteral("Hangup fail"), QStringLiteral("clid:%1 Err:%2").arg(l.sessionId).arg(result));
            break;
        }
        case LINE_HOLD:
        case LINE_CONNECT:
        case 11:
            code = 1;
            startBusyDelay();
            l.state = LINE_HUNGUP;
            PortSIP_hangUp(handle, l.sessionId);
            break;
        case LINE_TRANSFERRING:
        case LINE_TRANSFER_FAILED:
            // The same state gives 5 when the handover was under way and 6 when it was not; both
            // skip the note check below.
            code = l.transferring ? 5 : 6;
            startBusyDelay();
            l.state = LINE_HUNGUP;
            PortSIP_hangUp(handle, l.sessionId);
            break;
        case LINE_HUNGUP:
        case LINE_CLOSED:
        case LINE_FAILED:
            code = codeOfEndedCall(l);
            startBusyDelay();
            l.state = LINE_HUNGUP;
            PortSIP_hangUp(handle, l.sessionId);
            break;
        // The state stays LINE_QUEUE, so the note check below cannot apply, and no busy delay is
        // started.
        case LINE_QUEUE:
            code = codeOfParkedCall(l);
            PortSIP_hangUp(handle, l.sessionId);
            break;
        default:
            PortSIP_hangUp(handle, l.sessionId);
            break;
        }

        // After-call note: a call that ends while the operator is still
        // writing its note waits for the note.
        if (code != 5 && code != 6) {
            const qint64 now = callLog.nowSeconds();
            const QString note = l.note;
            // With a timeout of 30, a call time of 1000 and a note time of 1050, hanging up at
            // 1060 keeps the line for the note, as 10 is below 30; at 1090 the line is freed. An
            // empty note, or one that is still the placeholder text, does not hold the line.
            if (now - l.noteTime < writingTimeout && l.callTime != l.noteTime && l.state == LINE_HUNGUP &&
                !note.isEmpty() && note != engineHost().notePlaceholder()) {
                l.state = LINE_NOTES;
                engineHost().suspendLineNote(line);
            }
        }

        // Answering machine.
        if (operatorStatus == kAnsweringMachineStatus)
            code = 4;
        // Undoes the microphone mute made for the machine and clears the mark, so a later call
        // does not unmute it again.
        if (l.micMutedForMachine == 1) {
            engineHost().muteMicrophone(false);
            l.micMutedForMachine = 0;
        }
        // A recorded message is entered with the caller's number and name, which reset() would
        // clear, and the waiting sign is turned on.
        if (!l.messageFile.isEmpty()) {
            const QString file = l.messageFile + QStringLiteral(".wav");
            const QString date = CallLogTime::messageDateText(callLog.nowMs(), callLog.clock().zone);
            callLog.db_insertMessageBox(l.dialledNumber, l.displayName, date, file);
            engineHost().setMessageWaiting(true);
        }

        // Also done for a line kept for its note: the call is over in the log while the line
        // waits.
        callLog.db_closeRecord(line, code);
    }

    engineHost().ShowNotesForLine(line);
    // The first hang-up leaves a line in LINE_NOTES occupied. The second one has written the note,
    // so the line is freed even though its state may still be LINE_NOTES.
    if (notesWritten || l.state != LINE_NOTES) {
        l.reset();
        // A line freed while no account is registered cannot take a call.
        updateLineAvailability();
    }
    // Status, display and headset are updated after the reset, so they show the line as it is now.
    SendAcdStatus();
    engineHost().RefreshLineDisplay(line);
    engineHost().headsetFollowLines();
    // The ringer was silenced for all lines above; type 2 starts it again if another call is still
    // ringing.
    engineHost().ringerControl(2, -1);
}
