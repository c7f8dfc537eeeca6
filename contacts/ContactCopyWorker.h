// ContactCopyWorker: runs the in-memory copy's build or refresh on a thread
// of its own, one at a time, and hands its result back to the window's
// thread. The work reads its source (a file, a directory on the network)
// and touches nothing the window owns; the window applies what it returns.
//
// Destroying the worker while a job runs abandons the job: the thread ends
// on its own once its source answers or times out, and its result is
// dropped, so a close never waits for the network.
#pragma once

#include <functional>
#include <memory>

class QObject;

class ContactCopyWorker {
public:
    // Runs on the window's thread when the job has ended.
    using Finish = std::function<void()>;
    // Runs on the worker's thread; returns what the window's thread runs.
    using Job = std::function<Finish()>;

    ContactCopyWorker();
    ~ContactCopyWorker();
    ContactCopyWorker(const ContactCopyWorker&) = delete;
    ContactCopyWorker& operator=(const ContactCopyWorker&) = delete;

    // Starts a job; false when one is still running or the thread could not
    // be started.
    bool Start(Job job);
    // A job runs, or its result has not been handed over yet.
    bool Busy() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<QObject> m_receiver;
};
