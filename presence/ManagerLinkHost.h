// What the call-centre manager link needs from the main window. Each hook is
// called on the link's own thread and only hands its work over to the
// user-interface thread. The main window installs its host at start-up;
// until then nothing is shown.
#pragma once

#include <QString>

#include <functional>

class ManagerLinkHost {
public:
    virtual ~ManagerLinkHost() = default;
    // The text of the remote-queue field.
    virtual void showQueueText(const QString& text) = 0;
    // The call-centre data of a line changed.
    virtual void refreshLine(int line) = 0;
    // Arms (seconds > 0) or stops the keep-alive tick.
    virtual void keepAliveTimer(int seconds) = 0;
    // The link cannot run at all (the caption says why).
    virtual void linkFailed(const QString& caption) = 0;
    // The manager's internal transfer prefix for the in-memory settings,
    // which the user-interface thread owns.
    virtual void setTransferPrefix(const QString& prefix) = 0;
};

// Installs a host; nullptr removes it. The caller keeps it.
void SetManagerLinkHost(ManagerLinkHost* host);
// Runs f with the installed host (under the host's lock); nothing without one.
void WithManagerLinkHost(const std::function<void(ManagerLinkHost&)>& f);
