// Server location: numeric hosts, the plain lookup, and NAPTR -> SRV -> A
// selection against a name service the test answers.
#include "PresenceTestSupport.h"

#include <map>

namespace {

// Answers DNS queries from its fields and notes each one in asked. With nothing set every lookup
// fails, as the two flags are false and the maps empty, so a test states just the answers it
// wants.
class FakeDns : public DnsLookup {
public:
    bool naptr(const std::string& name, std::vector<DnsNaptrRecord>& r) const override
    {
        // Noted before the outcome is decided, so a query that fails still counts in the expected
        // sequence.
        asked.push_back("NAPTR " + name);
        if (!naptrAnswer)
            return false;
        r = naptrRecords;
        return true;
    }
    bool srv(const std::string& name, std::vector<DnsSrvRecord>& r) const override
    {
        asked.push_back("SRV " + name);
        if (!srvAnswer)
            return false;
        r = srvRecords;
        return true;
    }
    bool a(const std::string& name, DnsAResult& result) const override
    {
        asked.push_back("A " + name);
        const auto it = aRecords.find(name);
        if (it == aRecords.end())
            return false;
        result = it->second;
        return true;
    }
    bool hostByName(const std::string& name, std::uint32_t& address) const override
    {
        asked.push_back("HOST " + name);
        const auto it = hosts.find(name);
        if (it == hosts.end())
            return false;
        address = it->second;
        return true;
    }
    bool naptrAnswer = false;
    bool srvAnswer = false;
    std::vector<DnsNaptrRecord> naptrRecords;
    std::vector<DnsSrvRecord> srvRecords;
    std::map<std::string, DnsAResult> aRecords;
    std::map<std::string, std::uint32_t> hosts;
    // Mutable because the lookup methods are const. It has no lock, and the cache test, whose
    // lookup runs on another thread, leaves it unread.
    mutable std::vector<std::string> asked;
};

class PresenceServerResolver : public PresenceTest {
protected:
    // Expects success even for a name that cannot be found; that failure shows in the address
    // instead. The port starts at 5060 and stays so unless an SRV record brings its own.
    UdpEndpoint resolve(const char* host, bool naptr = true)
    {
        UdpEndpoint e;
        e.port = 5060;
        EXPECT_TRUE(ResolveSipServerWith(dns, naptr, QString::fromLatin1(host), e));
        return e;
    }
    FakeDns dns;
};

} // namespace

TEST_F(PresenceServerResolver, NumericAndPlainLookups)
{
    EXPECT_EQ(resolve("10.1.2.3"), (UdpEndpoint{0x0A010203u, 5060}));
    EXPECT_TRUE(dns.asked.empty());

    dns.hosts["pbx"] = 0x0A000005u;
    EXPECT_EQ(resolve("pbx", false), (UdpEndpoint{0x0A000005u, 5060}));
    // A failed lookup gives the address 0xFFFFFFFF and keeps the port.
    EXPECT_EQ(resolve("unknown", false), (UdpEndpoint{0xFFFFFFFFu, 5060}));
    EXPECT_TRUE(logged(QStringLiteral("SIP Presence: Unable to get Host By Name")));
}

