#include "contacts/ContactCopyWorker.h"

#include "foundation/AppLog.h"

#include <QObject>
#include <QString>

#include <mutex>
#include <system_error>
#include <thread>

struct ContactCopyWorker::Shared {
    std::mutex lock;
    // The object the result is delivered to; null once the worker is gone.
    QObject* receiver = nullptr;
    // Read and written on the window's thread only.
    bool busy = false;
};

ContactCopyWorker::ContactCopyWorker() : m_shared(std::make_shared<Shared>()), m_receiver(std::make_unique<QObject>())
{
    m_shared->receiver = m_receiver.get();
}

ContactCopyWorker::~ContactCopyWorker()
{
    // From here on a job that ends delivers nothing; a delivery already
    // queued goes with the receiver.
    std::lock_guard<std::mutex> g(m_shared->lock);
    m_shared->receiver = nullptr;
    m_receiver.reset();
}

bool ContactCopyWorker::Busy() const { return m_shared->busy; }

bool ContactCopyWorker::Start(Job job)
{
    if (Busy())
        return false;
    m_shared->busy = true;
    try {
        std::thread([shared = m_shared, job = std::move(job)] {
            Finish finish = job();
            std::lock_guard<std::mutex> g(shared->lock);
            if (!shared->receiver)
                return;
            QMetaObject::invokeMethod(
                shared->receiver,
                [shared, finish = std::move(finish)] {
                    shared->busy = false;
                    if (finish)
                        finish();
                },
                Qt::QueuedConnection);
        }).detach();
    } catch (const std::system_error& e) {
        AppLog(QStringLiteral("ContactCopyWorker"), QStringLiteral("No thread for the contact copy: ") +
                                                        QString::fromLocal8Bit(e.what()));
        m_shared->busy = false;
        return false;
    }
    return true;
}
