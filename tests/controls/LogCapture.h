// Collects the AppLog entries made while it lives.
#pragma once

#include "foundation/AppLog.h"

#include <QString>

#include <mutex>
#include <utility>
#include <vector>

namespace testfx {

// Takes the process-wide log hook while it lives and keeps tag and text pairs under a lock, so
// entries() can copy the matching ones in order while other threads log.
class LogCapture {
public:
    LogCapture()
    {
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard<std::mutex> g(m_lock);
            m_entries.emplace_back(tag, text);
        });
    }
    // The hook holds this object's address and must not outlive it.
    ~LogCapture() { SetAppLogHook({}); }
    std::vector<std::pair<QString, QString>> entries(const QString& tag) const
    {
        std::lock_guard<std::mutex> g(m_lock);
        std::vector<std::pair<QString, QString>> out;
        for (const auto& e : m_entries)
            if (e.first == tag)
                out.push_back(e);
        return out;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::pair<QString, QString>> m_entries;
};

} // namespace testfx
