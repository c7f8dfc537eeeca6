// SDK instances, registration, failover and the operator status at the PBX.
#include "sipengine/SIPEngine.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TextHelpers.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CallFailure.h"
#include "sipengine/DoNotDisturb.h"
#include "sipengine/EngineHost.h"
#include "sipengine/SIPStack.h"
#include "sipengine/TimerIds.h"
#include "sipengine/WideText.h"

#include <QDir>

#include <optional>

namespace {

constexpr UINT REREGISTER_DELAY_MS = 60000;

// The two scales run in opposite directions: a setting of 0 gives SDK level 3, a setting of 2
// gives 1, and anything outside 0..2 gives -1, the value logLevel also starts with.
int sdkLogLevel(int sipLogLevel)
{
    switch (sipLogLevel) {
    case 0: return 3;
    case 1: return 2;
    case 2: return 1;
    default: return -1;
    }
}

// The payload number of a codec name of the codec list (case matters).
std::optional<int> codecPayload(const QString& name)
{
    static const struct {
        const char* name;
        int payload;
    } table[] = {
        {"G729", 18}, {"PCMA", 8},     {"PCMU", 0},      {"GSM", 3},      {"G722", 9},
        {"ILBC", 97}, {"AMR", 98},     {"AMRWB", 99},    {"SPEEX", 100},  {"SPEEXWB", 102},
        {"ISACWB", 103}, {"ISACSWB", 104}, {"G7221", 121}, {"OPUS", 105},
    };
    for (const auto& entry : table)
        if (name == QLatin1String(entry.name))
            return entry.payload;
    return std::nullopt;
}

} // namespace

// Works in two passes: the SDK instances are built first, then registration starts, so
// onSIPRegisterFailure can search accountInitialised for another usable account. A result of 0
// means that at least one account was handed to registerAccount, not that a registrar accepted it.
int SIPEngine::initSIPStack()
{
    logLevel = sdkLogLevel(AppSettings.SIPLogLevel);
    logFolder = boundedText(QDir::currentPath(), 260) + "/log/";

    const int count = std::min(accountCount, MAX_ACCOUNTS);
    for (int i = 0; i < count; ++i)
        accountInitialised[i] = false;
    // A box of an account may stay open until the console shuts down:
    // nothing is built or registered after that.
    for (int i = 0; i < count && !engineHost().shutdownStarted(); ++i)
        accountInitialised[i] = initAccount(i);

    bool any = false;
    for (int i = 0; i < count; ++i) {
        if (!accountInitialised[i] || engineHost().shutdownStarted())
            continue;
        any = true;
        registerAccount(i);
        // In failover mode one account is registered at a time: if account 0 has no instance but 1
        // and 2 do, only 1 is registered here, and onSIPRegisterFailure moves on to 2.
        if (AppSettings.FailoverModeSIPAccounts)
            break;
    }
    if (!any)
        return -1;
    AppLog("initSIPStack", "OK");
    return 0;
}

