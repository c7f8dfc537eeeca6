// The machine's IPv4 interfaces, its default gateway and name resolution, as
// the engine needs them to choose the local address it announces.
// Addresses are IPv4 in network byte order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct Ipv4AddressRow {
    std::uint32_t address = 0; // network byte order
    std::uint32_t mask = 0;    // network byte order
};

// Every IPv4 address of the machine's interfaces with its mask, in the
// system's order.
std::vector<Ipv4AddressRow> Ipv4AddressTable();
// The gateway of the first default route, when there is one.
std::optional<std::uint32_t> DefaultGateway();
// The first IPv4 address the system resolver gives for a host name or a
// dotted address.
std::optional<std::uint32_t> ResolveIpv4(const std::string& host);
// Every IPv4 address the system resolver gives for a host name or a dotted
// address (all its A records), without repeats, in the resolver's order.
std::vector<std::uint32_t> ResolveIpv4All(const std::string& host);
// The first IPv4 address of the machine's own host name.
std::optional<std::uint32_t> HostNameAddress();
// Dotted text of an address in network byte order.
std::string Ipv4ToText(std::uint32_t address);
