// GreetingFiles: the answering machine's greetings on disk. Each greeting is
// "message/outgoing/<name>.wav"; a new one is recorded into "message/tmp.wav"
// and moved into place under the name the operator gives; the greeting in use
// is the copy "message/selected/out.wav". A greeting name is any file name:
// only a name that holds a path separator or names a folder ("." or "..") is
// refused, so no path leaves the greeting folder.
#pragma once

#include <QString>
#include <QStringList>

class GreetingFiles {
public:
    // Paths are relative to base (the working folder when empty).
    explicit GreetingFiles(const QString& base = QString());

    // The most characters of a greeting name.
    static constexpr int kNameMax = 254;
    // Whether name can be a greeting: 1 to kNameMax characters, no '/' or
    // '\\', no NUL, and not "." or "..".
    static bool IsGreetingName(const QString& name);

    QString RecordingPath() const;       // message/tmp.wav
    QString SelectedPath() const;        // message/selected/out.wav
    // message/outgoing/<name>.wav; empty for a name that is not a greeting name.
    QString GreetingPath(const QString& name) const;

    // The names of the greetings (file names less ".wav"), sorted; hidden
    // files and names with any characters included.
    QStringList Names() const;
    bool Exists(const QString& name) const;
    // Moves the recording into place under the name; an existing greeting of
    // that name is replaced only once the new file is in place (a failed move
    // leaves it and the recording as they were). False on failure.
    bool SaveRecording(const QString& name) const;
    bool Delete(const QString& name) const;
    // Puts a copy of the greeting in place as the greeting in use: the copy is
    // made beside the target and then renamed over it, so a failure keeps the
    // previous greeting. False on failure.
    bool CopyToSelected(const QString& name) const;

private:
    QString m_base;
};
