// Shared helpers of the default-theme and sound tests: the program folder the
// build assembled, a plain reader of the theme's Settings.INI, and a reader
// of RIFF/WAVE files.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QtEndian>

namespace themetest {

inline QString RunDir() { return QStringLiteral(QV_TEST_RUN_DIR); }
inline QString SourceDir() { return QStringLiteral(QV_SOURCE_DIR); }

// The two folders that must hold the same complete theme.
inline QStringList ThemeFolders()
{
    return {RunDir() + "/theme/Default", RunDir() + "/restore/theme"};
}

// An image of the theme folder by its name as the console asks for it
// ("Key1" is "Key1.png"; a name with an extension is taken as written).
inline QImage ThemeImage(const QString& folder, const QString& name)
{
    return QImage(folder + "/" + (name.contains('.') ? name : name + ".png"));
}

using Ini = QMap<QString, QMap<QString, QString>>;

// Sections and KEY=value lines; ';' starts a comment.
inline Ini ReadIni(const QString& path)
{
    Ini ini;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ini;
    QString section;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2);
            ini[section];
            continue;
        }
        const int eq = line.indexOf('=');
        if (eq > 0 && !section.isEmpty())
            ini[section][line.left(eq)] = line.mid(eq + 1);
    }
    return ini;
}

struct Wav {
    bool valid = false;
    int formatTag = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitsPerSample = 0;
    QList<qint16> samples;

    double Seconds() const { return sampleRate ? double(samples.size()) / sampleRate : 0; }
};

// Walks the RIFF chunks the way the console's player does: "fmt " (its first
// 16 bytes), then "data".
inline Wav ReadWav(const QString& path)
{
    Wav wav;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return wav;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 12 || !bytes.startsWith("RIFF") || bytes.mid(8, 4) != "WAVE")
        return wav;
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData());
    bool haveFmt = false;
    for (qsizetype pos = 12; pos + 8 <= bytes.size();) {
        const QByteArray id = bytes.mid(pos, 4);
        const quint32 size = qFromLittleEndian<quint32>(p + pos + 4);
        const qsizetype body = pos + 8;
        if (body + qsizetype(size) > bytes.size())
            return wav;
        if (id == "fmt " && size >= 16) {
            wav.formatTag = qFromLittleEndian<quint16>(p + body);
            wav.channels = qFromLittleEndian<quint16>(p + body + 2);
            wav.sampleRate = int(qFromLittleEndian<quint32>(p + body + 4));
            wav.bitsPerSample = qFromLittleEndian<quint16>(p + body + 14);
            haveFmt = true;
        } else if (id == "data" && haveFmt) {
            if (wav.bitsPerSample == 16) {
                for (quint32 i = 0; i + 1 < size; i += 2)
                    wav.samples.append(qint16(qFromLittleEndian<quint16>(p + body + i)));
            }
            wav.valid = true;
            return wav;
        }
        pos = body + size + (size & 1);
    }
    return wav;
}

}  // namespace themetest
