/*
 * Parses the sound list into SoundSpec entries, checking the shape of each line but not the
 * attribute values, which the renderers check later. A shared line reader splits the file and
 * passes words and origin to a callback, which validates path, kind and keys before appending to
 * sounds_. The first bad line stops the load.
 */
#include "SoundSource.h"

#include "../common/SourceText.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

bool SoundSource::Load(const QString& path, QString* error)
{
    // Dots are allowed just in the ending, and a leading slash is not, so "ring/bell_1.wav" passes
    // while "../x.wav" can't reach outside the program folder.
    static const QRegularExpression safePath("^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*\\.wav$");
    static const QMap<QString, QSet<QString>> kinds = {
        {"tone", {"freq", "cadence", "level"}},
        {"notes", {"voice", "notes", "ring", "loop", "level"}},
        {"speech", {"text", "voice", "speed"}},
    };
    QSet<QString> seen;
    const bool read = ForEachSourceLine(path, "sound source", error, [&](const QStringList& words, const QString& origin) {
        if (words.size() < 2 || !safePath.match(words[0]).hasMatch() || !kinds.contains(words[1])) {
            *error = origin + ": expected: <folder/name.wav> tone|notes|speech [key=value]...";
            return false;
        }
        // Compared in lower case, so "Ring.wav" and "ring.wav" count as the same sound.
        if (seen.contains(words[0].toLower())) {
            *error = origin + ": sound listed twice: " + words[0];
            return false;
        }
        seen.insert(words[0].toLower());
        SoundSpec spec;
        spec.path = words[0];
        spec.kind = words[1];
        spec.origin = origin;
        for (int w = 2; w < words.size(); ++w) {
            QString key;
            QString value;
            if (!SplitAttribute(words[w], origin, &key, &value, error))
                return false;
            if (!kinds.value(spec.kind).contains(key)) {
                *error = origin + ": unknown attribute '" + key + "' for " + spec.kind;
                return false;
            }
            // A later value for the same key replaces an earlier one in the map.
            spec.attributes.insert(key, value);
        }
        sounds_.append(spec);
        return true;
    });
    if (!read)
        return false;
    if (sounds_.isEmpty()) {
        *error = path + ": no sound described";
        return false;
    }
    return true;
}
