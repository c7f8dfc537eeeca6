// The system resolver for the records SIP server location needs (NAPTR, SRV,
// A) and the system host-name lookup. Every query uses the system's
// configured servers with a short time-out (one second, two tries).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DnsNaptrRecord {
    std::uint16_t order = 0;
    std::uint16_t preference = 0;
    std::string flags;
    std::string service;
    std::string replacement;
};

struct DnsSrvRecord {
    std::uint16_t priority = 0;
    std::uint16_t weight = 0;
    std::uint16_t port = 0;
    std::string target;
};

// The first record of an A answer: its address (host order) when it is an A
// record, else firstIsA is false (for example a CNAME first).
struct DnsAResult {
    bool firstIsA = false;
    std::uint32_t address = 0;
};

// Each query returns false when it fails (no answer, no such name, time-out).
bool DnsQueryNaptr(const std::string& name, std::vector<DnsNaptrRecord>& records);
bool DnsQuerySrv(const std::string& name, std::vector<DnsSrvRecord>& records);
bool DnsQueryA(const std::string& name, DnsAResult& result);
// The first IPv4 address of the system host-name lookup (host tables
// included); false when it finds none.
bool HostByName(const std::string& name, std::uint32_t& address);
