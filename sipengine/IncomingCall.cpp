// Incoming calls: admission by the operator status, do-not-disturb, call
// waiting and free lines; the caller's name and company details.
#include "sipengine/SIPEngine.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/BlfTypes.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/OperatorStatus.h"
#include "foundation/TextHelpers.h"
#include "platform/NetworkInterfaces.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/CallLog.h"
#include "sipengine/EngineHost.h"
#include "sipengine/TimerIds.h"
#include "sipengine/WideText.h"

#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

// The engine's clock (the call log's, which tests replace).
std::int64_t nowSeconds() { return callLog.nowSeconds(); }

bool isUnknown(const QString& text) { return text.compare("unknown", Qt::CaseInsensitive) == 0; }

// The host of the topmost Via header of a SIP message and its "received"
// parameter: the hop the request came from. The receiving stack writes the
// real source address into "received" when the host differs from it, so the
// host alone can be anything the sender chose; when the host is the source,
// a "received" already in the header is the sender's own text. Either may
// therefore be false, and only a request whose every named hop is trusted
// comes from a trusted peer.
QStringList viaHosts(const QString& message)
{
    static const QRegularExpression via(R"(^(?:via|v)\s*:\s*SIP/2\.0/[A-Za-z]+\s+\[?([^\s;:,\]]+)\]?[^\r\n]*)",
                                        QRegularExpression::CaseInsensitiveOption
                                            | QRegularExpression::MultilineOption);
    static const QRegularExpression received(R"(;\s*received\s*=\s*([^\s;,]+))",
                                             QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = via.match(message);
    if (!m.hasMatch())
        return {};
    QStringList hosts{m.captured(1)};
    const QRegularExpressionMatch r = received.match(m.captured(0));
    if (r.hasMatch())
        hosts << r.captured(1);
    return hosts;
}

// The contact directory the caller lookup reads: the in-memory copy when it
// is configured and present, else the address-book file (which must exist:
// the lookup never creates it).
class ContactSource {
public:
    explicit ContactSource(AddressBookReader& addressBook)
    {
        if (AppSettings.ContactDBinMemory) {
            m_db = engineHost().inMemoryContacts();
            if (m_db != nullptr)
                return;
        }
        m_db = addressBook.connection(AppSettings.Contact_dbServer);
    }
    ~ContactSource()
    {
        if (m_db != nullptr)
            m_db->finalize();
    }
    ContactSource(const ContactSource&) = delete;
    ContactSource& operator=(const ContactSource&) = delete;

    // Prepares a statement with the number bound; false on any failure.
    bool query(const QString& sql, const QString& number)
    {
        return m_db != nullptr && m_db->prepare(sql) == 1 && m_db->bind({number}) == 1;
    }
    bool step() { return m_db != nullptr && sqlite3_step(m_db->getStmt()) == SQLITE_ROW; }
    sqlite3_stmt* stmt() const { return m_db->getStmt(); }
    QString text(int column) const { return m_db->columnText(column); }

private:
    CSQLiteDB* m_db = nullptr;
};

} // namespace

void SIPEngine::rememberTrustedPeers(int account)
{
    // Resolved when the instance is built and again at each registration, so
    // an incoming call never waits for the resolver. A name stands for every
    // address it resolves to (a registrar or proxy served by several hosts).
    QStringList& trusted = m_trustedPeers[account];
    trusted.clear();
    const SIPAccount& acc = sipAccounts[account];
    for (const QString& host : {acc.RegServer, acc.Proxy}) {
        if (host.isEmpty())
            continue;
        trusted << host.toLower();
        if (!resolveHost)
            continue;
        for (const std::uint32_t address : resolveHost(WideToAnsi(host)))
            trusted << AnsiToWide(Ipv4ToText(address));
    }
    trusted.removeDuplicates();
}

bool SIPEngine::admittedPeer(SIPEventParams* parameters, int account) const
{
    if (!isAccountIndex(account))
        return false;
    const SIPAccount& acc = sipAccounts[account];
    if (acc.RegServer.isEmpty() && acc.Proxy.isEmpty())
        return true; // no registrar or proxy configured: peer-to-peer use
    const QString message = AnsiToWide(parameters->getSignaling());
    if (message.isEmpty())
        return true; // the SDK did not hand over the request: nothing to check

    QStringList trusted = m_trustedPeers[account];
    trusted << acc.RegServer.toLower() << acc.Proxy.toLower();
    trusted.removeAll(QString());
    const QStringList hops = viaHosts(message);
    if (hops.isEmpty())
        return false;
    for (const QString& hop : hops)
        if (!trusted.contains(hop.toLower()))
            return false;
    return true;
}

