// A guard in front of the SIP stack's parser. The stack reads every UDP
// datagram through the media library's bctbx_recvfrom; the SIP engine's
// library defines that function itself (linphone/DatagramReader.cpp), hands
// the call on to the library's own and, through screen(), drops a SIP message
// the stack's parser does not survive before the stack sees it: a display name of more than about
// a kilobyte ends the process inside the stack, before any callback runs. A
// dropped datagram reads as "nothing to read" (-1, EAGAIN), which leaves the
// socket and every call on it as they were. Anything that is not a SIP message
// (RTP, STUN, keep-alives) passes untouched.
#pragma once

#include <QString>

#include <sys/socket.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class DatagramGuard {
public:
    // The longest display name let through, in bytes. The stack's parser
    // survives 1014 bytes and dies from 1016 on.
    static constexpr std::size_t kMaxDisplayNameBytes = 1000;
    // A sender whose messages are refused is logged at most this often.
    static constexpr std::chrono::seconds kLogInterval{60};

    // Whether a received datagram may reach the SIP stack. A SIP request or
    // response is refused when a display name in one of its header fields
    // (the text before a "<" of a name-address, quoted or not, in any header
    // field, folded lines joined) is longer than kMaxDisplayNameBytes; reason
    // then tells why. Every other datagram is admitted.
    static bool admits(std::string_view datagram, std::string* reason = nullptr);

    // Where the refusals are logged (tag, text); any thread calls it, never
    // under a lock of the guard. An empty function logs nothing.
    using LogSink = std::function<void(const QString& tag, const QString& text)>;
    static void setLogSink(LogSink sink);

    // A refused datagram from sender ("address:port"): logged through the sink
    // unless a refusal of the same sender was logged less than kLogInterval
    // before now. Returns whether it was logged.
    static bool reportRefusal(const std::string& sender, const std::string& reason,
                              std::chrono::steady_clock::time_point now);

    // A datagram the stack has just read from address: whether the stack may
    // have it (admits); a refusal is reported as from that address
    // (reportRefusal). The engine's datagram reader asks this, on the SDK
    // threads.
    static bool screen(std::string_view datagram, const sockaddr* address, socklen_t addressLength);
};
