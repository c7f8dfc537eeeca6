// CallLogBatch: while one is open (they nest), the call log's changes to its
// database run on one connection inside one transaction, begun (BEGIN
// IMMEDIATE) at the first change and committed when the outermost batch ends.
// A pass that ends several calls at once - a clean-up tick, a hang-up of
// every line - so pays for one durable commit instead of one per call.
//
// Nothing waits on the batch's uncommitted rows: the batch commits and closes
// before another connection of this thread opens the same file (a reload of
// the Recent tab, a note written into a row) and before an event loop that
// the handling starts (a message box) waits; the next change begins anew. A
// transaction that cannot begin leaves that change, and the rest of the
// pass, to a transaction of its own as outside a batch. A commit that fails
// is logged and rolled back.
//
// Only the user-interface thread, which writes the call log, opens batches.
#pragma once

#include <QString>

class CSQLiteDB;

class CallLogBatch {
public:
    CallLogBatch();
    ~CallLogBatch();
    CallLogBatch(const CallLogBatch&) = delete;
    CallLogBatch& operator=(const CallLogBatch&) = delete;

    // The connection through which the call log changes (and reads for its
    // changes) the database at path: the open batch's, inside its
    // transaction, begun now when none is. Null outside a batch, or when the
    // transaction cannot begin: the caller then opens the file itself.
    static CSQLiteDB* connectionFor(const QString& path);
};
