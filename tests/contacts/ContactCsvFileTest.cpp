// The contact CSV file: hostile files are read whole or not at all, and an
// export reads back as it was written.
#include "ContactsTestSupport.h"

#include "contacts/BrowseFile.h"
#include "contacts/ContactCsvFile.h"
#include "common/WhenModal.h"
#include "controls/MessageAlert.h"
#include "foundation/CSQLiteDB.h"

#include <QFile>

#include <sqlite3.h>

namespace {

// Literal CSV text is parsed and checked field by field, exported contacts are compared with what
// a second read gives, and an import is followed through the dialog into the address book and the
// memory copy. The storing tests first put a contact named Old into the book: its disappearance or
// survival shows whether the replacement took place. The book has to be seeded before
// BuildMemoryCopy runs, because the copy takes its rows from the book at that moment.
class ContactCsv : public ContactsTest {
protected:
    QString write(const QByteArray& bytes)
    {
        const QString path = folder.path() + QStringLiteral("/in.csv");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
};

TEST_F(ContactCsv, HostileFilesAreReadAsTheyMean)
{
    std::vector<ContactInfo> rows;
    // Columns are found by their header names, so a field without a column, such as the first
    // name, stays empty. A quoted value keeps its comma and its line break, and a doubled quote
    // becomes one. The two blank lines give no row and Verdi's fourth value, which has no column,
    // does not spoil the row, so three rows remain.
    ASSERT_TRUE(ContactCsvFile::Parse("Last Name,PhoneNumber,Notes\r\n"
                                      "\"Rossi, Anna\",100,\"said \"\"hi\"\"\r\nthen left\"\r\n"
                                      "\r\n"
                                      "\n"
                                      "Verdi,200,x,extra\n"
                                      "Neri,300",
                                      rows));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].lastName, "Rossi, Anna");
    EXPECT_EQ(rows[0].phoneNumber, "100");
    EXPECT_EQ(rows[0].notes, "said \"hi\"\r\nthen left");
    EXPECT_EQ(rows[1].lastName, "Verdi");
    EXPECT_EQ(rows[1].notes, "x");
    EXPECT_EQ(rows[2].phoneNumber, "300"); // the last line without its line end
    EXPECT_TRUE(rows[2].firstName.isEmpty());

    // In turn: no number column, no name column, an empty file, again no name column, and a quote
    // still open at the end.
    for (const char* bad : {"First Name,Company\n", "PhoneNumber\n", "", "PhoneNumber,Company\nx,y\n",
                            "PhoneNumber,First Name\n1,\"never closed\n"})
        EXPECT_FALSE(ContactCsvFile::Parse(bad, rows)) << bad;
    // The three rows of the good parse were still in the vector when the loop began, so this also
    // shows that a refused file does not leave earlier contacts behind.
    EXPECT_TRUE(rows.empty());
}

TEST_F(ContactCsv, AnExportReadsBackWhole)
{
    // The values hold what a CSV writer must quote or encode: a comma, a double quote, a line
    // break and a letter outside ASCII.
    ContactInfo a;
    a.firstName = QStringLiteral("Anna, Maria");
    a.lastName = QStringLiteral("O\"Brien");
    a.company = QStringLiteral("Caffè");
    a.notes = QStringLiteral("two\nlines");
    a.phoneNumber = QStringLiteral("100");
    a.additionalLabel5 = QStringLiteral("Lab");
    a.additionalNumber5 = QStringLiteral("555");
    ContactInfo b;
    b.lastName = QStringLiteral("Verdi");
    b.phoneNumber = QStringLiteral("200");
    const QString path = folder.path() + QStringLiteral("/out.csv");
    ASSERT_TRUE(ContactCsvFile::Write(path, {a, b}));
    std::vector<ContactInfo> back;
    ASSERT_TRUE(ContactCsvFile::ParseFile(path, back));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0], a);
    EXPECT_EQ(back[1], b);
}

