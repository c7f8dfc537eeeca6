// ProgramModule: the entry function of a library of the program folder that
// the program opens at run time (the SIP engine's library, the sound module).
// A program that links the library itself (tests, tools) has it loaded
// already and uses it as it is; otherwise the library is opened from the
// folder of the executable. Never unloaded.
#pragma once

#include <QString>

namespace ProgramModule {

// The function entryName of the library fileName, opened with dlopen's flags
// unless it is loaded. nullptr with the reason in *error: "<path> is
// missing", "<path> cannot be loaded: <the loader's reason>" or "<path> is
// not <what> (no <entryName>)".
void* Entry(const char* fileName, const char* entryName, int openFlags, const QString& what, QString* error);

} // namespace ProgramModule
