/*
 * Picks the local IPv4 address for an account. chooseLocalIp gathers the registrar's address, the
 * default gateway and the interface table, and pickLocalAddress ranks them: the registrar's subnet
 * first, then the gateway's, then the host name's address. A configured BindIP is considered last
 * and can replace that choice.
 */
#include "sipengine/LocalAddress.h"

#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"
#include "platform/sipsdk/PortSIP.h"
#include "sipengine/SIPEngine.h"
#include "sipengine/WideText.h"

#include <arpa/inet.h>

bool inSubnet(std::uint32_t address, std::uint32_t networkAddress, std::uint32_t mask)
{
    const std::uint32_t a = ntohl(address);
    const std::uint32_t m = ntohl(mask);
    const std::uint32_t network = ntohl(networkAddress) & m;
    const std::uint32_t broadcast = ~m | network;
    return network <= a && a <= broadcast;
}

std::string pickLocalAddress(const LocalAddressInputs& inputs)
{
    static const std::uint32_t loopback = htonl(INADDR_LOOPBACK);
    std::string output;
    std::string gatewaySide;
    for (const Ipv4AddressRow& row : inputs.rows) {
        // A zero mask would make every address match the row.
        if (row.address == loopback || row.address == 0 || row.mask == 0)
            continue;
        // This overwrites an earlier gateway pick, and with several matching rows the last one
        // stays.
        if (inputs.registrar && inSubnet(*inputs.registrar, row.address, row.mask))
            output = Ipv4ToText(row.address);
        if (inputs.gateway && inSubnet(*inputs.gateway, row.address, row.mask)) {
            gatewaySide = Ipv4ToText(row.address);
            if (output.empty())
                output = gatewaySide;
        }
    }
    if (output.empty())
        output = gatewaySide;
    // The host name is looked up only when no row matched.
    if (output.empty() && inputs.hostNameAddress) {
        if (const auto own = inputs.hostNameAddress())
            output = Ipv4ToText(*own);
    }
    return output;
}

void SIPEngine::chooseLocalIp(int account, QString& address)
{
    address.clear();
    if (!isAccountIndex(account)) {
        AppLog("chooseLocalIp", "No such account");
        return;
    }
    const SIPAccount& acc = sipAccounts[account];

    LocalAddressInputs inputs;
    inputs.registrar = ResolveIpv4(WideToAnsi(acc.RegServer));
    // The routing table may not list the default route yet right after the
    // network came up: a few attempts before going on without it.
    for (int attempt = 0; attempt < 10 && !inputs.gateway; ++attempt)
        inputs.gateway = DefaultGateway();
    inputs.rows = Ipv4AddressTable();
    inputs.hostNameAddress = [] { return HostNameAddress(); };
    address = boundedText(AnsiToWide(pickLocalAddress(inputs)), 31);

    // A BindIP that the SDK sees among its interfaces wins.
    const int handle = handleOf(account);
    if (handle == 0 || acc.BindIP.isEmpty())
        return;
    const int nics = PortSIP_getNICNums(handle);
    for (int i = 0; i < nics; ++i) {
        char ip[32] = {};
        if (PortSIP_getLocalIpAddress(handle, i, ip, sizeof(ip)) != 0)
            continue;
        // The comparison is textual; without a match the address chosen above stays.
        if (AnsiToWide(ip) == acc.BindIP) {
            address = acc.BindIP;
            break;
        }
    }
}
