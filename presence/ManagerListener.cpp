/*
 * Receives the manager's UDP datagrams on a thread of its own and carries their caller data to a
 * phone line, the window and the database. start() resolves the manager's address and binds the
 * port before it creates the thread, and stop() wakes and joins the thread before it closes the
 * socket. A datagram passes through handle() in a fixed order: sender check, parsing, the change
 * to the line, the window refresh, then the Recent row. A step that finds nothing to work on ends
 * the handling there.
 */
#include "presence/ManagerListener.h"

#include "foundation/AppLog.h"
#include "foundation/TextHelpers.h"
#include "presence/ManagerLinkHost.h"
#include "presence/ManagerNotification.h"

#include <cerrno>
#include <cstring>

namespace {

const QString kTag = QStringLiteral("ManagerThread");

// A datagram as the log shows it: at most the first kLoggedMax characters.
QString logged(const QByteArray& datagram)
{
    // The bytes are cut before the conversion so that a datagram near 64 KB is not converted whole
    // for one log line. With the limit at 200, at most 800 bytes are converted; the second size
    // test below still marks the text as shortened when those 800 bytes give 200 characters or
    // fewer.
    QString text = AnsiToWide(datagram.left(ManagerListener::kLoggedMax * 4).toStdString());
    if (text.size() > ManagerListener::kLoggedMax || datagram.size() > ManagerListener::kLoggedMax * 4)
        text = text.left(ManagerListener::kLoggedMax) + QStringLiteral("... (%1 bytes)").arg(datagram.size());
    return text;
}

} // namespace

bool ManagerListener::start(int port, const QByteArray& managerHost, const QString& runtimeDb)
{
    stop();
    if (!UdpDatagramSocket::resolve(managerHost, m_manager)) {
        AppLog(kTag, QStringLiteral("The manager's host \"%1\" cannot be resolved: no notification is accepted")
                             .arg(QString::fromLatin1(managerHost)));
        return false;
    }
    const int error = m_socket.bind(port);
    if (error == EACCES || error == EPERM) {
        AppLog(kTag, QStringLiteral("bind failed with error: %1 (UDP port %2 is below 1024, which only a program "
                                    "allowed to bind low ports may use: give the executable that capability "
                                    "(setcap cap_net_bind_service=+ep) or set KR_UDP_Port to a port from 1024 up, "
                                    "as the manager sends to)")
                             .arg(error)
                             .arg(port));
        return false;
    }
    if (error != 0) {
        AppLog(kTag, QStringLiteral("bind failed with error: %1 (%2)").arg(error).arg(QString::fromLocal8Bit(std::strerror(error))));
        return false;
    }
    // These members are written before the thread exists, so the thread reads them without a lock.
    m_runtimeDb = runtimeDb;
    m_ignoredLogged = 0;
    m_socket.rearm();
    m_thread = std::thread([this] { ManagerThread(); });
    return true;
}

void ManagerListener::stop()
{
    // A thread that ended by itself after a failed receive is still joinable and must be joined
    // before m_thread can be reused or destroyed.
    if (m_thread.joinable()) {
        m_socket.wake();
        m_thread.join();
    }
    m_socket.close();
}

void ManagerListener::logIgnored(const QString& why)
{
    // Datagrams 1 to 20 are logged with their reason, the 21st logs the closing note, and later
    // ones return here. start() sets the count back to 0.
    if (m_ignoredLogged > kIgnoredLogMax)
        return;
    ++m_ignoredLogged;
    AppLog(kTag, m_ignoredLogged > kIgnoredLogMax ? QStringLiteral("Further ignored datagrams are not logged") : why);
}

void ManagerListener::ManagerThread()
{
    AppLog(kTag, QStringLiteral("Started"));
    QByteArray datagram;
    for (;;) {
        uint32_t sender = 0;
        switch (m_socket.receive(datagram, sender, kDatagramMax)) {
        case UdpDatagramSocket::Receive::Woken:
            return;
        case UdpDatagramSocket::Receive::Failed:
            AppLog(kTag, QStringLiteral("recv failed with error: %1").arg(errno));
            return;
        case UdpDatagramSocket::Receive::Datagram:
            handle(datagram, sender);
            break;
        }
    }
}

void ManagerListener::handle(const QByteArray& datagram, uint32_t sender)
{
    if (sender != m_manager) {
        logIgnored(QStringLiteral("Datagram from %1 ignored: it is not the manager's host")
                           .arg(QString::fromLatin1(UdpDatagramSocket::addressText(sender))));
        return;
    }
    if (datagram.isEmpty()) {
        logIgnored(QStringLiteral("Empty datagram ignored"));
        return;
    }
    AppLog(kTag, QStringLiteral("Message: ") + logged(datagram));
    ManagerNotification notification;
    if (!ManagerNotification::parse(datagram, notification))
        return;
    const ManagerNotification::Applied applied = notification.apply();
    if (applied.line < 0)
        return;
    // apply() has released the table locks by now, so neither the host's hook nor the database
    // update runs while holding them.
    WithManagerLinkHost([&](ManagerLinkHost& h) { h.refreshLine(applied.line); });
    ManagerNotification::updateRecent(m_runtimeDb, applied);
}
