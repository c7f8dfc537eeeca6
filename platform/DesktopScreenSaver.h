// The desktop's screen saver, reached over the session bus's screen-saver
// service: a running screen saver can be ended. Without a session bus or
// without the service there is nothing to end.
#pragma once

#include <QString>

enum class ScreenSaverOutcome {
    NoSessionBus, // no session bus to ask
    NoService,    // no screen-saver service on it
    NotRunning,   // the screen saver was not on
    Closed,       // it was on and was told to end
    Failed,       // the service did not answer (error holds why)
};

struct ScreenSaverResult {
    ScreenSaverOutcome outcome = ScreenSaverOutcome::NoSessionBus;
    QString error;
};

// Asks the service whether the screen saver is on; when it is, reports user
// activity and switches the screen saver off. Waits at most half a second for
// the service's answer.
ScreenSaverResult CloseDesktopScreenSaver();

// The bus to use from now on instead of the session bus (its address); an
// empty address restores the session bus. For tests.
void SetScreenSaverBusAddress(const QString& address);
