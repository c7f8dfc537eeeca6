// The text description of a theme: named colours and one line per picture.
//
//   palette <name> <r>,<g>,<b>[,<a>]
//   image <path> <w>x<h> <style> [key=value | key="value with blanks"]...
//         (a path without extension is a ".png" image)
//   icon  <path> <size>[,<size>...] <style> [key=value]...
//
// "image" pictures belong to the theme folder, "icon" pictures to the
// program's icon folder. '#' starts a comment line.
#pragma once

#include <QColor>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>
#include <QStringList>

struct PictureSpec {
    QString path;            // relative to its folder, with '/'
    QList<QSize> sizes;      // one size, or several for an icon container
    QString style;
    QMap<QString, QString> attributes;
    bool programIcon = false;
    QString origin;          // "file:line", for messages

    QString Attr(const QString& key, const QString& fallback = {}) const
    {
        return attributes.value(key, fallback);
    }
};

class ThemeSource {
public:
    // Reads and checks the description; false with a message naming the file
    // (and line) on any problem.
    bool Load(const QString& path, QString* error);

    const QList<PictureSpec>& Pictures() const { return pictures_; }

    // A palette name or a literal "r,g,b[,a]"; false when neither.
    bool Colour(const QString& text, QColor* colour) const;

private:
    bool ParseLine(const QStringList& words, const QString& origin, QString* error);

    QMap<QString, QColor> palette_;
    QList<PictureSpec> pictures_;
};
