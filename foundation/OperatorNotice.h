// How the foundation tells the operator about a fault: through one sink that
// the application installs at start-up (a themed message box there). The
// foundation never reaches up into the windows itself; without a sink a
// notice goes to the log only.
#pragma once

#include <QString>

#include <functional>

// Shows caption and text to the operator; called on the user-interface thread.
using OperatorNoticeSink = std::function<void(const QString& caption, const QString& text)>;
void SetOperatorNoticeSink(OperatorNoticeSink sink);

// Shows the notice now (the call returns when the operator has seen it) and
// logs it under tag.
void NotifyOperator(const QString& tag, const QString& caption, const QString& text);

// A write to the database file that failed because the disk is full, the
// file or folder is read-only, the file is locked by another program or the
// system refused it. Reported to the operator once per file and run, on the
// user-interface thread's event loop (from any thread; the writer never
// waits for the box). sqliteCode is the SQLite result, systemErrno the
// system error behind it (0 when unknown). Returns true when the code is such
// a fault (whether or not it was shown now).
bool ReportStorageFault(const QString& file, int sqliteCode, int systemErrno = 0);
// The same for a failure known by its system error only.
void ReportFileFault(const QString& file, int systemErrno);
// Whether a SQLite result is a fault of the storage (not of the statement).
bool IsStorageFault(int sqliteCode);
// The operator's words for it: "the disk is full", ...
QString StorageFaultCause(int sqliteCode, int systemErrno);
// Shows the reports still waiting for the event loop (at the end of the run).
void FlushStorageFaultReports();
// Forgets which files were reported (tests).
void ResetStorageFaultReports();
