// The contacts tab of the real main window with its contacts in a MySQL
// directory (MariaDB) or an LDAP directory (slapd): the operator types, the
// list shows the directory's contacts, and a delete reaches the directory.
#include "console/FaceTestSupport.h"

#include "MySqlDirectory.h"
#include "common/SlapdRunner.h"
#include "common/WhenModal.h"
#include "contacts/ContactListModel.h"
#include "contacts/cContact.h"
#include "controls/CGdipButton.h"
#include "controls/MessageAlert.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>

namespace {

// The console is pointed at a running directory server, a name is typed into the search, and the
// list, the buttons and, for MySQL, the directory's own tables are read afterwards. The server
// must be up first because its address and login go into the settings, and these are written
// before the console starts. The copy is built before the typing, so the search works on contacts
// already taken from the directory.
class ContactSourcesEndToEnd : public FaceWindowTest {
protected:
    void useDirectory(const QString& type, const QString& server, const QString& catalog, const QString& user,
                      const QString& password)
    {
        folder.setSetting(QStringLiteral("Contact_dbType"), type);
        folder.setSetting(QStringLiteral("Contact_dbServer"), server);
        folder.setSetting(QStringLiteral("Contact_dbCatalog"), catalog);
        folder.setSetting(QStringLiteral("Contact_dbUsername"), user);
        folder.setSetting(QStringLiteral("Contact_dbPassword"), password);
        // Editing is switched on for both kinds of directory, so disabled buttons on an LDAP entry
        // come from the entry and not from this setting.
        folder.setSetting(QStringLiteral("Contact_EnableEdit"), QStringLiteral("1"));
    }
    // Starts the console, builds the copy as the tab's timer does 10 s after
    // start, shows the Contact view and types into the name search.
    QLineEdit* startAndType(const QString& text)
    {
        start();
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        // A fatal assertion cannot be used in a function that returns a value, so a missing tab or
        // search field comes back as null for the caller to assert on.
        if (!contactTab)
            return nullptr;
        // The build is over when this call returns, so the keys typed below meet a filled copy.
        contactTab->OnTimer(cContact::IDT_CONTACT_COPY);
        dlg->ShowView(VIEW_CONTACT);
        auto* search = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_SEARCH_NAME));
        if (search)
            QTest::keyClicks(search, text);
        return search;
    }
};

TEST_F(ContactSourcesEndToEnd, TypingFindsAMySqlContactAndDeleteReachesTheDirectory)
{
    MySqlDirectory directory;
    ASSERT_TRUE(directory.start()) << directory.server.output().toStdString();
    // Only Anna has an extra number, and Bruno is there to outlive the delete: the later total of
    // 1 shows that it took contact 12 and no more.
    ASSERT_TRUE(directory.exec("INSERT INTO rubrica.CONTATTI (Id, Nome, Cognome, Interno, data_ultimo_agg) VALUES "
                               "(12, 'Anna', 'Rossini', '120', '2024-03-01 10:00:00'),"
                               "(13, 'Bruno', 'Verdi', '130', '2024-03-01 10:00:00');"
                               "INSERT INTO rubrica.contatto_numeri VALUES (12, '555', 'Fax')"));
    AppSettingsRecord s;
    directory.use(s);
    useDirectory(QStringLiteral("mysql"), s.Contact_dbServer, s.Contact_dbCatalog, s.Contact_dbUsername,
                 s.Contact_dbPassword);

    QLineEdit* search = startAndType(QStringLiteral("ross"));
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(contactTab->RowCount(), 1);
    EXPECT_EQ(contactTab->RowId(0), 12);
    EXPECT_EQ(contactTab->Model()->Row(0)->image, 0);

    // Selecting the row sets the number to dial and fills the table of extra numbers; Delete acts
    // on this row.
    contactTab->List()->selectRow(0);
    EXPECT_EQ(dialNumber, "120");
    EXPECT_EQ(contactTab->Numbers()->rowCount(), 1); // the extra number from contatto_numeri
    CGdipButton* remove = contactTab->Button(cContact::IDC_DELETE);
    ASSERT_EQ(remove->GetState(), 0);
    // Set up before the click, which waits inside the modal question until it is answered.
    WhenModalDialog<MessageAlert>([](MessageAlert* alert) { alert->EndDialog(IDOK); });
    click(remove);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(directory.value("SELECT COUNT(*) FROM rubrica.CONTATTI WHERE Id = 12"), "0");
    // The extra numbers sit in a table of their own, tied by Id_contatto, and have to go along
    // with their contact.
    EXPECT_EQ(directory.value("SELECT COUNT(*) FROM rubrica.contatto_numeri WHERE Id_contatto = 12"), "0");
    EXPECT_EQ(directory.value("SELECT COUNT(*) FROM rubrica.CONTATTI"), "1");
    EXPECT_EQ(contactTab->RowCount(), 0);

    // The refresh does not bring it back.
    contactTab->OnTimer(cContact::IDT_CONTACT_SYNC);
    // Clearing and retyping makes the search run again after the refresh; the old empty list would
    // prove nothing.
    search->clear();
    QTest::keyClicks(search, QStringLiteral("ross"));
    EXPECT_EQ(contactTab->RowCount(), 0);
}

TEST_F(ContactSourcesEndToEnd, TheLdapSourceListsTheDirectoryEntries)
{
    SlapdRunner slapd;
    ASSERT_TRUE(slapd.start(SlapdRunner::People(12), QStringLiteral("adminpw"), false, true))
        << slapd.error().toStdString();
    useDirectory(QStringLiteral("ldap"), QStringLiteral("127.0.0.1:%1").arg(slapd.port()), SlapdRunner::baseDn(),
                 SlapdRunner::adminDn(), QStringLiteral("adminpw"));

    ASSERT_NE(startAndType(QStringLiteral("Surname1")), nullptr);
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join(QLatin1Char('|')).toStdString();
    // Surname1, Surname10, Surname11, Surname12.
    ASSERT_EQ(contactTab->RowCount(), 4);
    for (int row = 0; row < 4; ++row) {
        // Image 1 and an ID of at least 2000000000 mark an LDAP entry; the MySQL contact in the
        // other test has image 0 and keeps its directory ID, 12.
        EXPECT_EQ(contactTab->Model()->Row(row)->image, 1) << row;
        EXPECT_GE(contactTab->RowId(row), 2000000000) << row;
    }
    // The image number alone could stand for no picture, so the model is asked for the picture
    // itself.
    EXPECT_FALSE(contactTab->Model()->data(contactTab->Model()->index(0, 0), Qt::DecorationRole).isNull());
    // Directory entries are neither edited nor deleted from here.
    contactTab->List()->selectRow(0);
    EXPECT_EQ(dialNumber, "5001");
    // State 2 is disabled, where the MySQL contact had its Delete button at 0 under the same
    // editing setting.
    EXPECT_EQ(contactTab->Button(cContact::IDC_DELETE)->GetState(), 2);
    EXPECT_EQ(contactTab->Button(cContact::IDC_EDIT)->GetState(), 2);
}

} // namespace
