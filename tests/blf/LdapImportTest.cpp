// The import from an LDAP directory against slapd holding a few hundred
// people: a simple bind reads every entry, a wrong or empty password and a
// server that is down give nothing, and the address of the session follows
// the server text (ldaps://, StartTLS for ldap://, plain for a host name),
// which a directory that requires TLS shows.
#include "blf/LdapImport.h"
#include "common/SlapdRunner.h"
#include "platform/LdapClient.h"

#include <gtest/gtest.h>

#include <ldap.h>

namespace {

class LdapImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        slapd = new SlapdRunner;
        started = slapd->start(SlapdRunner::People(300), QStringLiteral("adminpw"));
    }
    static void TearDownTestSuite()
    {
        delete slapd;
        slapd = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(started) << slapd->error().toStdString(); }
    static LdapImportSource source(const QString& password)
    {
        return LdapImportSource{QStringLiteral("127.0.0.1"), QString::number(slapd->port()), SlapdRunner::adminDn(),
                                password, QStringLiteral("ou=people,") + SlapdRunner::baseDn(), QString()};
    }
    static SlapdRunner* slapd;
    static bool started;
};
SlapdRunner* LdapImport::slapd = nullptr;
bool LdapImport::started = false;

} // namespace

TEST_F(LdapImport, SimpleBindReadsEveryPerson)
{
    QList<BLFInfo> rows;
    QString error;
    ASSERT_TRUE(FetchLdapEntries(source(QStringLiteral("adminpw")), rows, &error)) << error.toStdString();
    ASSERT_EQ(rows.size(), 300);
    bool found = false;
    for (const BLFInfo& r : rows)
        if (r.Ext == "5017") {
            found = true;
            EXPECT_EQ(r.Label, "Person 17");
            EXPECT_EQ(r.Label2, "Surname17");
        }
    EXPECT_TRUE(found);

    LdapImportSource narrow = source(QStringLiteral("adminpw"));
    narrow.filter = QStringLiteral("(telephoneNumber=51*)");
    ASSERT_TRUE(FetchLdapEntries(narrow, rows, &error));
    EXPECT_EQ(rows.size(), 100);
    narrow.filter = QStringLiteral("(cn=Nobody)");
    EXPECT_FALSE(FetchLdapEntries(narrow, rows, &error));
    EXPECT_TRUE(error.startsWith("LDAP No Entry found"));

    auto table = std::make_unique<BlfConfigTableRecord>();
    table->count = BlfLimit() - 10;
    AppendLdapRows(*table, QList<BLFInfo>(50, BLFInfo{"1", "a", "b"}), BlfImportOptions());
    EXPECT_EQ(table->count, BlfLimit()) << "a full table takes what fits";
}

TEST_F(LdapImport, WrongOrEmptyPasswordAndAServerThatIsDownGiveNothing)
{
    QList<BLFInfo> rows;
    QString error;
    EXPECT_FALSE(FetchLdapEntries(source(QStringLiteral("wrong")), rows, &error));
    EXPECT_TRUE(error.startsWith("LDAP binding Fail")) << error.toStdString();
    EXPECT_TRUE(rows.isEmpty());

    // An empty password is refused before anything is sent: a server would
    // take it for an unauthenticated bind.
    LdapClient client;
    ASSERT_TRUE(client.Connect(QStringLiteral("ldap://127.0.0.1:%1").arg(slapd->port()), false));
    EXPECT_FALSE(client.SimpleBind(SlapdRunner::adminDn(), QString()));
    EXPECT_TRUE(client.Error().startsWith("No password")) << client.Error().toStdString();
    EXPECT_FALSE(FetchLdapEntries(source(QString()), rows, &error));

    LdapImportSource down = source(QStringLiteral("adminpw"));
    down.port = QString::number(slapd->port() + 1 == 65536 ? 1 : slapd->port() + 1);
    EXPECT_FALSE(FetchLdapEntries(down, rows, &error));
    EXPECT_TRUE(error.startsWith("LDAP connection Fail") || error.startsWith("LDAP binding Fail")) << error.toStdString();
}

TEST(LdapImportUri, FollowsTheServerText)
{
    struct Case {
        const char* server;
        const char* port;
        const char* uri;
        bool startTls;
    } cases[] = {
        {"dir.example", "", "ldap://dir.example:389", false},
        {"dir.example", "0", "ldap://dir.example:389", false},
        {"ldaps://dir.example/", "", "ldaps://dir.example:636", false},
        {"ldap://dir.example", "1389", "ldap://dir.example:1389", true},
    };
    for (const Case& c : cases) {
        bool tls = !c.startTls;
        LdapImportSource s;
        s.server = QString::fromLatin1(c.server);
        s.port = QString::fromLatin1(c.port);
        EXPECT_EQ(LdapImportUri(s, &tls), QString::fromLatin1(c.uri)) << c.server;
        EXPECT_EQ(tls, c.startTls) << c.server;
    }
}

TEST(LdapImportTls, LdapsAndStartTlsReachADirectoryThatRequiresTls)
{
    SlapdRunner slapd;
    ASSERT_TRUE(slapd.start(SlapdRunner::People(30), QStringLiteral("adminpw"), true)) << slapd.error().toStdString();
    // The test's own certificate authority, as an installation configures
    // its directory's one for the platform's LDAP library.
    const QByteArray ca = slapd.caFile().toUtf8();
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, ca.constData()), LDAP_OPT_SUCCESS);
    int client = 0;
    ASSERT_EQ(ldap_set_option(nullptr, LDAP_OPT_X_TLS_NEWCTX, &client), LDAP_OPT_SUCCESS);

    struct Case {
        QString server;
        int port;
        bool ok;
    } cases[] = {
        {"ldaps://127.0.0.1", slapd.tlsPort(), true},
        {"ldap://127.0.0.1", slapd.port(), true}, // StartTLS first
        {"127.0.0.1", slapd.port(), false},       // plain: the directory refuses the bind
    };
    for (const Case& c : cases) {
        LdapImportSource s{c.server, QString::number(c.port), SlapdRunner::adminDn(), QStringLiteral("adminpw"),
                           SlapdRunner::baseDn(), QString()};
        QList<BLFInfo> rows;
        QString error;
        EXPECT_EQ(FetchLdapEntries(s, rows, &error), c.ok) << c.server.toStdString() << ": " << error.toStdString();
        EXPECT_EQ(rows.size(), c.ok ? 30 : 0) << c.server.toStdString();
    }
}
