// The machine's IPv4 addresses offered as the local address of an account:
// those of its network interfaces (not the host-name lookup, which names a
// loopback alias on many systems), at most ten, in the system's order.
#pragma once

#include <QString>

constexpr int LocalAddressCapacity = 10;

extern QString localAddresses[LocalAddressCapacity];
extern int localAddressCount;

// Fills localAddresses and localAddressCount; keeps what they held when the
// machine reports no address.
void listLocalAddresses();
