// The dispatch of SDK events on the user-interface thread and the handlers of
// the call progress: trying, progress, ringing, answered, failure, closed and
// the called number of an incoming call.
#include "sipengine/SIPEngine.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TextHelpers.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CallFailure.h"
#include "sipengine/CallLog.h"
#include "sipengine/EngineHost.h"
#include "sipengine/TimerIds.h"
#include "sipengine/WideText.h"

#include <cstring>

namespace {

constexpr int CALLER_TEXT_MAX = 1024;
constexpr int HEADER_VALUE_SIZE = 512;

// The engine's clock (the call log's, which tests replace).
std::int64_t nowSeconds() { return callLog.nowSeconds(); }

// A closed or failed line is freed by the clean-up within two seconds. The
// clean-up is periodic: a call that ends while it runs leaves it running, or
// calls ending less than two seconds apart would hold every ended line.
void armLineCleanup() { ArmMainTimerUnlessRunning(IDT_LINE_CLEANUP, 2000); }

// The log text of an event type; empty for the types logged as unknown.
const char* eventName(int type)
{
    switch (type) {
    case 1: return "SIP_REGISTER_SUCCESS";
    case 2: return "SIP_REGISTER_FAILURE";
    case 3: return "SIP_INVITE_INCOMING";
    case 4: return "SIP_INVITE_TRYING";
    case 5: return "SIP_INVITE_SESSION_PROGRESS";
    case 6: return "SIP_INVITE_RINGING";
    case 7: return "SIP_INVITE_ANSWERED";
    case 8: return "SIP_INVITE_FAILURE";
    case 9: return "SIP_INVITE_UPDATED";
    case 10: return "SIP_INVITE_CONNECTED";
    case 11: return "SIP_INVITE_BEGINING_FORWARD";
    case 12: return "SIP_INVITE_CLOSED";
    case 13: return "SIP_REMOTE_HOLD";
    case 14: return "SIP_REMOTE_UNHOLD";
    case 15: return "SIP_RECEIVED_REFER";
    case 16: return "SIP_REFER_ACCEPTED";
    case 17: return "SIP_REFER_REJECTED";
    case 18: return "SIP_TRANSFER_TRYING";
    case 19: return "SIP_TRANSFER_RINGING";
    case 20: return "SIP_ACTV_TRANSFER_SUCCESS";
    case 21: return "SIP_ACTV_TRANSFER_FAILURE";
    case 23: return "SIP_SENDING_SIGNALING";
    case 24: return "SIP_WAITING_VOICEMESSAGE";
    case 25: return "SIP_WAITING_FAXMESSAGE";
    case 26: return "SIP_RECV_DTMFTONE";
    case 27: return "SIP_RECV_MESSAGE";
    case 34: return "SIP_PRESENCE_ONLINE";
    case 36: return "SIP_RECV_OPTIONS";
    case 37: return "SIP_RECV_INFO";
    default: return "";
    }
}

// Events after which the call-centre manager hears the operator's status.
bool sendsStatus(int type)
{
    return type == 1 || type == 3 || type == 6 || type == 7 || type == 8 || type == 10 || type == 12;
}

// The value of a header of a SIP message; false when the header is not there.
bool readHeader(int handle, const char* message, const char* name, QString& value)
{
    char buffer[HEADER_VALUE_SIZE] = {};
    if (PortSIP_getExtensionHeaderValue(handle, message, name, buffer, sizeof(buffer)) != 0)
        return false;
    buffer[sizeof(buffer) - 1] = '\0';
    value = AnsiToWide(buffer);
    return true;
}

// True for an INVITE request (not an answer to one).
bool isInviteRequest(const char* message)
{
    return message != nullptr && std::strncmp(message, "INVITE ", 7) == 0;
}

} // namespace

bool SIPEngine::parseSIPEvent(SIPEventParams* parameters, int account)
{
    if (parameters == nullptr)
        return false;

    const int type = parameters->getEventType();
    const QString name = QString::fromLatin1(eventName(type));
    const QString logText = name.isEmpty() ? QString::asprintf("SIP UNKNOWN MSG: %d", type) : name;
    if (type != 18 && type != 22)
        AppLog("parseSIPEvent", logText);

    switch (type) {
    case 1: onSIPRegisterSuccess(parameters, account); break;
    case 2: onSIPRegisterFailure(parameters, account); break;
    case 3: onSIPCallIncoming(parameters, account); break;
    case 4: onSIPCallTrying(parameters, account); break;
    case 5: onSIPCallSessionProgress(parameters, account); break;
    case 6: onSIPCallRinging(parameters, account); break;
    case 7: onSIPCallAnswered(parameters, account); break;
    case 8: onSIPCallFailure(parameters, account); break;
    case 12: onSIPCallClosed(parameters, account); break;
    case 16: onSIPReferAccepted(parameters, account); break;
    case 18:
        onSIPTransferTrying(parameters, account);
        AppLog("parseSIPEvent", logText);
        break;
    case 20: onSIPACTVTransferSuccess(parameters, account); break;
    case 21: onSIPACTVTransferFailure(parameters, account); break;
    case 22: onSIPReceivedSignaling(parameters, account); break;
    default: break;
    }

    if (sendsStatus(type))
        SendAcdStatus();
    if (type == 1)
        applyOperatorStatus(account);

    PortSIP_delCallbackParameters(parameters);
    return true;
}

