/*
 * Asks the desktop's screen-saver service over D-Bus whether it is active and, if it is, queues
 * two messages that end it. The bus is picked afresh at each call, so an address set earlier takes
 * effect with the next one. That address is the only state kept here, and its lock covers the
 * choice of connection, not the calls made over it.
 */
#include "platform/DesktopScreenSaver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

#include <mutex>

namespace {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kTestConnection = QStringLiteral("quorvel-screensaver");
constexpr int kAnswerTimeoutMs = 500;

std::mutex busLock;
QString busAddress;

QDBusConnection Bus()
{
    std::lock_guard<std::mutex> g(busLock);
    if (busAddress.isEmpty())
        return QDBusConnection::sessionBus();
    // Qt keeps connections by name: while this name is in use, the open connection comes back
    // whatever the address says.
    return QDBusConnection::connectToBus(busAddress, kTestConnection);
}

QDBusMessage Call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

} // namespace

ScreenSaverResult CloseDesktopScreenSaver()
{
    ScreenSaverResult result;
    QDBusConnection bus = Bus();
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon)
        return result;
    // Asked of the bus daemon first, so an absent service gives NoService instead of a failed
    // call.
    const QDBusReply<bool> registered = daemon->isServiceRegistered(kService);
    if (!registered.isValid() || !registered.value()) {
        result.outcome = ScreenSaverOutcome::NoService;
        return result;
    }
    const QDBusMessage active = bus.call(Call(QStringLiteral("GetActive")), QDBus::Block, kAnswerTimeoutMs);
    if (active.type() != QDBusMessage::ReplyMessage || active.arguments().isEmpty()) {
        result.outcome = ScreenSaverOutcome::Failed;
        result.error = active.errorMessage().isEmpty() ? QStringLiteral("no answer") : active.errorMessage();
        return result;
    }
    if (!active.arguments().constFirst().toBool()) {
        result.outcome = ScreenSaverOutcome::NotRunning;
        return result;
    }
    // Neither waits for the service: the window comes up meanwhile.
    bus.send(Call(QStringLiteral("SimulateUserActivity")));
    QDBusMessage off = Call(QStringLiteral("SetActive"));
    off << false;
    bus.send(off);
    // Closed means the service said it was active and the requests were queued; their effect is
    // not checked.
    result.outcome = ScreenSaverOutcome::Closed;
    return result;
}

void SetScreenSaverBusAddress(const QString& address)
{
    std::lock_guard<std::mutex> g(busLock);
    // Frees the connection name, so that the next Bus() really connects to the new address.
    if (!busAddress.isEmpty())
        QDBusConnection::disconnectFromBus(kTestConnection);
    busAddress = address;
}
