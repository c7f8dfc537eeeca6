// LDAP directories in the in-memory copy, against a real slapd: what an entry
// becomes, the binds that are accepted and refused, and the ID range that
// keeps directory entries apart from the address book's contacts.
#include "ContactsTestSupport.h"

#include "common/SlapdRunner.h"
#include "common/WhenModal.h"
#include "contacts/BrowseFile.h"
#include "contacts/ContactGlobals.h"
#include "contacts/ContactLdapImport.h"
#include "contacts/cEditContact.h"
#include "controls/MessageAlert.h"
#include "foundation/CSQLiteDB.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>

#include <ldap.h>
#include <sqlite3.h>

namespace {

// Three people in LDIF, where a blank line ends each entry. Alba has a telephone, a mobile and a
// department number, Bice only a telephone, and Carlo no number at all, so both filled and empty
// number columns are covered. The tests below expect exactly three entries, in this order.
const QByteArray kPeople =
    "dn: uid=a,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: a\ncn: Alba\nsn: Ferro\n"
    "telephoneNumber: 5001\nmobile: 3475001\ndepartmentNumber: 1\n\n"
    "dn: uid=b,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: b\ncn: Bice\nsn: Gallo\n"
    "telephoneNumber: 5002\n\n"
    "dn: uid=c,ou=people,dc=example,dc=org\nobjectClass: inetOrgPerson\nuid: c\ncn: Carlo\nsn: Lupo\n\n";

// One directory server serves the whole suite, while settings, program folder and in-memory copy
// are renewed for each test by ContactsTest. The tests count on the three entries staying as
// loaded, so a test that changed the directory would disturb those after it.
class LdapContacts : public ContactsTest {
protected:
    static void SetUpTestSuite()
    {
        slapd = new SlapdRunner;
        // A failed start leaves the pointer null. SetUp then stops each test before its body can
        // use the server.
        if (!slapd->start(kPeople, QStringLiteral("adminpw"), true, true)) {
            ADD_FAILURE() << slapd->error().toStdString();
            delete slapd;
            slapd = nullptr;
            return;
        }
        // The test's own certificate authority, as an installation configures
        // its directory's one for the platform's LDAP library.
        const QByteArray ca = slapd->caFile().toUtf8();
        // A null handle sets the library's global defaults, which connections opened later
        // inherit, so this has to happen before any test connects.
        ldap_set_option(nullptr, LDAP_OPT_X_TLS_CACERTFILE, ca.constData());
        int client = 0;
        // The TLS context is rebuilt from the options set so far. It must therefore follow the
        // certificate file, or the new authority would not be taken up. The 0 asks for a client
        // context.
        ldap_set_option(nullptr, LDAP_OPT_X_TLS_NEWCTX, &client);
    }
    static void TearDownTestSuite()
    {
        delete slapd;
        slapd = nullptr;
    }
    void SetUp() override
    {
        ContactsTest::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, but TearDown still runs.
        ASSERT_NE(slapd, nullptr);
    }
    QString ldaps() const { return QStringLiteral("ldaps://127.0.0.1:%1").arg(slapd->tlsPort()); }

