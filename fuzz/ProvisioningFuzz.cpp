// The provisioning parser on arbitrary downloads: the parse into keys and
// every range-checked number read the apply step makes.
#include "foundation/ProvisioningParser.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const ProvisioningValues values = ParseProvisioningText(text);
    for (int n = 1; n <= 3; ++n) {
        const QString account = QStringLiteral("account.%1.").arg(n);
        // The default 5060 is itself inside the bounds, so a result outside them is wrong whatever
        // the input, and traps.
        const long long listen = ProvisioningNumber(values, account + "sip_listen_port", 5060, 1, 65525);
        if (listen < 1 || listen > 65525)
            __builtin_trap();
        const long long port = ProvisioningNumber(values, account + "sip_server_port", 5060, 1, 65535);
        if (port < 1 || port > 65535)
            __builtin_trap();
        ProvisioningNumber(values, account + "expires", 3600, 1, 604800);
        ProvisioningValue(values, account + "auth_name");
        const QString key = QStringLiteral("linekey.%1.").arg(n);
        const long long line = ProvisioningNumber(values, key + "line", 0, INT32_MIN, INT32_MAX);
        // The bounds are those of 32 bits but the arithmetic is 64-bit: a line of INT32_MIN gives
        // -2147483649 here without overflow.
        [[maybe_unused]] const long long account0 = line - 1;
        // These bounds span the whole 64-bit range, so there is no result to reject; the call just
        // exercises the lookup with the widest limits.
        ProvisioningNumber(values, key + "type", 0, INT64_MIN, INT64_MAX);
    }
    return 0;
}
