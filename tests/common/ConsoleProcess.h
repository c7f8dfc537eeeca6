// The built console as a separate process: a private copy of the program
// folder (executable included) with the test's accounts and settings written
// into its Config.sqlite, started offscreen with that copy as its working
// directory, and ended with SIGTERM as the system would end it. A test waits
// for what the console leaves outside (its databases, a registrar's log, a
// peer's events) through bounded waits.
#pragma once

#include "common/ProgramFolderFixture.h"

#include <QMap>
#include <QString>

#include <functional>
#include <memory>

class QProcess;

class ConsoleProcess {
public:
    using Account = ProgramFolderFixture::Account;

    // Copies the program folder; isValid() tells whether that worked.
    ConsoleProcess();
    // Kills a console that is still running.
    ~ConsoleProcess();
    ConsoleProcess(const ConsoleProcess&) = delete;
    ConsoleProcess& operator=(const ConsoleProcess&) = delete;

    bool isValid() const { return m_valid; }
    QString folder() const { return m_folder.path(); }

    // Before start(): an Account row, one Settings row.
    bool addAccount(const Account& account) { return m_folder.addAccount(account); }
    void setSetting(const QString& name, const QString& value) { m_folder.setSetting(name, value); }
    // Before start(): statements on a database of the copy; false when one fails.
    bool exec(const QString& database, const QString& sql) { return m_folder.exec(database, sql); }
    // Before start(): a variable of the console's environment, set over the
    // defaults (such as QT_QPA_PLATFORM and DISPLAY for a real X server).
    void setEnvironment(const QString& name, const QString& value) { m_environment.insert(name, value); }

    // Starts the executable of the copy offscreen; false when it did not start.
    bool start();
    bool running() const;
    // The process id of the running console, 0 when none runs.
    qint64 processId() const;

    // Polls the condition (every 50 ms) until it holds or the time-out passes;
    // also false when the console ended meanwhile.
    bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

    // Sends SIGTERM and waits for the end. True when the console exited by
    // itself with status 0 within the time-out; otherwise it is killed.
    bool terminate(int timeoutMs);
    // Exit code and status of the last run (meaningful after terminate()).
    int exitCode() const { return m_exitCode; }
    bool crashed() const { return m_crashed; }

    // The first column of the first row of a query on a database of the copy.
    QString query(const QString& database, const QString& sql) { return m_folder.query(database, sql); }
    // The first row of a query on a database of the copy, column name -> text
    // (NULL as "<null>"); empty when there is no row.
    QMap<QString, QString> row(const QString& database, const QString& sql) const;

    // What the console wrote to its standard output and error.
    QString output() const;

private:
    ProgramFolderFixture m_folder;
    std::unique_ptr<QProcess> m_process;
    QMap<QString, QString> m_environment;
    bool m_valid = false;
    int m_exitCode = -1;
    bool m_crashed = false;
};
