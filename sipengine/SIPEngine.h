// The SIP engine: one object holding an SDK instance and a callback object per
// account, the globals it shares with the main window and the tabs, the line
// queries and the free entry points the windows use. Every operation runs on
// the user-interface thread; only SIPStack::onSDKEvent runs on the SDK thread.
#pragma once

#include "foundation/SIPAccount.h"
#include "platform/WinTypes.h"
#include "sipengine/AddressBookReader.h"
#include "sipengine/ReverseLookupWorker.h"
#include "sipengine/SIPLine.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace PortSIP {
class CallbackParameters;
}
// The SDK's callback-parameter object of one event.
using SIPEventParams = PortSIP::CallbackParameters;

class SIPStack;

class SIPEngine {
public:
    SIPEngine();
    ~SIPEngine();
    SIPEngine(const SIPEngine&) = delete;
    SIPEngine& operator=(const SIPEngine&) = delete;

    SIPStack* stacks[MAX_ACCOUNTS] = {}; // callback object per account; null = none
    int handles[MAX_ACCOUNTS] = {};      // SDK instance per account; 0 = none
    int logLevel = -1;                   // SDK log level of every instance
    QString logFolder;                   // working directory + "/log/"

    // The SDK handle of an account; 0 for -1, an index out of range or an
    // account without an instance (no caller ever indexes with -1).
    int handleOf(int account) const;

    // True while the engine dials the PBX feature codes of the operator
    // status: makeCall places these calls in every status (also in status 4,
    // where it refuses the operator's own calls).
    bool placingFeatureCode = false;

    // Longest wait at shutdown for a web lookup of a caller's name that is
    // still running.
    int reverseLookupTimeoutMs = 2000;

    // Resolves a registrar or proxy name to every IPv4 address it has.
    std::function<std::vector<std::uint32_t>(const std::string&)> resolveHost;

    // ---- Line queries (first hit among lines 0..MaxLineButton-1) ----
    int findFreeLine() const;
    int findFreeLineForCall() const;
    int findRingingLine() const;
    int findConnectedLine() const;
    int findHeldLine() const;
    int findActiveLine() const;
    int findOutgoingLine() const;
    int findNotesPendingLine(); // also stores the result in activeLine
    int findLineBySession(int session, int account) const;
    int findLineByUri(const QString& uri) const;
    bool anyCallInProgress() const;
    bool allLinesIdle() const;
    bool someLineBusy() const;
    // Number of lines in use: MaxLineButton clamped to 0..16.
    static int lineCount();

    // Sends a keypad key as a DTMF event on a line with a call.
    void sendDtmf(int line, char key);
    // The outbound-prefix rule: PrefixOutbound in front of a number that does
    // not match PrefixRegExp as a whole.
    void applyDialPrefix(QString& number) const;

    // ---- SDK instances, local address, registration, failover ----
    int initSIPStack();
    bool initAccount(int account);
    void chooseLocalIp(int account, QString& address);
    void registerAccount(int account);
    void onSIPRegisterSuccess(SIPEventParams* parameters, int account);
    void onSIPRegisterFailure(SIPEventParams* parameters, int account);
    void clearAccount(int account);
    void clearAllAccounts();
    void selectDefaultAccount(int account);
    void updateLineAvailability();
    void applyOperatorStatus(int account);

    // ---- Event dispatch and call progress ----
    bool parseSIPEvent(SIPEventParams* parameters, int account);
    void parseCaller(SIPEventParams* parameters, QString& name, QString& number);
    void fillCallerInfo(SIPEventParams* parameters, int line);
    void onSIPCallTrying(SIPEventParams* parameters, int account);
    void onSIPCallSessionProgress(SIPEventParams* parameters, int account);
    void onSIPCallRinging(SIPEventParams* parameters, int account);
    void onSIPCallAnswered(SIPEventParams* parameters, int account);
    void onSIPCallFailure(SIPEventParams* parameters, int account);
    void onSIPCallClosed(SIPEventParams* parameters, int account);
    void onSIPReceivedSignaling(SIPEventParams* parameters, int account);

    // ---- Incoming calls ----
    void onSIPCallIncoming(SIPEventParams* parameters, int account);
    void takeIncomingCall(SIPEventParams* parameters, int account);
    QString& SetNewRecordName(QString& name, const QString& number, int line);
    void loadCallerContact(const QString& number, int line);
    // WM_REVERSE_LOOKUP: the web lookup's answer (wParam, owned here) names the
    // caller of a line that still rings with the same call.
    LRESULT onReverseLookup(WPARAM wParam, LPARAM lParam);
    // Ends the web lookups: queued ones are dropped, a running one is waited
    // for at most reverseLookupTimeoutMs.
    void stopReverseLookups();

