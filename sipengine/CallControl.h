// Call control: the engine operations that act on one call line (place,
// answer, hold, take off hold, hang up, pickup, barge-in and the two sweeps)
// are SIPEngine members (sipengine/SIPEngine.h), defined in CallControl.cpp.
// This header adds what other parts of the console use besides them.
#pragma once

#include <QString>

// Call modes of makeCall.
enum CallMode : int {
    CALL_MODE_DIAL = 1,     // the dial edit and redial
    CALL_MODE_BLF = 2,      // BLF clicks, pickup and barge-in codes
    CALL_MODE_FEATURE = 3,  // PBX feature codes, the contacts tab, key commands
    CALL_MODE_CALLBACK = 4, // calling back from the Recent tab
    CALL_MODE_WEB = 5,      // telephone links of the browser tab
};

// Turns a dial text into the user part of a SIP URI, in place (the digit-only
// filter follows DialDigitOnly, and is always on in mode 5). A text that is
// no dial string after decoding its escapes is refused: it is emptied, the
// refusal is logged and false is returned.
bool normalizeNumber(QString& number, int mode);

// Asks the operator whether to barge into the call at number: the one
// question of a barge-in, asked before any call is held.
bool confirmBargeIn(const QString& number);
// Barges into the call at number without asking again (the operator has
// answered confirmBargeIn): the barge-in prefix and suffix around number,
// dialled on account. The line used, or -1.
int sipBargeInConfirmed(int account, const QString& number);
