#include "history/DoNotDisturb.h"

QString ForwardNumber;
int amRecordLimit = 1;
