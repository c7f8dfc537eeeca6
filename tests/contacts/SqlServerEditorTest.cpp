// The contact editor over the SQL Server directory with the in-memory copy
// on: a contact added in the directory takes the directory's ID in the copy
// too, so that edit and delete reach the same contact in both.
#include "ContactsTestSupport.h"
#include "OdbcSourceSupport.h"

#include "contacts/cEditContact.h"
#include "foundation/CSQLiteDB.h"

#include <QLineEdit>

TEST_F(ContactsTest, AContactAddedToTheSqlServerDirectoryHasItsIdInTheCopy)
{
    OdbcDirectory directory;
    ASSERT_TRUE(directory.exec("INSERT INTO Contact (ID, Name, SecondName, Company, PhoneNumber) VALUES "
                               "(50, 'Anna', 'Rossi', 'Acme', '100')"));
    AppSettings.Contact_dbType = DbTypeSqlServer;
    AppSettings.contactConnectionString = directory.connectionString();
    AppSettings.ContactDBinMemory = 1;
    BuildMemoryCopy();
    ASSERT_NE(ContactMemoryCopy(), nullptr);

    cEditContact editor(nullptr, -1, true, QStringLiteral("Bruno"), QStringLiteral("Verdi"), QString(),
                        QStringLiteral("200"));
    editor.Create();
    editor.OnBnClickedOk();
    const QString id = directory.query(QStringLiteral("SELECT ID FROM Contact WHERE Name = 'Bruno'"));
    EXPECT_EQ(id, "51");
    CSQLiteDB* copy = ContactMemoryCopy();
    ASSERT_TRUE(copy->prepare(QStringLiteral("SELECT ID FROM Contact WHERE Name = 'Bruno'")));
    ASSERT_EQ(sqlite3_step(copy->getStmt()), SQLITE_ROW);
    EXPECT_EQ(copy->columnText(0), id);
    copy->finalize();
}
