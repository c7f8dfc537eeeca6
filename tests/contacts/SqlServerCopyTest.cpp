// The in-memory copy over the SQL Server directory (a SQLite file behind an
// ODBC data source): the build takes the directory's contacts under their
// IDs, the refresh writes what changed and drops what the directory lost.
#include "ContactsTestSupport.h"
#include "OdbcSourceSupport.h"

#include "contacts/ContactLdapImport.h"
#include "foundation/CSQLiteDB.h"

#include <sqlite3.h>

namespace {

class SqlServerCopy : public ContactsTest {
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        ASSERT_TRUE(directory.exec(
            "INSERT INTO Contact (ID, Name, SecondName, Company, PhoneNumber, Department, JobTitle, Notes, "
            "AdditionalLabel1, AdditionalNumber1) VALUES "
            "(7, 'Anna', 'Rossi', 'Acme', '0301', 'Sales', 'Head', 'Mornings', 'mobile', '333'),"
            "(8, NULL, 'Rossini', NULL, '0302', NULL, NULL, NULL, NULL, NULL),"
            "(9, 'Bruno', 'Verdi', 'Beta', '0303', NULL, NULL, NULL, NULL, NULL),"
            "(10, 'No', 'Number', NULL, NULL, NULL, NULL, NULL, NULL, NULL),"
            "(2000000001, 'Ldap', 'Range', NULL, '0309', NULL, NULL, NULL, NULL, NULL)"));
        AppSettings.Contact_dbType = DbTypeSqlServer;
        AppSettings.contactConnectionString = directory.connectionString();
        AppSettings.ContactDBinMemory = 1;
        AppSettings.UpdateIntervalContactDBinMemory = 60;
    }
    QString ids()
    {
        return copyValue(QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM Contact ORDER BY ID)"));
    }

    OdbcDirectory directory{OdbcDirectory::kFullTable};
};

} // namespace

TEST_F(SqlServerCopy, TheBuildTakesTheDirectorysContactsUnderTheirIds)
{
    EXPECT_EQ(BuildMemoryCopy(), 60000);
    EXPECT_EQ(contactDetailsEnabled, 1);
    // A contact with a surname only is kept; one without a number, and one
    // whose ID belongs to the directory entries' range, are not.
    EXPECT_EQ(ids(), "7,8,9");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT Name || '|' || SecondName || '|' || Company || '|' || Department || "
                                       "'|' || JobTitle || '|' || Notes || '|' || AdditionalLabel1 || '|' || "
                                       "AdditionalNumber1 || '|' || Source FROM Contact WHERE ID = 7")),
              "Anna|Rossi|Acme|Sales|Head|Mornings|mobile|333|0");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT SecondName FROM Contact WHERE ID = 8")), "Rossini");

    // At most MaxContacts, the lowest IDs first.
    ResetMemoryCopy();
    AppSettings.MaxContacts = 2;
    BuildMemoryCopy();
    EXPECT_EQ(ids(), "7,8");
    // The contact beyond the limit is neither taken by the refresh nor does
    // the limit make the others look deleted.
    EXPECT_FALSE(SyncMemoryCopy());
    EXPECT_EQ(ids(), "7,8");
}

TEST_F(SqlServerCopy, TheRefreshWritesChangesAndDropsDeletedContacts)
{
    BuildMemoryCopy();
    // An entry of the remote LDAP book belongs to no directory.
    ContactMemoryCopy()->execute(QStringLiteral("INSERT INTO Contact (ID, Name, PhoneNumber, Source) VALUES (?, "
                                                "'Dir', '0400', 1)"),
                                 {kLdapIdBase});
    EXPECT_FALSE(SyncMemoryCopy()); // nothing changed: nothing to refill

    ASSERT_TRUE(directory.exec("UPDATE Contact SET Company = 'Acme Ltd', AdditionalNumber1 = NULL WHERE ID = 7;"
                               "DELETE FROM Contact WHERE ID = 9;"
                               "INSERT INTO Contact (ID, Name, SecondName, PhoneNumber) VALUES (12, 'Carla', "
                               "'Neri', '0312')"));
    EXPECT_TRUE(SyncMemoryCopy());
    EXPECT_EQ(ids(), QStringLiteral("7,8,12,%1").arg(kLdapIdBase));
    EXPECT_EQ(copyValue(QStringLiteral("SELECT Company || '|' || ifnull(AdditionalNumber1, '') FROM Contact WHERE "
                                       "ID = 7")),
              "Acme Ltd|");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT Name FROM Contact WHERE ID = 12")), "Carla");
    EXPECT_FALSE(SyncMemoryCopy());

    // A directory that cannot be read is no reason to drop anything.
    AppSettings.contactConnectionString = QStringLiteral("Data Source=NoSuchSource;");
    EXPECT_FALSE(SyncMemoryCopy());
    EXPECT_EQ(ids(), QStringLiteral("7,8,12,%1").arg(kLdapIdBase));
}
