// Every SIP message the presence agent sends: SUBSCRIBE without and with
// digest credentials (Expires 0 while the entry unsubscribes), the replies to
// the server's NOTIFY and OPTIONS requests, and the OPTIONS keep-alive.
#pragma once

#include "foundation/BlfTypes.h"
#include "platform/UdpSocket.h"
#include "foundation/SIPAccount.h"
#include "presence/PresenceAgentState.h"

#include <QString>

enum SipMessageKind {
    SIPMSG_SUBSCRIBE = 1,
    SIPMSG_SUBSCRIBE_AUTH = 2,
    SIPMSG_NOTIFY_OK = 3,
    SIPMSG_NOTIFY_NOT_FOUND = 4,
    SIPMSG_OPTIONS_OK = 5,
};

// The composers change the stored tokens of the entry and the account (new
// tag and Call-ID, Contact, cseq); callers hold presenceLock. When dialog is
// the established dialog of the entry's subscription, the SUBSCRIBE (renewal
// or unsubscription) is sent inside it: same Call-ID and From tag, the
// server's To tag, its Contact as the request URI, the next CSeq.
QString ComposeSubscribe(blf_t& entry, SIPAccount& account, bool withCredentials,
                         const SubscriptionDialog* dialog = nullptr);
// The 200 (found) or 404 reply to a received NOTIFY; contactLine brings its
// own CRLF (empty for the 404).
QString ComposeNotifyReply(const QString& received, bool found, const QString& contactLine);
// The 200 reply to an OPTIONS request of the server.
QString ComposeOptionsReply(const QString& received);
QString ComposeOptionsKeepAlive(SIPAccount& account);
// The digest response of a SUBSCRIBE to requestUri (empty unless the
// algorithm is MD5).
QString DigestResponse(const blf_t& entry, const SIPAccount& account, const QString& requestUri);

// Composes, logs and sends one message from the account's socket to the
// destination; entry is the runtime index of the SUBSCRIBE kinds and of the
// 200 reply to a NOTIFY. True when the datagram was handed to the socket. A
// failed send leaves the socket open. Call without presenceLock.
bool sendSIPMessage(const UdpEndpoint& destination, SipMessageKind kind, int entry, const QString& receivedText,
                    int account);
// Sends composed text as one datagram from the account's socket; a failure
// is written to the standard output.
bool SendPresenceDatagram(int account, const UdpEndpoint& destination, const QString& text);
