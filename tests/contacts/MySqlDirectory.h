// A MariaDB server holding the company's contact directory (CONTATTI and
// contatto_numeri in the database "rubrica", user "desk"), and the contact
// settings that point the program at it.
#pragma once

#include "common/MariaDbRunner.h"
#include "foundation/AppSettings.h"

#include <QString>

#include <gtest/gtest.h>

class MySqlDirectory {
public:
    bool start()
    {
        // A server that cuts long values without a word unless the client
        // asks for strictness.
        return server.start() &&
               server.exec("SET GLOBAL sql_mode = '';"
                           "CREATE DATABASE rubrica;"
                           "CREATE USER 'desk'@'%' IDENTIFIED BY 'pw''x\\\\1';"
                           "GRANT ALL ON rubrica.* TO 'desk'@'%';"
                           "CREATE TABLE rubrica.CONTATTI (Id INT AUTO_INCREMENT PRIMARY KEY, Nome VARCHAR(40), "
                           "Cognome VARCHAR(40), Interno VARCHAR(20), Esterno VARCHAR(20), Mansione VARCHAR(40), "
                           "Settore VARCHAR(40), Note TEXT, data_ultimo_agg DATETIME) ENGINE=InnoDB;"
                           "CREATE TABLE rubrica.contatto_numeri (Id_contatto INT, Numero VARCHAR(20), "
                           "Descrizione VARCHAR(40)) ENGINE=InnoDB;");
    }
    // The settings of a console whose contacts come from this directory.
    void use(AppSettingsRecord& s) const
    {
        s.Contact_dbType = DbTypeMySql;
        s.Contact_dbServer = QStringLiteral("127.0.0.1:%1").arg(server.port());
        s.Contact_dbCatalog = QStringLiteral("rubrica");
        s.Contact_dbUsername = QStringLiteral("desk");
        s.Contact_dbPassword = QStringLiteral("pw'x\\1");
    }
    bool exec(const QByteArray& sql) { return server.exec(sql); }
    QString value(const QByteArray& sql) { return QString::fromUtf8(server.query(sql)); }

    MariaDbRunner server;
};
