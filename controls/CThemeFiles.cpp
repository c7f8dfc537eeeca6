/*
 * Turns a bare theme image name into a path on disk, checks that theme images can be opened, and
 * measures images and captions for layout. The chosen folder is kept in m_folder: a folder method
 * sets it, then the lookups append name and extension and pass the result through FindFile. A
 * lookup made with no folder set falls back to ThemeFolder, whatever useRestoreTheme says, so
 * CurrentFolder has to run first where that flag matters. CheckFile selects the folder again on
 * each call and leaves the object pointing there.
 */
#include "controls/CThemeFiles.h"

#include <QImageReader>

#include "controls/ControlsContext.h"
#include "foundation/AppLog.h"
#include "foundation/CSQLiteDB.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QImageReader>

#include <sqlite3.h>

bool useRestoreTheme = false;

namespace {

// Counted in QString characters and applied to the name read from the database; a name already
// held by ControlsContext is not cut here.
constexpr int kMaxThemeName = 254;

// The Theme row of Config.sqlite in the current directory, read when the
// setting is still empty (the check runs before the settings are loaded). A
// missing database is not created here: the database start-up restores it.
QString readThemeNameFromConfig()
{
    const QString path = QDir::current().filePath("Config.sqlite");
    if (!QFileInfo::exists(path)) {
        AppLog("ThemeFolder", "Config.sqlite not found: " + path);
        return {};
    }
    QString name;
    CSQLiteDB db;
    if (!db.open(path))
        return name;
    // A failed prepare or bind, or no matching row, leaves name empty, which the caller treats as
    // no theme configured.
    if (db.prepare("SELECT Val FROM Settings WHERE Name = ?") && db.bind({QStringLiteral("Theme")})) {
        if (sqlite3_step(db.getStmt()) == SQLITE_ROW)
            name = db.columnText(0);
    }
    // The text is already in a QString here, because SQLite's column memory does not outlive its
    // statement. The statement goes before the connection, since SQLite will not fully close a
    // connection that still has one.
    db.finalize();
    db.close();
    return name.left(kMaxThemeName);
}

// A theme name is one folder name: anything that would lead elsewhere is refused.
bool isSafeFolderName(const QString& name)
{
    // An empty name passes this test, so ThemeFolder then builds a path ending in "/theme//"; the
    // doubled separator does no harm to file access.
    return !name.contains('/') && !name.contains('\\') && name != "." && name != "..";
}

// The size comes in tenths of a point, so 85 gives an 8.5 point font.
QFont pointFont(int tenths, const QString& face)
{
    QFont font(face);
    font.setPointSizeF(tenths / 10.0);
    return font;
}

QSize measure(const QPaintDevice* dc, int size, const QString& face, const QString& text)
{
    const QFont font = pointFont(size, face);
    // QFontMetrics takes a non-const device only to read its resolution.
    QFontMetrics fm = dc ? QFontMetrics(font, const_cast<QPaintDevice*>(dc)) : QFontMetrics(font);
    // The width is the text's advance and the height is that of the font, so two captions in the
    // same font get the same height whatever their letters.
    return {fm.horizontalAdvance(text), fm.height()};
}

} // namespace

CThemeFiles::CThemeFiles() : m_pngExt(".png"), m_bmpExt(".bmp"), m_curExt(".cur") {}

void CThemeFiles::ThemeFolder()
{
    QString name = ControlsContext::ThemeName();
    if (name.isEmpty()) {
        name = readThemeNameFromConfig();
        // Storing the name lets later calls skip the database. While the name stays empty, each
        // call reads the database again.
        if (!name.isEmpty())
            ControlsContext::SetThemeName(name);
    }
    if (!isSafeFolderName(name)) {
        AppLog("ThemeFolder", "Theme name refused: " + name);
        // Only the local copy is cleared; the setting keeps the refused name, so the next call
        // refuses and logs it again.
        name.clear();
    }
    m_folder = QDir::currentPath() + "/theme/" + name + "/";
}

void CThemeFiles::RestoreFolder() { m_folder = QDir::currentPath() + "/restore/theme/"; }