TEST_F(ContactCsv, ImportReplacesTheBookAndTheCopyInOneGo)
{
    ASSERT_TRUE(book(QStringLiteral("INSERT INTO Contact (ID, Name, PhoneNumber) VALUES (5, 'Old', '1')")));
    BuildMemoryCopy();
    QByteArray file = "PhoneNumber,First Name,Last Name\r\n";
    // The number 100000 + i ties each row to its index: i = 7 gives 100007 and the quoted last
    // name "Last, 7", which is looked up in the book below.
    for (int i = 0; i < 10000; ++i)
        file += QByteArray::number(100000 + i) + ",Name" + QByteArray::number(i) + ",\"Last, " + QByteArray::number(i) +
                "\"\n";
    BrowseFile dialog(1);
    dialog.Create();
    ASSERT_TRUE(dialog.ParseCsvFile(write(file)));
    EXPECT_EQ(dialog.RowCount(), 10000);
    dialog.OnBnClickedDelete();
    ASSERT_TRUE(dialog.DeleteAll());
    // The text names the 10000 rows of the file and ends in 1, the number of contacts seeded
    // above.
    EXPECT_TRUE(dialog.FoundText().contains(QStringLiteral(": 10000\n"))) << dialog.FoundText().toStdString();
    EXPECT_TRUE(dialog.FoundText().endsWith(QStringLiteral(": 1")));
    // Set up before the OK click, because the confirmation is modal and the click would not return
    // until something closes it.
    WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
    dialog.OnBnClickedOk();
    EXPECT_EQ(bookValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "10000");
    EXPECT_EQ(bookValue(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE Name = 'Old'")), "0");
    EXPECT_EQ(bookValue(QStringLiteral("SELECT SecondName FROM Contact WHERE PhoneNumber = '100007'")), "Last, 7");
    // The copy follows the book row for row, under the same IDs.
    CSQLiteDB* copy = ContactMemoryCopy();
    ASSERT_NE(copy, nullptr);
    // The sum of the IDs stands in for comparing 10000 of them one by one: equal counts alone
    // would not show rows numbered differently.
    ASSERT_TRUE(copy->prepare(QStringLiteral("SELECT COUNT(*), SUM(ID) FROM Contact")));
    ASSERT_EQ(sqlite3_step(copy->getStmt()), SQLITE_ROW);
    EXPECT_EQ(copy->columnText(0), "10000");
    EXPECT_EQ(copy->columnText(1), bookValue(QStringLiteral("SELECT SUM(ID) FROM Contact")));
    copy->finalize();
}

TEST_F(ContactCsv, AFileThatFailsNeverCostsAContact)
{
    // The trigger refuses just the number 'bad', so one import can have an accepted row and a
    // failing one.
    ASSERT_TRUE(book(QStringLiteral("INSERT INTO Contact (ID, Name, PhoneNumber) VALUES (5, 'Old', '1');"
                                    "CREATE TRIGGER refuse BEFORE INSERT ON Contact WHEN NEW.PhoneNumber = 'bad' "
                                    "BEGIN SELECT RAISE(ABORT, 'no'); END")));
    CSQLiteDB db;
    ASSERT_TRUE(db.open(QStringLiteral("AddressBook.sqlite")));
    ContactInfo good, bad;
    good.firstName = bad.firstName = QStringLiteral("New");
    good.phoneNumber = QStringLiteral("2");
    bad.phoneNumber = QStringLiteral("bad");
    // The good contact comes first, so the failure strikes with work already done. Finding Old
    // alone afterwards means that this work was undone as a whole, not kept up to the failing row.
    EXPECT_FALSE(ContactCsvFile::StoreContacts(db, {good, bad}, true, true, nullptr));
    db.close();
    EXPECT_EQ(bookValue(QStringLiteral("SELECT group_concat(Name) FROM Contact")), "Old");
}

} // namespace
