// The one dispatch of every main-window timer. Each timer is one-shot: it is
// killed before its case runs, and the case (or the timer's owner) arms it
// again when it must run again.
#include "console/CTarnixDlg.h"

#include "blf/BlfRingAlert.h"
#include "blf/cBLFContainer.h"
#include "console/CallDrag.h"
#include "console/NotesPanel.h"
#include "console/RecentRefreshBatch.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/OperatorStatus.h"
#include "foundation/SIPAccount.h"
#include "presence/CSTApresenceAgent.h"
#include "presence/SIPpresenceAgent.h"
#include "sipengine/AnsweringMachine.h"
#include "sipengine/AudioDevices.h"
#include "sipengine/CallControl.h"
#include "sipengine/CallLog.h"
#include "sipengine/CallLogBatch.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/SIPLine.h"
#include "sipengine/TimerIds.h"
#include "sipengine/Transfers.h"

#include <QApplication>
#include <QCursor>
#include <QLineEdit>

namespace {

// Runs the periodic and delayed work of the main window from one handler. OnTimer first tries the
// ids that encode an account or a line, then the fixed ids in its switch. The ring, talk, hold and
// transfer timers arm themselves again only while some line is still in a matching state, so code
// that brings a line into such a state has to start them. For parked calls two timers work
// together: one calls the target, the other hands an overdue call to RetargetParkedCall. The line
// loops stop at usedLines, which holds the configured count between 0 and MAX_LINES.
int usedLines() { return std::clamp(AppSettings.MaxLineButton, 0, static_cast<int>(MAX_LINES)); }

// Once the shutdown has begun only the timers it relies on itself still run
// (closing the CSTA sockets, sending and receiving the presence
// unsubscriptions); nothing starts, registers, calls or reports any more.
bool servedDuringShutdown(UINT_PTR id)
{
    // presenceSendAccountOf gives a negative number for an id of another kind, so this test admits
    // the send timer of each account.
    return id == IDT_CSTA_CLOSE || presenceSendAccountOf(id) >= 0 || id == IDT_PRESENCE_POLL ||
           id == IDT_NOTIFY_QUEUE;
}

} // namespace

