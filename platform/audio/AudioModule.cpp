#include "platform/audio/AudioModule.h"

#include <dlfcn.h>

#include <QCoreApplication>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "platform/PlatformLog.h"
#include "platform/ProgramModule.h"
#include "platform/audio/SystemAudio.h"

namespace {

struct LoadState {
    std::mutex mutex; // held for the whole load: a second caller waits
    bool tried = false;
    QString error;
    const SystemAudioEntry* entry = nullptr;
    std::atomic<SystemAudio*> audio{nullptr};

    std::mutex threadMutex;
    bool begun = false;
    std::thread thread;

    // A program that ends right after it began the load waits for it here.
    ~LoadState() { join(); }

    void join()
    {
        std::thread loader;
        {
            std::lock_guard lock(threadMutex);
            loader = std::move(thread);
        }
        if (loader.joinable())
            loader.join();
    }
};

LoadState& state()
{
    static LoadState s;
    return s;
}

// The module's entry, or nullptr with the reason in *error.
const SystemAudioEntry* open(QString* error)
{
    // Functions are bound at their first call, as for the libraries the
    // executable loads before main(). Never unloaded: the streams it opens
    // live as long as their owners.
    const auto entryFunction = reinterpret_cast<SystemAudioEntryFunction>(ProgramModule::Entry(
        kSystemAudioFile, kSystemAudioEntryName, RTLD_LAZY | RTLD_LOCAL, QStringLiteral("the sound module"), error));
    if (!entryFunction)
        return nullptr;
    const SystemAudioEntry* entry = entryFunction();
    if (!entry || entry->version != kSystemAudioVersion || !entry->audio) {
        *error = QStringLiteral("the sound module %1 belongs to another build of the program (version %2, expected %3)")
                     .arg(QString::fromLatin1(kSystemAudioFile))
                     .arg(entry ? entry->version : 0)
                     .arg(kSystemAudioVersion);
        return nullptr;
    }
    return entry;
}

// Opens the module unless that was tried; its entry, or nullptr.
const SystemAudioEntry* openOnce(LoadState& s)
{
    std::lock_guard lock(s.mutex);
    if (!s.tried) {
        s.tried = true;
        s.entry = open(&s.error);
        if (!s.entry) {
            // Every sound of the run is silent: said in the log and, as the
            // log window is often off, on standard error as well.
            const QString text = s.error + QStringLiteral(": no sound device");
            PlatformLog(QStringLiteral("AudioModule"), text);
            std::fprintf(stderr, "%s: %s\n", QV_PROGRAM_NAME, text.toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
    return s.entry;
}

void joinLoader() { state().join(); }

} // namespace

void AudioModule::beginLoad()
{
    LoadState& s = state();
    {
        std::lock_guard lock(s.threadMutex);
        if (s.begun)
            return;
        s.begun = true;
        s.thread = std::thread([&s] { openOnce(s); });
    }
    // The libraries the module loads make static objects of their own on
    // the loading thread; the application object, which ends before the
    // process exits, waits for a load still under way.
    if (QCoreApplication::instance())
        qAddPostRoutine(joinLoader);
}

SystemAudio* AudioModule::load()
{
    LoadState& s = state();
    if (SystemAudio* audio = s.audio.load(std::memory_order_acquire))
        return audio;
    const SystemAudioEntry* entry = openOnce(s);
    if (!entry)
        return nullptr;
    // Made on the thread of the first use, never on the loading thread.
    SystemAudio* audio = entry->audio();
    s.audio.store(audio, std::memory_order_release);
    return audio;
}

QString AudioModule::error()
{
    LoadState& s = state();
    std::lock_guard lock(s.mutex);
    return s.error;
}
