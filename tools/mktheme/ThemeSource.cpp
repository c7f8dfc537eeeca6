/*
 * Turns the theme description into a palette and a list of pictures, stopping at the first bad
 * line. Load feeds each line's words to ParseLine, which adds either a colour or a picture, and
 * then checks new pictures for duplicates. Colour reads the palette both while lines are still
 * being parsed and later, for callers. Style names and attribute values are stored unchecked.
 */
#include "ThemeSource.h"

#include "../common/SourceText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

// One number means a square: "32" gives 32x32, while "32x16" gives width 32 and height 16.
bool ParseSize(const QString& text, QSize* size)
{
    static const QRegularExpression pattern("^(\\d+)(?:x(\\d+))?$");
    const QRegularExpressionMatch m = pattern.match(text);
    if (!m.hasMatch())
        return false;
    // toInt yields 0 for a number too big for an int, so the range check below rejects that too.
    const int w = m.captured(1).toInt();
    const int h = m.captured(2).isEmpty() ? w : m.captured(2).toInt();
    if (w < 1 || h < 1 || w > 1024 || h > 1024)
        return false;
    *size = QSize(w, h);
    return true;
}

bool SafePath(const QString& path)
{
    // The only dot allowed is the one before the extension, so "../x.png" and absolute paths fail.
    static const QRegularExpression pattern("^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*\\.(png|bmp|gif|cur|ico)$");
    return pattern.match(path).hasMatch();
}

}  // namespace

bool ThemeSource::Load(const QString& path, QString* error)
{
    QSet<QString> seen;
    const bool read = ForEachSourceLine(path, "theme source", error, [&](const QStringList& words, const QString& origin) {
        if (!ParseLine(words, origin, error))
            return false;
        // Only a line that has just added a picture matches its origin; after a palette line the
        // last picture still carries an earlier one.
        if (!pictures_.isEmpty() && pictures_.last().origin == origin) {
            // Lower case makes "Key" and "key" clash, as they would on a case-insensitive disk.
            // The prefix lets an image and an icon share a path.
            const QString key = (pictures_.last().programIcon ? "icon:" : "image:") + pictures_.last().path.toLower();
            if (seen.contains(key)) {
                *error = origin + ": picture listed twice: " + pictures_.last().path;
                return false;
            }
            seen.insert(key);
        }
        return true;
    });
    if (!read)
        return false;
    if (pictures_.isEmpty()) {
        *error = path + ": no picture described";
        return false;
    }
    return true;
}

bool ThemeSource::ParseLine(const QStringList& words, const QString& origin, QString* error)
{
    const QString kind = words.first();
    if (kind == "palette") {
        QColor colour;
        if (words.size() != 3 || !Colour(words[2], &colour)) {
            *error = origin + ": expected: palette <name> <r>,<g>,<b>[,<a>]";
            return false;
        }
        palette_.insert(words[1], colour);
        return true;
    }
    if (kind != "image" && kind != "icon") {
        *error = origin + ": unknown entry '" + kind + "'";
        return false;
    }
    if (words.size() < 4) {
        *error = origin + ": expected: " + kind + " <path> <size> <style> [key=value]...";
        return false;
    }
    PictureSpec spec;
    spec.programIcon = kind == "icon";
    // A theme image is named without its extension: ".png" unless written.
    spec.path = words[1].contains('.') ? words[1] : words[1] + ".png";
    spec.style = words[3];
    spec.origin = origin;
    if (!SafePath(spec.path)) {
        *error = origin + ": bad picture path '" + spec.path + "'";
        return false;
    }
    // "16,32" gives two sizes; an empty part, as in "16,,32", fails the whole line.
    for (const QString& part : words[2].split(',')) {
        QSize size;
        if (!ParseSize(part, &size)) {
            *error = origin + ": bad size '" + words[2] + "'";
            return false;
        }
        spec.sizes.append(size);
    }
    for (int i = 4; i < words.size(); ++i) {
        QString key;
        QString value;
        if (!SplitAttribute(words[i], origin, &key, &value, error))
            return false;
        spec.attributes.insert(key, value);
    }
    pictures_.append(spec);
    return true;
}

bool ThemeSource::Colour(const QString& text, QColor* colour) const
{
    // Names come before literals, and a palette line can refer to a colour defined above it.
    if (palette_.contains(text)) {
        *colour = palette_.value(text);
        return true;
    }
    const QStringList parts = text.split(',');
    if (parts.size() != 3 && parts.size() != 4)
        return false;
    // Alpha stays 255, fully opaque, when only three numbers are given.
    int v[4] = {0, 0, 0, 255};
    for (int i = 0; i < parts.size(); ++i) {
        bool ok = false;
        v[i] = parts[i].toInt(&ok);
        if (!ok || v[i] < 0 || v[i] > 255)
            return false;
    }
    *colour = QColor(v[0], v[1], v[2], v[3]);
    return true;
}
