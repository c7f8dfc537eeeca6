#include "SoundSource.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

bool SplitWords(const QString& line, QStringList* words)
{
    QString word;
    bool inQuotes = false;
    bool hasWord = false;
    for (QChar c : line) {
        if (c == '"') {
            inQuotes = !inQuotes;
            hasWord = true;
        } else if (c.isSpace() && !inQuotes) {
            if (hasWord)
                words->append(word);
            word.clear();
            hasWord = false;
        } else {
            word.append(c);
            hasWord = true;
        }
    }
    if (hasWord)
        words->append(word);
    return !inQuotes;
}

}  // namespace

bool SoundSource::Load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        *error = path + ": missing sound source";
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = path + ": cannot read: " + file.errorString();
        return false;
    }
    static const QRegularExpression safePath("^[A-Za-z0-9_]+(/[A-Za-z0-9_]+)*\\.wav$");
    static const QMap<QString, QSet<QString>> kinds = {
        {"tone", {"freq", "cadence", "level"}},
        {"notes", {"voice", "notes", "ring", "loop", "level"}},
        {"speech", {"text", "voice", "speed"}},
    };
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    QSet<QString> seen;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        const QString origin = path + ":" + QString::number(i + 1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QStringList words;
        if (!SplitWords(line, &words)) {
            *error = origin + ": unterminated quote";
            return false;
        }
        if (words.size() < 2 || !safePath.match(words[0]).hasMatch() || !kinds.contains(words[1])) {
            *error = origin + ": expected: <folder/name.wav> tone|notes|speech [key=value]...";
            return false;
        }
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
            const int eq = words[w].indexOf('=');
            if (eq <= 0) {
                *error = origin + ": expected key=value, got '" + words[w] + "'";
                return false;
            }
            if (!kinds.value(spec.kind).contains(words[w].left(eq))) {
                *error = origin + ": unknown attribute '" + words[w].left(eq) + "' for " + spec.kind;
                return false;
            }
            spec.attributes.insert(words[w].left(eq), words[w].mid(eq + 1));
        }
        sounds_.append(spec);
    }
    if (sounds_.isEmpty()) {
        *error = path + ": no sound described";
        return false;
    }
    return true;
}
