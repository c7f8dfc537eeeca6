/*
 * Turns a server's host text into a UDP destination and remembers the result per account.
 * Resolution goes from NAPTR to SRV to A records, each stage handing a name to the next, with the
 * plain host lookup as the last resort. The cache's Lookup queues an account number, Run resolves
 * it on a worker thread with m_lock released, and a later Lookup picks the answer up from the
 * account's slot. Slots, request queue and stop flag are shared under m_lock. Clear ends the
 * worker, and the next request starts a new one.
 */
#include "presence/PresenceServerResolver.h"

#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "foundation/TextHelpers.h"
#include "presence/PresenceAgentState.h"

PresenceServerCache presenceServers;

namespace {

constexpr std::uint16_t kStartBest = 99;

class SystemDns final : public DnsLookup {
public:
    bool naptr(const std::string& name, std::vector<DnsNaptrRecord>& records) const override
    {
        return DnsQueryNaptr(name, records);
    }
    bool srv(const std::string& name, std::vector<DnsSrvRecord>& records) const override
    {
        return DnsQuerySrv(name, records);
    }
    bool a(const std::string& name, DnsAResult& result) const override { return DnsQueryA(name, result); }
    bool hostByName(const std::string& name, std::uint32_t& address) const override
    {
        return HostByName(name, address);
    }
};

// Writes the address on success alone. After a failure the caller's value stays, and Run relies on
// that to tell "not found" from an answer.
void HostLookup(const DnsLookup& dns, const std::string& name, UdpEndpoint& address)
{
    std::uint32_t found = 0;
    if (dns.hostByName(name, found))
        address.address = found;
    else
        AppLog(QStringLiteral("SIP Presence"), QStringLiteral("Unable to get Host By Name"));
}

} // namespace

// Built on first use, so it already exists when the global presenceServers takes a reference to it
// during static initialisation. For the same reason it is destroyed after that cache, whose
// destructor may still wait for a running query.
const DnsLookup& SystemDnsLookup()
{
    static const SystemDns dns;
    return dns;
}

bool ResolveSipServerWith(const DnsLookup& dns, bool useNaptr, const QString& host, UdpEndpoint& address)
{
    const std::string name = WideToAnsi(host);
    if (ParseIpv4(name, address.address))
        return true;
    if (!useNaptr) {
        HostLookup(dns, name, address);
        return true;
    }

    // NAPTR: the SIP-over-UDP record of lowest preference (order breaks ties).
    // No answer, or no such record, leads to the SRV records of the UDP
    // service of the host.
    std::string serviceName = "_sip._udp." + name;
    // These two defaults stand when no NAPTR record is chosen: an SRV query for the host's own UDP
    // service name.
    char flag = 'S';
    std::vector<DnsNaptrRecord> naptr;
    if (dns.naptr(name, naptr)) {
        std::uint16_t bestPreference = kStartBest, bestOrder = kStartBest;
        for (const DnsNaptrRecord& r : naptr) {
            if (r.service.empty())
                continue;
            QString service = QString::fromStdString(r.service).toUpper();
            // Compared in upper case, so "sip+d2u" is accepted, while "SIP+D2T" (TCP) is passed
            // over.
            if (!service.contains(QLatin1String("SIP")) || !service.contains(QLatin1String("D2U")))
                continue;
            if (r.preference < bestPreference || (r.preference == bestPreference && r.order < bestOrder)) {
                bestPreference = r.preference;
                bestOrder = r.order;
                // A record without flags gives '\0', which neither branch below takes; the address
                // is then looked up for the original host name.
                flag = r.flags.empty() ? '\0' : r.flags[0];
                serviceName = r.replacement;
            }
        }
    }

    // The host itself remains the name to look up, with the caller's port, unless an SRV record or
    // an 'A' flag supplies another.
    std::string lookupName = name;
    if (flag == 'S' || flag == 's') {
        std::vector<DnsSrvRecord> srv;
        if (dns.srv(serviceName, srv)) {
            std::uint16_t bestPriority = kStartBest, bestWeight = kStartBest;
            for (const DnsSrvRecord& r : srv) {
                if (r.target.empty())
                    continue;
                if (r.priority < bestPriority || (r.priority == bestPriority && r.weight < bestWeight)) {
                    bestPriority = r.priority;
                    bestWeight = r.weight;
                    lookupName = r.target;
                    address.port = r.port;
                }
            }
        }
    } else if (flag == 'A' || flag == 'a') {
        // With flag 'A' the NAPTR replacement is already a host name, so SRV is skipped and the
        // port stays as preset.
        lookupName = serviceName;
    }

    DnsAResult a;
    if (dns.a(lookupName, a) && a.firstIsA)
        address.address = a.address;
    else
        HostLookup(dns, lookupName, address);
    return true;
}

