// The statement behind every keystroke of the contact search, run on a small
// address book: which contacts each search finds.
#include "ContactsTestSupport.h"

#include "contacts/ContactQuery.h"
#include "foundation/CSQLiteDB.h"

#include <sqlite3.h>

namespace {

// Search settings are turned into a statement, run on six fixed contacts and judged by the IDs
// that come back, in order. Both tests go through run, which gets the SQL and its values from
// BuildContactQuery, binds the values and steps through the rows. The contacts are chosen to
// include near misses, so changing one of them can change the expected IDs of several cases.
class ContactQuery : public ContactsTest {
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        // Contact 2 has 12 only at the start of an extra number, contact 3 has a plus sign,
        // contact 4 has no first name, and contact 6 has an underscore, which LIKE would take as
        // any character unless it is escaped.
        ASSERT_TRUE(book(QStringLiteral(
            "INSERT INTO Contact (ID, Name, SecondName, Company, Department, JobTitle, PhoneNumber, AdditionalNumber3) "
            "VALUES (1, 'Anna Maria', 'Rossi', 'Acme', 'Sales', 'Clerk', '1234', NULL),"
            " (2, 'Omar', 'Bianchi', 'Globex', 'Support', 'Lead', '5550', '1299'),"
            " (3, 'Carla', 'Neri', 'Acme', 'Support', 'Engineer', '+4177', NULL),"
            " (4, NULL, 'Verdi', 'Initech', 'Sales', 'Manager', '7000', NULL),"
            " (5, 'Marco', 'Martini', 'Initech', 'R&D', 'Engineer', '8000', NULL),"
            " (6, 'Pia', 'Blu_x', 'Umbrella', 'Sales', '', '9000', NULL)")));
    }

    // The IDs the search lists, in list order; "-" when nothing is asked.
    QString run(const ContactSearch& s)
    {
        const ContactStatement st = BuildContactQuery(s);
        // The dash keeps a search that asks nothing apart from one that runs and finds nobody,
        // which gives an empty string.
        if (!st.run)
            return QStringLiteral("-");
        // Each placeholder needs its value. Counting question marks works as long as the SQL has
        // none inside a literal, so typed text has to travel in the values.
        EXPECT_EQ(st.sql.count(QLatin1Char('?')), st.values.size()) << st.sql.toStdString();
        CSQLiteDB db;
        EXPECT_TRUE(db.open(QStringLiteral("AddressBook.sqlite")));
        QStringList ids;
        if (db.prepare(st.sql) && db.bind(st.values))
            while (sqlite3_step(db.getStmt()) == SQLITE_ROW)
                ids << db.columnText(0);
        db.finalize();
        db.close();
        return ids.join(QLatin1Char(','));
    }
};

// One search and its expected result: the texts as typed, the settings, and the IDs in list order.
// Sort 1 orders by last name and 2 by first name; the contact without a first name comes last when
// that order is descending.
struct Case {
    const char* what;
    const char* dial;
    const char* name;
    const char* company;
    bool advanced;
    bool defaultEmpty;
    int sort;
    bool ascending;
    const char* ids;
};

TEST_F(ContactQuery, EachSearchFindsItsContacts)
{
    // Plain "ma" finds 5 (Marco) and 4 (Manager), but not 1, whose Maria is a second word.
    // Advanced "mar" does find 1, yet not Omar, where the letters end the word. "omar carla" finds
    // 2 and 3, and the company "acm" then leaves 3, since 2 is at Globex.
    const Case cases[] = {
        {"nothing typed, empty by default", "", "", "", false, true, 1, true, "-"},
        {"blanks only count as nothing typed", "", "   ", "", false, true, 1, true, "-"},
        {"blanks only with the list full by default", "", "   ", "", false, false, 1, true, "2,6,5,3,1,4"},
        {"nothing typed, everyone by last name", "", "", "", false, false, 1, true, "2,6,5,3,1,4"},
        {"descending first names", "", "", "", false, false, 2, false, "6,2,5,3,1,4"},
        {"dial digits show matches with the default settings", "12", "", "", false, true, 1, true, "2,1"},
        {"dial digits override the search text", "55", "zzz", "", false, true, 1, true, "2"},
        {"digits: main or extra number begins with them", "", "12", "", false, true, 1, true, "2,1"},
        {"a sign and digits is a number", "", "+41", "", false, true, 1, true, "3"},
        {"digits then a letter search the texts", "", "12a", "", false, true, 1, true, ""},
        {"two letters: a text begins with them", "", "ma", "", false, true, 1, true, "5,4"},
        {"three letters: anywhere in a text", "", "ari", "", false, true, 1, true, "1"},
        {"pattern characters keep their meaning", "", "u_x", "", false, true, 1, true, "6"},
        {"quotes are only text", "", "a' OR '1'='1", "", false, true, 1, true, ""},
        {"advanced: the start of any word of a name", "", "mar", "", true, true, 1, true, "5,1"},
        {"advanced: not the end of a name", "", "ari", "", true, true, 1, true, ""},
        {"advanced: two words match either", "", "omar carla", "", true, true, 1, true, "2,3"},
        {"advanced: two words and a company", "", "omar carla", "acm", true, true, 1, true, "3"},
        {"advanced: company only, two letters begin", "", "", "in", true, true, 1, true, "5,4"},
        {"advanced: blanks only in the name", "", "  ", "", true, true, 1, true, "-"},
    };
    for (const Case& c : cases) {
        ContactSearch s;
        s.dialDigits = QString::fromUtf8(c.dial);
        s.name = QString::fromUtf8(c.name);
        s.company = QString::fromUtf8(c.company);
        s.advanced = c.advanced;
        s.defaultEmpty = c.defaultEmpty;
        s.sortColumn = c.sort;
        s.ascending = c.ascending;
        // The description goes into the message because the loop carries on after a failed case.
        EXPECT_EQ(run(s), QString::fromUtf8(c.ids)) << c.what;
    }
}

TEST_F(ContactQuery, TheLimitCapsTheRows)
{
    ContactSearch s;
    s.defaultEmpty = false;
    s.limit = 2;
    // The full list by last name is 2,6,5,3,1,4, so the cap takes the first two after sorting, not
    // the first two stored.
    EXPECT_EQ(run(s), "2,6");
}

} // namespace
