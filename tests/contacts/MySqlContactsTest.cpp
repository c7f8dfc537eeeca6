// The MySQL contact directory: the in-memory copy built and refreshed from a
// real MariaDB, the editor writing the directory first, Delete reaching it,
// and the export reading it.
#include "ContactsTestSupport.h"
#include "MySqlDirectory.h"

#include "common/WhenModal.h"
#include "contacts/BrowseFile.h"
#include "contacts/ContactGlobals.h"
#include "contacts/cEditContact.h"
#include "contacts/cContact.h"
#include "controls/CGdipButton.h"
#include "controls/MessageAlert.h"
#include "foundation/CSQLiteDB.h"
#include "foundation/TranslatedTexts.h"

#include <QFile>
#include <QLineEdit>

#include <sqlite3.h>

namespace {

// One MariaDB server is shared by the suite, and each test starts with both tables emptied. A test
// fills the directory through SQL, builds the copy from it, then acts through a dialog, a refresh
// or an export and compares the directory with the copy.
class MySqlContacts : public ContactsTest {
protected:
    static void SetUpTestSuite()
    {
        directory = new MySqlDirectory;
        // The server's output is read before the object is deleted. The null pointer left behind
        // makes SetUp fail each test before its body runs.
        if (!directory->start()) {
            ADD_FAILURE() << directory->server.output().toStdString();
            delete directory;
            directory = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        delete directory;
        directory = nullptr;
    }
    void SetUp() override
    {
        ContactsTest::SetUp();
        ASSERT_NE(directory, nullptr);
        // DELETE does not restart the AUTO_INCREMENT counter, so tests either insert their own Ids
        // or look up the one the server gave.
        ASSERT_TRUE(directory->exec("DELETE FROM rubrica.CONTATTI; DELETE FROM rubrica.contatto_numeri"));
        // This has to follow ContactsTest::SetUp, which puts every setting back to its default.
        directory->use(AppSettings);
        // The editor stores a number under these texts: the mobile field ends up in
        // contatto_numeri with the Descrizione "Mobile". Fixed values keep the queries independent
        // of the language.
        TranslatedTexts.t_contact_mobilenumber = QStringLiteral("Mobile");
        TranslatedTexts.t_contact_companynumber = QStringLiteral("Office");
        TranslatedTexts.t_contact_homenumber = QStringLiteral("Home");
    }
    QString mysql(const QByteArray& sql) { return directory->value(sql); }
    static void type(cEditContact& e, int id, const QString& text) { e.Edit(id)->setText(text); }

    static MySqlDirectory* directory;
};

MySqlDirectory* MySqlContacts::directory = nullptr;

TEST_F(MySqlContacts, TheBuildTakesEveryContactWithItsExtraNumbers)
{
    QByteArray numbers = "INSERT INTO rubrica.contatto_numeri VALUES (1, '301', 'Fax'), (1, '302', 'Lab')";
    // Adds 33 numbers to contact 3, from '90' labelled n0 to '932' labelled n32, one more than the
    // copy keeps.
    for (int i = 0; i < 33; ++i)
        numbers += ", (3, '9" + QByteArray::number(i) + "', 'n" + QByteArray::number(i) + "')";
    ASSERT_TRUE(directory->exec(
        "INSERT INTO rubrica.CONTATTI VALUES "
        "(1, 'Anna', 'Rossi', '100', '0212345', 'Boss', 'Sales', 'note', '2024-03-01 10:00:00'),"
        "(2, NULL, 'O''Neil', '200', '12', NULL, NULL, NULL, '2024-03-02 11:30:00'),"
        "(3, 'Carla', 'Bianchi', '300', '0299999', 'Dev', 'IT', NULL, '2024-02-01 09:00:00');" +
        numbers));
    AppSettings.UpdateIntervalContactDBinMemory = 20;
    // The interval is set in seconds and the period comes back in milliseconds, so 20 gives 20000.
    EXPECT_EQ(BuildMemoryCopy(), 20000);
    EXPECT_EQ(contactDetailsEnabled, 1);
    // Every contact under the directory's Id, a surname-only one included.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(ID || ':' || ifnull(Name, '-') || ':' || SecondName || ':' || "
                                       "PhoneNumber || ':' || Company) FROM (SELECT * FROM Contact ORDER BY ID)")),
              "1:Anna:Rossi:100:ND,2::O'Neil:200:ND,3:Carla:Bianchi:300:ND");
    // Two numbers and Esterno (more than two characters) last; Esterno of
    // two characters is no number; 33 numbers keep 32 and no Esterno.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(Label || '=' || Number) FROM Additional WHERE IDContact = 1")),
              "Fax=301,Lab=302,Esterno=0212345");
    // The extra numbers are also held in numbered columns of the contact's own row. Esterno comes
    // after Fax and Lab and so takes the third place.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT AdditionalLabel3 || AdditionalNumber3 FROM Contact WHERE ID = 1")),
              "Esterno0212345");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Additional WHERE IDContact = 2")), "0");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Additional WHERE IDContact = 3")), "32");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Additional WHERE Label = 'Esterno' AND IDContact = 3")),
              "0");
    // The fifth number is the one made with i = 4, that is '9' followed by '4'.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT AdditionalNumber5 FROM Contact WHERE ID = 3")), "94");
    // The mark is the latest date of all contacts, here that of contact 2, not the date of the
    // last row read.
    EXPECT_EQ(contactLastUpdateText, "2024-03-02 11:30:00");
}