bool SIPEngine::statusHoldsCallBack() const
{
    return AppSettings.DND_Status == 0 || (AppSettings.DND_Status == 1 && someLineBusy());
}

void SIPEngine::refuseCall(SIPEventParams* parameters, int account)
{
    const int handle = handleOf(account);
    if (handle == 0) {
        AppLog("refuseCall", "No SDK instance for the account");
        return;
    }
    if (PortSIP_rejectCall(handle, parameters->getSessionId(), 486) != 0) {
        AppLog("refuseCall", "PortSIP_rejectCall failed");
        return;
    }
    fillCallerInfo(parameters, -1);
    db_DNDBusy(account);
}

void SIPEngine::onSIPCallIncoming(SIPEventParams* parameters, int account)
{
    const int handle = handleOf(account);
    if (handle == 0) {
        AppLog("onSIPCallIncoming", "No SDK instance for the account");
        return;
    }
    if (!admittedPeer(parameters, account)) {
        AppLog("onSIPCallIncoming", "INVITE from outside the registrar and proxy refused");
        if (PortSIP_rejectCall(handle, parameters->getSessionId(), 403) != 0)
            AppLog("onSIPCallIncoming", "PortSIP_rejectCall failed");
        return;
    }

    engineHost().stopTone(EngineTone::Busy);
    engineHost().stopTone(EngineTone::Ringback);

    if (AppSettings.CallWaitingEnabled == 0 && (busyAfterHangup || someLineBusy())) {
        refuseCall(parameters, account);
        return;
    }

    switch (operatorStatus) {
    case 1:
        if (statusHoldsCallBack())
            refuseCall(parameters, account);
        else
            takeIncomingCall(parameters, account);
        return;
    case 3: {
        if (!statusHoldsCallBack()) {
            takeIncomingCall(parameters, account);
            return;
        }
        // A call that cannot be forwarded is turned away as busy rather than
        // left ringing unseen.
        const QString target = buildForwardUri(account);
        if (target.isEmpty()) {
            AppLog("onSIPCallIncoming", "No forward target: call refused");
            refuseCall(parameters, account);
            return;
        }
        if (PortSIP_forwardCall(handle, parameters->getSessionId(), WideToAnsi(target).c_str()) != 0) {
            AppLog("onSIPCallIncoming", "PortSIP_forwardCall failed: call refused");
            refuseCall(parameters, account);
            return;
        }
        fillCallerInfo(parameters, -1);
        TransferCallDbInsert_DND(parameters, account);
        return;
    }
    case 4: {
        if (!statusHoldsCallBack()) {
            takeIncomingCall(parameters, account);
            return;
        }
        if (findConnectedLine() >= 0) {
            refuseCall(parameters, account);
            return;
        }
        const int line = findFreeLineForCall();
        if (line < 0)
            refuseCall(parameters, account);
        else
            answeringMachinePickup(parameters, account, line);
        return;
    }
    default:
        takeIncomingCall(parameters, account);
        return;
    }
}

void SIPEngine::answeringMachinePickup(SIPEventParams* parameters, int account, int line)
{
    SIPLine& l = sipLines[line];
    l.state = LINE_ALERT_IN;
    l.sessionId = parameters->getSessionId();
    l.account = account;
    l.machineAnswered = 1;
    answerCall(line);
    fillCallerInfo(parameters, line);
    InsertDBNewRecord(line, 1);
    if (!engineHost().IsMicMuted()) {
        l.micMutedForMachine = 1;
        engineHost().muteMicrophone(true);
    }
    engineHost().playGreeting(l.sessionId, account);
}

void SIPEngine::takeIncomingCall(SIPEventParams* parameters, int account)
{
    const int line = findFreeLineForCall();
    if (line < 0) {
        refuseCall(parameters, account);
        return;
    }
    engineHost().ringerControl(1, account);
    SIPLine& l = sipLines[line];
    l.state = LINE_ALERT_IN;
    l.sessionId = parameters->getSessionId();
    l.account = account;
    ArmMainTimer(IDT_RING_REFRESH, 10);
    l.callTime = nowSeconds();
    l.incomingTime = l.callTime;
    if (AppSettings.AutoPopupOnCall) {
        engineHost().CloseScreenSaver();
        engineHost().BringToFront();
    }
    if (AppSettings.AutoLogOffTimeout > 0)
        ArmMainTimer(IDT_AUTO_LOGOFF, SettingPeriodMs(AppSettings.AutoLogOffTimeout, 1000));
    fillCallerInfo(parameters, line);
    l.inbound = 0;
    // The operator sees the call ring before its Recent row is written: the
    // write waits for the disk, which takes milliseconds.
    engineHost().DrawLineNow(line);
    InsertDBNewRecord(line, 1);
}

