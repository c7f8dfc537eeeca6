// A request from the system to end the program (SIGTERM, SIGINT, SIGHUP): the
// handler runs on the user-interface thread, so the program can shut down in
// its normal order instead of dying mid-call.
#pragma once

#include <functional>

// Installs the handler; call once, on the user-interface thread, after the
// Qt application exists.
void OnTerminationRequest(std::function<void()> handler);
