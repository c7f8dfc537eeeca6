// A virtual X server for the tests that need a real X display: started on a
// display number it chooses itself (a free one), ended with the test.
#pragma once

#include <QString>

#include <memory>

class QProcess;

class XvfbServer {
public:
    // Starts the server; isRunning() tells whether it came up. Without Xvfb
    // installed, why() says so.
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return !m_display.isEmpty(); }
    // ":N" of the running server.
    QString display() const { return m_display; }
    QString why() const { return m_why; }

private:
    std::unique_ptr<QProcess> m_process;
    QString m_display;
    QString m_why;
};
