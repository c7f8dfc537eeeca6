// CGdiPlusBitmap: holder of one picture. A holder whose load failed holds a
// null image, which draws nothing.
#pragma once

#include <QImage>
#include <QString>

class CGdiPlusBitmap {
public:
    virtual ~CGdiPlusBitmap() = default;

    // Loads the file as it is (no colour management); true on success. The
    // file is found case-insensitively.
    bool Load(const QString& path);
    const QImage& Bitmap() const { return m_bitmap; }

private:
    QImage m_bitmap;
};
