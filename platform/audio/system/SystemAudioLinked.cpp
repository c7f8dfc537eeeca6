// Compiled into each program that links the sound module (QuorvelAudioLinked,
// CMakeLists.txt here): a reference to the module's entry from the program
// itself, so that the toolchain keeps the module although the program calls
// nothing of it by name, and AudioModule finds it already loaded.
#include "platform/audio/SystemAudio.h"

extern "C" const SystemAudioEntry* QuorvelAudioModuleEntry();

[[maybe_unused]] __attribute__((used)) static SystemAudioEntryFunction const keepSoundModule = &QuorvelAudioModuleEntry;
