// A private copy of the built program folder as the working directory, so a
// test can run the console's start-up and shutdown against real databases.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class ProgramFolderFixture {
public:
    ProgramFolderFixture();
    ~ProgramFolderFixture();
    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_valid; }
    // Sets one Settings row of the copy's Config.sqlite.
    void setSetting(const QString& name, const QString& value);
    // Runs statements on one of the copy's databases; false when one fails.
    bool exec(const QString& database, const QString& sql);
    // The first column of the first row of a query on one of the copy's databases.
    QString query(const QString& database, const QString& sql);

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_valid = false;
};
