/*
 * Builds the SIP texts of the presence agent and sends them by UDP. sendSIPMessage() picks the
 * composer by message kind and runs it under presenceLock, since composing a SUBSCRIBE also
 * changes the entry and the account; it then logs and hands the text to SendPresenceDatagram(),
 * which takes the lock again to read the socket. Replies are built from headers copied out of the
 * received message, requests from the account's and entry's fields. The small helpers return whole
 * header lines with their line end, so a message is made by appending them in order.
 */
#include "presence/PresenceMessages.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/TextHelpers.h"
#include "presence/Md5Digest.h"
#include "presence/PresenceAgentState.h"
#include "presence/SipMessage.h"

#include <cstdio>
#include <mutex>

namespace {

const QString kCrlf = QStringLiteral("\r\n");
constexpr int kPieceMax = 255;
constexpr int kDatagramMax = 65534;

// Cuts a field to 255 characters, so one overlong setting or received value cannot fill the
// datagram.
QString Piece(const QString& text)
{
    return text.size() > kPieceMax ? text.left(kPieceMax) : text;
}

QString Domain(const SIPAccount& a)
{
    return Piece(a.Domain.isEmpty() ? a.RegServer : a.Domain);
}

QString Port(const SIPAccount& a)
{
    return QString::number(a.MonitorSipPort);
}

QString ViaLine(const SIPAccount& a)
{
    // z9hG4bK is the prefix that marks an RFC 3261 branch; the token after it is made anew for
    // each request.
    return QStringLiteral("Via: SIP/2.0/UDP ") + Piece(a.localIp) + ':' + Port(a) + QStringLiteral(";branch=z9hG4bK-") +
           MakeSipToken(16) + kCrlf;
}

QString AllowLine()
{
    return QStringLiteral("Allow: INVITE,ACK,CANCEL,BYE,OPTIONS,INFO,PRACK,UPDATE,SUBSCRIBE,NOTIFY,MESSAGE,REGISTER,REFER") +
           kCrlf;
}

QString EventAndAccept(const SIPAccount& a)
{
    // The event package and the accepted body type must agree. Accept 3 gives "Event: presence"
    // with application/pidf+xml; 1, or a value outside 2 to 4, gives "Event: dialog" with
    // application/dialog-info+xml.
    QString event = a.Accept >= 2 && a.Accept <= 4 ? QStringLiteral("Event: presence") : QStringLiteral("Event: dialog");
    QString accept;
    switch (a.Accept) {
    case 2: accept = QStringLiteral("application/xpidf+xml"); break;
    case 3: accept = QStringLiteral("application/pidf+xml"); break;
    case 4: accept = QStringLiteral("application/cpim-pidf+xml"); break;
    default: accept = QStringLiteral("application/dialog-info+xml"); break;
    }
    return event + kCrlf + QStringLiteral("Accept: ") + accept + kCrlf;
}

// A header copied from the received message: the long name, else the
// compact one; empty when neither is there.
QString Copied(const QString& received, const QString& name, const QString& compact, bool* usedCompact = nullptr)
{
    QString line = GetHeader(received, name, true);
    if (line.isEmpty() && !compact.isEmpty()) {
        line = GetHeader(received, compact, true);
        // Only ever set to true, so the caller has to clear the flag first, as ReplyHeaders()
        // does.
        if (usedCompact && !line.isEmpty())
            *usedCompact = true;
    }
    return line.isEmpty() ? QString() : line + kCrlf;
}

QString ReplyHeaders(const QString& received, bool& compact)
{
    compact = false;
    QString m;
    // From alone decides the flag: when it came in the compact form, the reply writes its length
    // header as "l:" too.
    m += Copied(received, QStringLiteral("From:"), QStringLiteral("f:"), &compact);
    m += Copied(received, QStringLiteral("To:"), QStringLiteral("t:"));
    m += Copied(received, QStringLiteral("Call-ID:"), QStringLiteral("i:"));
    m += Copied(received, QStringLiteral("CSeq:"), QString());
    m += QStringLiteral("User-Agent: ") + Piece(AppSettings.presenceUserAgent) + kCrlf;
    // Every Via line, whole and in order: the answer retraces the request's path.
    QString via = GetHeaderLines(received, QStringLiteral("Via:"));
    if (via.isEmpty())
        via = GetHeaderLines(received, QStringLiteral("v:"));
    m += via;
    return m;
}

QString LogText(SipMessageKind kind, const blf_t* e)
{
    // The entry may be null, in which case the extension is left empty.
    switch (kind) {
    case SIPMSG_SUBSCRIBE:
        return (e && e->Unsubscribing ? QStringLiteral("Sent Unsubscribe No Auth - Ext: ")
                                      : QStringLiteral("Sent Subscribe No Auth - Ext: ")) +
               (e ? e->Ext : QString());
    case SIPMSG_SUBSCRIBE_AUTH:
        return (e && e->Unsubscribing ? QStringLiteral("Sent Unsubscribe With Auth - Ext: ")
                                      : QStringLiteral("Sent Subscribe With Auth - Ext: ")) +
               (e ? e->Ext : QString());
    case SIPMSG_NOTIFY_OK: return QStringLiteral("Sent Notify OK");
    case SIPMSG_NOTIFY_NOT_FOUND: return QStringLiteral("Sent Notify Not Found");
    case SIPMSG_OPTIONS_OK: return QStringLiteral("Sent Options OK");
    }
    return {};
}

} // namespace

