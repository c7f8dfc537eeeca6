/* A stand-in for one library of the USB-phone kit, built by the tests in
 * three forms (FAKE_EUSB_HOOK, FAKE_EUSB_EVENT, FAKE_EUSB_CONTROL) under the
 * kit's library names. It exports the kit's entry points under their plain
 * names, appends every call to a log file shared by the three, answers as
 * configured (phone connected or not, registrations accepted or refused) and,
 * once its thread runs and a window is registered, reports a hook change the
 * way the kit does: by posting the registered message to the registered
 * window through the program's PostMessageW, bound when it is loaded.
 *
 * FAKE_EUSB_WITHOUT_HOOK_STATE leaves out a required entry point of the hook
 * library. */
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

#if defined(FAKE_EUSB_HOOK)
#define LIBRARY "hook"
#elif defined(FAKE_EUSB_EVENT)
#define LIBRARY "event"
#else
#define LIBRARY "control"
#endif

/* The program's poster (exported by the executable). */
extern int PostMessageW(void* window, unsigned message, uintptr_t wParam, intptr_t lParam);

static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
static char logPath[4096];
static int connected = 1;
static int registerResult = 1;
static void* window;
static unsigned message;
static int threadRunning;
static int pendingHook = -1;

static void record(const char* format, ...)
{
    char line[512];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof line, format, args);
    va_end(args);
    pthread_mutex_lock(&lock);
    FILE* log = logPath[0] ? fopen(logPath, "a") : NULL;
    if (log) {
        fprintf(log, "%s %s\n", LIBRARY, line);
        fclose(log);
    }
    pthread_mutex_unlock(&lock);
}

/* The library's thread: posts each hook change to the registered window. */
static void* run(void* unused)
{
    (void)unused;
    for (;;) {
        pthread_mutex_lock(&lock);
        while (pendingHook < 0)
            pthread_cond_wait(&changed, &lock);
        const int offHook = pendingHook;
        pendingHook = -1;
        void* target = window;
        const unsigned msg = message;
        pthread_mutex_unlock(&lock);
        if (target)
            PostMessageW(target, msg, (uintptr_t)offHook, 0);
    }
    return NULL;
}

/* A registration: recorded, answered as configured, and when accepted the
 * window the library's thread posts to. */
__attribute__((unused)) static int registerWindow(const char* call, void* hwnd, unsigned threadId, unsigned msg)
{
    record("%s %p %u %u", call, hwnd, threadId, msg);
    pthread_mutex_lock(&lock);
    const int result = registerResult;
    if (result) {
        window = hwnd;
        message = msg;
    }
    pthread_mutex_unlock(&lock);
    return result;
}

__attribute__((unused)) static int unregisterWindow(const char* call, void* hwnd, unsigned threadId)
{
    record("%s %p %u", call, hwnd, threadId);
    return 1;
}

/* Test controls. */
EXPORT void FakeEusb_Configure(const char* log, int phoneConnected, int registrationResult)
{
    pthread_mutex_lock(&lock);
    snprintf(logPath, sizeof logPath, "%s", log ? log : "");
    connected = phoneConnected;
    registerResult = registrationResult;
    pthread_mutex_unlock(&lock);
}

/* The phone's handset lifted (1) or put down (0); 0 when nothing would be
 * reported (no thread or no window registered). */
EXPORT int FakeEusb_SetHook(int offHook)
{
    pthread_mutex_lock(&lock);
    const int reported = threadRunning && window != NULL;
    if (reported) {
        pendingHook = offHook;
        pthread_cond_signal(&changed);
    }
    pthread_mutex_unlock(&lock);
    return reported;
}

/* Entry points every library has. */
EXPORT int StartThread(void)
{
    record("StartThread");
    pthread_mutex_lock(&lock);
    int started = threadRunning;
    if (!started) {
        pthread_t thread;
        if (pthread_create(&thread, NULL, run, NULL) == 0) {
            pthread_detach(thread);
            threadRunning = started = 1;
        }
    }
    pthread_mutex_unlock(&lock);
    return started;
}

EXPORT int StopThread(void)
{
    record("StopThread");
    return 1;
}

#if defined(FAKE_EUSB_HOOK)
EXPORT int StopAndExitThread(void)
{
    record("StopAndExitThread");
    return 1;
}

EXPORT int DeviceConnected(void)
{
    record("DeviceConnected");
    pthread_mutex_lock(&lock);
    const int result = connected;
    pthread_mutex_unlock(&lock);
    return result;
}

EXPORT const char* GetDevicePath(int index)
{
    record("GetDevicePath %d", index);
    return "/dev/fake-usb-phone";
}

#if !defined(FAKE_EUSB_WITHOUT_HOOK_STATE)
EXPORT int GetHookState(void)
{
    record("GetHookState");
    return 0;
}
#endif

EXPORT int RegisterHookMessage(void* hwnd, unsigned threadId, unsigned msg)
{
    return registerWindow("RegisterHookMessage", hwnd, threadId, msg);
}

EXPORT int UnregisterHookMessage(void* hwnd, unsigned threadId)
{
    return unregisterWindow("UnregisterHookMessage", hwnd, threadId);
}
#endif

#if defined(FAKE_EUSB_EVENT)
EXPORT int RegisterEventMessage(void* hwnd, unsigned threadId, unsigned msg)
{
    return registerWindow("RegisterEventMessage", hwnd, threadId, msg);
}

EXPORT int UnregisterEventMessage(void* hwnd, unsigned threadId)
{
    return unregisterWindow("UnregisterEventMessage", hwnd, threadId);
}
#endif

#if defined(FAKE_EUSB_CONTROL)
EXPORT int RingControl(int a, int b, int c, int d, int e, int f, int g)
{
    record("RingControl %d %d %d %d %d %d %d", a, b, c, d, e, f, g);
    return 1;
}

/* Entry points of one value that only record the call. */
#define RECORDING_ENTRY(name)            \
    EXPORT int name(int value)           \
    {                                    \
        record(#name " %d", value);      \
        return 1;                        \
    }
RECORDING_ENTRY(PlayDialtone)
RECORDING_ENTRY(DisableEchoCanceler)
RECORDING_ENTRY(SetMicrophone)
RECORDING_ENTRY(SetSpeaker)
#endif
