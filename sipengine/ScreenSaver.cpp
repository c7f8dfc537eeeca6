/*
 * Closes the screen saver through the platform layer, returning no result to callers.
 */
#include "sipengine/ScreenSaver.h"

#include "foundation/AppLog.h"
#include "platform/DesktopScreenSaver.h"

void CloseScreenSaver()
{
    const ScreenSaverResult result = CloseDesktopScreenSaver();
    // Only Failed is logged; other outcomes pass silently.
    if (result.outcome == ScreenSaverOutcome::Failed)
        AppLog(QStringLiteral("CloseScreenSaver"), QStringLiteral("Screen saver left running: ") + result.error);
}
