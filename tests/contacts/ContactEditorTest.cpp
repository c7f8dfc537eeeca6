// The contact editor writes the address book and the in-memory copy under
// one ID, whole, and tells the operator what it did not store.
#include "ContactsTestSupport.h"

#include "contacts/cEditContact.h"
#include "controls/CGdipButton.h"
#include "foundation/CSQLiteDB.h"

#include <QLineEdit>

#include <sqlite3.h>

namespace {

// Each editor is driven through its fields and its OK handler, and the outcome is then read by SQL
// from the book, the copy or both. SetUp stores contact 40 in the book and builds the copy after
// it, so both start with that one row. The constructor's second and third arguments choose the
// mode: -1 with true adds a contact from the texts passed, while 40 with false edits the stored
// one. Create comes before any field is read or typed into.
class ContactEditor : public ContactsTest {
protected:
    void SetUp() override
    {
        ContactsTest::SetUp();
        ASSERT_TRUE(book(QStringLiteral("INSERT INTO Contact (ID, Name, SecondName, Company, PhoneNumber, "
                                        "AdditionalLabel5, AdditionalNumber5) VALUES "
                                        "(40, 'Anna', 'Rossi', 'Acme', '100', 'Lab', '555')")));
        BuildMemoryCopy();
    }
    static void type(cEditContact& e, int id, const QString& text) { e.Edit(id)->setText(text); }
};

TEST_F(ContactEditor, AnAddedContactHasTheSameIdInTheBookAndTheCopy)
{
    // The copy still holds a contact just deleted at the source: the two
    // databases would pick different IDs for a new row.
    ASSERT_TRUE(book(QStringLiteral("INSERT INTO Contact (ID, Name, PhoneNumber) VALUES (90, 'Gone', '9')")));
    // SetUp has already built a copy without contact 90, so it is dropped and built anew. After
    // the delete below, the highest ID is 40 in the book but still 90 in the copy.
    ResetMemoryCopy();
    BuildMemoryCopy();
    ASSERT_TRUE(book(QStringLiteral("DELETE FROM Contact WHERE ID = 90")));
    cEditContact editor(nullptr, -1, true, QString(), QStringLiteral("Verdi"), QString(), QStringLiteral("0312"));
    editor.Create();
    const QString notes(3000, QLatin1Char('n'));
    type(editor, cEditContact::IDC_NOTES, notes);
    // These 25 digits are stored in AdditionalNumber1 cut to the first 19, ending at the second 9,
    // while the 3000 characters of the notes are kept whole.
    type(editor, cEditContact::IDC_MOBILE, QStringLiteral("1234567890123456789012345"));
    editor.OnBnClickedOk();
    const QString id = bookValue(QStringLiteral("SELECT ID FROM Contact WHERE SecondName = 'Verdi'"));
    ASSERT_FALSE(id.isEmpty());
    EXPECT_EQ(copyValue(QStringLiteral("SELECT ID FROM Contact WHERE SecondName = 'Verdi'")), id);
    EXPECT_EQ(bookValue(QStringLiteral("SELECT length(Notes) FROM Contact WHERE ID = ") + id), "3000");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT length(Notes) FROM Contact WHERE ID = ") + id), "3000");
    EXPECT_EQ(bookValue(QStringLiteral("SELECT AdditionalNumber1 FROM Contact WHERE ID = ") + id),
              "1234567890123456789");
    EXPECT_FALSE(bookValue(QStringLiteral("SELECT LastUpdate FROM Contact WHERE ID = ") + id).isEmpty());
}

TEST_F(ContactEditor, OkNeedsANameAndANumber)
{
    cEditContact editor(nullptr, -1, true, QString(), QString(), QStringLiteral("Acme only"), QStringLiteral("77"));
    editor.Create();
    // State 2 is the disabled button: a company and a number are there, but no name. It turns to 0
    // as soon as a last name is set.
    EXPECT_EQ(editor.OkButton()->GetState(), 2);
    // Calling the handler directly goes past the disabled button, so the handler itself must
    // refuse; the book keeps its one contact.
    editor.OnBnClickedOk();
    EXPECT_EQ(bookValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");
    type(editor, cEditContact::IDC_LAST_NAME, QStringLiteral("Neri"));
    EXPECT_EQ(editor.OkButton()->GetState(), 0);
}

TEST_F(ContactEditor, ADuplicateIsReportedAndWrittenNowhere)
{
    // The four texts equal those of contact 40. That contact also has a fifth extra number, which
    // this one lacks, and it still counts as a duplicate.
    cEditContact editor(nullptr, -1, true, QStringLiteral("Anna"), QStringLiteral("Rossi"), QStringLiteral("Acme"),
                        QStringLiteral("100"));
    editor.Create();
    editor.OnBnClickedOk();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("This contact is already present")});
    EXPECT_EQ(bookValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");
}

TEST_F(ContactEditor, EditingChangesBothAndKeepsWhatTheDialogDoesNotShow)
{
    // The texts passed are empty, so Anna in the first name field can only come from the stored
    // contact.
    cEditContact editor(nullptr, 40, false, QString(), QString(), QString(), QString());
    editor.Create();
    EXPECT_EQ(editor.Edit(cEditContact::IDC_FIRST_NAME)->text(), "Anna");
    type(editor, cEditContact::IDC_NUMBER, QStringLiteral("222"));
    editor.OnBnClickedOk();
    // In SQL, joining with NULL gives NULL, so losing either the label or the extra number would
    // spoil the whole value, not just a part of it.
    EXPECT_EQ(bookValue(QStringLiteral("SELECT PhoneNumber || AdditionalLabel5 || AdditionalNumber5 FROM Contact "
                                       "WHERE ID = 40")),
              "222Lab555");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT PhoneNumber FROM Contact WHERE ID = 40")), "222");
}

TEST_F(ContactEditor, AFailedSaveIsReportedAndTheDialogStaysOpen)
{
    // The trigger sits in the book alone. The copy would accept the row, so its count of 1 shows
    // that a contact refused by the book does not reach it.
    ASSERT_TRUE(book(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON Contact BEGIN "
                                    "SELECT RAISE(ABORT, 'full'); END")));
    cEditContact editor(nullptr, -1, true, QStringLiteral("Carla"), QString(), QString(), QStringLiteral("300"));
    editor.Create();
    // A dialog that was not shown is not visible in any case, so without this the check that it
    // stays open would prove nothing.
    editor.show();
    editor.OnBnClickedOk();
    EXPECT_EQ(boxes.size(), 1);
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");
}

} // namespace
