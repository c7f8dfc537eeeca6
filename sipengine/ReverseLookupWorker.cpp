/*
 * Runs blocking lookups on one thread that starts with the first request. Caller and thread meet
 * only in a Shared block, whose lock guards the queue and both flags: request queues a job and
 * wakes the thread, run takes jobs in order and posts the answers, and stop ends it all. Both
 * sides hold the block by shared_ptr, so a thread left behind still has valid state.
 */
#include "sipengine/ReverseLookupWorker.h"

#include "foundation/AppLog.h"
#include "platform/CWnd.h"
#include "platform/WindowMessages.h"

#include <condition_variable>
#include <deque>
#include <mutex>

struct ReverseLookupWorker::Shared {
    struct Job {
        ReverseLookupAnswer call;
        Lookup lookup;
        HWND window = nullptr;
    };
    std::mutex lock;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> queue;
    bool stopping = false;
    bool busy = false;
};

ReverseLookupWorker::ReverseLookupWorker() = default;

ReverseLookupWorker::~ReverseLookupWorker() { stop(std::chrono::milliseconds(0)); }

void ReverseLookupWorker::request(const ReverseLookupAnswer& call, Lookup lookup, HWND window)
{
    if (!m_shared) {
        m_shared = std::make_shared<Shared>();
        m_thread = std::thread(run, m_shared);
    }
    {
        std::lock_guard<std::mutex> g(m_shared->lock);
        m_shared->queue.push_back(Shared::Job{call, std::move(lookup), window});
    }
    m_shared->wake.notify_one();
}

void ReverseLookupWorker::stop(std::chrono::milliseconds limit)
{
    if (!m_shared)
        return;
    bool finished = false;
    {
        std::unique_lock<std::mutex> g(m_shared->lock);
        m_shared->stopping = true;
        m_shared->queue.clear();
        m_shared->wake.notify_all();
        // The lock is released while waiting, so the worker can clear busy. With a limit of 0 this
        // only checks whether a lookup is running right now.
        finished = m_shared->idle.wait_for(g, limit, [this] { return !m_shared->busy; });
    }
    if (finished) {
        // The join is short: the worker is outside a lookup and returns as soon as it sees
        // stopping.
        m_thread.join();
    } else {
        // The lookup overran: the thread holds its own share of the state and
        // posts nothing once stopped.
        m_thread.detach();
        AppLog(QStringLiteral("ReverseLookupWorker"), QStringLiteral("Lookup still running: left to end alone"));
    }
    // Without a block the next request creates a fresh one and a new thread, since stopping is not
    // reset in the old one.
    m_shared.reset();
}

void ReverseLookupWorker::run(std::shared_ptr<Shared> shared)
{
    for (;;) {
        Shared::Job job;
        {
            std::unique_lock<std::mutex> g(shared->lock);
            shared->wake.wait(g, [&] { return shared->stopping || !shared->queue.empty(); });
            if (shared->stopping)
                return;
            job = std::move(shared->queue.front());
            shared->queue.pop_front();
            shared->busy = true;
        }
        auto answer = std::make_unique<ReverseLookupAnswer>(job.call);
        // Runs without the lock, so request and stop are not held up by a slow lookup.
        answer->name = job.lookup(job.call.line, job.call.number);
        {
            std::lock_guard<std::mutex> g(shared->lock);
            shared->busy = false;
            shared->idle.notify_all();
            if (shared->stopping)
                return;
            // Posted under the lock, so a stop that saw the worker idle never
            // meets an answer arriving after it.
            if (PostMessage(job.window, WM_REVERSE_LOOKUP, reinterpret_cast<WPARAM>(answer.get()), 0))
                answer.release();
        }
    }
}
