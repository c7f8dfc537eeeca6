/*
 * Loads a UTF-8 text source whole, cuts it into lines and passes the words of entry lines to a
 * callback, which can end the reading early. A second function takes one key=value word apart.
 * Both signal failure by returning false.
 */
#include "SourceText.h"

#include <QFile>

namespace {

// Splits a line into words; false when a quote is left open.
bool SplitWords(const QString& line, QStringList* words)
{
    QString word;
    bool inQuotes = false;
    // Tells an empty quoted word from no word at all: a "" b gives three words, the middle one
    // empty.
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

bool ForEachSourceLine(const QString& path, const QString& what, QString* error, const SourceEntry& entry)
{
    QFile file(path);
    if (!file.exists()) {
        *error = path + ": missing " + what;
        return false;
    }
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = path + ": cannot read: " + file.errorString();
        return false;
    }
    const QStringList raw = QString::fromUtf8(file.readAll()).split('\n');
    // Skipped lines are counted too, so i + 1 is the line number an editor shows.
    for (int i = 0; i < raw.size(); ++i) {
        const QString line = raw[i].trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QString origin = path + ":" + QString::number(i + 1);
        QStringList words;
        if (!SplitWords(line, &words)) {
            *error = origin + ": unterminated quote";
            return false;
        }
        if (!entry(words, origin))
            return false;
    }
    return true;
}

bool SplitAttribute(const QString& word, const QString& origin, QString* key, QString* value, QString* error)
{
    const int eq = word.indexOf('=');
    // Rejects a missing '=' (-1) as well as an empty key (0). Only the first '=' splits: a=b=c
    // gives key a and value b=c, and a= gives an empty value.
    if (eq <= 0) {
        *error = origin + ": expected key=value, got '" + word + "'";
        return false;
    }
    *key = word.left(eq);
    *value = word.mid(eq + 1);
    return true;
}
