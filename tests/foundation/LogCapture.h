// Collects every AppLog call made while it lives (through the log hook).
#pragma once

#include "foundation/AppLog.h"

#include <QString>

#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

// Readable QString values in test failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

class LogCapture {
public:
    using Entry = std::pair<QString, QString>;
    LogCapture()
    {
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard<std::mutex> g(m_lock);
            m_entries.emplace_back(tag, text);
        });
    }
    ~LogCapture() { SetAppLogHook({}); }
    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_entries;
    }
    void clear()
    {
        std::lock_guard<std::mutex> g(m_lock);
        m_entries.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Entry> m_entries;
};
