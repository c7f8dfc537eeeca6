// The network hardware address that identifies this computer.
#pragma once

#include <QByteArray>
#include <QString>

// The six bytes of the first real network interface's hardware address
// (interfaces in name order; loopback and all-zero addresses skipped), read
// from the given sysfs folder. Empty when no interface has one.
QByteArray FirstHardwareAddress(const QString& sysNetFolder = QStringLiteral("/sys/class/net"));

// Six bytes that stay the same for this machine across runs when it has no
// hardware address (derived from the system's machine id or host name).
QByteArray StableMachineBytes();
