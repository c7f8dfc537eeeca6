// The upgrade of an older Runtime.sqlite: its OperatorStatus table once
// declared Status as INTEGER, which turned a forward number such as "0039"
// into 39. That column is changed to TEXT in one transaction, keeping every
// row, its value (as text), the table's constraints, indexes and triggers;
// when any step fails the file stays exactly as it was and the next start
// tries again.
#pragma once

#include <QString>

// True when the file needs nothing more (also when it does not exist or has
// no OperatorStatus table); false when the change failed (logged under
// "UpgradeDb").
bool UpgradeRuntimeDb(const QString& path);
