// A private copy of the built program folder as the working directory, so a
// test can run the console's start-up and shutdown against real databases.
#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

class ProgramFolderFixture {
public:
    // One row of the Account table.
    struct Account {
        QString name;
        QString ext;
        QString login;
        QString password; // stored scrambled, as the console stores it
        QString regServer = QStringLiteral("127.0.0.1");
        int serverSipPort = 5060;
        int localSipPort = 0; // 0: the SDK picks a free port
        QString domain;
        // The operator's account of most tests: "Switchboard", extension
        // and login 200, password pw200, on the PBX at that port.
        static Account switchboard(int serverSipPort)
        {
            Account a;
            a.name = QStringLiteral("Switchboard");
            a.ext = a.login = QStringLiteral("200");
            a.password = QStringLiteral("pw200");
            a.serverSipPort = serverSipPort;
            return a;
        }
    };

    ProgramFolderFixture();
    ~ProgramFolderFixture();
    QString path() const { return m_dir.path(); }
    bool isValid() const { return m_valid; }
    // Sets one Settings row of the copy's Config.sqlite.
    void setSetting(const QString& name, const QString& value);
    // Appends an Account row to the copy's Config.sqlite; true when written.
    bool addAccount(const Account& account);
    // Runs statements on one of the copy's databases; false when one fails.
    bool exec(const QString& database, const QString& sql);
    // The first column of the first row of a query on one of the copy's databases.
    QString query(const QString& database, const QString& sql);

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_valid = false;
};