// Builds the callback object and the SDK instance and configures them, but does not register. Each
// failure after the object exists goes through clearAccount, so a false result leaves neither a
// handle nor a stack behind.
bool SIPEngine::initAccount(int account)
{
    if (!isAccountIndex(account)) {
        AppLog("initAccount", "No such account");
        return false;
    }
    // A repeated initialisation releases the old pair first; overwriting the entries would leak
    // both the instance and its callback object.
    if (stacks[account] != nullptr || handles[account] != 0)
        clearAccount(account);

    SIPAccount& acc = sipAccounts[account];
    const int transport = acc.transport == 1 ? TRANSPORT_TCP : acc.transport == 2 ? TRANSPORT_TLS : TRANSPORT_UDP;

    stacks[account] = new SIPStack(account);
    int errorCode = 0;
    const int handle = PortSIP_initialize(stacks[account], transport, logLevel, WideToAnsi(logFolder).c_str(),
                                          AppSettings.MaxLineButton, WideToAnsi(AppSettings.userAgent).c_str(), 0, 0,
                                          &errorCode);
    // A positive handle is kept even when errorCode reports a failure, so that clearAccount can
    // still release that instance; a negative one becomes 0, the mark for no instance.
    handles[account] = handle > 0 ? handle : 0;
    if (errorCode != 0 || handle <= 0) {
        AppLog("initAccount", "PortSIP_initialize failed");
        clearAccount(account);
        return false;
    }

    QString localIp;
    chooseLocalIp(account, localIp);

    const QString stunServer = AppSettings.STUNEnable ? AppSettings.STUNServer : QString();
    const int stunPort = AppSettings.STUNEnable ? AppSettings.STUNPort : 0;

    if (AppSettings.sipKeepAliveEnabled)
        PortSIP_setKeepAliveTime(handle, AppSettings.SIPKeepAliveTimer);

    const int userResult = PortSIP_setUser(
        handle, WideToAnsi(acc.Ext).c_str(), WideToAnsi(acc.Name).c_str(), WideToAnsi(acc.Login).c_str(),
        WideToAnsi(acc.Password).c_str(), WideToAnsi(localIp).c_str(), acc.LocalSipPort,
        WideToAnsi(acc.Domain).c_str(), WideToAnsi(acc.RegServer).c_str(), acc.ServerSipPort,
        WideToAnsi(stunServer).c_str(), stunPort, WideToAnsi(acc.Proxy).c_str(), acc.ProxySipPort);
    if (userResult != 0) {
        AppLog("initAccount", "PortSIP_setUser failed. Error Code: " + QString::number(userResult));
        engineHost().MessageAlert("SetUser Error", "See log for further details");
        clearAccount(account);
        return false;
    }

    acc.localIp = localIp;
    rememberTrustedPeers(account);
    const int srtp = AppSettings.SRTPMode == 1 ? 2 : AppSettings.SRTPMode == 2 ? 1 : 0;
    PortSIP_setSrtpPolicy(handle, srtp);

    // Both ends must be set, otherwise the range is not passed on. The second pair lies 20000
    // higher: 10000 to 10100 also gives 30000 to 30100, so a maximum above 45535 would leave the
    // 16-bit port range. The RTCP ports below follow the same rule.
    if (AppSettings.RTPPortMin > 0 && AppSettings.RTPPortMax > 0)
        PortSIP_setRtpPortRange(handle, AppSettings.RTPPortMin, AppSettings.RTPPortMax,
                                AppSettings.RTPPortMin + 20000, AppSettings.RTPPortMax + 20000);
    if (AppSettings.RTCPPortMin > 0 && AppSettings.RTCPPortMax > 0)
        PortSIP_setRtcpPortRange(handle, AppSettings.RTCPPortMin, AppSettings.RTCPPortMax,
                                 AppSettings.RTCPPortMin + 20000, AppSettings.RTCPPortMax + 20000);

    // Starting from an empty list leaves just the enabled codecs, added in the order of the codec
    // list. A name that codecPayload does not know is skipped even when it is enabled.
    PortSIP_clearAudioCodec(handle);
    for (int i = 0; i < codecCount && i < CodecEntryCapacity; ++i) {
        const CodecEntry& codec = codecEntries[i];
        if (!codec.Enabled)
            continue;
        if (const auto payload = codecPayload(codec.Name))
            PortSIP_addAudioCodec(handle, *payload);
    }
    // Payload 101 goes with DTMFMode: in mode 0 it is left out, and sendDtmf sends nothing either.
    if (AppSettings.DTMFMode != 0)
        PortSIP_addAudioCodec(handle, 101);
    PortSIP_enableCallbackSendingSignaling(handle, false);
    PortSIP_enableCallbackReceivedSignaling(handle, true);
    return true;
}

void SIPEngine::registerAccount(int account)
{
    if (!isAccountIndex(account)) {
        AppLog("registerAccount", "No such account");
        return;
    }
    SIPAccount& acc = sipAccounts[account];
    // A monitor-only account sends no REGISTER. It gets its state even without an SDK instance,
    // and selectDefaultAccount may pick it when no account is registered.
    if (acc.MonitorOnly) {
        acc.regState = REG_MONITOR_ONLY;
        engineHost().UpdateAccountButton(account);
        selectDefaultAccount(selectedAccount);
        return;
    }
    if (stacks[account] == nullptr || handles[account] == 0)
        return;

    // An expiry of 59 becomes 3600, while 60 stays 60. In failover mode the SDK gets 0 retries, so
    // a failure leads on to the next account without repeated attempts.
    const int expiry = acc.regExpires < 60 ? 3600 : acc.regExpires;
    const int retries = AppSettings.FailoverModeSIPAccounts ? 0 : 3;
    if (PortSIP_registerServer(handles[account], expiry, retries) != 0) {
        AppLog("registerAccount", "PortSIP_registerServer failed");
        return;
    }
    acc.regState = REG_REGISTERING;
    engineHost().UpdateAccountButton(account);
    AppLog("registerAccount", "Registering Server: " + acc.Name);
}