TEST_F(PresenceServerResolver, NaptrSrvAndAddressSelection)
{
    // Among UDP NAPTR rows the second number decides: {1, 20} loses to {50, 10}, and 100 is not
    // taken at all. Between SRV rows with equal first numbers the smaller second one wins, 20
    // before 60, which gives port 5090. An SRV row whose first number is 100 is passed over,
    // leaving the host itself and port 5060.
    const struct {
        const char* what;
        bool naptrAnswer;
        std::vector<DnsNaptrRecord> naptr;
        bool srvAnswer;
        std::vector<DnsSrvRecord> srv;
        // The exact order of queries, which also proves the steps left out: flag A goes straight
        // to the address without an SRV query.
        std::vector<std::string> asked;
        UdpEndpoint expected;
    } cases[] = {
        {"UDP record chosen over a better TCP one", true,
         {{100, 10, "s", "SIP+D2U", "_sip._udp.pbx.example"}, {1, 5, "s", "SIP+D2T", "_sip._tcp.pbx.example"}}, true,
         {{10, 60, 5080, "a.pbx.example"}, {10, 20, 5090, "b.pbx.example"}},
         {"NAPTR pbx.example", "SRV _sip._udp.pbx.example", "A b.pbx.example"}, {0x0A000002u, 5090}},
        {"lowest preference wins whatever the order", true,
         {{1, 20, "s", "sip+d2u", "_x._udp.pbx.example"}, {50, 10, "s", "SIP+D2U", "_y._udp.pbx.example"}}, false,
         {}, {"NAPTR pbx.example", "SRV _y._udp.pbx.example", "A pbx.example"}, {0x0A000001u, 5060}},
        {"preference above 99 never chosen", true, {{1, 100, "s", "SIP+D2U", "_z._udp.pbx.example"}}, false, {},
         {"NAPTR pbx.example", "SRV _sip._udp.pbx.example", "A pbx.example"}, {0x0A000001u, 5060}},
        {"no NAPTR answer", false, {}, true, {{100, 1, 7000, "a.pbx.example"}},
         {"NAPTR pbx.example", "SRV _sip._udp.pbx.example", "A pbx.example"}, {0x0A000001u, 5060}},
        {"flag A uses the replacement", true, {{1, 1, "A", "SIP+D2U", "direct.pbx.example"}}, false, {},
         {"NAPTR pbx.example", "A direct.pbx.example"}, {0x0A000003u, 5060}},
        {"CNAME first: host lookup", true, {{1, 1, "s", "SIP+D2U", "_sip._udp.pbx.example"}}, true,
         {{1, 1, 5070, "alias.pbx.example"}},
         {"NAPTR pbx.example", "SRV _sip._udp.pbx.example", "A alias.pbx.example", "HOST alias.pbx.example"},
         {0x0A000009u, 5070}},
    };
    for (const auto& c : cases) {
        // A fresh service for each row, or the queries of the row before would be compared too.
        dns = FakeDns{};
        dns.naptrAnswer = c.naptrAnswer;
        dns.naptrRecords = c.naptr;
        dns.srvAnswer = c.srvAnswer;
        dns.srvRecords = c.srv;
        dns.aRecords["pbx.example"] = {true, 0x0A000001u};
        dns.aRecords["b.pbx.example"] = {true, 0x0A000002u};
        dns.aRecords["direct.pbx.example"] = {true, 0x0A000003u};
        // False marks an answer without a usable address, which sends the resolver on to the host
        // lookup and 0x0A000009.
        dns.aRecords["alias.pbx.example"] = {false, 0};
        dns.hosts["alias.pbx.example"] = 0x0A000009u;
        EXPECT_EQ(resolve("pbx.example"), c.expected) << c.what;
        EXPECT_EQ(dns.asked, c.asked) << c.what;
    }
}

TEST_F(PresenceServerResolver, TheCacheLooksNamesUpOffTheCallersThread)
{
    FakeDns slow;
    slow.hosts["pbx"] = 0x0A000007u;
    PresenceServerCache cache(slow);
    UdpEndpoint server;
    // A dotted host is known at once.
    EXPECT_TRUE(cache.Lookup(0, QStringLiteral("127.0.0.1"), 5062, server));
    EXPECT_EQ(server, (UdpEndpoint{0x7F000001u, 5062}));
    // A name is not known on the first call; the lookup runs elsewhere.
    EXPECT_FALSE(cache.Lookup(1, QStringLiteral("pbx"), 5060, server));
    EXPECT_TRUE(PumpUntil([&] { return cache.Known(1, server); }, 2000));
    EXPECT_EQ(server, (UdpEndpoint{0x0A000007u, 5060}));
    cache.Clear();
    // Account 0 had its address at once, without a lookup, and Clear forgets that one as well.
    EXPECT_FALSE(cache.Known(0, server));
}
