/*
 * Runs a private pulseaudio process for a test and measures what is played on its sinks. start()
 * writes a server script into a temporary folder, launches the daemon with its environment turned
 * to that folder, sets PULSE_SERVER for this process and waits until pactl lists the hands-free
 * sink. The destructor ends the daemon and puts the variable back. SinkRecorder runs parec, which
 * finds the server through the same variable, so a recorder belongs after a successful start().
 * Its samples reach rmsFrom() once collect() has moved them out of the process's buffer.
 */
#include "UserPulseServer.h"

#include "common/PumpUntil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cmath>

UserPulseServer::~UserPulseServer()
{
    // Asks politely first and kills after 5 s. m_dir is declared before m_server and so destroyed
    // after it: the folder goes once the daemon that writes into it has ended.
    if (m_server.state() != QProcess::NotRunning) {
        m_server.terminate();
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }
    if (m_previousServer.isNull())
        qunsetenv("PULSE_SERVER");
    else
        qputenv("PULSE_SERVER", m_previousServer);
}

bool UserPulseServer::start()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (program.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("parec")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pactl")).isEmpty()) {
        m_error = QStringLiteral("pulseaudio, parec or pactl is not installed (scripts/install-deps installs them)");
        return false;
    }
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QDir dir(m_dir.path());
    const QString socket = dir.filePath(QStringLiteral("native"));
    const QString script = dir.filePath(QStringLiteral("server.pa"));
    QFile file(script);
    if (!file.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("cannot write the server's script");
        return false;
    }
    // The multi-argument arg() fills the markers in one pass, so %2 serves both as the first
    // sink's name and as the default. auth-anonymous=1 admits clients without the cookie, which
    // the server keeps in its own folder.
    file.write(QStringLiteral("load-module module-native-protocol-unix socket=%1 auth-anonymous=1\n"
                              "load-module module-null-sink sink_name=%2 sink_properties='device.description=\"%3\"'\n"
                              "load-module module-null-sink sink_name=%4 sink_properties='device.description=\"%5\"'\n"
                              "load-module module-null-source source_name=quorvel_mic description=\"%6\"\n"
                              "set-default-sink %2\n")
                   .arg(socket, QLatin1String(kDeskSink), QLatin1String(kDeskName), QLatin1String(kHandsFreeSink),
                        QLatin1String(kHandsFreeName), QLatin1String(kMicrophoneName))
                   .toUtf8());
    file.close();

    // The server keeps its runtime files, state and cookie in the folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"PULSE_RUNTIME_PATH", "PULSE_STATE_PATH", "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"}) {
        const QString path = dir.filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(path);
        env.insert(QString::fromLatin1(name), path);
    }
    // The daemon must not inherit another server's address or the user's session bus.
    env.remove(QStringLiteral("PULSE_SERVER"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    m_server.setProcessEnvironment(env);
    m_server.setProcessChannelMode(QProcess::MergedChannels);
    m_server.setStandardOutputFile(dir.filePath(QStringLiteral("server.log")));
    // --daemonize=no keeps the server a child of m_server, so that its state and terminate() mean
    // the daemon itself. -n skips the default script, and the idle time of -1 keeps it up while no
    // client is connected.
    m_server.start(program, {QStringLiteral("--daemonize=no"), QStringLiteral("-n"),
                             QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--log-target=stderr"),
                             QStringLiteral("-F"), script});
    if (!m_server.waitForStarted(5000)) {
        m_error = QStringLiteral("pulseaudio does not start: ") + m_server.errorString();
        return false;
    }
    // Saved before it is overwritten, for the destructor. The pactl calls below inherit the new
    // value and so reach this server.
    m_previousServer = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", ("unix:" + socket).toUtf8());
    // Ready once it answers on its socket with both sinks loaded.
    const bool ready = PumpUntil(
        [&] {
            // A daemon that has already left ends the wait at once instead of after 15 s; the
            // state check below tells that from success.
            return m_server.state() != QProcess::Running
                || (QFileInfo::exists(socket) && pactl({QStringLiteral("list"), QStringLiteral("short"),
                                                        QStringLiteral("sinks")})
                                                     .contains(kHandsFreeSink));
        },
        15000);
    if (!ready || m_server.state() != QProcess::Running) {
        m_error = QStringLiteral("pulseaudio did not come up: ") + log();
        return false;
    }
    return true;
}

QString UserPulseServer::log() const
{
    QFile file(QDir(m_dir.path()).filePath(QStringLiteral("server.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QByteArray UserPulseServer::pactl(const QStringList& arguments) const
{
    QProcess p;
    p.start(QStringLiteral("pactl"), arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    const QByteArray out = p.readAllStandardOutput();
    // Success without output gives an empty but non-null array, so that isNull() means failure
    // alone.
    return out.isNull() ? QByteArray("") : out;
}

int UserPulseServer::sinkMuted(const char* sink) const
{
    const QByteArray out = pactl({QStringLiteral("get-sink-mute"), QString::fromLatin1(sink)}).trimmed();
    if (out.endsWith("yes"))
        return 1;
    if (out.endsWith("no"))
        return 0;
    return -1;
}

SinkRecorder::SinkRecorder(const char* sink)
{
    m_parec.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=%1.monitor").arg(QLatin1String(sink)), QStringLiteral("--raw"),
                   QStringLiteral("--format=s16le"), QStringLiteral("--rate=8000"), QStringLiteral("--channels=1"),
                   QStringLiteral("--latency-msec=20")});
    m_started = m_parec.waitForStarted(5000);
}

SinkRecorder::~SinkRecorder()
{
    if (m_parec.state() != QProcess::NotRunning) {
        m_parec.kill();
        m_parec.waitForFinished(2000);
    }
}

void SinkRecorder::collect() { m_pcm += m_parec.readAllStandardOutput(); }

double SinkRecorder::rmsFrom(qsizetype from) const
{
    // A start at or past the end, or a negative one, gives 0 and keeps the division below from a
    // zero count.
    const qsizetype count = samples() - from;
    if (from < 0 || count <= 0)
        return 0;
    const auto* pcm = reinterpret_cast<const qint16*>(m_pcm.constData());
    double sum = 0;
    for (qsizetype i = from; i < samples(); ++i)
        sum += double(pcm[i]) * pcm[i];
    return std::sqrt(sum / double(count));
}
