#include "sipengine/SIPStack.h"

#include "foundation/AppLog.h"
#include "platform/CWnd.h"
#include "platform/WindowMessages.h"
#include "sipengine/EngineHost.h"

void SIPStack::onSDKEvent(PortSIP::CallbackParameters* parameters)
{
    if (parameters == nullptr)
        return;
    // Only posts: the dispatch on the user-interface thread handles and
    // releases the parameters.
    if (!PostMessage(mainWindowHandle, WM_SIP_EVENT, reinterpret_cast<WPARAM>(parameters),
                     static_cast<LPARAM>(account))) {
        PortSIP_delCallbackParameters(parameters);
        AppLog("onSDKEvent", "WM_SIP_EVENT not posted: event released");
    }
}
