#include "foundation/AppLog.h"

void AppLog(const QString&, const QString&) {}
