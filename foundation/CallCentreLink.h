// The call-centre manager link as the console below it reaches it: the
// operator's ACD status, released calls and the keep-alive go out through
// it. The link installs itself when it starts; until then a null link stands
// in that is never connected and sends nothing.
#pragma once

class CallCentreLink {
public:
    virtual ~CallCentreLink() = default;
    // True while the link is the connected client of the manager.
    virtual bool connected() = 0;
    // Sends the ACD status the lines and the operator status give.
    virtual void sendAcdStatus() = 0;
    // Reports the release of a call the manager gave a call id.
    virtual void sendCallReleased(int line) = 0;
    // Keeps the link alive.
    virtual void sendKeepAlive() = 0;
};

// The link in use (never null).
CallCentreLink& callCentreLink();
// Installs a link; nullptr restores the null link. The caller keeps it.
void SetCallCentreLink(CallCentreLink* link);
