// The configuration dialog's working copy of the account table and the list
// operations on it. Deleting, moving and inserting accounts keep every account
// reference of the BLF page's working copy (position + 1; 0 or -1 the default
// account) pointing at the same account.
#pragma once

#include "foundation/SIPAccount.h"

struct EditedAccountTable {
    int count = 0;
    SIPAccount records[MAX_ACCOUNTS];
};

extern EditedAccountTable editedAccounts;

// Copies the configured fields and the registration state of one account and
// resets the target's presence state (transport and expiry times stay).
void CopyAccountConfig(const SIPAccount& source, SIPAccount& target);

// editedAccounts := the runtime account table.
void LoadEditedAccounts();

// Makes room for a new account after row (or at the end for -1 or the last
// row) and returns its position; -1 when the table is full. BLF references to
// the accounts that move are renumbered.
int InsertEditedAccount(int row);
// Removes the account at row; BLF references to it become -1, those behind it
// move up. False for a row that does not exist.
bool DeleteEditedAccount(int row);
// Exchanges the accounts at row and row + 1 and their BLF references.
bool SwapEditedAccounts(int row);

// The runtime account table := editedAccounts, under the account table lock.
void PublishEditedAccounts();
