#include "platform/HardwareAddress.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

namespace {
QByteArray readFirstLine(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readLine().trimmed();
}
} // namespace

QByteArray FirstHardwareAddress(const QString& sysNetFolder)
{
    QDir dir(sysNetFolder);
    const QStringList names = dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name);
    // Interfaces backed by a device come first: bridges, container and VPN
    // interfaces sort before them by name and may get a new address at every
    // boot, which would change the machine id.
    for (const bool deviceOnly : {true, false}) {
        for (const QString& name : names) {
            if (name == QLatin1String("lo"))
                continue;
            if (deviceOnly != QFileInfo::exists(dir.filePath(name + QStringLiteral("/device"))))
                continue;
            const QByteArray text = readFirstLine(dir.filePath(name + QStringLiteral("/address")));
            const QList<QByteArray> parts = text.split(':');
            if (parts.size() != 6)
                continue;
            QByteArray bytes;
            bool ok = true;
            for (const QByteArray& p : parts) {
                const uint v = p.toUInt(&ok, 16);
                if (!ok || p.size() != 2)
                    break;
                bytes.append(static_cast<char>(v));
            }
            if (!ok || bytes.size() != 6 || bytes == QByteArray(6, '\0'))
                continue;
            return bytes;
        }
    }
    return {};
}

QByteArray StableMachineBytes()
{
    QByteArray seed = QSysInfo::machineUniqueId();
    if (seed.isEmpty())
        seed = QSysInfo::machineHostName().toUtf8();
    QByteArray bytes = QCryptographicHash::hash(seed, QCryptographicHash::Sha256).left(6);
    // Mark it locally administered so it can never equal a real interface's address.
    bytes[0] = static_cast<char>((static_cast<unsigned char>(bytes[0]) | 0x02) & 0xFE);
    return bytes;
}
