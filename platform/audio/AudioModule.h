// Loads the system's sound module (libQuorvelAudio.so, see SystemAudio.h) once
// per process. A program that links the module (the tests that use the
// system's sound) uses it as it is; the console opens it from the folder of
// its executable, normally on a thread of its own during the start-up
// (beginLoad), at the latest with its first use of the system's sound.
#pragma once

#include <QString>

class SystemAudio;

class AudioModule {
public:
    // Starts loading the module on a thread of its own; once per process,
    // later calls do nothing. Only the module's file is opened there: what
    // the module makes, it makes on the thread that uses it. Any thread.
    static void beginLoad();

    // The system's sound, loading the module on the calling thread unless
    // that was done; a call while another thread loads it waits for that
    // load. nullptr when it cannot be loaded: the program then has no sound
    // device, and the reason is logged once and kept (error()). Any thread.
    static SystemAudio* load();

    // Why the module could not be loaded; empty when it was, or was not tried.
    static QString error();
};
