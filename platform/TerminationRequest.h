// A request from the system to end the program (SIGTERM, SIGINT, SIGHUP): the
// handler runs on the user-interface thread, so the program can shut down in
// its normal order instead of dying mid-call. The request first ends every
// running modal loop (each window is asked to close its own way, innermost
// first: a box or a login is cancelled, the main window runs its shutdown),
// and from then on no modal loop starts.
#pragma once

#include <functional>

// Installs the handler; call once, on the user-interface thread, after the
// Qt application exists.
void OnTerminationRequest(std::function<void()> handler);

// What a signal does, on the user-interface thread: marks the request, ends
// every running modal loop, then runs the handler.
void RequestTermination();
// True once termination was requested.
bool TerminationRequested();
// Forgets an earlier request (tests run several programs in one process).
void ResetTerminationRequest();