void SIPEngine::parseCaller(SIPEventParams* parameters, QString& name, QString& number)
{
    name.clear();
    number.clear();
    if (parameters == nullptr)
        return;
    QString address = boundedText(AnsiToWide(parameters->getCaller()), CALLER_TEXT_MAX);
    address.remove("sip:");
    const int at = address.indexOf('@');
    if (at >= 0)
        number = address.left(at);
    name = boundedText(Utf8ToWide(parameters->getCallerDisplayName()), CALLER_TEXT_MAX);
}

QString SIPEngine::accountUri(int account, const QString& user) const
{
    if (!isAccountIndex(account))
        return QString();
    const SIPAccount& acc = sipAccounts[account];
    if (!acc.Domain.isEmpty())
        return QString("sip:%1@%2").arg(user, acc.Domain);
    if (acc.ServerSipPort == 5060)
        return QString("sip:%1@%2").arg(user, acc.RegServer);
    return QString("sip:%1@%2:%3").arg(user, acc.RegServer).arg(acc.ServerSipPort);
}

void SIPEngine::fillCallerInfo(SIPEventParams* parameters, int line)
{
    if (parameters == nullptr)
        return;
    QString name;
    QString number;
    parseCaller(parameters, name, number);
    if (number.isEmpty() && isLineIndex(line) && !sipLines[line].number.isEmpty())
        number = sipLines[line].number;

    if (!isLineIndex(line)) {
        rejectedCallRecord.sessionId = parameters->getSessionId();
        rejectedCallRecord.number = boundedText(number);
        rejectedCallRecord.dialledNumber = boundedText(number);
        rejectedCallRecord.displayName = boundedText(SetNewRecordName(name, number, -1));
        return;
    }

    SIPLine& l = sipLines[line];
    if (!isAccountIndex(l.account))
        AppLog("fillCallerInfo", "Line without an account: no remote URI");
    l.remoteUri = boundedText(accountUri(l.account, number));
    l.sessionId = parameters->getSessionId();
    l.number = boundedText(number);
    l.dialledNumber = boundedText(number);
    l.displayName = boundedText(SetNewRecordName(name, number, line));
    loadCallerContact(number, line);
}

void SIPEngine::onSIPCallTrying(SIPEventParams* parameters, int account)
{
    const int line = findLineBySession(parameters->getSessionId(), account);
    if (line < 0 || sipLines[line].state == LINE_QUEUE)
        return;
    sipLines[line].state = LINE_TRYING;
    InsertDBNewRecord(line, 0);
}

void SIPEngine::onSIPCallSessionProgress(SIPEventParams* parameters, int account)
{
    const int line = findLineBySession(parameters->getSessionId(), account);
    if (line < 0 || sipLines[line].state == LINE_QUEUE)
        return;
    onSIPCallRinging(parameters, account);
}

void SIPEngine::onSIPCallRinging(SIPEventParams* parameters, int account)
{
    const int line = findLineBySession(parameters->getSessionId(), account);
    if (line < 0)
        return;
    // Local ringback unless the remote side sends its own audio.
    const bool remoteAudio = parameters->getExistsEarlyMedia() || parameters->getExistsAudio();
    if (AppSettings.RingbackEnabled || !remoteAudio)
        engineHost().playTone(EngineTone::Ringback, true);

    SIPLine& l = sipLines[line];
    l.state = LINE_ALERT_OUT;
    currentLine = line;
    engineHost().ringerControl(0, -1);
    fillCallerInfo(parameters, line);
    l.callTime = nowSeconds();
    ArmMainTimer(IDT_RING_REFRESH, 10);
    engineHost().RefreshLineDisplay(line);
}

