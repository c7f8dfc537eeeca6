// A session bus of the test's own (a dbus-daemon in a private process) and,
// on it when asked for, a screen-saver service that answers from its own
// thread and records every call it receives.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <mutex>

// Starting the bus launches the daemon, reads the address it prints and, on request, moves the
// service to a worker thread and registers it under the screen saver's path and name. Client calls
// then arrive in handleMessage, which notes each one before answering it. The test meanwhile reads
// the notes and sets the active flag from its own thread, so a mutex and an atomic protect what
// both sides share. The destructor takes down the registration first, then the thread, then the
// daemon.
class FakeScreenSaverService : public QDBusVirtualObject {
public:
    std::atomic<bool> active{false};

    QStringList calls() const
    {
        // The list is copied under the lock, so the caller can search it while the service thread
        // goes on appending.
        std::lock_guard<std::mutex> g(m_lock);
        return m_calls;
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // An entry is the method name followed by its arguments, separated by spaces: SetActive
        // with false is noted as "SetActive false".
        QString call = message.member();
        for (const QVariant& argument : message.arguments())
            call += QLatin1Char(' ') + argument.toString();
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_calls << call;
        }
        if (message.member() == QLatin1String("GetActive")) {
            connection.send(message.createReply(QVariant(active.load())));
        } else if (message.member() == QLatin1String("SetActive")) {
            active = message.arguments().value(0).toBool();
            connection.send(message.createReply(QVariant(true)));
        } else if (message.member() == QLatin1String("SimulateUserActivity")) {
            connection.send(message.createReply());
        } else {
            // The call has been noted by now, but false tells Qt D-Bus that this object did not
            // handle it.
            return false;
        }
        return true;
    }
    QString introspect(const QString&) const override { return QString(); }

private:
    mutable std::mutex m_lock;
    QStringList m_calls;
};

class PrivateSessionBus {
public:
    ~PrivateSessionBus()
    {
        if (m_serving) {
            QDBusConnection connection(kConnection);
            connection.unregisterObject(QStringLiteral("/org/freedesktop/ScreenSaver"));
            QDBusConnection::disconnectFromBus(kConnection);
        }
        // The thread must have ended before its QThread member is destroyed, since destroying a
        // running QThread aborts the program.
        m_thread.quit();
        m_thread.wait();
        m_daemon.terminate();
        m_daemon.waitForFinished(3000);
    }
    // Starts the daemon; with a service, registers the screen saver on it.
    bool start(bool withService)
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address")});
        if (!m_daemon.waitForStarted(5000))
            return false;
        // Waits for a complete line; five seconds without output end the loop as well, and an
        // empty address then makes start fail.
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
        }
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        if (m_address.isEmpty() || !withService)
            return !m_address.isEmpty();
        m_thread.start();
        // With its own event loop the service can answer while the test's thread is blocked
        // waiting for a reply.
        service.moveToThread(&m_thread);
        QDBusConnection connection = QDBusConnection::connectToBus(m_address, kConnection);
        // The name is requested last, so a client that sees the name also finds the object behind
        // it.
        m_serving = connection.isConnected()
                    && connection.registerVirtualObject(QStringLiteral("/org/freedesktop/ScreenSaver"), &service)
                    && connection.registerService(QStringLiteral("org.freedesktop.ScreenSaver"));
        return m_serving;
    }
    QString address() const { return m_address; }

    FakeScreenSaverService service;

private:
    inline static const QString kConnection = QStringLiteral("fake-screensaver-service");
    QProcess m_daemon;
    QThread m_thread;
    QString m_address;
    bool m_serving = false;
};
