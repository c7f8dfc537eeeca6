// The in-memory copy of the address book: what the build takes and what the
// refresh sees.
#include "ContactsTestSupport.h"

#include "contacts/ContactGlobals.h"
#include "foundation/CSQLiteDB.h"

#include <sqlite3.h>

namespace {

using MemoryCopy = ContactsTest;

TEST_F(MemoryCopy, TheBuildKeepsEveryDialableContactUnderItsOwnId)
{
    ASSERT_TRUE(book(QStringLiteral(
        "INSERT INTO Contact (ID, Name, SecondName, PhoneNumber, Notes, LastUpdate) VALUES "
        "(10, 'Anna', 'Rossi', '100', 'n', '2024-03-01 10:00:00'),"
        "(11, NULL, 'Verdi', '101', NULL, '2024-03-02 11:30:00'),"
        "(12, 'No', 'Number', NULL, NULL, '2025-01-01 00:00:00')")));
    AppSettings.UpdateIntervalContactDBinMemory = 30;
    EXPECT_EQ(BuildMemoryCopy(), 30000);
    EXPECT_EQ(contactDetailsEnabled, 1);
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM Contact ORDER BY ID)")), "10,11");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT SecondName FROM Contact WHERE ID = 11")), "Verdi");
    // The newest change of the rows taken (the row without a number is not one).
    EXPECT_EQ(contactLastUpdateText, "2024-03-02 11:30:00");
}

TEST_F(MemoryCopy, ABookThatCannotBeOpenedLeavesTheDetailsOffAndNothingToRefresh)
{
    addressBookPath = folder.path() + QStringLiteral("/missing/AddressBook.sqlite");
    AppSettings.UpdateIntervalContactDBinMemory = 30;
    EXPECT_EQ(BuildMemoryCopy(), 0);
    EXPECT_EQ(contactDetailsEnabled, 0);
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "0");
}

TEST_F(MemoryCopy, TheCaseSettingChangesEveryText)
{
    ASSERT_TRUE(book(QStringLiteral("INSERT INTO Contact (ID, Name, SecondName, Company, PhoneNumber) VALUES "
                                    "(1, 'Anna', 'Rossi', 'Acme', '100')")));
    AppSettings.LowerUpperCaseContact = 2;
    BuildMemoryCopy();
    EXPECT_EQ(copyValue(QStringLiteral("SELECT Name || SecondName || Company FROM Contact")), "ANNAROSSIACME");
}

TEST_F(MemoryCopy, TheRefreshSeesChangesOfTheNewestSecondAndDeletions)
{
    ASSERT_TRUE(book(QStringLiteral(
        "INSERT INTO Contact (ID, Name, SecondName, PhoneNumber, LastUpdate) VALUES "
        "(1, 'Anna', 'Rossi', '100', '2024-03-01 10:00:00'), (2, 'Bruno', 'Verdi', '200', '2024-03-01 10:00:00')")));
    BuildMemoryCopy();
    // Nothing changed: nothing to refill.
    EXPECT_FALSE(SyncMemoryCopy());

    // A change stamped in the same second as the newest one seen.
    ASSERT_TRUE(book(QStringLiteral("UPDATE Contact SET PhoneNumber = '111' WHERE ID = 1")));
    EXPECT_TRUE(SyncMemoryCopy());
    EXPECT_EQ(copyValue(QStringLiteral("SELECT PhoneNumber FROM Contact WHERE ID = 1")), "111");
    EXPECT_FALSE(SyncMemoryCopy());

    // A later change and a deletion at the source.
    ASSERT_TRUE(book(QStringLiteral("UPDATE Contact SET Name = 'Bea', LastUpdate = '2024-03-05 08:00:00' WHERE ID = 2;"
                                    "DELETE FROM Contact WHERE ID = 1")));
    EXPECT_TRUE(SyncMemoryCopy());
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(ID || Name) FROM Contact")), "2Bea");
    EXPECT_EQ(contactLastUpdateText, "2024-03-05 08:00:00");
}

} // namespace
