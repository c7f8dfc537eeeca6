// The database and directory clients when their library cannot be opened at
// run time: the connect fails with the reason, and every later call fails
// quietly instead of calling through a missing function. Each library is
// opened once per process, so its file is renamed before anything here or
// elsewhere in this program opens it.
#include "platform/LdapClient.h"
#include "platform/LdapLibrary.h"
#include "platform/MariaDbClient.h"
#include "platform/MariaDbLibrary.h"
#include "platform/OdbcClient.h"
#include "platform/OdbcLibrary.h"
#include "platform/OdbcResult.h"

#include <gtest/gtest.h>

TEST(MissingClientLibraries, ClientsFailWithTheReasonAndCallNothing)
{
    // A file that does not exist, and one that exists but lacks the functions.
    OdbcLibrary::fileName = "libquorvel-absent-odbc.so.2";
    MariaDbLibrary::fileName = "libc.so.6";
    LdapLibrary::fileName = "libquorvel-absent-ldap.so.0";

    OdbcClient odbc;
    EXPECT_FALSE(odbc.connect("DSN=contacts", "user", "secret"));
    EXPECT_TRUE(odbc.lastError().startsWith(
        "the ODBC library cannot be loaded: libquorvel-absent-odbc.so.2: cannot open shared object file"))
        << odbc.lastError().toStdString();
    EXPECT_FALSE(odbc.isConnected());
    EXPECT_EQ(odbc.execute("SELECT 1", {}), -1);
    std::unique_ptr<OdbcResult> rows;
    EXPECT_FALSE(odbc.run("SELECT 1", {}, &rows));
    EXPECT_EQ(rows, nullptr);
    EXPECT_FALSE(odbc.begin());
    EXPECT_FALSE(odbc.end(true));
    EXPECT_TRUE(OdbcClient::dataSources().isEmpty());
    // A second try gives the same reason, not a crash on a half-made table.
    EXPECT_FALSE(odbc.connect("DSN=contacts", {}, {}));
    EXPECT_TRUE(odbc.lastError().startsWith("the ODBC library cannot be loaded")) << odbc.lastError().toStdString();

    MariaDbClient mariaDb;
    EXPECT_FALSE(mariaDb.connect("127.0.0.1", 3306, "user", "secret", "contacts"));
    EXPECT_EQ(mariaDb.lastError(), QStringLiteral("libc.so.6 has no mysql_init"));
    EXPECT_EQ(mariaDb.execute("SELECT 1", {}), -1);
    QList<MariaDbClient::Row> found;
    EXPECT_FALSE(mariaDb.query("SELECT 1", {}, found));
    EXPECT_TRUE(found.isEmpty());
    mariaDb.close();

    LdapClient ldap;
    EXPECT_FALSE(ldap.Connect(QStringLiteral("ldap://127.0.0.1:389"), false));
    EXPECT_TRUE(ldap.Error().startsWith(
        "the LDAP library cannot be loaded: libquorvel-absent-ldap.so.0: cannot open shared object file"))
        << ldap.Error().toStdString();
    EXPECT_FALSE(ldap.SimpleBind(QStringLiteral("cn=admin"), QStringLiteral("secret")));
    EXPECT_FALSE(ldap.AnonymousBind());
    EXPECT_FALSE(ldap.NegotiatedBind());
    QList<LdapClient::Entry> entries;
    EXPECT_FALSE(ldap.Search(QStringLiteral("dc=example"), QStringLiteral("(cn=*)"), {}, entries));
    EXPECT_FALSE(ldap.Error().isEmpty());
    ldap.Close();
}