void CTarnixDlg::OnTimer(UINT_PTR id)
{
    // Killed before the work, because a kill afterwards would cancel the timer a case has just
    // armed again. It also precedes the shutdown test, so a timer ignored there does not keep
    // firing.
    KillTimer(id);
    if (shutdownStarted && !servedDuringShutdown(id))
        return;
    // Lives until the function returns, early returns included, and so outlasts the CallLogBatch
    // inside the cleanup case.
    const RecentRefreshBatch batch;
    // One reading serves the whole tick, so all lines are measured against the same moment.
    const std::int64_t now = callLog.nowSeconds();

    // A negative result means the id is not of this kind and the next test is tried. This timer
    // and the presence one below are not armed again here.
    if (const int account = reregisterAccountOf(id); account >= 0) {
        sipEngine.registerAccount(account);
        return;
    }
    if (const int account = presenceSendAccountOf(id); account >= 0) {
        sipPresenceAgent.SendQueuedSubscriptions(account);
        return;
    }
    if (const int line = queueCallLineOf(id); line >= 0) {
        // Only a line still parked calls its target: one whose caller hung up
        // waits for the cleanup.
        if (isLineQueued(line) && sipLines[line].transferMode == TRANSFER_PARKED && sipLines[line].state == LINE_QUEUE)
            makeQueueCall(line);
        // Armed again even when no call was made, so the line keeps being polled until the timer
        // is killed elsewhere, as RetargetParkedCall does.
        SetTimer(id, SettingPeriodMs(AppSettings.QueuePollingTime, 1));
        return;
    }

    switch (id) {
    case IDT_STARTUP:
        StartupStep();
        break;
    case IDT_PRESENCE_START:
        PresenceStep();
        break;
    case IDT_CSTA_CLOSE:
        for (int a = 0; a < accountCount; ++a) {
            SIPAccount& acc = sipAccounts[a];
            if ((acc.Accept == 5 || acc.Accept == 6) && acc.socket >= 0)
                CSTApresenceAgent::CloseAccountSocket(a);
        }
        break;
    // Not armed again here: a single pass hands every used line that is closed or failed to
    // hangupCall.
    case IDT_LINE_CLEANUP: {
        // The rows of every line freed here are closed in one transaction,
        // committed before the Recent tab reads them at the end of the tick.
        const CallLogBatch rows;
        for (int line = 0; line < usedLines(); ++line) {
            SIPLine& l = sipLines[line];
            if (l.state == LINE_CLOSED || l.state == LINE_FAILED) {
                l.machineAnswered = 0;
                sipEngine.hangupCall(line);
            }
        }
        break;
    }
    case IDT_AM_POLL:
        if (checkMessageRecordings())
            SetTimer(IDT_AM_POLL, kMessagePollMs);
        break;
    case IDT_DRAG_CALL:
        OnDragCallTimer();
        break;
    case IDT_NOTES_POLL: {
        // Older failed writes are retried before the loop, so a note whose write fails in this
        // tick gets its first retry at a later one.
        bool waiting = RetryNoteWrites();
        for (int line = 0; line < usedLines(); ++line) {
            if (sipLines[line].state != LINE_NOTES)
                continue;
            // The wait must be exceeded, not just reached: with a limit of 10 and a note time of
            // 100, second 110 only refreshes the line and second 111 writes the note.
            if (now - suspendedNoteTime(line) > pollingCheckNotes) {
                UpdateDBSuspendedNotes(line);
            } else {
                RefreshLineDisplay(line);
                waiting = true;
            }
        }
        // If this is false the poll may still go on, since UpdateDBSuspendedNotes arms the timer
        // itself after a failed write.
        if (waiting)
            SetTimer(IDT_NOTES_POLL, 1000);
        break;
    }
    // Arms itself without a condition, so it blinks until other code kills the timer.
    case IDT_FWD_BLINK:
        BlinkForwardIndicator();
        SetTimer(IDT_FWD_BLINK, 1000);
        break;
    case IDT_RING_REFRESH: {
        bool ringing = false;
        for (int line = 0; line < usedLines(); ++line) {
            const int s = sipLines[line].state;
            if (s == LINE_ALERT_IN || s == LINE_ALERT_OUT) {
                RefreshLineDisplay(line);
                ringing = true;
            }
        }
        // With a blind operator the ringing lines are refreshed once per start of the timer and
        // not twice a second.
        if (ringing && AppSettings.BlindOperator == 0)
            SetTimer(IDT_RING_REFRESH, 500);
        break;
    }
    case IDT_TALK_REFRESH: {
        bool talking = false;
        for (int line = 0; line < usedLines(); ++line) {
            if (sipLines[line].state == LINE_CONNECT) {
                RepaintLineButton(line);
                talking = true;
            }
        }
        if (talking)
            SetTimer(IDT_TALK_REFRESH, 500);
        break;
    }
    case IDT_HOLD_REFRESH: {
        bool held = false;
        for (int line = 0; line < usedLines(); ++line) {
            SIPLine& l = sipLines[line];
            if (l.state == LINE_HOLD || l.state == LINE_QUEUE) {
                RepaintLineButton(line);
                held = true;
            }
            // Needs a prefix, and a wait longer than the limit: with MaxQueueTime 60, a call
            // queued at second 1000 is retargeted from second 1061 on. It is checked only while
            // this timer keeps running, which a queued line itself ensures.
            if (!AppSettings.RemoteIVRPrefix.isEmpty() && l.state == LINE_QUEUE &&
                now - l.queueTime > AppSettings.MaxQueueTime)
                RetargetParkedCall(line, now);
        }
        if (held)
            SetTimer(IDT_HOLD_REFRESH, 500);
        break;
    }
    case IDT_BLF_RING:
        BlfRingTick(now);
        break;
    case IDT_TRANSFER_BLINK: {
        bool choosing = false;
        for (int line = 0; line < usedLines(); ++line) {
            const int mode = sipLines[line].transferMode;
            if (mode == TRANSFER_CHOOSING || mode == TRANSFER_DIVERTED) {
                RepaintTransferButton(line);
                choosing = true;
            }
        }
        // The timer lapses once no line is choosing or diverted.
        if (choosing)
            SetTimer(IDT_TRANSFER_BLINK, 250);
        break;
    }
    case IDT_CLICK_GUARD:
        m_clickGuard = false;
        break;
    case IDT_AM_GREETING:
        playMessageBeep();
        break;
    case IDT_AM_BEEP:
        startMessageRecording();
        break;
    case IDT_MANAGER_KEEPALIVE:
        // 1 sends the keep-alive, 2 the ACD status and 3 both. Other values send nothing, but the
        // timer is still armed, so a changed setting is picked up at the next tick.
        switch (AppSettings.KR_KeepAliveEnabled) {
        case 1: SendKeepAlive(); break;
        case 2: SendAcdStatus(); break;
        case 3:
            SendKeepAlive();
            SendAcdStatus();
            break;
        default: break;
        }
        SetTimer(IDT_MANAGER_KEEPALIVE, SettingPeriodMs(AppSettings.KR_KeepAliveTimer, 1000));
        break;
    case IDT_AUTO_LOGOFF:
        // Stored before applyOperatorStatus, which is given only the account and not the new
        // status.
        operatorStatus = 1;
        SetOperatorStatus(1);
        sipEngine.applyOperatorStatus(selectedAccount);
        break;
    case IDT_DIAL_TIMEOUT:
        CancelDialing();
        if (m_dialEdit)
            m_dialEdit->clear();
        break;
    case IDT_BUSY_DELAY:
        busyAfterHangup = false;
        break;
    case IDT_PRESENCE_POLL:
        sipPresenceAgent.PollingPresence();
        break;
    case IDT_NOTIFY_QUEUE:
        sipPresenceAgent.ProcessNotifyQueue();
        break;
    case IDT_SIP_KEEPALIVE:
        sendOptionsKeepAlive();
        SetTimer(IDT_SIP_KEEPALIVE, SettingPeriodMs(AppSettings.SIPKeepAliveTimer, 1000));
        break;
    case IDT_CSTA_POLL:
        // The agent decides the pace: a positive result is the delay in milliseconds until the
        // next poll, and 0 or less ends the polling.
        if (const int next = cstaPresenceAgent.PollingPresence(); next > 0)
            SetTimer(IDT_CSTA_POLL, UINT(next));
        else
            KillTimer(IDT_CSTA_POLL);
        break;
    case IDT_HOOK_FOLLOWUP:
        unmuteAllPlaybackDevices();
        break;
    default:
        // No case: the timer was killed above and is not seen again.
        break;
    }
}