// Digest without qop: MD5 of HA1, nonce and HA2 joined by colons, where HA1 covers user, realm and
// password, and HA2 the method and URI. The method is fixed, so the result fits SUBSCRIBE requests
// only. An algorithm other than MD5, compared without case, gives an empty string.
QString DigestResponse(const blf_t& e, const SIPAccount& a, const QString& uri)
{
    if (e.DigestAlgorithm.compare(QLatin1String("MD5"), Qt::CaseInsensitive) != 0)
        return {};
    const std::string ha1 = Md5Hex(WideToAnsi(a.RegisterName + ':' + e.DigestRealm + ':' + a.Password));
    const std::string ha2 = Md5Hex(WideToAnsi(QStringLiteral("SUBSCRIBE:") + uri));
    return QString::fromStdString(Md5Hex(ha1 + ':' + WideToAnsi(e.DigestNonce) + ':' + ha2));
}

// Writes a SUBSCRIBE in one of three forms: a first request with new identifiers, a renewal or
// unsubscription inside the known dialog, or a repeat with credentials. It updates the entry's
// tags, Call-IDs and Contact and the account's sequence number, so presenceLock must be held.
QString ComposeSubscribe(blf_t& e, SIPAccount& a, bool withCredentials, const SubscriptionDialog* dialog)
{
    const bool inDialog = dialog && dialog->EstablishedFor(e);
    // A repeat with credentials answers a challenge to the request just sent and must keep its
    // Call-ID and From tag; a renewal keeps them because they identify the dialog.
    if (!withCredentials && !inDialog) {
        e.FromTag = MakeSipToken(32);
        // Saved before the new one is made, so FindEntryByCallId() still finds the entry for a
        // NOTIFY of the former subscription.
        e.PrevSubscribeCallId = e.SubscribeCallId;
        e.SubscribeCallId = (MakeSipToken(32) + '_' + e.Ext).left(kTokenMax);
    }
    // The counter belongs to the account, not the entry: numbers within one dialog rise but may
    // skip those used for other entries.
    ++a.cseq;
    const QString d = Domain(a);
    const QString ext = Piece(e.Ext);
    // Cut to 252 characters, so that with the two of the line end the stored header stays within
    // kTokenMax, 254.
    const QString contact = (QStringLiteral("Contact: <sip:") + Piece(a.RegisterName) + '@' + Piece(a.localIp) + ':' +
                             Port(a) + '>').left(kTokenMax - 2) + kCrlf;
    // Kept with its line end, because sendSIPMessage() puts it unchanged into the 200 reply to a
    // NOTIFY.
    e.ContactHeader = contact;

    const QString aor = QStringLiteral("sip:") + ext + '@' + d;
    // Inside a dialog the request goes to the Contact the server gave, while the To header keeps
    // the entry's own address.
    const QString requestUri = inDialog && !dialog->remoteTarget.isEmpty() ? Piece(dialog->remoteTarget) : aor;

    QString m;
    m += QStringLiteral("SUBSCRIBE ") + requestUri + QStringLiteral(" SIP/2.0") + kCrlf;
    m += QStringLiteral("From: \"") + Piece(a.Ext) + QStringLiteral("\"<sip:") + Piece(a.RegisterName) + '@' + d +
         QStringLiteral(">;tag=") + e.FromTag + kCrlf;
    // The server's tag is added only inside a dialog; a To without a tag asks for a new one.
    m += QStringLiteral("To: \"") + ext + QStringLiteral("\"<") + aor + '>' +
         (inDialog ? QStringLiteral(";tag=") + Piece(dialog->remoteTag) : QString()) + kCrlf;
    m += contact;
    m += QStringLiteral("Call-Id: ") + e.SubscribeCallId + kCrlf;
    m += QStringLiteral("Cseq: ") + QString::number(a.cseq) + QStringLiteral(" SUBSCRIBE") + kCrlf;
    m += EventAndAccept(a);
    // An expiry of zero ends the subscription; otherwise the account's value asks for or renews
    // it.
    m += QStringLiteral("Expires: ") + (e.Unsubscribing ? QStringLiteral("0") : QString::number(a.presenceExpires)) + kCrlf;
    m += QStringLiteral("User-Agent: ") + Piece(AppSettings.presenceUserAgent) + kCrlf;
    m += AllowLine();
    m += QStringLiteral("Supported: replaces,timer,100rel,from-change,norefersub") + kCrlf;
    if (withCredentials) {
        // The uri field, the hashed URI and the request line all use requestUri; the server would
        // reject a response computed over a different one.
        const QString params = QStringLiteral("username=\"") + Piece(a.RegisterName) + QStringLiteral("\", realm=\"") +
                               Piece(e.DigestRealm) + QStringLiteral("\", nonce=\"") + Piece(e.DigestNonce) +
                               QStringLiteral("\", uri=\"") + requestUri + QStringLiteral("\", response=\"") +
                               DigestResponse(e, a, requestUri) + QStringLiteral("\", algorithm=") +
                               Piece(e.DigestAlgorithm);
        // The same credentials go out under both names, so they answer a 401 as well as a 407
        // challenge.
        m += QStringLiteral("Authorization: Digest ") + params + kCrlf;
        m += QStringLiteral("Proxy-Authorization: Digest ") + params + kCrlf;
    }
    m += ViaLine(a);
    // The second line end is the empty line that closes the headers; without it the message would
    // be incomplete.
    m += QStringLiteral("Content-Length: 0") + kCrlf + kCrlf;
    return m;
}

