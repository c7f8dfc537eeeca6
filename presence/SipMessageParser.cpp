/*
 * Turns one datagram into a reply, a queued text or a change of a subscription entry.
 * ParseSipMessage checks account, sender and first line, then passes the text to HandleNotify or
 * HandleAnswer, or answers an OPTIONS itself. The small readers before them pick out identifiers,
 * tags and challenge values. The entry table, the keep-alive state and the NOTIFY queue are
 * touched under presenceLock, while replies, log lines and the drain request wait until it is
 * released.
 */
#include "presence/SipMessageParser.h"

#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"
#include "presence/PresenceAgentHost.h"
#include "presence/PresenceAgentState.h"
#include "presence/PresenceMessages.h"
#include "presence/PresenceServerResolver.h"
#include "presence/SipMessage.h"
#include "foundation/SIPAccount.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <mutex>

namespace {

const QString kTag = QStringLiteral("Parse SIP Message");

// Tries the long name first and the one-letter form only when that gives nothing. Both names carry
// their colon, so "To:" cannot match a longer header name.
QString HeaderOrCompact(const QString& text, const QString& name, const QString& compact)
{
    QString value = GetHeader(text, name, false).trimmed();
    if (value.isEmpty())
        value = GetHeader(text, compact, false).trimmed();
    return value;
}

QString CallIdOf(const QString& text)
{
    return HeaderOrCompact(text, QStringLiteral("Call-ID:"), QStringLiteral("i:")).left(kTokenMax);
}

// The tag parameter of a From or To header value.
QString TagOf(const QString& header)
{
    QString tag;
    const QStringList pieces = header.split(QLatin1Char(';'));
    // Starts at 1 because piece 0 lies before the first semicolon and holds no parameter.
    // "<sip:201@host>;tag=ab12" gives "ab12"; a parameter named "tagged" fails the test for "="
    // right after "tag".
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString piece = pieces[i].trimmed();
        if (piece.startsWith(QLatin1String("tag"), Qt::CaseInsensitive) &&
            piece.mid(3).trimmed().startsWith(QLatin1Char('=')))
            tag = piece.mid(piece.indexOf(QLatin1Char('=')) + 1).trimmed();
    }
    return tag.left(kTokenMax);
}

QString FromTagOf(const QString& text)
{
    return TagOf(HeaderOrCompact(text, QStringLiteral("From:"), QStringLiteral("f:")));
}

QString ToTagOf(const QString& text)
{
    return TagOf(HeaderOrCompact(text, QStringLiteral("To:"), QStringLiteral("t:")));
}

// The URI of the Contact header: between the angle brackets, or up to the
// first parameter when there are none.
QString ContactUriOf(const QString& text)
{
    const QString contact = HeaderOrCompact(text, QStringLiteral("Contact:"), QStringLiteral("m:"));
    const qsizetype open = contact.indexOf(QLatin1Char('<'));
    if (open >= 0) {
        const qsizetype close = contact.indexOf(QLatin1Char('>'), open + 1);
        // An opening bracket without its closing one yields an empty URI, not a half-read one.
        return close < 0 ? QString() : contact.mid(open + 1, close - open - 1).trimmed();
    }
    return contact.section(QLatin1Char(';'), 0, 0).trimmed();
}

int LeadingInt(const QString& text)
{
    int value = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        // Past 100000000 no further digit is taken, so the largest result is 1000000009, which
        // still fits a 32-bit int.
        if (value > 100000000)
            break;
        value = value * 10 + c.digitValue();
    }
    return value;
}

// The text between the first pair of double quotes after the first "=".
QString Unquoted(const QString& piece)
{
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    const QString value = eq < 0 ? piece : piece.mid(eq + 1);
    const qsizetype open = value.indexOf(QLatin1Char('"'));
    if (open < 0)
        return {};
    const qsizetype close = value.indexOf(QLatin1Char('"'), open + 1);
    return close < 0 ? value.mid(open + 1) : value.mid(open + 1, close - open - 1);
}

// Stores algorithm, realm and nonce; a field the line does not name keeps its earlier value. The
// header name and scheme stay in front of the first piece, hence contains instead of a prefix
// test: WWW-Authenticate: Digest realm="pbx" still gives pbx.
void ReadChallenge(blf_t& e, const QString& line)
{
    for (const QString& piece : line.split(QLatin1Char(','))) {
        const QString upper = piece.toUpper();
        if (upper.contains(QLatin1String("ALGORITHM"))) {
            const qsizetype eq = piece.indexOf(QLatin1Char('='));
            e.DigestAlgorithm = (eq < 0 ? piece : piece.mid(eq + 1)).left(kTokenMax);
        } else if (upper.contains(QLatin1String("REALM"))) {
            e.DigestRealm = Unquoted(piece).left(kTokenMax);
        } else if (upper.contains(QLatin1String("NONCE"))) {
            e.DigestNonce = Unquoted(piece).left(kTokenMax);
        }
    }
}

