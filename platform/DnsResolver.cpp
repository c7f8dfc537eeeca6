/*
 * Sends single DNS queries through the resolver library and unpacks the raw answers into plain
 * records. The three DNS lookups share one path: Query fills a buffer, ns_initparse indexes it,
 * and the record data is decoded by hand with length checks. HostByName stands apart and goes
 * through getaddrinfo, so it also sees names that DNS does not hold. No state is kept between
 * calls.
 */
#include "platform/DnsResolver.h"

#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <netdb.h>
#include <netinet/in.h>
#include <resolv.h>
#include <sys/socket.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kAnswerSize = 8192;

// One query with a resolver state of its own (so threads never share one).
bool Query(const std::string& name, int type, std::vector<unsigned char>& answer, int& length)
{
    struct __res_state state;
    std::memset(&state, 0, sizeof state);
    if (res_ninit(&state) != 0)
        return false;
    // One second for the first wait and two tries at most, set after res_ninit because that call
    // loads the system's defaults.
    state.retrans = 1;
    state.retry = 2;
    answer.assign(kAnswerSize, 0);
    // Returns -1 also for a name that does not exist or has no record of this type, so such cases
    // end as a failed query.
    length = res_nquery(&state, name.c_str(), ns_c_in, type, answer.data(), kAnswerSize);
    res_nclose(&state);
    return length > 0;
}

// A character-string of the record data (length byte, then the text).
bool ReadCharString(const unsigned char*& p, const unsigned char* end, std::string& out)
{
    if (p >= end)
        return false;
    const std::size_t len = *p++;
    // Compares with the bytes left before reading, so a length byte that overstates the text is
    // refused and p stays inside the record.
    if (static_cast<std::size_t>(end - p) < len)
        return false;
    out.assign(reinterpret_cast<const char*>(p), len);
    p += len;
    return true;
}

// DNS numbers are big-endian: the bytes 0x13 0xC4 give 5060.
std::uint16_t Read16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

} // namespace

// Records of another type, such as a CNAME on the way, and malformed ones are skipped, so true can
// come with an empty list. The records keep the answer's order; sorting by order and preference is
// left to the caller.
bool DnsQueryNaptr(const std::string& name, std::vector<DnsNaptrRecord>& records)
{
    records.clear();
    std::vector<unsigned char> answer;
    int length = 0;
    if (!Query(name, ns_t_naptr, answer, length))
        return false;
    ns_msg msg;
    if (ns_initparse(answer.data(), length, &msg) != 0)
        return false;
    for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
        ns_rr rr;
        if (ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_naptr)
            continue;
        const unsigned char* p = ns_rr_rdata(rr);
        const unsigned char* end = p + ns_rr_rdlen(rr);
        if (end - p < 4)
            continue;
        DnsNaptrRecord r;
        r.order = Read16(p);
        r.preference = Read16(p + 2);
        p += 4;
        std::string regexp;
        // The expression is read only to move p on to the replacement name behind it; it is not
        // handed out.
        if (!ReadCharString(p, end, r.flags) || !ReadCharString(p, end, r.service) || !ReadCharString(p, end, regexp))
            continue;
        char replacement[NS_MAXDNAME];
        // Given the whole message, since a compressed name may point back to an earlier part of
        // it.
        if (ns_name_uncompress(ns_msg_base(msg), ns_msg_end(msg), p, replacement, sizeof replacement) < 0)
            continue;
        r.replacement = replacement;
        records.push_back(std::move(r));
    }
    return true;
}

bool DnsQuerySrv(const std::string& name, std::vector<DnsSrvRecord>& records)
{
    records.clear();
    std::vector<unsigned char> answer;
    int length = 0;
    if (!Query(name, ns_t_srv, answer, length))
        return false;
    ns_msg msg;
    if (ns_initparse(answer.data(), length, &msg) != 0)
        return false;
    for (int i = 0; i < ns_msg_count(msg, ns_s_an); ++i) {
        ns_rr rr;
        // Seven bytes are the least a record can have: three 16-bit numbers and the single zero
        // byte of a root name.
        if (ns_parserr(&msg, ns_s_an, i, &rr) != 0 || ns_rr_type(rr) != ns_t_srv || ns_rr_rdlen(rr) < 7)
            continue;
        const unsigned char* p = ns_rr_rdata(rr);
        DnsSrvRecord r;
        r.priority = Read16(p);
        r.weight = Read16(p + 2);
        r.port = Read16(p + 4);
        char target[NS_MAXDNAME];
        if (ns_name_uncompress(ns_msg_base(msg), ns_msg_end(msg), p + 6, target, sizeof target) < 0)
            continue;
        r.target = target;
        records.push_back(std::move(r));
    }
    return true;
}

// Looks at the first answer record alone. True means that a record was there and could be parsed,
// so callers must test firstIsA before using the address.
bool DnsQueryA(const std::string& name, DnsAResult& result)
{
    result = {};
    std::vector<unsigned char> answer;
    int length = 0;
    if (!Query(name, ns_t_a, answer, length))
        return false;
    ns_msg msg;
    if (ns_initparse(answer.data(), length, &msg) != 0 || ns_msg_count(msg, ns_s_an) < 1)
        return false;
    ns_rr rr;
    if (ns_parserr(&msg, ns_s_an, 0, &rr) != 0)
        return false;
    if (ns_rr_type(rr) == ns_t_a && ns_rr_rdlen(rr) == 4) {
        const unsigned char* p = ns_rr_rdata(rr);
        result.firstIsA = true;
        result.address = (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
    }
    return true;
}

bool HostByName(const std::string& name, std::uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps getaddrinfo from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, &freeaddrinfo);
    const auto* sa = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    address = ntohl(sa->sin_addr.s_addr);
    return true;
}
