// mktheme: draws the console's default theme at build time.
//
//   mktheme --source theme.txt --ini Settings.INI --theme-out <folder>...
//           [--icon-out <folder>] [--stamp <file>]
//
// Every picture of theme.txt is drawn and encoded in memory first; only when
// all of them (and Settings.INI) are good are the folders replaced. Any
// problem ends the run with a message naming the source and nothing installed.
#include "PictureRenderer.h"
#include "../common/StagedFolder.h"
#include "../common/ToolOptions.h"
#include "ThemeSource.h"

#include <QFile>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cstdio>

namespace {

// Returns the exit code so that main can report and leave in one statement.
int Fail(const QString& message)
{
    std::fprintf(stderr, "mktheme: %s\n", qPrintable(message));
    return 1;
}

// Settings.INI must be plain sections of KEY=value lines; a key listed twice
// in one section would leave the reader's choice to chance.
bool ReadIni(const QString& path, QByteArray* content, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = path + ": missing theme settings";
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + ": cannot read: " + file.errorString();
        return false;
    }
    *content = file.readAll();
    // Neither pattern lets a "/" into a name, which keeps the joined section and key below
    // unambiguous. A value may be empty.
    static const QRegularExpression section("^\\[([A-Z0-9_]+)\\]$");
    static const QRegularExpression entry("^([A-Z0-9_]+)=(.*)$");
    QString current;
    QSet<QString> sections;
    QSet<QString> keys;
    // The checks run on a decoded copy; the caller gets the bytes exactly as read. Trimming each
    // line also drops the carriage return of Windows line ends.
    const QStringList lines = QString::fromUtf8(*content).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const QString where = path + ":" + QString::number(i + 1) + ": ";
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        QRegularExpressionMatch m = section.match(line);
        if (m.hasMatch()) {
            current = m.captured(1);
            // A section may not be reopened further down, even with different keys.
            if (sections.contains(current)) {
                *error = where + "section [" + current + "] listed twice";
                return false;
            }
            sections.insert(current);
            continue;
        }
        m = entry.match(line);
        // An entry before the first section header is refused as well, since it would belong to no
        // section.
        if (!m.hasMatch() || current.isEmpty()) {
            *error = where + "expected [SECTION] or KEY=value";
            return false;
        }
        // The section is part of the key, so A/SIZE and B/SIZE can coexist while a second SIZE
        // within A is an error.
        const QString key = current + "/" + m.captured(1);
        if (keys.contains(key)) {
            *error = where + "key " + m.captured(1) + " listed twice in [" + current + "]";
            return false;
        }
        keys.insert(key);
    }
    // Reached when the file is empty or holds nothing but blank and ';' lines.
    if (sections.isEmpty()) {
        *error = path + ": no section";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Qt needs this object before fonts can be used, so it is created ahead of any drawing.
    QGuiApplication app(argc, argv);
    ToolOptions options;
    QString error;
    if (!options.Read(app.arguments(), {"--source", "--ini", "--theme-out", "--icon-out", "--stamp"}, &error))
        return Fail(error);
    const QString sourcePath = options.Value("--source");
    const QString iniPath = options.Value("--ini");
    const QStringList themeOuts = options.Values("--theme-out");
    const QString iconOut = options.Value("--icon-out");
    const QString stamp = options.Value("--stamp");
    // The icon folder is not demanded here because it is needed only if the description contains
    // icons, which is known after loading.
    if (sourcePath.isEmpty() || iniPath.isEmpty() || themeOuts.isEmpty())
        return Fail("usage: mktheme --source <theme.txt> --ini <Settings.INI> --theme-out <folder>... "
                    "[--icon-out <folder>] [--stamp <file>]");

    ThemeSource source;
    if (!source.Load(sourcePath, &error))
        return Fail(error);
    QByteArray ini;
    if (!ReadIni(iniPath, &ini, &error))
        return Fail(error);

    QMap<QString, QByteArray> themeFiles;
    QMap<QString, QByteArray> iconFiles;
    // No picture can replace this entry, as ParseLine accepts picture extensions only.
    themeFiles.insert("Settings.INI", ini);
    // The renderer keeps a reference to source, which must therefore outlive it.
    PictureRenderer renderer(source);
    for (const PictureSpec& spec : source.Pictures()) {
        QByteArray file;
        if (!renderer.Render(spec, &file, &error))
            return Fail(error);
        (spec.programIcon ? iconFiles : themeFiles).insert(spec.path, file);
    }
    // Checked before the first Install, so a forgotten option leaves every folder as it was.
    if (!iconFiles.isEmpty() && iconOut.isEmpty())
        return Fail(sourcePath + ": program icons described but no --icon-out given");

    // Each theme folder receives the same set of files, drawn once above.
    for (const QString& out : themeOuts) {
        if (!StagedFolder::Install(out, themeFiles, true, &error))
            return Fail(error);
    }
    // With no icons described, the icon folder is left alone even if --icon-out was given.
    if (!iconFiles.isEmpty() && !StagedFolder::Install(iconOut, iconFiles, false, &error))
        return Fail(error);
    // Written last, so a run that fails earlier leaves the stamp untouched. The count includes
    // Settings.INI but counts theme files once however many folders were filled: 10 images and 2
    // icons give "13 files".
    if (!stamp.isEmpty()) {
        QFile file(stamp);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return Fail("cannot write " + stamp);
        file.write(QByteArray::number(themeFiles.size() + iconFiles.size()) + " files\n");
    }
    return 0;
}