// Arms the 50 ms drain on the user-interface thread (the hand-over from the
// receive thread): every NOTIFY that arrives until then goes with it, and no
// second drain is asked for while one is pending (notifyQueued).
void PostNotifyDrain()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [] { presenceAgentHost().armTimer(PresenceTimer::NotifyDrain, -1, 50); },
                                  Qt::QueuedConnection);
}

void HandleNotify(int account, const UdpEndpoint& sender, const QString& text)
{
    const QString callId = CallIdOf(text);
    int entry = -1;
    {
        // Finding the entry and recording its dialog share one lock, so the index cannot go stale
        // in between.
        std::lock_guard<std::mutex> guard(presenceLock);
        entry = FindEntryByCallId(callId);
        // The first NOTIFY can come before the 200: it makes the dialog known
        // just as well (its From tag is the server's, its To tag ours).
        if (entry >= 0)
            RememberSubscriptionDialog(entry, callId, ToTagOf(text), FromTagOf(text), ContactUriOf(text));
    }
    if (entry < 0) {
        sendSIPMessage(sender, SIPMSG_NOTIFY_NOT_FOUND, -1, text, account);
        AppLog(kTag, QStringLiteral("BLF ID not found: ") + callId);
        return;
    }
    // The answer goes out before the text is queued, so the server does not wait for the
    // user-interface thread.
    sendSIPMessage(sender, SIPMSG_NOTIFY_OK, entry, text, account);
    bool post = false;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        notifyQueue.push_back(text);
        // Push and flag share one lock: the first NOTIFY of a burst sets the flag and posts, the
        // others only add their text.
        if (!notifyQueued) {
            notifyQueued = true;
            post = true;
        }
    }
    if (post)
        PostNotifyDrain();
}

