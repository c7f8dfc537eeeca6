/*
 * Runs Xvfb as a child process for as long as the object lives. The constructor blocks until the
 * server has reported its display number; each failure on the way leaves the display empty and a
 * reason in m_why.
 */
#include "common/XvfbServer.h"

#include <QProcess>
#include <QStandardPaths>

XvfbServer::XvfbServer()
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (program.isEmpty()) {
        m_why = QStringLiteral("Xvfb is not installed");
        return;
    }
    m_process = std::make_unique<QProcess>();
    // Keeps error messages out of the output from which the number is read.
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd: the server takes a free display and writes its number.
    m_process->start(program, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                               QStringLiteral("1280x1024x24")});
    if (!m_process->waitForStarted(10000)) {
        m_why = QStringLiteral("Xvfb did not start");
        return;
    }
    QByteArray out;
    // The number may arrive in pieces; the newline marks it complete. Each wait may last 15
    // seconds.
    while (!out.contains('\n') && m_process->waitForReadyRead(15000))
        out += m_process->readAllStandardOutput();
    bool ok = false;
    const int number = out.trimmed().toInt(&ok);
    if (!ok) {
        m_why = QStringLiteral("Xvfb gave no display: ") + QString::fromLocal8Bit(m_process->readAllStandardError());
        return;
    }
    m_display = QStringLiteral(":%1").arg(number);
}

XvfbServer::~XvfbServer()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        // Asks first, and kills only after 5 seconds.
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
}