// Answers a NOTIFY with 200 or 404. contactLine must be empty or end with its own line end, as
// nothing is added after it; a 404 leaves it out.
QString ComposeNotifyReply(const QString& received, bool found, const QString& contactLine)
{
    bool compact = false;
    QString m = found ? QStringLiteral("SIP/2.0 200 OK") : QStringLiteral("SIP/2.0 404 Not Found");
    m += kCrlf;
    m += ReplyHeaders(received, compact);
    if (found)
        m += contactLine;
    m += (compact ? QStringLiteral("l: 0") : QStringLiteral("Content-Length: 0")) + kCrlf + kCrlf;
    return m;
}

QString ComposeOptionsReply(const QString& received)
{
    bool compact = false;
    QString m = QStringLiteral("SIP/2.0 200 OK") + kCrlf;
    m += ReplyHeaders(received, compact);
    m += AllowLine();
    m += (compact ? QStringLiteral("l: 0") : QStringLiteral("Content-Length: 0")) + kCrlf + kCrlf;
    return m;
}

QString ComposeOptionsKeepAlive(SIPAccount& a)
{
    // Stored in the account as well as sent, so an answer can be matched to this OPTIONS by its
    // Call-ID.
    a.keepAliveCallId = (MakeSipToken(64) + '@' + a.localIp).left(kTokenMax);
    ++a.cseq;
    const QString d = Domain(a);
    QString m;
    m += QStringLiteral("OPTIONS sip:") + d + QStringLiteral(" SIP/2.0") + kCrlf;
    m += QStringLiteral("From: <sip:") + Piece(a.Ext) + '@' + d + QStringLiteral(">;tag=") + MakeSipToken(32) + kCrlf;
    m += QStringLiteral("To: <sip:") + d + '>' + kCrlf;
    m += QStringLiteral("Contact: <sip:") + Piece(a.RegisterName) + '@' + Piece(a.localIp) + ':' + Port(a) + '>' + kCrlf;
    m += QStringLiteral("Call-Id: ") + a.keepAliveCallId + kCrlf;
    m += QStringLiteral("Cseq: 1 OPTIONS") + kCrlf;
    m += QStringLiteral("Event: keep-alive") + kCrlf;
    m += QStringLiteral("Accept: application/sdp") + kCrlf;
    m += QStringLiteral("Expires: 120") + kCrlf;
    m += QStringLiteral("User-Agent: ") + Piece(AppSettings.presenceUserAgent) + kCrlf;
    m += AllowLine();
    m += QStringLiteral("Max-Forwards: 70") + kCrlf;
    m += ViaLine(a);
    m += QStringLiteral("Content-Length: 0") + kCrlf + kCrlf;
    return m;
}