void HandleAnswer(int account, const QString& text, const QString& firstLine)
{
    // The code follows the eight characters of "SIP/2.0 ", so "SIP/2.0 202 Accepted" gives 202.
    const int status = LeadingInt(firstLine.mid(8, 3));
    const QString callId = CallIdOf(text);
    const QString fromTag = FromTagOf(text);
    QString log;
    {
        std::lock_guard<std::mutex> guard(presenceLock);
        SIPAccount& a = sipAccounts[account];
        // Matched by Call-ID before the status is looked at, so even an error answer shows that
        // the server is reachable. The empty check keeps a message without Call-ID from matching
        // an empty keepAliveCallId.
        if (!callId.isEmpty() && callId == a.keepAliveCallId) {
            log = QStringLiteral("Subscription RCV Keep Alive.");
            keepAliveOutstanding[account] = false;
            if (presenceServerLost[account]) {
                PresenceServerBack(account);
                log += QStringLiteral(" The presence server answers again: subscribing anew.");
            }
        }
    }
    // A non-empty log also marks the message as the keep-alive's answer, which must not reach the
    // subscription switch.
    if (!log.isEmpty()) {
        AppLog(kTag, log);
        return;
    }

    {
        std::lock_guard<std::mutex> guard(presenceLock);
        int entry = -1;
        for (int i = 0; i < blfRuntimeCount && i < BlfTableSize && entry < 0; ++i) {
            const blf_t& e = BlfRuntimeTable[i];
            // Either identifier is enough, and the lowest index wins. Empty texts are excluded
            // because they would match entries whose field is still empty.
            if ((!callId.isEmpty() && e.SubscribeCallId == callId) || (!fromTag.isEmpty() && e.FromTag == fromTag))
                entry = i;
        }
        blf_t* e = entry >= 0 ? &BlfRuntimeTable[entry] : nullptr;
        switch (status) {
        case 200:
        case 202: {
            if (!e || !GetHeader(text, QStringLiteral("CSeq"), true).toUpper().contains(QLatin1String("SUBSCRIBE")))
                break;
            // In an answer to our own request the From tag is ours and the To tag the server's,
            // the reverse of a NOTIFY.
            RememberSubscriptionDialog(entry, callId, fromTag, ToTagOf(text), ContactUriOf(text));
            const int expires = LeadingInt(HeaderValue(GetHeader(text, QStringLiteral("Expires"), true)));
            e->SubscribeSentAt = PresenceNow();
            e->SubscribeExpires = expires;
            // A granted time of 0 confirms the end of the subscription; a larger one makes it
            // active, counted from the arrival of this answer.
            if (expires == 0) {
                e->SubscriptionState = SUB_IDLE;
                log = QStringLiteral("Unsubscribe OK. BLF EXT: ") + e->Ext;
            } else {
                e->SubscriptionState = SUB_ACTIVE;
                log = QStringLiteral("Subscribe OK. Call-ID: ") + e->SubscribeCallId;
            }
            e->RetriesLeft = kSubscribeRetries;
            break;
        }
        // 401 and 407 only store the challenge, each from its own header, and leave the
        // subscription state as it was.
        case 401:
            if (e)
                ReadChallenge(*e, GetHeader(text, QStringLiteral("WWW-Authenticate"), true));
            break;
        case 407:
            if (e)
                ReadChallenge(*e, GetHeader(text, QStringLiteral("Proxy-Authenticate"), true));
            break;
        case 403:
            log = QStringLiteral("Subscription FAILED. Forbidden.");
            break;
        // The entry may have been found by its From tag alone, so the Call-ID is compared again: a
        // late 481 for another dialog must not reset the current one.
        case 481:
            // The server no longer knows the dialog of a renewal or an
            // unsubscription: the subscription is made anew, or is over.
            if (!e || callId.isEmpty() || callId != e->SubscribeCallId)
                break;
            ForgetSubscriptionDialog(entry);
            if (e->Unsubscribing) {
                e->SubscriptionState = SUB_IDLE;
                log = QStringLiteral("Unsubscribe: the subscription was already gone. (BLF EXT: ") + e->Ext + ')';
            } else {
                e->SubscriptionState = SUB_START;
                log = QStringLiteral("Subscription gone at the server: subscribing anew. (BLF EXT: ") + e->Ext + ')';
            }
            break;
        case 404:
            if (e) {
                e->SubscriptionState = SUB_FAILED;
                log = QStringLiteral("Subscription FAILED. Ext not found. (BLF EXT: ") + e->Ext + ')';
            }
            break;
        case 423: {
            SIPAccount& a = sipAccounts[account];
            const QString minExpires = GetHeader(text, QStringLiteral("Min-Expires"), true);
            // Without Min-Expires the time doubles but is at least 60: 20 becomes 60, 300 becomes
            // 600, before the clamp.
            const int asked = minExpires.isEmpty() ? std::max(60, a.presenceExpires * 2)
                                                   : LeadingInt(HeaderValue(minExpires));
            // Kept on the account, not the entry. The lower bound of 1 keeps out 0, which in SIP
            // asks for an unsubscription.
            a.presenceExpires = std::clamp(asked, 1, kMaxPresenceExpires);
            break;
        }
        case 500:
            log = QStringLiteral("Subscription FAILED. Internal Server Error.");
            break;
        default:
            log = QStringLiteral("Subscription FAILED. Message not currently handled.");
            break;
        }
    }
    if (!log.isEmpty())
        AppLog(kTag, log);
}

} // namespace

void ParseSipMessage(int account, const UdpEndpoint& sender, const char* bytes, long length)
{
    if (!isAccountIndex(account) || !bytes || length <= 0)
        return;
    UdpEndpoint server;
    // Checked before any decoding; while the account's server is not known, each datagram is
    // dropped.
    if (!presenceServers.Known(account, server) || !(server == sender))
        return;
    const QString text = AnsiToWide(std::string(bytes, static_cast<std::size_t>(length)));
    const qsizetype eol = text.indexOf(QStringLiteral("\r\n"));
    // Without a CRLF the first line is empty, and HandleAnswer then reads status 0 and only logs.
    const QString firstLine = eol < 0 ? QString() : text.left(eol);
    if (firstLine.startsWith(QLatin1String("SIP/2.0 "))) {
        HandleAnswer(account, text, firstLine);
        return;
    }
    const QString method = firstLine.section(QLatin1Char(' '), 0, 0);
    if (method == QLatin1String("NOTIFY"))
        HandleNotify(account, sender, text);
    else if (method == QLatin1String("OPTIONS"))
        sendSIPMessage(sender, SIPMSG_OPTIONS_OK, -1, text, account);
    else
        HandleAnswer(account, text, firstLine);
}
