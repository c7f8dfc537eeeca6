#include "sipengine/EngineHost.h"

#include "platform/CWnd.h"

HWND mainWindowHandle = nullptr;
int writingTimeout = 0;

namespace {
EngineHost quietHost;
EngineHost* currentHost = &quietHost;
} // namespace

EngineHost& engineHost() { return *currentHost; }

void SetEngineHost(EngineHost* host) { currentHost = host != nullptr ? host : &quietHost; }

void ArmMainTimer(UINT_PTR id, UINT elapseMs)
{
    if (CWnd* wnd = WindowFromHandle(mainWindowHandle))
        wnd->SetTimer(id, elapseMs);
}

void KillMainTimer(UINT_PTR id)
{
    if (CWnd* wnd = WindowFromHandle(mainWindowHandle))
        wnd->KillTimer(id);
}
