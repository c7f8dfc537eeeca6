#include "controls/CGdiPlusBitmap.h"

#include "controls/CThemeFiles.h"

#include <QColorSpace>
#include <QImageReader>

bool CGdiPlusBitmap::Load(const QString& path)
{
    QImageReader reader(CThemeFiles::FindFile(path));
    reader.setAutoTransform(false);
    QImage image = reader.read();
    if (image.isNull()) {
        m_bitmap = QImage();
        return false;
    }
    // Pixels are kept as read; any embedded colour profile is ignored.
    image.setColorSpace(QColorSpace());
    m_bitmap = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return true;
}
