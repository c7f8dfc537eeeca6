// The SDK callback object of one account: receives every event on the SDK's
// own thread and hands it to the main window as WM_SIP_EVENT.
#pragma once

#include "platform/sipsdk/PortSIP.h"

class SIPStack : public PortSIP::AbstractCallbackDispatcher {
public:
    explicit SIPStack(int accountIndex) : account(accountIndex) {}

    // Posts WM_SIP_EVENT (wParam the parameters, lParam the account) to the
    // main window; when the post fails the parameters are released at once.
    // It never waits for another thread.
    void onSDKEvent(PortSIP::CallbackParameters* parameters) override;

    int account;
};