// Alternates pictures 1 and 2 while a message is waiting, otherwise 5 and 3. Any other starting
// value falls into the pair at its first picture: if a message arrives while 5 is shown, the
// sequence goes on 1, 2, 1.
void CTarnixDlg::BlinkForwardIndicator()
{
    if (messageWaiting)
        m_forwardPicture = m_forwardPicture == 1 ? 2 : 1;
    else
        m_forwardPicture = m_forwardPicture == 5 ? 3 : 5;
    SetForwardIndicatorPicture(m_forwardPicture);
}

// Puts a call that has waited too long back in the queue with the IVR prefix before the user part
// of its target. A target without "sip:" is left unchanged.
void CTarnixDlg::RetargetParkedCall(int line, std::int64_t now)
{
    SIPLine& l = sipLines[line];
    // No further attempt may start while the target is being changed; the end of the method arms
    // the timer again.
    KillTimer(IDT_QUEUE_CALL(line));
    // An attempt already under way is for the old target and is ended first.
    if (l.transferMode == TRANSFER_BACKGROUND_CALL)
        hangupQueueCall(line);
    const int sip = l.transferTarget.indexOf(QStringLiteral("sip:"));
    if (sip < 0)
        return;
    // Skips the four characters of "sip:". With that at index 0 and the @ at index 7, the user is
    // the three characters from index 4, say 200, and a prefix of 9 makes it 9200.
    const int userStart = sip + 4;
    const int at = l.transferTarget.indexOf(QLatin1Char('@'), userStart);
    if (at >= 0 && l.account >= 0 && l.account < MAX_ACCOUNTS) {
        const QString user = l.transferTarget.mid(userStart, at - userStart);
        const SIPAccount& acc = sipAccounts[l.account];
        QString target;
        // The account's domain is preferred. Otherwise the registration server is used, with its
        // port written out only if it differs from 5060, the SIP default.
        if (!acc.Domain.isEmpty())
            target = QStringLiteral("sip:%1%2@%3").arg(AppSettings.RemoteIVRPrefix, user, acc.Domain);
        else if (acc.ServerSipPort != 5060)
            target = QStringLiteral("sip:%1%2@%3:%4")
                         .arg(AppSettings.RemoteIVRPrefix, user, acc.RegServer)
                         .arg(acc.ServerSipPort);
        else
            target = QStringLiteral("sip:%1%2@%3").arg(AppSettings.RemoteIVRPrefix, user, acc.RegServer);
        // Limits the stored target to 255 characters.
        l.transferTarget = target.left(255);
    }
    // Starts the waiting time afresh, or the next hold tick would find the call overdue again.
    l.queueTime = now;
    // OnTimer calls the target only if the line is both parked and in LINE_QUEUE, so the mode and
    // the state are set together before the timer starts.
    l.transferMode = TRANSFER_PARKED;
    l.state = LINE_QUEUE;
    SetTimer(IDT_QUEUE_CALL(line), 1000);
}

void CTarnixDlg::BlfRingTick(std::int64_t now)
{
    // The entries are read under presenceLock and the lines under
    // lineTableLock (inside the scan); the alert runs with no lock held.
    const BlfRingScan scan = BlfScanRingingLamps(now);
    // The alert and the repeat are decided separately: the window comes forward and the tone plays
    // only when the scan names an entry to alert for.
    if (scan.alertIndex >= 0) {
        BringToFront();
        playBlfAlertTone();
        if (AppSettings.RingerMode == 1)
            playCallWaitingTone();
    }
    // While lamps are ringing the scan is repeated each second, even if this tick gave no alert.
    if (scan.ringing)
        SetTimer(IDT_BLF_RING, 1000);
}
