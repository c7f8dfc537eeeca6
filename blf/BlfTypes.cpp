#include "blf/BlfTypes.h"

blf_t BlfRuntimeTable[BlfTableSize];
int blfRuntimeCount = 0;
BlfConfigTableRecord BlfConfigTable;
BlfPage blfPages[BlfPageCount];
bool blfGridChanged = false;
