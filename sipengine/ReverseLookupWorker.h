// The web lookup of callers' names, off the user-interface thread. One worker
// thread runs the blocking lookups one after the other and posts each answer
// to a window (WM_REVERSE_LOOKUP, wParam a ReverseLookupAnswer the receiver
// owns); the engine then decides whether the call is still the one asked for.
// The worker touches nothing but its own queue: it can outlive its owner.
#pragma once

#include "platform/WinTypes.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

// One lookup: the call it was asked for, and the name found (empty: none).
struct ReverseLookupAnswer {
    int line = -1;
    int session = 0;
    int account = -1;
    QString number;
    QString name;
};

class ReverseLookupWorker {
public:
    // The blocking lookup (line, number) -> name; run on the worker thread.
    using Lookup = std::function<QString(int, const QString&)>;

    ReverseLookupWorker();
    ~ReverseLookupWorker();
    ReverseLookupWorker(const ReverseLookupWorker&) = delete;
    ReverseLookupWorker& operator=(const ReverseLookupWorker&) = delete;

    // Queues a lookup whose answer goes to the window; starts the worker.
    void request(const ReverseLookupAnswer& call, Lookup lookup, HWND window);
    // Ends the worker: queued lookups are dropped, a running one is waited
    // for up to the limit and otherwise left to end alone, its answer
    // dropped. Later requests start a new worker.
    void stop(std::chrono::milliseconds limit);

private:
    struct Shared;
    static void run(std::shared_ptr<Shared> shared);

    std::shared_ptr<Shared> m_shared;
    std::thread m_thread;
};