// Takes presenceLock itself, so the caller must not hold it. The socket number is copied under the
// lock and the send runs outside it.
bool SendPresenceDatagram(int account, const UdpEndpoint& destination, const QString& text)
{
    int socket = -1;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        if (isAccountIndex(account))
            socket = sipAccounts[account].socket;
    }
    if (socket < 0) {
        // With no socket, no unsubscription can be sent, so Close has nothing to wait for.
        closeWaitSeconds = 0;
        return false;
    }
    std::string bytes = WideToAnsi(text);
    if (bytes.size() > static_cast<std::size_t>(kDatagramMax))
        bytes.resize(kDatagramMax);
    int error = 0;
    if (!UdpSendTo(socket, destination, bytes.data(), bytes.size(), error)) {
        std::printf("sendto failed with error: %d\n", error);
        std::fflush(stdout);
        return false;
    }
    return true;
}

bool sendSIPMessage(const UdpEndpoint& destination, SipMessageKind kind, int entry, const QString& receivedText,
                    int account)
{
    QString text;
    QString log;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        // Replies work without an entry; the two SUBSCRIBE kinds need both a valid entry and a
        // valid account, and otherwise return false with nothing logged or sent.
        blf_t* e = BlfIsRuntimeIndex(entry) ? &BlfRuntimeTable[entry] : nullptr;
        switch (kind) {
        case SIPMSG_SUBSCRIBE:
        case SIPMSG_SUBSCRIBE_AUTH:
            if (!e || !isAccountIndex(account))
                return false;
            text = ComposeSubscribe(*e, sipAccounts[account], kind == SIPMSG_SUBSCRIBE_AUTH,
                                    &subscriptionDialogs[entry]);
            break;
        case SIPMSG_NOTIFY_OK:
            // Without an entry the 200 simply carries no Contact line.
            text = ComposeNotifyReply(receivedText, true, e ? e->ContactHeader : QString());
            break;
        case SIPMSG_NOTIFY_NOT_FOUND:
            text = ComposeNotifyReply(receivedText, false, QString());
            break;
        case SIPMSG_OPTIONS_OK:
            text = ComposeOptionsReply(receivedText);
            break;
        }
        log = LogText(kind, e);
    }
    // Logging and sending wait until the lock is released; sending inside that block would lock
    // presenceLock twice on one thread.
    AppLog(QStringLiteral("sendSIPMessage"), log);
    return SendPresenceDatagram(account, destination, text);
}
