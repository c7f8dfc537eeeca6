// What the do-not-disturb tests share: acting on a modal box as soon as it
// runs (tests/common), and the dialog's settings and globals put back to
// their defaults.
#pragma once

#include "common/WhenModal.h"

// The dialog's globals and settings as a fresh start has them.
void ResetDndState();
