// Where the presence agent's messages go: the host text of an account's
// server becomes an IPv4 address and port, through NAPTR, SRV and A records
// (SIP over UDP) when UseDNS_SRV_NAPTR is set, else through the plain
// host-name lookup. PresenceServerCache keeps each account's answer so that
// no lookup ever runs on the user-interface thread.
#pragma once

#include "platform/DnsResolver.h"
#include "platform/UdpSocket.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// The name service the resolution asks; the system's by default.
class DnsLookup {
public:
    virtual ~DnsLookup() = default;
    virtual bool naptr(const std::string& name, std::vector<DnsNaptrRecord>& records) const = 0;
    virtual bool srv(const std::string& name, std::vector<DnsSrvRecord>& records) const = 0;
    virtual bool a(const std::string& name, DnsAResult& result) const = 0;
    virtual bool hostByName(const std::string& name, std::uint32_t& address) const = 0;
};
const DnsLookup& SystemDnsLookup();

// Resolves host into address (its port preset by the caller; an SRV record
// replaces it). Always true; an address that cannot be found stays all ones
// and "Unable to get Host By Name" is logged. useNaptr: the setting
// UseDNS_SRV_NAPTR.
bool ResolveSipServerWith(const DnsLookup& dns, bool useNaptr, const QString& host, UdpEndpoint& address);
// The same with the system's resolver and the current setting.
bool ResolveSipServer(const QString& host, UdpEndpoint& address);

// Each presence account's server as last resolved. A dotted host is taken at
// once; a name is resolved on the cache's own thread and kept for a minute,
// the old answer serving while a new one is sought. Any thread.
class PresenceServerCache {
public:
    static constexpr int kFreshSeconds = 60;
    static constexpr int kRetrySeconds = 5;

    explicit PresenceServerCache(const DnsLookup& dns = SystemDnsLookup());
    ~PresenceServerCache();
    PresenceServerCache(const PresenceServerCache&) = delete;
    PresenceServerCache& operator=(const PresenceServerCache&) = delete;

    // The server of account (host and default port as given) when known;
    // asks for a lookup when it is unknown or old. False while none is known.
    bool Lookup(int account, const QString& host, std::uint16_t port, UdpEndpoint& server);
    // The last known server of account, without asking for anything.
    bool Known(int account, UdpEndpoint& server) const;
    // Forgets every answer and ends the lookup thread.
    void Clear();

private:
    struct Slot {
        QString host;
        std::uint16_t port = 0;
        UdpEndpoint server;
        bool known = false;
        bool asked = false;
        bool useNaptr = false;
        std::int64_t resolvedAt = 0;
    };
    void Run();

    const DnsLookup& m_dns;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    Slot m_slots[26];
    std::deque<int> m_requests;
    std::thread m_thread;
    bool m_stop = false;
};

// The agent's cache.
extern PresenceServerCache presenceServers;
