// The program log for fuzz targets: entries are dropped (the parsers log
// refusals, which a fuzzer produces by the million).
#include "foundation/AppLog.h"

void AppLog(const QString&, const QString&) {}
