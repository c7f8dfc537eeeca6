// Parked calls as the console's timers and buttons reach them: a line held
// with music while a background call to the transfer target is placed again
// and again until the target answers. The operations themselves belong to the
// engine (SIPEngine, Transfers.cpp).
#pragma once

// True when the line's transfer mode is 3, 4 or 5.
bool isLineQueued(int line);
// Starts the background call of a parked line.
void makeQueueCall(int line);
// Ends the background call of a parked line; the line stays parked.
void hangupQueueCall(int line);
