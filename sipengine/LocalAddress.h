// Choosing the local address an account's SDK instance announces.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/NetworkInterfaces.h"

// True when the address lies between the network and the broadcast address of
// the subnet (all three IPv4 in network byte order).
bool inSubnet(std::uint32_t address, std::uint32_t networkAddress, std::uint32_t mask);

// What the choice looks at: the registrar's address, the default gateway, the
// machine's address table and (last resort) the host name's address.
struct LocalAddressInputs {
    std::optional<std::uint32_t> registrar;
    std::optional<std::uint32_t> gateway;
    std::vector<Ipv4AddressRow> rows;
    std::function<std::optional<std::uint32_t>()> hostNameAddress;
};

// The address in the registrar's subnet (the last matching row), else the one
// in the gateway's subnet, else the host name's address; empty when none.
std::string pickLocalAddress(const LocalAddressInputs& inputs);
