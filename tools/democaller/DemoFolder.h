// A fresh copy of the built program folder, filled for a demonstration or a
// benchmark: SIP accounts on a registrar of 127.0.0.1, Settings rows, lamps of
// the busy-lamp field and address-book contacts. Every value is bound, never
// pasted into SQL.
#pragma once

#include <QString>
#include <QList>
#include <QStringList>

class DemoFolder {
public:
    explicit DemoFolder(QString folder) : folder_(std::move(folder)) {}

    const QString& path() const { return folder_; }
    // Why the last step failed.
    const QString& error() const { return error_; }

    // Replaces the folder with a copy of the program folder (lock files left out).
    bool copyFrom(const QString& programFolder);
    bool setSetting(const QString& name, const QString& value);
    // An account without password: name, extension, registrar port on 127.0.0.1.
    bool addAccount(const QString& name, const QString& ext, int serverPort);
    // Lamps watching extensions, placed by the console: rows of {label, label2, extension}.
    bool addLamps(const QList<QStringList>& lamps);
    bool addContact(const QString& name, const QString& company, const QString& department, const QString& number);
private:
    // Runs the statement once per row of values, all in one transaction.
    bool run(const QString& database, const char* sql, const QList<QStringList>& rows);

    QString folder_;
    QString error_;
};
