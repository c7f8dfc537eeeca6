// The answering machine: greeting, beep and the recording of the caller's message.
#pragma once

// After the greeting (timer IDT_AM_GREETING): plays the beep.
void playMessageBeep();
// After the beep (timer IDT_AM_BEEP): records the caller's message.
void startMessageRecording();
