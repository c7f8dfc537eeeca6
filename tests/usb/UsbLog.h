// The AppLog entries made while it lives (from any thread): the texts of one
// tag, or, without a tag, every entry as "tag: text".
#pragma once

#include "foundation/AppLog.h"

#include <QStringList>

#include <mutex>
#include <utility>

class UsbLog {
public:
    explicit UsbLog(QString tag = QString()) : m_tag(std::move(tag))
    {
        SetAppLogHook([this](const QString& tag, const QString& text) {
            std::lock_guard<std::mutex> g(m_lock);
            if (m_tag.isEmpty())
                m_lines << tag + QStringLiteral(": ") + text;
            else if (tag == m_tag)
                m_lines << text;
        });
    }
    ~UsbLog() { SetAppLogHook({}); }
    UsbLog(const UsbLog&) = delete;
    UsbLog& operator=(const UsbLog&) = delete;

    QStringList lines() const
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_lines;
    }
    bool has(const QString& line) const { return lines().contains(line); }

private:
    QString m_tag;
    mutable std::mutex m_lock;
    QStringList m_lines;
};