    static SlapdRunner* slapd;
};

SlapdRunner* LdapContacts::slapd = nullptr;

// Here the directory is the main contact source, chosen by the Contact_db settings, not an
// addition to the address book.
TEST_F(LdapContacts, TheLdapSourceFillsTheCopyWithDirectoryEntries)
{
    AppSettings.Contact_dbType = DbTypeLdap;
    AppSettings.Contact_dbServer = ldaps();
    AppSettings.Contact_dbUsername = SlapdRunner::adminDn();
    AppSettings.Contact_dbPassword = QStringLiteral("adminpw");
    AppSettings.Contact_dbCatalog = SlapdRunner::baseDn();
    AppSettings.UpdateIntervalContactDBinMemory = 10;
    // The period stays 0 although an interval of 10 is set. BuildMemoryCopy also gives 0 when the
    // copy is not installed, so it is the queries below that prove a copy exists.
    EXPECT_EQ(BuildMemoryCopy(), 0); // never refreshed
    EXPECT_EQ(contactDetailsEnabled, 0);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    // Each row reads name, surname, phone, first extra label, first extra number, then Flags and
    // Source side by side. Alba's mobile becomes the extra number labelled "mobile", and "11" is
    // Flags 1 with Source 1. The ifnull calls matter because joining a NULL gives NULL, and
    // group_concat would drop the whole contact.
    EXPECT_EQ(copyValue(QStringLiteral(
                  "SELECT group_concat(Name || ':' || SecondName || ':' || ifnull(PhoneNumber, '') || ':' || "
                  "ifnull(AdditionalLabel1, '') || ':' || ifnull(AdditionalNumber1, '') || ':' || Flags || Source, "
                  "'|') FROM (SELECT * FROM Contact ORDER BY ID)")),
              "Alba:Ferro:5001:mobile:3475001:11|Bice:Gallo:5002:::11|Carlo:Lupo::::11");
    // The first entry takes the base of the range itself, not the number after it.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT MIN(ID) FROM Contact")), QString::number(kLdapIdBase));
}

// Contact_dbServer holds an ldaps address here. The editor must not treat it as the path of a
// database file.
TEST_F(LdapContacts, WithTheLdapSourceTheEditorWritesTheAddressBookNotAFileNamedAfterTheServer)
{
    AppSettings.Contact_dbType = DbTypeLdap;
    AppSettings.Contact_dbServer = ldaps();
    AppSettings.Contact_dbUsername = SlapdRunner::adminDn();
    AppSettings.Contact_dbPassword = QStringLiteral("adminpw");
    AppSettings.Contact_dbCatalog = SlapdRunner::baseDn();
    BuildMemoryCopy();
    cEditContact editor(nullptr, -1, true, QStringLiteral("Ciro"), QStringLiteral("Neri"), QString(),
                        QStringLiteral("300"));
    editor.Create();
    editor.OnBnClickedOk();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    const QString id = bookValue(QStringLiteral("SELECT ID FROM Contact WHERE Name = 'Ciro'"));
    // The ID is appended to the next statement, so an empty one must stop the test here.
    ASSERT_FALSE(id.isEmpty());
    // Source 0 tells the address book's contact from the directory's entries, which carry 1.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT Source FROM Contact WHERE ID = ") + id), "0");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files).filter(QStringLiteral("127.0.0.1")), QStringList());
}

// Calls the import directly, so its return value and its message can be checked for each way of
// binding.
TEST_F(LdapContacts, OnlyAnAuthenticatedBindReadsTheDirectory)
{
    // The empty password needs its own case: in LDAP a simple bind with a name but no password is
    // an unauthenticated one, which a server may accept without checking who is asking. The import
    // has to report it as a failed bind.
    struct Case {
        const char* what;
        QString server, user, password;
        int added;           // -1: refused
        const char* message; // shown when refused
    } cases[] = {
        {"simple bind over ldaps", ldaps(), SlapdRunner::adminDn(), QStringLiteral("adminpw"), 3, ""},
        {"simple bind with StartTLS", QStringLiteral("ldap://127.0.0.1:%1").arg(slapd->port()), SlapdRunner::adminDn(),
         QStringLiteral("adminpw"), 3, ""},
        {"negotiated bind as the user running the program", slapd->ldapiUri(), QString(), QString(), 3, ""},
        {"a name with an empty password", ldaps(), SlapdRunner::adminDn(), QString(), -1, "LDAP binding Fail"},
        {"a wrong password", ldaps(), SlapdRunner::adminDn(), QStringLiteral("nope"), -1, "LDAP binding Fail"},
        {"negotiated bind without credentials for it", ldaps(), QString(), QString(), -1, "LDAP binding Fail"},
        {"plain LDAP to a directory that requires TLS", QStringLiteral("127.0.0.1:%1").arg(slapd->port()),
         SlapdRunner::adminDn(), QStringLiteral("adminpw"), -1, "LDAP binding Fail"},
        {"no directory there", QStringLiteral("127.0.0.1:1"), SlapdRunner::adminDn(), QStringLiteral("adminpw"), -1,
         "LDAP connection Fail"},
    };
    for (const Case& c : cases) {
        // A new copy for each case, built with the default settings and so without directory
        // entries, makes the count below that of this import alone. The pointer is fetched again
        // afterwards because the reset closes the previous copy.
        ResetMemoryCopy();
        BuildMemoryCopy();
        boxes.clear();
        CSQLiteDB* copy = ContactMemoryCopy();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(ImportLdap(*copy, c.server, c.user, c.password, SlapdRunner::baseDn(), QString(), 0), c.added)
            << c.what;
        if (c.added < 0) {
            EXPECT_EQ(boxes, QStringList{QString::fromLatin1(c.message)}) << c.what;
        }
        // The -1 of a refused import becomes 0 expected rows, so a refusal must leave nothing
        // behind.
        EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), QString::number(std::max(c.added, 0)))
            << c.what;
    }
    // A filter that matches nothing.
    boxes.clear();
    // The bind succeeds here, yet an empty result is reported like a failure, with -1 and a
    // message, not with 0. The copy is the one left by the last case.
    EXPECT_EQ(ImportLdap(*ContactMemoryCopy(), ldaps(), SlapdRunner::adminDn(), QStringLiteral("adminpw"),
                         SlapdRunner::baseDn(), QStringLiteral("(cn=Nobody)"), 0),
              -1);
    EXPECT_EQ(boxes, QStringList{QStringLiteral("LDAP No Entry found")});
}

