#include "configdlg/CConfigRestart.h"

bool restartRequested = false;
