#include "controls/CGdiPlusBitmap.h"

#include "controls/CThemeFiles.h"

#include <QColorSpace>
#include <QFile>
#include <QHash>
#include <QImageReader>

#include <sys/stat.h>

#include <mutex>

namespace {

// Pictures read before, by file: the windows load the same theme pictures
// many times (every line and account button its own copies), and a picture
// is decoded once. An entry counts while the file keeps its size and time.
struct DecodedPicture {
    qint64 size = -1;
    qint64 modifiedNs = 0;
    QImage image;
};

std::mutex pictureCacheMutex;
QHash<QString, DecodedPicture>& pictureCache()
{
    static QHash<QString, DecodedPicture> cache;
    return cache;
}

} // namespace

bool CGdiPlusBitmap::Load(const QString& path)
{
    // The path as given is the usual case; only a path that is not there is
    // looked for without regard to case. One stat gives the size and time.
    QString file = path;
    struct stat st {};
    bool found = !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) == 0;
    if (!found && !path.isEmpty()) {
        file = CThemeFiles::FindFile(path);
        found = file != path && ::stat(QFile::encodeName(file).constData(), &st) == 0;
    }
    const qint64 size = found ? static_cast<qint64>(st.st_size) : -1;
    const qint64 modifiedNs = found ? static_cast<qint64>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec : 0;
    if (size >= 0) {
        std::lock_guard lock(pictureCacheMutex);
        const auto it = pictureCache().constFind(file);
        if (it != pictureCache().cend() && it->size == size && it->modifiedNs == modifiedNs) {
            m_bitmap = it->image;
            return true;
        }
    }
    QImageReader reader(file);
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        m_bitmap = QImage();
        return false;
    }
    // Pixels are kept as read; any embedded colour profile is ignored.
    image.setColorSpace(QColorSpace());
    m_bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::lock_guard lock(pictureCacheMutex);
    pictureCache().insert(file, {size, modifiedNs, m_bitmap});
    return true;
}