TEST_F(LdapContacts, RemoteEntriesNeverTakeTheIdOfAnAddressBookContact)
{
    // The fixed IDs 1 and 2 make 3 the next one the book gives out.
    ASSERT_TRUE(book(QStringLiteral("INSERT INTO Contact (ID, Name, SecondName, PhoneNumber, LastUpdate) VALUES "
                                    "(1, 'Anna', 'Rossi', '100', '2024-03-01 10:00:00'),"
                                    "(2, 'Bruno', 'Verdi', '200', '2024-03-01 10:00:00')")));
    // The directory is now added to the local address book through the RemoteAddrBook settings.
    // The port has its own setting, so the server address carries none.
    AppSettings.RemoteAddrBookMethod = 1;
    AppSettings.RemoteAddrBookServer = QStringLiteral("ldaps://127.0.0.1");
    AppSettings.RemoteAddrBookPort = QString::number(slapd->tlsPort());
    AppSettings.RemoteAddrBookUsername = SlapdRunner::adminDn();
    AppSettings.RemoteAddrBookPassword = QStringLiteral("adminpw");
    AppSettings.RemoteAddrBookCatalog = SlapdRunner::baseDn();
    AppSettings.RemoteAddrBookEnableEdit = 1;
    BuildMemoryCopy();
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Source = 1 AND ID >= %1").arg(kLdapIdBase)),
              "3");

    // A contact added to the address book takes the book's next ID, in the
    // copy too, and replaces no directory entry.
    cEditContact editor(nullptr, -1, true, QStringLiteral("Ciro"), QStringLiteral("Neri"), QString(),
                        QStringLiteral("300"));
    editor.Create();
    editor.OnBnClickedOk();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(bookValue(QStringLiteral("SELECT ID FROM Contact WHERE Name = 'Ciro'")), "3");
    // Had the copy numbered the contact itself after its highest ID, the result would lie above
    // kLdapIdBase instead of being 3.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT ID FROM Contact WHERE Name = 'Ciro'")), "3");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Source = 1")), "3");

    // The refresh deletes what the book lost, never the directory's entries.
    ASSERT_TRUE(book(QStringLiteral("DELETE FROM Contact WHERE ID = 2")));
    EXPECT_TRUE(SyncMemoryCopy());
    // IS NOT also counts rows whose Source is NULL, which a plain comparison would leave out.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM Contact WHERE Source IS NOT 1 "
                                       "ORDER BY ID)")),
              "1,3");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Source = 1")), "3");

    // An import that first deletes every contact of the book leaves them too.
    const QString path = folder.path() + QStringLiteral("/in.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PhoneNumber,First Name,Last Name\n400,Ugo,Neri\n");
    f.close();
    BrowseFile dialog(2);
    dialog.Create();
    ASSERT_TRUE(dialog.ParseCsvFile(path));
    dialog.OnBnClickedDelete();
    // The answer is prepared before the click, since the confirmation is modal and holds up
    // OnBnClickedOk until it is closed.
    WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
    dialog.OnBnClickedOk();
    // Anna and Ciro are gone from the book and only the imported row remains, in the copy as well.
    EXPECT_EQ(bookValue(QStringLiteral("SELECT group_concat(Name) FROM Contact")), "Ugo");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(Name) FROM Contact WHERE Source IS NOT 1")), "Ugo");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Source = 1")), "3");
}

} // namespace