void CThemeFiles::CurrentFolder()
{
    if (useRestoreTheme)
        RestoreFolder();
    else
        ThemeFolder();
}

QString CThemeFiles::ImagePath(const QString& name)
{
    if (m_folder.isEmpty())
        ThemeFolder();
    return FindFile(m_folder + name + m_pngExt);
}

QString CThemeFiles::FilePath(const QString& relative)
{
    if (m_folder.isEmpty())
        ThemeFolder();
    // JoinPath keeps a single separator when relative itself starts with "/", as the folder
    // already ends in one.
    return FindFile(JoinPath(m_folder, relative));
}

QRect CThemeFiles::imageSize(const QString& name, const QString& ext)
{
    if (m_folder.isEmpty())
        ThemeFolder();
    // The size from the file's header when its format gives it; the pixels
    // are decoded only when it does not.
    const QString file = FindFile(m_folder + name + ext);
    QSize size = QImageReader(file).size();
    if (!size.isValid()) {
        const QImage image(file);
        size = image.isNull() ? QSize() : image.size();
    }
    // A default QRect has width and height 0, so callers can test for a missing image without a
    // separate flag.
    return size.isValid() && !size.isEmpty() ? QRect(0, 0, size.width(), size.height()) : QRect();
}

QRect CThemeFiles::ImageRect(const QString& name) { return imageSize(name, m_pngExt); }

QRect CThemeFiles::BmpImageRect(const QString& name) { return imageSize(name, m_bmpExt); }

void CThemeFiles::CenterText(const QPaintDevice* dc, int size, const QString& face, const QString& text, int& x, int& y,
                             const QRect& rect)
{
    const QSize t = measure(dc, size, face, text);
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    // With a rectangle 100 by 40 at the origin and a text of 60 by 16, x is 20 and y is 12. A text
    // wider than right gives a negative x and so starts left of the origin.
    x = (right - t.width()) / 2;
    y = (bottom - t.height()) / 2;
}

void CThemeFiles::CenterTwoLines(const QPaintDevice* dc, int size1, const QString& face1, const QString& text1, int& x1,
                                 int& y1, int size2, const QString& face2, const QString& text2, int& x2, int& y2,
                                 const QRect& rect)
{
    const QSize t1 = measure(dc, size1, face1, text1);
    const QSize t2 = measure(dc, size2, face2, text2);
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    x1 = (right - t1.width()) / 2;
    y1 = (bottom - t1.height()) / 4;
    x2 = (right - t2.width()) / 2;
    // The division comes before the multiplication, and the order shows in the result: bottom 50
    // and height 16 give 34 / 4 = 8 and then 24, where multiplying first would give 25.
    y2 = 3 * ((bottom - t2.height()) / 4);
}

bool CThemeFiles::CheckFile(const QString& name, bool restore, bool bitmap)
{
    if (restore)
        RestoreFolder();
    else
        ThemeFolder();
    const QString path = m_folder + name + (bitmap ? m_bmpExt : m_pngExt);
    // The name as written is the usual case; only a file not found so is
    // looked for without regard to case.
    const auto opens = [](const QString& candidate) {
        // Opening the file, rather than asking whether it exists, makes a file that cannot be read
        // count as missing too.
        QFile file(candidate);
        return file.open(QIODevice::ReadOnly);
    };
    if (opens(path))
        return true;
    // FindFile returns its argument when it finds nothing better, so the comparison avoids a
    // second attempt on the same path.
    if (const QString found = FindFile(path); found != path && opens(found))
        return true;
    AppLog("CheckFile", "File Not Found: " + path);
    return false;
}

bool CThemeFiles::CheckThemeFiles(bool restore, QString* firstMissing)
{
    if (firstMissing)
        firstMissing->clear();
    const QStringList& names = CheckedImages();
    for (int i = 0; i < names.size(); ++i) {
        // The bitmap is recognised by its position alone, so new names must be inserted before the
        // last one.
        const bool bitmap = (i == names.size() - 1);
        if (!CheckFile(names[i], restore, bitmap)) {
            // m_folder is still the folder CheckFile selected, so this is the same path that it
            // logged.
            if (firstMissing)
                *firstMissing = m_folder + names[i] + (bitmap ? m_bmpExt : m_pngExt);
            return false;
        }
    }
    return true;
}

