#include "sipengine/SIPStack.h"

#include "platform/CWnd.h"
#include "platform/WindowMessages.h"
#include "sipengine/EngineHost.h"

void SIPStack::onSDKEvent(PortSIP::CallbackParameters* parameters)
{
    if (parameters == nullptr)
        return;
    // Only posts, and never waits: the SDK may call this while it holds its
    // own lock, which the user-interface thread takes for every operation.
    // The dispatch on that thread handles and releases the parameters; an
    // event for a window that is gone is released here.
    if (!PostMessage(mainWindowHandle, WM_SIP_EVENT, reinterpret_cast<WPARAM>(parameters),
                     static_cast<LPARAM>(account)))
        PortSIP_delCallbackParameters(parameters);
}