TEST_F(MySqlContacts, TheRefreshSeesChangesOfTheNewestSecondNewContactsAndDeletions)
{
    // Both contacts carry the same date, which becomes the newest one the copy has seen.
    ASSERT_TRUE(directory->exec("INSERT INTO rubrica.CONTATTI (Id, Nome, Cognome, Interno, data_ultimo_agg) VALUES "
                                "(1, 'Anna', 'Rossi', '100', '2024-03-01 10:00:00'),"
                                "(2, 'Bruno', 'Verdi', '200', '2024-03-01 10:00:00')"));
    BuildMemoryCopy();
    EXPECT_FALSE(SyncMemoryCopy()); // nothing changed: nothing to refill

    // Changed within the newest second already seen, with a new extra number.
    ASSERT_TRUE(directory->exec("UPDATE rubrica.CONTATTI SET Interno = '111' WHERE Id = 1;"
                                "INSERT INTO rubrica.contatto_numeri VALUES (1, '555', 'Fax')"));
    EXPECT_TRUE(SyncMemoryCopy());
    // The new extension 111 and the extra number 555, joined.
    EXPECT_EQ(copyValue(QStringLiteral("SELECT PhoneNumber || AdditionalNumber1 FROM Contact WHERE ID = 1")), "111555");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT Number FROM Additional WHERE IDContact = 1")), "555");
    // Contact 1 still lies in the newest second, but it now equals the copy and must not count as
    // changed again.
    EXPECT_FALSE(SyncMemoryCopy());

    // A later contact and a deletion at the source.
    ASSERT_TRUE(directory->exec("INSERT INTO rubrica.CONTATTI (Id, Nome, Cognome, Interno, data_ultimo_agg) VALUES "
                                "(7, 'Ciro', 'Neri', '700', '2024-03-05 08:00:00');"
                                "DELETE FROM rubrica.CONTATTI WHERE Id = 2"));
    // The new contact can be found by its later date, but a deleted row leaves no date behind, so
    // this also covers finding Ids that are missing at the source.
    EXPECT_TRUE(SyncMemoryCopy());
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(ID) FROM (SELECT ID FROM Contact ORDER BY ID)")), "1,7");
    EXPECT_EQ(contactLastUpdateText, "2024-03-05 08:00:00");
}

TEST_F(MySqlContacts, ADirectoryThatCannotBeReachedLeavesTheCopyEmptyAndTheBuildGoesOn)
{
    AppSettings.Contact_dbPassword = QStringLiteral("wrong");
    AppSettings.UpdateIntervalContactDBinMemory = 5;
    // The refresh is still armed after a failed read, with 5 seconds as 5000 milliseconds.
    EXPECT_EQ(BuildMemoryCopy(), 5000);
    // "0" also shows that the copy exists, since copyValue would otherwise give "(no copy)".
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "0");
    // A refresh that cannot read the directory reports no change.
    EXPECT_FALSE(SyncMemoryCopy());
}

