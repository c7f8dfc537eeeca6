/*
 * Binds the entry points of the three kit libraries into typed function pointers and exports the
 * message function that the kit calls back. Each bind needs its module loaded first, since a
 * lookup without a library finds nothing and leaves the pointer null.
 */
#include "platform/usbkit/EusbKit.h"

#include "platform/CWnd.h"

extern "C" BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return PostMessage(window, message, wParam, lParam);
}

bool EusbHookLibrary::bind()
{
    // Every entry point is looked up, so the optional ones are bound too.
    const bool start = module.bind("_StartThread@0", StartThread);
    // The result is dropped because this entry point is optional; a caller must test the pointer
    // before using it.
    module.bind("_StopThread@0", StopThread);
    const bool stopExit = module.bind("_StopAndExitThread@0", StopAndExitThread);
    const bool connected = module.bind("_DeviceConnected@0", DeviceConnected);
    module.bind("_GetDevicePath@4", GetDevicePath);
    const bool hook = module.bind("_GetHookState@0", GetHookState);
    const bool reg = module.bind("_RegisterHookMessage@12", RegisterHookMessage);
    const bool unreg = module.bind("_UnregisterHookMessage@8", UnregisterHookMessage);
    return start && stopExit && connected && hook && reg && unreg;
}

bool EusbEventLibrary::bind()
{
    // Results are stored first and combined at the end: chaining the calls with && would stop at
    // the first missing entry and leave later pointers unbound.
    const bool start = module.bind("_StartThread@0", StartThread);
    const bool stop = module.bind("_StopThread@0", StopThread);
    const bool reg = module.bind("_RegisterEventMessage@12", RegisterEventMessage);
    const bool unreg = module.bind("_UnregisterEventMessage@8", UnregisterEventMessage);
    return start && stop && reg && unreg;
}

bool EusbControlLibrary::bind()
{
    const bool start = module.bind("_StartThread@0", StartThread);
    const bool stop = module.bind("_StopThread@0", StopThread);
    const bool ring = module.bind("_RingControl@28", RingControl);
    const bool dial = module.bind("_PlayDialtone@4", PlayDialtone);
    const bool echo = module.bind("_DisableEchoCanceler@4", DisableEchoCanceler);
    const bool mic = module.bind("_SetMicrophone@4", SetMicrophone);
    const bool speaker = module.bind("_SetSpeaker@4", SetSpeaker);
    return start && stop && ring && dial && echo && mic && speaker;
}
