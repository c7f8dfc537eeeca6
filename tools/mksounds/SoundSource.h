// The text description of the console's sounds, one file per line:
//
//   <path> tone   freq=<hz>[+<hz>] cadence=<on>,<off>,... [level=0..1]
//   <path> notes  voice=bell|soft notes="<note>[+<note>]:<ms> ..." [ring=<ms>] [loop=1] [level=0..1]
//   <path> speech text="..." [voice=<espeak voice>] [speed=<words per minute>]
//
// Paths are relative to the program folder and end in ".wav". A note is
// written like C4, F#5, Bb3, or R for a rest. '#' starts a comment line.
#pragma once

#include <QList>
#include <QMap>
#include <QString>

struct SoundSpec {
    QString path;
    QString kind;
    QMap<QString, QString> attributes;
    QString origin;  // "file:line"

    QString Attr(const QString& key, const QString& fallback = {}) const { return attributes.value(key, fallback); }
};

class SoundSource {
public:
    bool Load(const QString& path, QString* error);
    const QList<SoundSpec>& Sounds() const { return sounds_; }

private:
    QList<SoundSpec> sounds_;
};