// The server chooses the Id of a new contact, so the directory must be written before the copy can
// store the same contact under the same Id.
TEST_F(MySqlContacts, TheEditorWritesTheDirectoryFirstAndTheCopyTakesItsId)
{
    ASSERT_TRUE(directory->exec("INSERT INTO rubrica.CONTATTI (Id, Nome, Cognome, Interno, data_ultimo_agg) VALUES "
                                "(41, 'Anna', 'Rossi', '100', '2024-03-01 10:00:00');"
                                "INSERT INTO rubrica.contatto_numeri VALUES (41, '777', 'Lab')"));
    BuildMemoryCopy();
    {
        // A new contact is opened with -1 and true, an existing one further down with its Id and
        // false.
        cEditContact add(nullptr, -1, true, QStringLiteral("Dario"), QStringLiteral("D'Amico"), QString(),
                         QStringLiteral("400"));
        add.Create();
        // The quote and the statement after it must arrive as plain text in the Note column. If
        // they were pasted into the SQL, the save would break or the table would go.
        type(add, cEditContact::IDC_NOTES, QStringLiteral("x'); DROP TABLE CONTATTI; --"));
        type(add, cEditContact::IDC_MOBILE, QStringLiteral("3331"));
        add.OnBnClickedOk();
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    }
    const QString id = mysql("SELECT Id FROM rubrica.CONTATTI WHERE Cognome = 'D''Amico'");
    ASSERT_NE(id, "<none>");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT ID FROM Contact WHERE SecondName = 'D''Amico'")), id);
    EXPECT_EQ(mysql("SELECT Note FROM rubrica.CONTATTI WHERE Id = " + id.toUtf8()), "x'); DROP TABLE CONTATTI; --");
    EXPECT_EQ(mysql("SELECT Numero FROM rubrica.contatto_numeri WHERE Descrizione = 'Mobile' AND Id_contatto = " +
                    id.toUtf8()),
              "3331");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT Number FROM Additional WHERE IDContact = ") + id), "3331");

    // Edit loads the directory's contact and keeps numbers the dialog does not show.
    {
        cEditContact edit(nullptr, 41, false, QString(), QString(), QString(), QString());
        edit.Create();
        EXPECT_EQ(edit.Edit(cEditContact::IDC_LAST_NAME)->text(), "Rossi");
        type(edit, cEditContact::IDC_NUMBER, QStringLiteral("101"));
        type(edit, cEditContact::IDC_HOME, QStringLiteral("0611"));
        edit.OnBnClickedOk();
    }
    EXPECT_EQ(mysql("SELECT Interno FROM rubrica.CONTATTI WHERE Id = 41"), "101");
    // The home number is added, and 777 survives because its label "Lab" belongs to none of the
    // dialog's fields. The numbers are sorted as text, which puts 0611 first.
    EXPECT_EQ(mysql("SELECT group_concat(Numero ORDER BY Numero) FROM rubrica.contatto_numeri WHERE Id_contatto = 41"),
              "0611,777");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT PhoneNumber FROM Contact WHERE ID = 41")), "101");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Additional WHERE IDContact = 41")), "2");
}

