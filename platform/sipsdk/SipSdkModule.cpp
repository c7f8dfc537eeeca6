#include "platform/sipsdk/SipSdkModule.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "platform/PlatformLog.h"
#include "platform/ProgramModule.h"
#include "platform/sipsdk/SipSdkModuleEntry.h"

namespace {

// The sanitizers' run-time refuses libraries that look up their own symbols
// first; under them, the global order holds.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kOwnSymbolsFirst = 0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr int kOwnSymbolsFirst = 0;
#else
constexpr int kOwnSymbolsFirst = RTLD_DEEPBIND;
#endif
#else
constexpr int kOwnSymbolsFirst = RTLD_DEEPBIND;
#endif

struct LoadState {
    std::mutex mutex;           // held for the whole load: a second caller waits
    bool tried = false;
    QString error;
    std::atomic<const SipSdkModuleEntry*> entry{nullptr};
};

LoadState& state()
{
    static LoadState s;
    return s;
}

// The entry of the library, or nullptr with the reason in *error.
const SipSdkModuleEntry* open(QString* error)
{
    // The library and the stack's libraries below it look up their symbols
    // among themselves first and only then among the program's (about a
    // hundred libraries of Qt and the rest): that halves the time the load and
    // the first calls spend binding symbols, and lets the library's own
    // datagram reader come before the stack's. Functions are bound at their
    // first call, as for the libraries the executable loads before main().
    const auto entryFunction = reinterpret_cast<SipSdkModuleEntryFunction>(
        ProgramModule::Entry(kSipSdkModuleFile, kSipSdkModuleEntryName, RTLD_LAZY | RTLD_LOCAL | kOwnSymbolsFirst,
                             QStringLiteral("the SIP engine's library"), error));
    if (!entryFunction)
        return nullptr;
    const SipSdkModuleEntry* entry = entryFunction();
    if (!entry || entry->version != kSipSdkModuleVersion || !entry->backend || !entry->prepareSharedState) {
        *error = QStringLiteral("the SIP engine's library %1 belongs to another build of the program (version %2, expected %3)")
                     .arg(QString::fromLatin1(kSipSdkModuleFile))
                     .arg(entry ? entry->version : 0)
                     .arg(kSipSdkModuleVersion);
        return nullptr;
    }
    return entry;
}

} // namespace

const SipSdkModuleEntry* SipSdkModule::load()
{
    LoadState& s = state();
    if (const SipSdkModuleEntry* entry = s.entry.load(std::memory_order_acquire))
        return entry;
    std::lock_guard lock(s.mutex);
    if (!s.tried) {
        s.tried = true;
        const SipSdkModuleEntry* entry = open(&s.error);
        if (entry)
            s.entry.store(entry, std::memory_order_release);
        else {
            // No call can be made: said in the log and, as the log window is
            // often off, on standard error as well.
            PlatformLog(QStringLiteral("SipSdkModule"), s.error);
            std::fprintf(stderr, "%s: %s\n", QV_PROGRAM_NAME, s.error.toLocal8Bit().constData());
            std::fflush(stderr);
        }
    }
    return s.entry.load(std::memory_order_acquire);
}

QString SipSdkModule::error()
{
    LoadState& s = state();
    std::lock_guard lock(s.mutex);
    return s.error;
}
