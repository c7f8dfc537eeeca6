// The restart prompt after a configuration change.
#pragma once

// Set when the operator accepted a restart; the main window restarts the
// program after the configuration dialog.
extern bool restartRequested;