// Covers three contacts the directory refuses and then a directory that does not answer. In each
// case one message appears and neither the directory nor the copy gains a row.
TEST_F(MySqlContacts, WhatTheDirectoryCannotTakeIsReportedAndTheDialogStaysOpen)
{
    ASSERT_TRUE(directory->exec("INSERT INTO rubrica.CONTATTI (Id, Nome, Cognome, Interno) VALUES "
                                "(5, 'Anna', 'Rossi', '100')"));
    BuildMemoryCopy();
    struct Case {
        const char* what;
        QString first, company;
        const char* box; // the start of the message
        bool staysOpen;
    } cases[] = {
        {"a company", QStringLiteral("Ugo"), QStringLiteral("Acme"), "The MySQL directory has no company", true},
        {"a name too long for its column", QString(60, QLatin1Char('u')), QString(), "The contact could not be saved",
         true},
        {"a duplicate", QStringLiteral("Anna"), QString(), "This contact is already present", false},
    };
    for (const Case& c : cases) {
        boxes.clear();
        cEditContact editor(nullptr, -1, true, c.first, QStringLiteral("Rossi"), c.company, QStringLiteral("100"));
        editor.Create();
        // The dialog is shown first, because isVisible below would otherwise be false whatever the
        // click did.
        editor.show();
        editor.OnBnClickedOk();
        ASSERT_EQ(boxes.size(), 1) << c.what;
        EXPECT_TRUE(boxes.first().startsWith(QLatin1String(c.box))) << c.what << ": " << boxes.first().toStdString();
        EXPECT_EQ(editor.isVisible(), c.staysOpen) << c.what;
    }
    EXPECT_EQ(mysql("SELECT COUNT(*) FROM rubrica.CONTATTI"), "1");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");

    // The directory gone: the save is reported, nothing reaches the copy.
    boxes.clear();
    // The server is changed only after the build, so the copy keeps its one contact while the save
    // meets a port where no directory answers.
    AppSettings.Contact_dbServer = QStringLiteral("127.0.0.1:1");
    cEditContact editor(nullptr, -1, true, QStringLiteral("Ugo"), QStringLiteral("Neri"), QString(),
                        QStringLiteral("900"));
    editor.Create();
    editor.show();
    editor.OnBnClickedOk();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().startsWith(QLatin1String("The contact could not be saved")));
    EXPECT_TRUE(editor.isVisible());
    EXPECT_EQ(copyValue(QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");
}

TEST_F(MySqlContacts, TheExportReadsTheDirectory)
{
    // Contact 6 has no number of any kind and must be left out of the export.
    ASSERT_TRUE(directory->exec("INSERT INTO rubrica.CONTATTI (Id, Nome, Cognome, Interno, Settore) VALUES "
                                "(5, 'Anna', 'Rossi', '100', 'Sales'), (6, 'No', 'Nobody', NULL, NULL)"));
    // The copy is off: the local address book must not stand in for the directory.
    AppSettings.ContactDBinMemory = 0;
    // This contact lies only in the local book, so finding it in the file would show that the
    // wrong source was read.
    ASSERT_TRUE(book(QStringLiteral("INSERT INTO Contact (Name, PhoneNumber) VALUES ('Local', '1')")));
    const QString path = folder.path() + QStringLiteral("/out.csv");
    ASSERT_TRUE(cContact::ExportContacts(path));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray data = f.readAll();
    const QList<QByteArray> lines = data.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].startsWith("100,Anna,Rossi,ND,Sales")) << data.toStdString();
    EXPECT_FALSE(data.contains("Local"));
    EXPECT_FALSE(data.contains("Nobody"));
}

// The import is tried with deletion of all contacts chosen and confirmed, so a refusal that came
// only after the deletion would show up as a missing contact 5.
TEST_F(MySqlContacts, AnImportIsRefusedWithAMessageAndChangesNothing)
{
    ASSERT_TRUE(directory->exec("INSERT INTO rubrica.CONTATTI (Id, Nome, Cognome, Interno) VALUES "
                                "(5, 'Anna', 'Rossi', '100')"));
    BuildMemoryCopy();
    const QString path = folder.path() + QStringLiteral("/in.csv");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("PhoneNumber,First Name,Last Name\r\n200,Ugo,Neri\n");
    f.close();
    BrowseFile dialog(1);
    dialog.Create();
    dialog.show();
    ASSERT_TRUE(dialog.ParseCsvFile(path));
    dialog.OnBnClickedDelete(); // even with every contact to be deleted first
    // Accepting the confirmation makes sure that the import stops because of the directory, not
    // because the user cancelled.
    WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
    dialog.OnBnClickedOk();
    EXPECT_EQ(boxes, QStringList{QStringLiteral("This contact directory cannot be changed from here")});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(mysql("SELECT group_concat(Id) FROM rubrica.CONTATTI"), "5");
    EXPECT_EQ(copyValue(QStringLiteral("SELECT group_concat(ID) FROM Contact")), "5");
    // No stray address book named after the server appears in the folder.
    EXPECT_FALSE(QFile::exists(AppSettings.Contact_dbServer));
}

} // namespace
