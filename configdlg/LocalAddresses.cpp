/*
 * Turns the interface table into a shared list of distinct, non-zero address texts, gathered
 * locally first so that an empty scan leaves the old list intact.
 */
#include "configdlg/LocalAddresses.h"

#include "foundation/AppLog.h"
#include "platform/NetworkInterfaces.h"

QString localAddresses[LocalAddressCapacity];
int localAddressCount = 0;

void listLocalAddresses()
{
    const std::vector<Ipv4AddressRow> rows = Ipv4AddressTable();
    QString found[LocalAddressCapacity];
    int n = 0;
    for (const Ipv4AddressRow& row : rows) {
        if (row.address == 0 || n >= LocalAddressCapacity)
            continue;
        const QString text = QString::fromStdString(Ipv4ToText(row.address));
        bool seen = false;
        for (int i = 0; i < n; ++i)
            seen = seen || found[i] == text;
        if (!seen)
            found[n++] = text;
    }
    if (n == 0) {
        AppLog(QStringLiteral("listLocalAddresses"), QStringLiteral("No local address found"));
        return;
    }
    for (int i = 0; i < n; ++i)
        localAddresses[i] = found[i];
    // Slots past the count keep their old text: after three addresses shrink to two, index 2 is
    // stale.
    localAddressCount = n;
}