void SIPEngine::onSIPCallAnswered(SIPEventParams* parameters, int account)
{
    const int session = parameters->getSessionId();
    const int line = findLineBySession(session, account);
    if (line >= 0 && (sipLines[line].state == LINE_ALERT_OUT || sipLines[line].state == LINE_TRYING)) {
        SIPLine& l = sipLines[line];
        AppLog("Answered", "Connected");
        engineHost().stopTone(EngineTone::Busy);
        engineHost().stopTone(EngineTone::Ringback);
        engineHost().ringerControl(0, -1);
        ArmMainTimer(IDT_TALK_REFRESH, 10);
        if (l.previousState != LINE_HOLD)
            l.callTime = nowSeconds();
        l.previousState = l.state;
        l.state = LINE_CONNECT;
        currentLine = activeLine = transferSourceLine = line;
        engineHost().UpdateBusyOperatorStatus();
        engineHost().RefreshLineDisplay(line);
        engineHost().ShowNotesForLine(line);
        if (AppSettings.CallsRecordMode == 1)
            engineHost().startCallRecording(line);
        return;
    }

    // The background call to a transfer target may have been answered.
    AppLog("Answer", "Try to join queue...");
    const int count = lineCount();
    for (int i = 0; session > 0 && i < count; ++i) {
        if (sipLines[i].queueSessionId == session) {
            transferQueueCall(i);
            AppLog("Answer", "...done");
            return;
        }
    }
    AppLog("Answer", "not found queue");
}

void SIPEngine::onSIPCallFailure(SIPEventParams* parameters, int account)
{
    const int session = parameters->getSessionId();
    const int line = findLineBySession(session, account);
    if (line >= 0) {
        SIPLine& l = sipLines[line];
        const int code = parameters->getStatusCode();
        const QString phrase = AnsiToWide(parameters->getStatusText());
        AppLog("onSIPCallFailure", "Call failure");
        AppLog("onSIPCallFailure", CallFailure::logText(l.number, code, phrase));
        l.failureCode = code;
        l.failureText = CallFailure::reasonText(code, phrase);
        engineHost().stopTone(EngineTone::Ringback);
        if (AppSettings.BusyToneEnabled)
            engineHost().playTone(EngineTone::Busy, false);
        l.previousState = l.state;
        l.state = LINE_FAILED;
        engineHost().RefreshLineDisplay(line);
        armLineCleanup();
        return;
    }
    // A failed background call to a transfer target: park the line again.
    // (A consultation call that went on as the background call has its row.)
    const int count = lineCount();
    for (int i = 0; session > 0 && i < count; ++i) {
        if (sipLines[i].queueSessionId == session) {
            callLog.closeRowOfSession(account, session, 0);
            sipLines[i].transferMode = TRANSFER_PARKED;
            sipLines[i].queueSessionId = 0;
            return;
        }
    }
}

void SIPEngine::onSIPCallClosed(SIPEventParams* parameters, int account)
{
    const int line = findLineBySession(parameters->getSessionId(), account);
    if (line < 0)
        return;
    SIPLine& l = sipLines[line];
    l.previousState = l.state;
    // A parked caller hung up: its line calls the target no more, and a call
    // to the target under way ends with it.
    if (isLineQueued(line)) {
        KillMainTimer(IDT_QUEUE_CALL(line));
        if (l.transferMode == TRANSFER_BACKGROUND_CALL)
            hangupQueueCall(line);
    }

    if (l.state == LINE_ALERT_IN) { // the caller gave up while it rang here
        KillMainTimer(IDT_AUTO_LOGOFF);
        hangupCall(line);
        return;
    }
    if (nowSeconds() - l.noteTime < writingTimeout && l.callTime != l.noteTime) {
        hangupCall(line); // the operator is writing this call's note
        return;
    }
    if (operatorStatus == 4) {
        hangupCall(line);
        return;
    }
    if (AppSettings.BusyToneEnabled)
        engineHost().playTone(EngineTone::Busy, false);
    l.state = LINE_CLOSED;
    engineHost().RefreshLineDisplay(line);
    engineHost().ShowNotesForLine(-1);
    armLineCleanup();
}

void SIPEngine::onSIPReceivedSignaling(SIPEventParams* parameters, int account)
{
    const int handle = handleOf(account);
    if (handle == 0)
        return;
    const char* message = parameters->getSignaling();
    QString cseq;
    if (!readHeader(handle, message, "CSeq", cseq) || !cseq.contains("INVITE"))
        return;
    // Only the INVITE that opened an incoming call names the called party:
    // answers (their To is whoever this console's own request went to) and
    // requests inside the dialog (a re-INVITE) leave the line as it is.
    if (!isInviteRequest(message))
        return;
    QString to;
    if (readHeader(handle, message, "to", to) && to.contains(QStringLiteral(";tag="), Qt::CaseInsensitive))
        return;

    // The called number: the first of these headers that is present.
    QString value;
    bool found = false;
    for (const char* name : {"p-called-party-id", "x-original-ddi-uri", "x-ddi", "to"})
        if ((found = readHeader(handle, message, name, value)))
            break;
    if (!found || value.isEmpty())
        return;
    const int line = findLineBySession(parameters->getSessionId(), account);
    if (line < 0)
        return;
    const int at = value.indexOf('@');
    QString called = at >= 0 ? value.left(at) : QString();
    called.remove("sip:").remove('<').remove('>');
    sipLines[line].divertedNumber = boundedText(called);
}
