/*
 * Answers questions about the IPv4 set-up of this machine and resolves host names. Addresses
 * travel as 32-bit values in network byte order, exactly as they lie in sockaddr_in, so they can
 * be compared and passed to Ipv4ToText() but need ntohl() before any arithmetic. A failing system
 * call gives an empty result rather than an error code.
 */
#include "platform/NetworkInterfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

std::vector<Ipv4AddressRow> Ipv4AddressTable()
{
    std::vector<Ipv4AddressRow> rows;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return rows;
    for (ifaddrs* it = list; it != nullptr; it = it->ifa_next) {
        // An interface may come without an address, and one with several IPv4 addresses yields a
        // row for each.
        if (it->ifa_addr == nullptr || it->ifa_addr->sa_family != AF_INET)
            continue;
        Ipv4AddressRow row;
        row.address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
        if (it->ifa_netmask != nullptr)
            row.mask = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr;
        rows.push_back(row);
    }
    freeifaddrs(list);
    return rows;
}

std::optional<std::uint32_t> DefaultGateway()
{
    // /proc/net/route: Iface Destination Gateway Flags ... in hexadecimal, the
    // addresses in network byte order as the kernel stores them.
    std::ifstream routes("/proc/net/route");
    std::string line;
    std::getline(routes, line); // header
    while (std::getline(routes, line)) {
        std::istringstream fields(line);
        std::string iface;
        unsigned long destination = 0, gateway = 0, flags = 0;
        if (!(fields >> iface >> std::hex >> destination >> gateway >> flags))
            continue;
        constexpr unsigned long RouteUp = 0x1, RouteGateway = 0x2;
        if (destination == 0 && gateway != 0 && (flags & RouteUp) && (flags & RouteGateway))
            return static_cast<std::uint32_t>(gateway);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> ResolveIpv4(const std::string& host)
{
    if (host.empty())
        return std::nullopt;
    addrinfo hints{};
    // Restricting the family to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || result == nullptr)
        return std::nullopt;
    const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    freeaddrinfo(result);
    return address;
}

std::vector<std::uint32_t> ResolveIpv4All(const std::string& host)
{
    std::vector<std::uint32_t> addresses;
    if (host.empty())
        return addresses;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // One socket type keeps getaddrinfo() from listing each address once per type.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0)
        return addresses;
    for (const addrinfo* it = result; it != nullptr; it = it->ai_next) {
        const std::uint32_t address = reinterpret_cast<const sockaddr_in*>(it->ai_addr)->sin_addr.s_addr;
        // Drops duplicates while keeping the resolver's order.
        if (std::find(addresses.begin(), addresses.end(), address) == addresses.end())
            addresses.push_back(address);
    }
    freeaddrinfo(result);
    return addresses;
}

std::optional<std::uint32_t> HostNameAddress()
{
    // The size passed is one less than the buffer, so the last byte stays zero and ends the name
    // even if it was cut off.
    char name[128] = {};
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::nullopt;
    return ResolveIpv4(name);
}

std::string Ipv4ToText(std::uint32_t address)
{
    in_addr a{};
    a.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (inet_ntop(AF_INET, &a, text, sizeof(text)) == nullptr)
        return std::string();
    return text;
}