bool ResolveSipServer(const QString& host, UdpEndpoint& address)
{
    return ResolveSipServerWith(SystemDnsLookup(), AppSettings.UseDNS_SRV_NAPTR != 0, host, address);
}

PresenceServerCache::PresenceServerCache(const DnsLookup& dns) : m_dns(dns) {}

// Clear joins the worker; destroying a std::thread that is still joinable would terminate the
// program.
PresenceServerCache::~PresenceServerCache()
{
    Clear();
}

// Never waits for DNS: it answers from the slot and at most queues a request. When it returns
// false, server is left unchanged.
bool PresenceServerCache::Lookup(int account, const QString& host, std::uint16_t port, UdpEndpoint& server)
{
    if (account < 0 || account >= 26)
        return false;
    UdpEndpoint numeric;
    numeric.port = port;
    if (ParseIpv4(WideToAnsi(host), numeric.address)) {
        std::lock_guard<std::mutex> guard(m_lock);
        Slot& s = m_slots[account];
        s.host = host;
        s.port = port;
        s.server = numeric;
        s.known = true;
        s.resolvedAt = PresenceNow();
        server = numeric;
        return true;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    Slot& s = m_slots[account];
    // Another host or port makes the old answer useless. Resetting the slot also clears asked, so
    // the new name is queued even while the worker is still busy with the old one.
    if (s.host != host || s.port != port) {
        s = Slot{};
        s.host = host;
        s.port = port;
    }
    // A name that found nothing is asked again after a few seconds.
    const int keep = s.known ? kFreshSeconds : kRetrySeconds;
    // resolvedAt 0 means never resolved. A known answer stored at second 100 is fresh up to second
    // 159, and at 160 a new request is queued.
    const bool fresh = s.resolvedAt != 0 && PresenceNow() - s.resolvedAt < keep;
    // asked keeps repeated calls from queueing the account again. m_stop keeps this from touching
    // m_thread while Clear joins it without the lock.
    if (!fresh && !s.asked && !m_stop) {
        s.asked = true;
        // The setting is copied here, so the worker does not read AppSettings itself.
        s.useNaptr = AppSettings.UseDNS_SRV_NAPTR != 0;
        m_requests.push_back(account);
        if (!m_thread.joinable())
            m_thread = std::thread([this] { Run(); });
        m_wake.notify_one();
    }
    if (s.known)
        server = s.server;
    return s.known;
}

bool PresenceServerCache::Known(int account, UdpEndpoint& server) const
{
    if (account < 0 || account >= 26)
        return false;
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_slots[account].known)
        return false;
    server = m_slots[account].server;
    return true;
}

// The stop flag is set under the lock, so the worker cannot miss it between its test and its wait.
// The join runs without the lock because Run needs it to finish, and it lasts until a query in
// progress returns. Slots are wiped after the join, so that query's late answer is dropped too.
void PresenceServerCache::Clear()
{
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
        m_requests.clear();
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> guard(m_lock);
    for (Slot& s : m_slots)
        s = Slot{};
    m_stop = false;
}

void PresenceServerCache::Run()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_requests.empty(); });
        // Stopping takes precedence over requests still queued.
        if (m_stop)
            return;
        const int account = m_requests.front();
        m_requests.pop_front();
        // Host, port and setting are copied because Lookup may rewrite the slot while the lock is
        // released.
        const QString host = m_slots[account].host;
        const bool useNaptr = m_slots[account].useNaptr;
        UdpEndpoint server;
        server.port = m_slots[account].port;
        lock.unlock();
        ResolveSipServerWith(m_dns, useNaptr, host, server);
        lock.lock();
        Slot& s = m_slots[account];
        s.asked = false;
        // The slot was given another host during the query, so this answer belongs to nobody; a
        // new name has its own request in the queue.
        if (s.host != host)
            continue;
        // A name that found no address keeps the last good answer.
        if (server.address != 0xFFFFFFFFu || !s.known) {
            s.server = server;
            s.known = server.address != 0xFFFFFFFFu;
        }
        // Stamped after failures as well, which sets the pace of retries: 5 seconds while nothing
        // is known, 60 when an older answer was kept.
        s.resolvedAt = PresenceNow();
    }
}