const QStringList& CThemeFiles::CheckedImages()
{
    static const QStringList names = {
        "Key0", "Key1", "Key2", "Key3", "Key4", "Key5", "Key6", "Key7", "Key8", "Key9", "KeyStar", "KeySharp",
        "Dial", "Cancel", "Help", "ForwardOFF", "ForwardON", "ForwardMAILOFF", "ForwardMAILON", "DTMF_OFF", "DTMF_ON",
        "HandsetOFF", "HandsetON", "HeadsetOFF", "HeadsetON", "HandfreeOFF", "HandfreeON", "Settings", "MicOFF",
        "MicON", "SpeakerOFF", "SpeakerON", "RingerOFF", "RingerON", "AccountReady", "AccountConnect",
        "AccountNotRegistered", "AccountDefault", "LineReady", "LineHold", "LineQueue", "LineAlertIN", "LineAlertOUT",
        "LineConnect", "BLFReady", "BLFAlert", "BLFConnect", "BLFUnavail", "TabOFF", "TabON", "TabSmallOFF",
        "TabSmallON", "ActiveOFF", "ActiveON", "ActiveREFRESH", "DNDActiveOFF", "DNDActiveON", "DNDBusyOFF",
        "DNDBusyON", "DNDTransferOFF", "DNDTransferON", "DNDMessageBoxOFF", "DNDMessageBoxON", "DNDPlayOFF",
        "DNDPlayON", "DNDRecordOFF", "DNDRecordON", "DNDDelete", "BrowserPREVIOUS", "BrowserNEXT", "BrowserOK",
        "BrowserSTOP", "BrowserREFRESH", "BrowserHOME", "BrowserNUMBER_OFF", "BrowserNUMBER_ON", "ConfigADD",
        "ConfigEDIT", "ConfigDELETE", "ConfigUP", "ConfigDOWN", "OpenCard", "OpenCardUnavail", "Transfer",
        "TransferCancel", "TransferUnavail", "Queue", "Hangup", "HangupUnavail", "Notes", "OpenFile",
        "ControlPanelOFF", "ControlPanelON", "DialNumber",
    };
    return names;
}

// Walks the path from the left, keeping in resolved the part already matched on disk. For
// "/t/Blue/key0.png" with "Key0.png" on disk, "t" and "Blue" match as written and only the last
// part needs a directory listing.
QString CThemeFiles::FindFile(const QString& path)
{
    if (path.isEmpty() || QFileInfo::exists(path))
        return path;
    const bool absolute = path.startsWith('/');
    const QStringList parts = path.split('/', Qt::SkipEmptyParts);
    QString resolved = absolute ? QStringLiteral("/") : QString();
    for (const QString& part : parts) {
        const QString exact = resolved.isEmpty() ? part : JoinPath(resolved, part);
        // The spelling as given wins over an entry that differs in case. The choice is final: a
        // later part that fails does not lead back to try another folder.
        if (QFileInfo::exists(exact)) {
            resolved = exact;
            continue;
        }
        const QDir dir(resolved.isEmpty() ? QStringLiteral(".") : resolved);
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        QString match;
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                match = e;
                break;
            }
        }
        // Handing back the original path, not the half-resolved one, lets callers log the name
        // they asked for.
        if (match.isEmpty())
            return path;
        resolved = resolved.isEmpty() ? match : JoinPath(resolved, match);
    }
    return resolved;
}

QString CThemeFiles::JoinPath(const QString& a, const QString& b)
{
    // Without this an empty a would turn a relative b into an absolute path.
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    const bool aSlash = a.endsWith('/');
    const bool bSlash = b.startsWith('/');
    if (aSlash && bSlash)
        return a + b.mid(1);
    if (aSlash || bSlash)
        return a + b;
    return a + "/" + b;
}
