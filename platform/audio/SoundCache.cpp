/*
 * Keeps sounds by absolute path and hands out byte arrays that share one buffer with the stored
 * entry. A sound counts as in use while some caller still shares that buffer. The mutex is held
 * through the file read, so a second caller for the same file waits instead of reading alongside.
 */
#include "platform/audio/SoundCache.h"

#include <QDateTime>
#include <QFileInfo>

#include <map>
#include <mutex>

namespace {

struct Entry {
    qint64 size = 0;
    QDateTime modified;
    WaveFormat format;
    QByteArray data;
};

struct Cache {
    std::mutex mutex;
    std::map<QString, Entry> entries;
    std::uint64_t reads = 0;
};

Cache& cache()
{
    static Cache c;
    return c;
}

} // namespace

bool SoundCache::read(const QString& path, WaveFormat& format, QByteArray& data, QString& error)
{
    const QFileInfo info(path);
    const QString key = info.absoluteFilePath();
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    const auto known = c.entries.find(key);
    if (known != c.entries.end() && info.exists() && known->second.size == info.size()
        && known->second.modified == info.lastModified()) {
        format = known->second.format;
        data = known->second.data;  // shared, not copied
        return true;
    }
    // The outdated entry goes before the read, so a failed read leaves nothing stale behind.
    if (known != c.entries.end())
        c.entries.erase(known);
    // Sounds that only the cache still holds make room for this one.
    std::erase_if(c.entries, [](const auto& entry) { return entry.second.data.isDetached(); });
    // Counted before the read, so failed attempts are included.
    ++c.reads;
    if (!WaveFile::read(path, format, data, error))
        return false;
    c.entries[key] = Entry{info.size(), info.lastModified(), format, data};
    return true;
}

std::uint64_t SoundCache::fileReads()
{
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    return c.reads;
}
