/*
 * Defines two shared globals; a write through ForwardNumber lands directly in AppSettings.
 */
#include "history/DoNotDisturb.h"

#include "foundation/AppSettings.h"

QString& ForwardNumber = AppSettings.ForwardNumber;
int amRecordLimit = 1;