void SIPEngine::onSIPRegisterSuccess(SIPEventParams* /*parameters*/, int account)
{
    if (!isAccountIndex(account)) {
        AppLog("onSIPRegisterSuccess", "No such account");
        return;
    }
    AppLog("onSIPRegisterSuccess", "Account - " + sipAccounts[account].Name);
    rememberTrustedPeers(account); // the registrar's and proxy's addresses may have changed
    applyOperatorStatus(account);  // still with the previous registration state
    // Has to precede the next two calls, which read regState to make lines ready and to choose the
    // account.
    sipAccounts[account].regState = REG_REGISTERED;
    updateLineAvailability();
    selectDefaultAccount(selectedAccount);
    // A retry still pending from an earlier failure would register the account once more.
    KillMainTimer(IDT_REREGISTER(account));
}

// Marks the account failed, then chooses the retry. Without failover the same account tries again
// after the delay; with it the next account that has an instance is registered at once. With
// accounts 0 and 2 initialised, a failure of 0 registers 2, and a failure of 2 arms the timer for
// 0.
void SIPEngine::onSIPRegisterFailure(SIPEventParams* parameters, int account)
{
    if (!isAccountIndex(account)) {
        AppLog("onSIPRegisterFailure", "No such account");
        return;
    }
    AppLog("onSIPRegisterFailure", "Account - " + sipAccounts[account].Name);
    if (parameters != nullptr)
        AppLog("onSIPRegisterFailure", QStringLiteral("SIP status %1 %2")
                                           .arg(parameters->getStatusCode())
                                           .arg(CallFailure::printableText(AnsiToWide(parameters->getStatusText()), 128))
                                           .trimmed());
    sipAccounts[account].regState = REG_FAILED;
    m_appliedStatus[account] = -1; // the next registration tells the PBX again
    updateLineAvailability();
    selectDefaultAccount(selectedAccount);

    if (!AppSettings.FailoverModeSIPAccounts) {
        ArmMainTimer(IDT_REREGISTER(account), REREGISTER_DELAY_MS);
        return;
    }
    for (int next = account + 1; next < accountCount && next < MAX_ACCOUNTS; ++next) {
        if (accountInitialised[next]) {
            registerAccount(next);
            return;
        }
    }
    // End of the list: the cycle starts again from the first account with an
    // SDK instance (account 0 when it has one) after the delay.
    for (int first = 0; first < accountCount && first < MAX_ACCOUNTS; ++first) {
        // The search can come back to the failed account itself, so a lone account in failover
        // mode still gets its retry.
        if (accountInitialised[first]) {
            ArmMainTimer(IDT_REREGISTER(first), REREGISTER_DELAY_MS);
            return;
        }
    }
    AppLog("onSIPRegisterFailure", "No account to fail over to");
}

// Also takes an account that is partly built or already empty: each resource is released only if
// present and then reset, so a second call finds nothing to free.
void SIPEngine::clearAccount(int account)
{
    if (account < 0 || account >= MAX_ACCOUNTS) {
        AppLog("clear Account", "No such account");
        return;
    }
    // The instance has to end before its callback object is deleted, because the SDK calls that
    // object from its own thread.
    if (handles[account] != 0) {
        PortSIP_unRegisterServer(handles[account]);
        PortSIP_unInitialize(handles[account]);
        handles[account] = 0;
    }
    if (stacks[account] != nullptr) {
        delete stacks[account];
        stacks[account] = nullptr;
    }
    m_appliedStatus[account] = -1;
    AppLog("clear Account", "Clear Account OK: " + sipAccounts[account].Name);
}

void SIPEngine::clearAllAccounts()
{
    stopReverseLookups();
    m_addressBook.close();
    // Every account starts its un-REGISTER first, so the releases that follow
    // find the registrar's answers already in instead of waiting one by one.
    const int count = std::min(accountCount, MAX_ACCOUNTS);
    for (int i = 0; i < count; ++i)
        if (handles[i] != 0)
            PortSIP_unRegisterServer(handles[i]);
    for (int i = 0; i < count; ++i)
        clearAccount(i);
}

