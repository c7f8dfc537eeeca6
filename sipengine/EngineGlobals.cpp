// The engine's tables and the globals it shares with the windows.
#include "sipengine/SIPEngine.h"

SIPLine sipLines[MAX_LINES];
RejectedCallRecord rejectedCallRecord;

int selectedAccount = -1;
int currentLine = -1;
int activeLine = -1;
int transferSourceLine = -1;
QString dialNumber;
bool busyAfterHangup = false;
