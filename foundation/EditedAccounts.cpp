/*
 * Edits accounts in a working copy, so that the runtime table changes in one step.
 * LoadEditedAccounts fills the copy, the insert, delete and swap functions rearrange it, and
 * PublishEditedAccounts writes it back. Only the load and the publish take accountTableLock, as
 * the steps between touch no runtime account. Each rearrangement also rewrites the references in
 * BlfConfigTable, which count from 1 while rows count from 0.
 */
#include "foundation/EditedAccounts.h"

#include "foundation/BlfTypes.h"

#include <functional>

EditedAccountTable editedAccounts;

void CopyAccountConfig(const SIPAccount& source, SIPAccount& target)
{
    target.Name = source.Name;
    target.Ext = source.Ext;
    target.Login = source.Login;
    target.RegisterName = source.RegisterName;
    target.Password = source.Password;
    target.RegServer = source.RegServer;
    target.Domain = source.Domain;
    target.Proxy = source.Proxy;
    target.BindIP = source.BindIP;
    target.localIp = source.localIp;
    target.DistinctiveRing = source.DistinctiveRing;
    target.ServerSipPort = source.ServerSipPort;
    target.ProxySipPort = source.ProxySipPort;
    target.LocalSipPort = source.LocalSipPort;
    target.MonitorSipPort = source.MonitorSipPort;
    target.MonitorOnly = source.MonitorOnly;
    target.Accept = source.Accept;
    target.regState = source.regState;
    // The target starts with nothing queued and no socket, so two records never share the source's
    // socket.
    target.cseq = 0;
    target.sendQueue.clear();
    target.presenceBatchSize = 0;
    target.sendPending = false;
    target.timerArmed = false;
    target.socket = -1;
}

void LoadEditedAccounts()
{
    std::lock_guard<std::mutex> lock(accountTableLock);
    editedAccounts.count = accountCount < MAX_ACCOUNTS ? accountCount : MAX_ACCOUNTS;
    for (int i = 0; i < editedAccounts.count; ++i)
        CopyAccountConfig(sipAccounts[i], editedAccounts.records[i]);
}

namespace {

// Applies a change of account positions to every reference of the BLF
// working copy (stored as position + 1).
void RenumberBlfReferences(const std::function<int(int)>& newReference)
{
    for (int i = 0; i < BlfConfigTable.count && i < BlfTableSize; ++i) {
        blf_t& e = BlfConfigTable.entries[i];
        // newReference also receives 0 and -1 and has to return them unchanged.
        e.DialAccountId = newReference(e.DialAccountId);
        e.MonitorAccountId = newReference(e.MonitorAccountId);
    }
}

} // namespace

int InsertEditedAccount(int row)
{
    const int n = editedAccounts.count;
    if (n >= MAX_ACCOUNTS)
        return -1;
    int position = n;
    if (row >= 0 && row < n - 1) {
        // Runs from the end down, so that each record is copied before it is overwritten. With
        // three accounts and row 0, record 2 goes to 3, then 1 to 2; reference 2 becomes 3 and
        // reference 1 stays.
        for (int i = n - 1; i > row; --i)
            CopyAccountConfig(editedAccounts.records[i], editedAccounts.records[i + 1]);
        position = row + 1;
        // References to the accounts that moved down follow them.
        RenumberBlfReferences([position](int ref) { return ref > position ? ref + 1 : ref; });
    }
    // The slot may still hold a moved or deleted account, so it is reset.
    editedAccounts.records[position] = SIPAccount{};
    editedAccounts.count = n + 1;
    return position;
}

bool DeleteEditedAccount(int row)
{
    const int n = editedAccounts.count;
    if (row < 0 || row >= n)
        return false;
    for (int i = row + 1; i < n; ++i)
        CopyAccountConfig(editedAccounts.records[i], editedAccounts.records[i - 1]);
    editedAccounts.count = n - 1;
    const int deleted = row + 1;
    // After deleting row 1, reference 2 becomes -1, 3 becomes 2 and 1 stays.
    RenumberBlfReferences([deleted](int ref) {
        if (ref == deleted)
            return -1;
        return ref > deleted ? ref - 1 : ref;
    });
    return true;
}

bool SwapEditedAccounts(int row)
{
    if (row < 0 || row + 1 >= editedAccounts.count)
        return false;
    SIPAccount temp;
    CopyAccountConfig(editedAccounts.records[row], temp);
    CopyAccountConfig(editedAccounts.records[row + 1], editedAccounts.records[row]);
    CopyAccountConfig(temp, editedAccounts.records[row + 1]);
    const int a = row + 1, b = row + 2;
    // One pass decides both directions; two passes would turn a into b and back.
    RenumberBlfReferences([a, b](int ref) { return ref == a ? b : ref == b ? a : ref; });
    return true;
}

void PublishEditedAccounts()
{
    // Count and records change under one lock, so a reader holding it sees them match.
    std::lock_guard<std::mutex> lock(accountTableLock);
    accountCount = editedAccounts.count;
    for (int i = 0; i < editedAccounts.count; ++i)
        CopyAccountConfig(editedAccounts.records[i], sipAccounts[i]);
}