// Keeps the given account if it is registered, else takes the lowest registered index, else the
// lowest monitor-only one, else -1. With 0 failed, 1 monitor-only and 2 registered the choice is
// 2; once 2 fails it becomes 1. Callers pass selectedAccount to have the current choice checked
// again.
void SIPEngine::selectDefaultAccount(int account)
{
    if (isAccountIndex(account) && sipAccounts[account].regState == REG_REGISTERED) {
        selectedAccount = account;
    } else {
        selectedAccount = -1;
        for (int i = 0; i < accountCount && i < MAX_ACCOUNTS && selectedAccount < 0; ++i)
            if (sipAccounts[i].regState == REG_REGISTERED)
                selectedAccount = i;
        for (int i = 0; i < accountCount && i < MAX_ACCOUNTS && selectedAccount < 0; ++i)
            if (sipAccounts[i].regState == REG_MONITOR_ONLY)
                selectedAccount = i;
    }
    for (int i = 0; i < accountCount && i < MAX_ACCOUNTS; ++i)
        engineHost().UpdateAccountButton(i);
}

// Lines are not tied to accounts here: one registered account makes all unavailable lines ready,
// and only the loss of the last one takes the free lines away. Monitor-only accounts do not count.
// Callers must update regState first.
void SIPEngine::updateLineAvailability()
{
    bool anyRegistered = false;
    for (int i = 0; i < accountCount && i < MAX_ACCOUNTS; ++i)
        if (sipAccounts[i].regState == REG_REGISTERED)
            anyRegistered = true;

    const int count = lineCount();
    for (int line = 0; line < count; ++line) {
        SIPLine& l = sipLines[line];
        if (anyRegistered && l.state == LINE_UNAVAILABLE) {
            l.state = LINE_READY;
            engineHost().RefreshLineDisplay(line);
        } else if (!anyRegistered && l.state == LINE_READY) {
            // Only free lines become unusable: a call in progress keeps its
            // state and can still be ended.
            l.state = LINE_UNAVAILABLE;
            engineHost().RefreshLineDisplay(line);
        }
    }
}

void SIPEngine::applyOperatorStatus(int account)
{
    const int handle = handleOf(account);
    if (!isAccountIndex(account) || handle == 0) {
        AppLog("applyOperatorStatus", "No SDK instance for the account");
        return;
    }
    if (operatorStatus == 1 && AppSettings.DND_Status == 0)
        PortSIP_addExtensionHeader(handle, "x-cause", "DND");
    else
        PortSIP_clearAddExtensionHeaders(handle);

    // The codes tell the PBX about a new status or a new registration; a
    // registration refresh with an unchanged status sends nothing again.
    if (sipAccounts[account].regState != REG_REGISTERED || m_appliedStatus[account] == operatorStatus)
        return;
    // Recorded before dialling, so a code whose call fails is not dialled again at the next
    // refresh. A failed registration or clearAccount resets the record.
    m_appliedStatus[account] = operatorStatus;
    dialStatusCodes(account);
}

// Dials each code for the current status as a call of its own. Statuses 1, 3 and 4 send at most
// one activation code; any other status sends the deactivation codes of all three.
void SIPEngine::dialStatusCodes(int account)
{
    QStringList codes;
    switch (operatorStatus) {
    case 1:
        codes << AppSettings.DNDRemoteActivationCode;
        break;
    case 3:
        // Code and number are dialled as one string: code *72 with ForwardNumber 100 gives *72100.
        // Without this check an empty code would leave the bare number, which the removal of empty
        // codes below would not catch, and it would be dialled.
        if (!AppSettings.fwdActivationCode.isEmpty())
            codes << AppSettings.fwdActivationCode + ForwardNumber;
        break;
    case 4:
        codes << AppSettings.vmActivationCode;
        break;
    default:
        codes << AppSettings.DNDRemoteDeActivationCode << AppSettings.FWDRemoteDeActivationCode
              << AppSettings.VMRemoteDeActivationCode;
        break;
    }
    codes.removeAll(QString());
    if (codes.isEmpty())
        return;
    // Calls are put on hold once; the codes of one change then go out one
    // after the other without holding or ending each other.
    holdAllCalls();
    placingFeatureCode = true;
    for (const QString& code : codes)
        if (makeCall(account, code, 3) < 0)
            AppLog("applyOperatorStatus", "Feature code call failed");
    // If this stayed set, makeCall would also place the operator's own calls in status 4.
    placingFeatureCode = false;
}
