#include "controls/CGdiPlusBitmap.h"

#include "controls/CThemeFiles.h"

#include <QColorSpace>
#include <QDateTime>
#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <mutex>

namespace {

// Pictures read before, by file: the windows load the same theme pictures
// many times (every line and account button its own copies), and a picture
// is decoded once. An entry counts while the file keeps its size and time.
struct DecodedPicture {
    qint64 size = -1;
    QDateTime modified;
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
    const QString file = CThemeFiles::FindFile(path);
    const QFileInfo info(file);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (size >= 0) {
        std::lock_guard lock(pictureCacheMutex);
        const auto it = pictureCache().constFind(file);
        if (it != pictureCache().cend() && it->size == size && it->modified == modified) {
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
    pictureCache().insert(file, {size, modified, m_bitmap});
    return true;
}
