// Database start-up: the upgrade of an older Config.sqlite, the check (and
// restore from "restore/db/") of the three main databases, the closing of
// call rows left open, the archive of old calls and the compaction.
// All paths are relative to the working directory (the program folder).
#pragma once

#include "platform/WinTypes.h"

#include <functional>

// Newest Recent rows kept at start (Settings MaxLastCall; 200 when it cannot
// be read). Set by InitializeDb.
extern int MaxLastCall;

// Brings Config.sqlite up to the current layout: adds the missing default
// settings rows from ConfigDefault.sqlite, the newer columns, and moves the
// contacts of an old Runtime.sqlite into the address book (once). A missing
// database is never created here: InitializeDb checks and restores it.
// Always returns true.
bool UpgradeDb(bool force);

// Makes sure Config.sqlite, Runtime.sqlite and Language.sqlite exist,
// restoring a missing one from "restore/db/" (with a message box owned by
// owner); when none can be found or restored it shows a message box and ends
// the program with exit code 0 (through EndProcess) and returns
// false. Then closes call rows left open, moves old calls into the
// archive and compacts the databases; returns true.
bool InitializeDb(HWND owner = nullptr);

