// Installs a set of generated files as a whole: everything is written into a
// staging folder beside the target first and swapped in only when all of it
// was written, so a failed run leaves the previous files untouched.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class StagedFolder {
public:
    // files: relative path ('/'-separated) -> content.
    // replaceWhole: the target folder becomes exactly these files (a theme
    // folder); otherwise only these files are replaced (a shared folder).
    static bool Install(const QString& target, const QMap<QString, QByteArray>& files,
                        bool replaceWhole, QString* error);
};
