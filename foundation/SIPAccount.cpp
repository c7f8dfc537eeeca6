/*
 * Defines the account table, its count, lock and start-up flags.
 */
#include "foundation/SIPAccount.h"

SIPAccount sipAccounts[MAX_ACCOUNTS];
int accountCount = 0;
std::mutex accountTableLock;
bool accountInitialised[MAX_ACCOUNTS] = {};
