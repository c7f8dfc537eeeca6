// CThemeFiles: finds the files of the current theme. It knows the theme folder
// (the configured theme, or the restore copy after a failed start-up check),
// the file extensions, the pixel size of an image and where a caption goes to
// be centred on an image; at start-up it checks that all 94 images of the
// theme exist. A value object, made wherever it is needed.
//
// Paths are built with "/" and every file is looked up case-insensitively
// (FindFile), so a theme made on a case-blind system works unchanged.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

class QPaintDevice;

// Set once by the start-up when the configured theme fails its check; from
// then on every window takes its theme files from the restore folder.
extern bool useRestoreTheme;

class CThemeFiles {
public:
    CThemeFiles();

    // folder = current directory + "/theme/" + theme name + "/".
    void ThemeFolder();
    // folder = current directory + "/restore/theme/".
    void RestoreFolder();
    // RestoreFolder when useRestoreTheme is set, else ThemeFolder: what every
    // window does before it loads its images.
    void CurrentFolder();

    QString GetFolder() const { return m_folder; }
    QString GetPngExt() const { return m_pngExt; }
    QString GetCurExt() const { return m_curExt; }

    // folder + name + ".png", resolved case-insensitively (the theme folder is
    // chosen first when no folder is set yet).
    QString ImagePath(const QString& name);
    // folder + relative path (for example "images/Loading.gif"), resolved
    // case-insensitively.
    QString FilePath(const QString& relative);

    // {0, 0, width, height} of folder + name + ".png" (".bmp"); all zero when
    // the image cannot be loaded. With no folder set, the theme folder is used.
    QRect ImageRect(const QString& name);
    QRect BmpImageRect(const QString& name);

    // Centres a text measured in the font (face, size in tenths of a point) on
    // a rectangle of ImageRect: x = (right - text width) / 2, y = (bottom -
    // text height) / 2, truncated toward zero; left and top are not used.
    // right = rect.x() + rect.width(), bottom = rect.y() + rect.height().
    // dc may be null (the screen's resolution is used then).
    static void CenterText(const QPaintDevice* dc, int size, const QString& face, const QString& text, int& x, int& y,
                           const QRect& rect);
    // Two captions: x1, y1 = (right - w1) / 2, (bottom - h1) / 4; x2 = (right
    // - w2) / 2, y2 = 3 * ((bottom - h2) / 4).
    static void CenterTwoLines(const QPaintDevice* dc, int size1, const QString& face1, const QString& text1, int& x1,
                               int& y1, int size2, const QString& face2, const QString& text2, int& x2, int& y2,
                               const QRect& rect);

    // Selects the restore or the theme folder, then opens folder + name +
    // (".bmp" or ".png") for reading. A missing file is logged under
    // "CheckFile" with "File Not Found: " and the full path, and gives false.
    bool CheckFile(const QString& name, bool restore, bool bitmap);
    // CheckFile for the 94 images in check order; stops at the first missing
    // one. firstMissing (optional) receives its full path, empty when all exist.
    bool CheckThemeFiles(bool restore, QString* firstMissing = nullptr);
    // The 94 image names of the start-up check, in check order (DialNumber,
    // the last, is a bitmap).
    static const QStringList& CheckedImages();

    // The file on disk whose path equals path letter for letter or, failing
    // that, ignoring case component by component; path itself when none does.
    static QString FindFile(const QString& path);
    // a + "/" + b with exactly one separator between them.
    static QString JoinPath(const QString& a, const QString& b);

private:
    QRect imageSize(const QString& name, const QString& ext);

    QString m_folder;
    QString m_pngExt;
    QString m_bmpExt;
    QString m_curExt;
};