QString& SIPEngine::SetNewRecordName(QString& name, const QString& number, int line)
{
    if (!name.isEmpty() && name != number && !isUnknown(name)) {
        if (isUnknown(number) || number.isEmpty())
            name = "Unknown";
        return name;
    }
    name.clear();

    // Busy-lamp field: short extensions.
    if (!number.isEmpty() && number.size() <= 5) {
        for (int i = 0; i < blfRuntimeCount && i < BlfTableSize; ++i) {
            const blf_t& entry = BlfRuntimeTable[i];
            if (entry.Ext == number) {
                name = boundedText(QString("%1 %2").arg(entry.Label, entry.Label2), 1023);
                return name;
            }
        }
    }

    // Contact directory (a caller without a number matches no contact).
    if (!number.isEmpty()) {
        ContactSource contacts(m_addressBook);
        if (contacts.query("SELECT COUNT(*), Name, SecondName FROM Contact WHERE PhoneNumber = ?", number)
            && contacts.step()) {
            const QString countText = AnsiToWide(WideToAnsi(contacts.text(0)).substr(0, 16));
            const int count = countText.toInt();
            if (count == 1) {
                name = QString("%1 %2").arg(boundedText(contacts.text(1)), boundedText(contacts.text(2)));
                return name;
            }
            if (count > 1) {
                name = countText + " Contacts";
                return name;
            }
        } else {
            AppLog("SetNewRecordName", "Phone Number not found in Contact");
        }
    }

    // Web lookup: asked on a worker; its answer names the line's caller later
    // (onReverseLookup). Until then, and for a call without a line, the name
    // stays empty.
    if (AppSettings.YP_Search == 1 && !number.isEmpty())
        requestReverseLookup(line, number);
    return name;
}

void SIPEngine::requestReverseLookup(int line, const QString& number)
{
    if (!isLineIndex(line) || !isAccountIndex(sipLines[line].account))
        return; // no call on a line to name
    ReverseLookupAnswer call;
    call.line = line;
    call.session = sipLines[line].sessionId;
    call.account = sipLines[line].account;
    call.number = number;
    EngineHost* host = &engineHost();
    m_lookups.request(call, [host](int l, const QString& n) { return host->reverseLookup(l, n); }, mainWindowHandle);
}

LRESULT SIPEngine::onReverseLookup(WPARAM wParam, LPARAM /*lParam*/)
{
    const std::unique_ptr<ReverseLookupAnswer> answer(reinterpret_cast<ReverseLookupAnswer*>(wParam));
    if (!answer || answer->name.isEmpty() || !isLineIndex(answer->line))
        return 0;
    // Only the call it was asked for, while it still rings and no other source
    // named its caller: a line that was answered, freed or given another call
    // has moved on.
    SIPLine& l = sipLines[answer->line];
    const bool sameCall = l.sessionId == answer->session && l.account == answer->account && l.number == answer->number;
    const bool ringing = l.state == LINE_ALERT_IN || l.state == LINE_ALERT_OUT;
    if (!sameCall || !ringing || !l.displayName.isEmpty()) {
        AppLog("onReverseLookup", "Caller name found too late: dropped");
        return 0;
    }
    l.displayName = boundedText(answer->name);
    callLog.updateCallerName(answer->line);
    engineHost().RefreshLineDisplay(answer->line);
    return 1;
}

void SIPEngine::stopReverseLookups()
{
    m_lookups.stop(std::chrono::milliseconds(std::max(0, reverseLookupTimeoutMs)));
}

void SIPEngine::loadCallerContact(const QString& number, int line)
{
    if (isUnknown(number) || number.isEmpty() || !isLineIndex(line))
        return;
    ContactSource contacts(m_addressBook);
    if (!contacts.query("SELECT Company, Department, JobTitle, Notes FROM Contact WHERE PhoneNumber = ?", number)
        || !contacts.step())
        return;
    SIPLine& l = sipLines[line];
    QByteArray* fields[] = {&l.contactCompany, &l.contactDepartment, &l.contactJobTitle, &l.contactNotes};
    for (int column = 0; column < 4; ++column) {
        if (sqlite3_column_type(contacts.stmt(), column) == SQLITE_NULL)
            continue;
        *fields[column] = boundedBytes(QByteArray(WideToAnsi(contacts.text(column)).c_str()));
    }
}
