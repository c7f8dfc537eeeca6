// The write transactions that reached a rollback-journal database file so far:
// the file change counter of its header, which every commit that writes
// pages moves on by one. 0 when the file cannot be read.
#pragma once

#include <QFile>
#include <QString>

#include <cstdint>

inline std::uint32_t WriteTransactions(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray h = file.read(28);
    if (h.size() < 28)
        return 0;
    const auto b = [&h](int i) { return std::uint32_t(static_cast<unsigned char>(h[i])); };
    return b(24) << 24 | b(25) << 16 | b(26) << 8 | b(27);
}
