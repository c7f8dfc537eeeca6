// The screen-saver closer of the incoming-call road: a running screen saver
// is ended so that the operator sees the ringing call.
#pragma once

// Ends the desktop's screen saver when one runs; quietly nothing when the
// desktop has none to end. Runs on the user-interface thread.
void CloseScreenSaver();