    // ---- Call control (CallControl.cpp) ----
    int makeCall(int account, const QString& number, int mode);
    int pickupCall(int account, const QString& number);
    int bargeInCall(int account, const QString& number);
    void answerCall(int line);
    void holdCall(int line);
    void unholdCall(int line);
    void holdAllCalls();
    void hangupAllCalls();
    void hangupCall(int line);

    // ---- Transfers, parked calls, forwarding (Transfers.cpp) ----
    // A REFER the engine sent is followed until the SDK reports its outcome:
    // a refused or failed transfer puts the lines back as they were.
    void transferCall(int line, const QString& number);
    void transferKeyAction(int line);
    void attendedTransferLines(int lineA, int lineB);
    // TransferMode 3, 4 or 5.
    bool isLineQueued(int line) const;
    // The background call of a parked line to its target: start, end, and
    // hand the parked call over once the target answered.
    void makeQueueCall(int line);
    void hangupQueueCall(int line);
    void transferQueueCall(int line);
    void onSIPReferAccepted(SIPEventParams* parameters, int account);
    void onSIPTransferTrying(SIPEventParams* parameters, int account);
    void onSIPACTVTransferSuccess(SIPEventParams* parameters, int account);
    void onSIPACTVTransferFailure(SIPEventParams* parameters, int account);
    // ForwardNumber as a SIP URI, built with an account (-1: selectedAccount);
    // empty when there is no usable forward number.
    QString buildForwardUri(int account = -1) const;
    // Switches the SDK's forwarding of every configured account on or off.
    void setCallForward(bool enable);

    // ---- Call log (CallLog.cpp) ----
    void InsertDBNewRecord(int line, int direction);
    void db_DNDBusy(int account);
    void TransferCallDbInsert_DND(SIPEventParams* parameters, int account);
    void db_closeRecord(int line, int code);

    // ---- Audio devices, levels, tones and ringer (AudioDevices.cpp) ----
    // Index of the SDK's recording (input) or playout device of that name, -1 none.
    int getDeviceStackId(bool input, const QString& name);
    // Index of the system's capture or playback device of that name (first 31 characters), -1 none.
    int findWaveDevice(bool input, const QString& name) const;
    // Whether two playback devices (indices of the system's list, -1 the default) are one device.
    bool isSameOutputDevice(int speakerWaveId, int ringerWaveId) const;
    // Name of the system's default capture or playback device; empty when there is none.
    QString getDefaultEndpointName(bool input) const;
    // Applies the profile audioDeviceType to the SDK, the tone players and the levels.
    void setAudioDevice();
    void unmuteAllPlaybackDevices();
    // Levels 0..100.
    void setMicVolume(int level);
    void setSpeakerVolume(int level);
    void setRingerVolume(int level);
    void muteMicrophone(bool mute);
    void muteSpeaker(bool mute);
    // type 1 ring for a call of the account (-1 none), 0 stop, 2 ring again for the ringing line.
    void ringerControl(int type, int account);

private:
    void refuseCall(SIPEventParams* parameters, int account);
    bool statusHoldsCallBack() const;
    void answeringMachinePickup(SIPEventParams* parameters, int account, int line);
    bool admittedPeer(SIPEventParams* parameters, int account) const;
    void dialStatusCodes(int account);
    QString accountUri(int account, const QString& user) const;

    void rememberTrustedPeers(int account);
    void requestReverseLookup(int line, const QString& number);

    ReverseLookupWorker m_lookups;
    AddressBookReader m_addressBook; // the callers' names and company details

    int m_appliedStatus[MAX_ACCOUNTS];     // status last sent as codes, -1 none
    QStringList m_trustedPeers[MAX_ACCOUNTS]; // registrar and proxy: names and addresses
};

extern SIPEngine sipEngine;

// ---- Globals shared with the main window and the tabs ----
extern int selectedAccount;    // account for outgoing calls; -1 none
extern int currentLine;        // line last answered, clicked or transferred
extern int activeLine;         // line whose call is up or whose note is pending
extern int transferSourceLine; // line a transfer from the tabs applies to
extern QString dialNumber;     // number handed from the tabs to sipCall/sipTransfer (255 characters)
extern bool busyAfterHangup;   // set by a hang-up for BusyDelayOnHangup seconds

// ---- UI entry points ----
int sipCall(int account, const QString& number, int mode);
void sipTransfer(int line, const QString& number);
void sipHoldAll();
int sipPickup(int account, const QString& number);
int sipBargeIn(int account, const QString& number);
void sipHangup(int line);
void sipAnswer(int line);
