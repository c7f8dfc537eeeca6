// The provisioning file taken into memory: parsed once into its keys, and
// numbers read from it only within the range their use allows.
#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

// The largest provisioning file accepted.
constexpr qint64 kMaxProvisioningBytes = 1024 * 1024;

// The keys before the first section header, by lower-case name (the first of
// a repeated key counts, as a reader scanning the file would find it).
struct ProvisioningValues {
    std::map<std::string, std::string> keys;
    bool usable = false; // text, not over the size cap, with at least one key of the three families
};
ProvisioningValues ParseProvisioningText(const QByteArray& text);

// The value of key (any case) or null when absent.
const std::string* ProvisioningValue(const ProvisioningValues& values, const QString& key);

// The value of key as a number: hexadecimal with an 'x' or 'X' as second
// character, else decimal, text that is no number reading 0. Absent or empty
// gives the default, and so does a number outside [low, high] (logged), so
// no caller ever does arithmetic on a value it did not expect.
long long ProvisioningNumber(const ProvisioningValues& values, const QString& key, long long defaultValue,
                             long long low, long long high);
