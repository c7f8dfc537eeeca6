/*
 * Keeps a stack of the running modal loops and ends them from the top down. Each ModalLoopScope
 * pushes an entry when built and removes it when destroyed, and the End functions walk the entries
 * through endFrom(). The callbacks can change the stack while it is being walked, so the next
 * entry is searched for afresh on every pass.
 */
#include "platform/ModalLoops.h"

#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <vector>

struct ModalLoopScope::Entry {
    // Turns null when the widget is destroyed, so endFrom() can test it.
    QPointer<QWidget> window;
    std::function<void()> close;
    std::function<void()> end;
    bool ending = false;
};

namespace {
// User-interface thread only, like the loops themselves.
std::vector<ModalLoopScope::Entry*>& loops()
{
    static std::vector<ModalLoopScope::Entry*> running;
    return running;
}

// The innermost loop above index first that has not been asked to end yet.
ModalLoopScope::Entry* nextToEnd(std::size_t first)
{
    auto& running = loops();
    for (std::size_t i = running.size(); i > first; --i)
        if (!running[i - 1]->ending)
            return running[i - 1];
    return nullptr;
}

void endFrom(std::size_t first)
{
    while (ModalLoopScope::Entry* e = nextToEnd(first)) {
        // Set before the callback, so a nested endFrom() started by it skips this entry and goes
        // on to the others.
        e->ending = true;
        if (e->close)
            e->close();
        // The close may have ended it (and its scope may be gone already).
        const auto& running = loops();
        if (std::find(running.begin(), running.end(), e) == running.end())
            continue;
        if (e->window && e->window->isVisible() && e->end)
            e->end();
    }
}
} // namespace

ModalLoopScope::ModalLoopScope(QWidget* window, std::function<void()> close, std::function<void()> end)
    : m_entry(new Entry{window, std::move(close), std::move(end)})
{
    loops().push_back(m_entry);
}

ModalLoopScope::~ModalLoopScope()
{
    auto& running = loops();
    running.erase(std::remove(running.begin(), running.end(), m_entry), running.end());
    delete m_entry;
}

void EndModalLoopsAbove(const QWidget* outer)
{
    const auto& running = loops();
    // With outer at index 1 of 4 loops, first becomes 2 and entries 3 and 2 are ended, in that
    // order.
    std::size_t first = 0;
    for (std::size_t i = 0; i < running.size(); ++i)
        if (running[i]->window == outer) {
            first = i + 1;
            break;
        }
    endFrom(first);
}

void EndAllModalLoops() { endFrom(0); }

int RunningModalLoops() { return static_cast<int>(loops().size()); }
