#include "sipengine/AnsweringMachine.h"

// The answering machine's greeting and recording steps; the calls it answers
// are released by the line clean-up timer.
void playMessageBeep() {}
void startMessageRecording() {}
