// The contacts tab over the SQL Server source, in the real main window: the
// directory is a SQLite file behind an ODBC data source (the SQLite ODBC
// driver standing in for the SQL Server driver). The list shows and searches
// the directory's contacts, a long fill shows its progress box while the
// window goes on working, and delete and the editor write the directory.
#include "OdbcSourceSupport.h"

#include "common/WhenModal.h"
#include "contacts/BrowseFile.h"
#include "console/FaceTestSupport.h"
#include "contacts/ContactListModel.h"
#include "contacts/ContactMemoryCopy.h"
#include "contacts/cContact.h"
#include "contacts/cEditContact.h"
#include "controls/MessageAlert.h"
#include "controls/MessageProgressBar.h"
#include "foundation/AppLog.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>

namespace {

class SqlServerSource : public FaceWindowTest {
protected:
    void SetUp() override
    {
        FaceWindowTest::SetUp();
        ASSERT_TRUE(directory.exec("INSERT INTO Contact (ID, Name, SecondName, Company, PhoneNumber, Department) VALUES "
                                   "(7, 'Anna', 'Rossi', 'Acme', '0301', 'Sales'), "
                                   "(8, NULL, 'Rossini', NULL, '0302', NULL), "
                                   "(9, 'Bruno', 'Verdi', 'Beta', '0303', NULL), "
                                   "(10, 'Nonumber', 'Rota', NULL, NULL, NULL)"));
        folder.setSetting(QStringLiteral("Contact_dbType"), QStringLiteral("sqlserver"));
        folder.setSetting(QStringLiteral("Contact_dbServer"), QStringLiteral("Directory"));
        folder.setSetting(QStringLiteral("Contact_dbCatalog"), directory.file());
        folder.setSetting(QStringLiteral("ContactDBinMemory"), QStringLiteral("0"));
        folder.setSetting(QStringLiteral("Contact_EnableEdit"), QStringLiteral("1"));
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
    }
    void TearDown() override
    {
        SetAppLogHook({});
        FaceWindowTest::TearDown();
    }
    void startOnContacts()
    {
        start();
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        ASSERT_NE(contactTab, nullptr);
        dlg->ShowView(VIEW_CONTACT);
        search = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_SEARCH_NAME));
        ASSERT_NE(search, nullptr);
    }
    QStringList rows() const
    {
        QStringList out;
        for (int r = 0; r < contactTab->RowCount(); ++r)
            out << contactTab->Model()->Row(r)->cells.join(QLatin1Char('|'));
        return out;
    }
    void select(int row)
    {
        contactTab->List()->selectRow(row);
        contactTab->UpdateEditButtons();
    }

    OdbcDirectory directory;
    QStringList logs;
    QLineEdit* search = nullptr;
};

} // namespace

TEST_F(SqlServerSource, TypingFindsTheDirectorysContacts)
{
    startOnContacts();
    // All contacts with a number, by last name; the department column stays
    // empty, a contact without a first name is listed.
    EXPECT_EQ(rows(), (QStringList{"Rossi|Anna||0301", "Rossini|||0302", "Verdi|Bruno||0303"}));
    EXPECT_TRUE(logs.contains(QStringLiteral("FillList: Some Null Field in Contact Database, tupla not valid")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Contact DB: DB Opened")));

    QTest::keyClicks(search, QStringLiteral("ross"));
    EXPECT_EQ(rows(), (QStringList{"Rossi|Anna||0301", "Rossini|||0302"}));
    // Typed text is a value, never SQL.
    search->setText(QStringLiteral("x' OR '1'='1"));
    EXPECT_TRUE(rows().isEmpty());
    search->setText(QStringLiteral("br"));
    EXPECT_EQ(rows(), QStringList{"Verdi|Bruno||0303"});
    contactTab->List()->selectRow(0);
    EXPECT_EQ(dialNumber, "0303");

    // Sorting by first name, descending on the second click.
    contactTab->ResetSearch();
    contactTab->OnColumnClick(2);
    contactTab->OnColumnClick(2);
    EXPECT_EQ(rows().first(), "Verdi|Bruno||0303");
    EXPECT_FALSE(logs.join('\n').contains(QStringLiteral("Error:")));
}

TEST_F(SqlServerSource, ALongFillShowsItsProgressAndTheWindowKeepsWorking)
{
    QString values;
    for (int i = 0; i < 1500; ++i)
        values += QStringLiteral("%1('N%2', 'Z%2', '9%2')").arg(i ? "," : "").arg(i, 4, 10, QLatin1Char('0'));
    ASSERT_TRUE(directory.exec(QStringLiteral("INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES ") + values));
    folder.setSetting(QStringLiteral("MaxContacts"), QStringLiteral("1200"));
    startOnContacts();
    // 1200 rows read; the one without a number among them is not listed.
    ASSERT_EQ(contactTab->RowCount(), 1199);

    // While the fill runs the window's events go on; the operator types on.
    int boxMaximum = -1;
    bool typed = false;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<MessageProgressBar*>(w); box && box->isVisible()) {
                boxMaximum = box->ProgressBar()->maximum();
                if (!typed) {
                    typed = true;
                    QTest::keyClicks(search, QStringLiteral("z00"));
                }
            }
    });
    watcher.start(0);
    contactTab->ResetSearch();
    watcher.stop();
    EXPECT_EQ(boxMaximum, 1200); // the count, up to the cap
    ASSERT_TRUE(typed);
    // The text typed during the fill was searched once it ended.
    EXPECT_EQ(search->text(), "z00");
    EXPECT_EQ(contactTab->RowCount(), 100);
    for (QWidget* w : QApplication::topLevelWidgets())
        EXPECT_FALSE(qobject_cast<MessageProgressBar*>(w) && w->isVisible());
}

TEST_F(SqlServerSource, DeleteRemovesTheContactFromTheDirectory)
{
    startOnContacts();
    select(0);
    WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
    contactTab->OnBnClickedDelete();
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ID = 7")), "0");
    EXPECT_EQ(rows(), (QStringList{"Rossini|||0302", "Verdi|Bruno||0303"}));

    // A directory that refuses the delete: logged and told, the row stays.
    ASSERT_TRUE(directory.exec("CREATE TRIGGER keep BEFORE DELETE ON Contact BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    select(0);
    WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
    contactTab->OnBnClickedDelete();
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ID = 8")), "1");
    EXPECT_TRUE(boxes.contains(QStringLiteral("Exec failed deleting contact in Contact Database")));
    EXPECT_TRUE(logs.join('\n').contains(QStringLiteral("OnBnClickedDelete: Error:\nCode = ")));
}

TEST_F(SqlServerSource, TheEditorReadsAndWritesTheDirectory)
{
    startOnContacts();
    // Edit: the directory's row is loaded and written back.
    select(0);
    bool loaded = false;
    WhenModalDialog<cEditContact>([&](cEditContact* e) {
        loaded = e->Edit(cEditContact::IDC_FIRST_NAME)->text() == "Anna" &&
                 e->Edit(cEditContact::IDC_DEPARTMENT)->text() == "Sales";
        e->Edit(cEditContact::IDC_COMPANY)->setText(QStringLiteral("Acme Ltd"));
        e->Edit(cEditContact::IDC_NOTES)->setText(QStringLiteral("Call after 10"));
        e->OnBnClickedOk();
    });
    contactTab->OnBnClickedEdit();
    EXPECT_TRUE(loaded);
    EXPECT_EQ(directory.query(QStringLiteral("SELECT Company || '/' || Department FROM Contact WHERE ID = 7")),
              "Acme Ltd/Sales");
    // The directory has no Notes column: the operator is told.
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("Notes"))) << boxes.first().toStdString();

    // Add: a duplicate is refused, a new contact is written.
    const auto add = [this](const QString& name, const QString& number) {
        WhenModalDialog<cEditContact>([=](cEditContact* e) {
            e->Edit(cEditContact::IDC_FIRST_NAME)->setText(name);
            e->Edit(cEditContact::IDC_LAST_NAME)->setText(QStringLiteral("Verdi"));
            e->Edit(cEditContact::IDC_COMPANY)->setText(QStringLiteral("Beta"));
            e->Edit(cEditContact::IDC_NUMBER)->setText(number);
            e->OnBnClickedOk();
        });
        contactTab->OnBnClickedAdd();
    };
    boxes.clear();
    add(QStringLiteral("Bruno"), QStringLiteral("0303"));
    EXPECT_EQ(boxes, QStringList{"This contact is already present"});
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact")), "4");
    add(QStringLiteral("Carla"), QStringLiteral("0304"));
    EXPECT_EQ(directory.query(QStringLiteral("SELECT PhoneNumber FROM Contact WHERE Name = 'Carla'")), "0304");
    EXPECT_TRUE(rows().contains(QStringLiteral("Verdi|Carla||0304")));

    // A write the directory refuses is told and the dialog stays open.
    ASSERT_TRUE(directory.exec("CREATE TRIGGER keep BEFORE UPDATE ON Contact BEGIN SELECT RAISE(ABORT, 'kept'); END"));
    boxes.clear();
    select(0);
    bool stayedOpen = false;
    WhenModalDialog<cEditContact>([&](cEditContact* e) {
        e->Edit(cEditContact::IDC_COMPANY)->setText(QStringLiteral("Other"));
        e->OnBnClickedOk();
        stayedOpen = e->isVisible();
        e->EndDialog(IDCANCEL);
    });
    contactTab->OnBnClickedEdit();
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(boxes, QStringList{"The contact could not be saved"});
    EXPECT_EQ(directory.query(QStringLiteral("SELECT Company FROM Contact WHERE ID = 7")), "Acme Ltd");
}

TEST_F(SqlServerSource, NotesAndExtraNumbersReachADirectoryWithTheAddressBooksColumns)
{
    OdbcDirectory full(OdbcDirectory::kFullTable);
    ASSERT_TRUE(full.exec("INSERT INTO Contact (ID, Name, SecondName, PhoneNumber, AdditionalLabel5, AdditionalNumber5)"
                          " VALUES (3, 'Anna', 'Rossi', '0301', 'Lab', '555')"));
    folder.setSetting(QStringLiteral("Contact_dbCatalog"), full.file());
    startOnContacts();
    ASSERT_EQ(contactTab->RowCount(), 1);
    select(0);
    const QString notes(3000, QLatin1Char('n'));
    WhenModalDialog<cEditContact>([&](cEditContact* e) {
        e->Edit(cEditContact::IDC_NOTES)->setText(notes);
        e->Edit(cEditContact::IDC_MOBILE)->setText(QStringLiteral("333"));
        e->OnBnClickedOk();
    });
    contactTab->OnBnClickedEdit();
    EXPECT_TRUE(boxes.isEmpty()) << boxes.join('\n').toStdString();
    EXPECT_EQ(full.query(QStringLiteral("SELECT length(Notes) FROM Contact WHERE ID = 3")), "3000");
    EXPECT_EQ(full.query(QStringLiteral("SELECT AdditionalNumber1 FROM Contact WHERE ID = 3")), "333");
    // What the dialog does not show is kept.
    EXPECT_EQ(full.query(QStringLiteral("SELECT AdditionalLabel5 || AdditionalNumber5 FROM Contact WHERE ID = 3")),
              "Lab555");
}

TEST_F(SqlServerSource, AddCountsTheDirectorysContactsAgainstTheCap)
{
    // Four contacts in the directory, three of them listed.
    folder.setSetting(QStringLiteral("MaxContacts"), QStringLiteral("4"));
    startOnContacts();
    ASSERT_EQ(contactTab->RowCount(), 3);
    bool opened = false;
    // Closes an editor that opens; gone at the end of the scope.
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&opened] {
        if (auto* e = qobject_cast<cEditContact*>(QApplication::activeModalWidget())) {
            opened = true;
            e->EndDialog(IDCANCEL);
        }
    });
    watcher.start(5);
    contactTab->OnBnClickedAdd();
    EXPECT_FALSE(opened);
    EXPECT_EQ(boxes, QStringList{"Overload Contact list capacity"});
}

TEST_F(SqlServerSource, ExportReadsTheDirectoryAndImportReplacesItInOneTransaction)
{
    startOnContacts();
    QTemporaryDir files;
    const QString csv = QDir(files.path()).filePath(QStringLiteral("contacts.csv"));
    cContact::SetSaveFileChooser([csv](QWidget*, const QString&) { return csv; });
    contactTab->OnBnClickedExport();
    cContact::SetSaveFileChooser({});
    QFile exported(csv);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    const QByteArray text = exported.readAll();
    // The directory's three contacts with a number, not the address book's.
    EXPECT_EQ(text.count('\n'), 4) << text.toStdString();
    EXPECT_TRUE(text.contains("0301,Anna,Rossi,Acme,Sales")) << text.toStdString();

    // A row the directory refuses leaves it as it was.
    ASSERT_TRUE(directory.exec("CREATE TRIGGER refuse BEFORE INSERT ON Contact WHEN NEW.PhoneNumber = '0302' "
                               "BEGIN SELECT RAISE(ABORT, 'no'); END"));
    const auto import = [&](const QString& path) {
        BrowseFile::SetOpenFileChooser([path](QWidget*) { return path; });
        WhenModalDialog<BrowseFile>([](BrowseFile* dialog) {
            dialog->OnBnClickedBrowse();
            dialog->OnBnClickedDelete();
            WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
            dialog->OnBnClickedOk();
            if (dialog->isVisible())
                dialog->EndDialog(IDCANCEL);
        });
        contactTab->OnBnClickedImport();
        BrowseFile::SetOpenFileChooser({});
    };
    boxes.clear();
    import(csv);
    EXPECT_EQ(boxes, QStringList{"The contacts could not be imported: the directory is unchanged"});
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact")), "4");

    // Without the trigger the file replaces the directory; its notes have no
    // column there and the operator is told.
    ASSERT_TRUE(directory.exec("DROP TRIGGER refuse"));
    QFile withNotes(csv);
    ASSERT_TRUE(withNotes.open(QIODevice::Append));
    withNotes.write("0309,Nora,Neri,,,,Keep this\n");
    withNotes.close();
    boxes.clear();
    import(csv);
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact")), "4");
    EXPECT_EQ(directory.query(QStringLiteral("SELECT group_concat(Name, '/') FROM (SELECT Name FROM Contact "
                                             "WHERE Name <> '' ORDER BY Name)")),
              "Anna/Bruno/Nora");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes.first().contains(QStringLiteral("Notes"))) << boxes.first().toStdString();
    EXPECT_EQ(contactTab->RowCount(), 4);
}

TEST_F(SqlServerSource, WithTheCopyOnTypingFindsTheDirectorysContactsAndTheRefreshFollowsIt)
{
    folder.setSetting(QStringLiteral("ContactDBinMemory"), QStringLiteral("1"));
    folder.setSetting(QStringLiteral("UpdateIntervalContactDBinMemory"), QStringLiteral("30"));
    startOnContacts();
    contactTab->OnTimer(cContact::IDT_CONTACT_COPY); // the copy the tab builds 10 s after start
    ASSERT_NE(ContactMemoryCopy(), nullptr);
    logs.clear();
    const auto ids = [this] {
        QList<qint64> out;
        for (int r = 0; r < contactTab->RowCount(); ++r)
            out << contactTab->RowId(r);
        return out;
    };
    QTest::keyClicks(search, QStringLiteral("ross"));
    EXPECT_EQ(ids(), (QList<qint64>{7, 8}));
    // The search ran on the copy, not on the directory.
    EXPECT_FALSE(logs.contains(QStringLiteral("Contact DB: DB Opened")));
    contactTab->List()->selectRow(0);
    EXPECT_EQ(dialNumber, "0301");

    // The refresh brings the directory's changes and deletions.
    ASSERT_TRUE(directory.exec("UPDATE Contact SET SecondName = 'Rossetti' WHERE ID = 9; DELETE FROM Contact WHERE "
                               "ID = 7"));
    contactTab->OnTimer(cContact::IDT_CONTACT_SYNC);
    search->clear();
    QTest::keyClicks(search, QStringLiteral("ross"));
    EXPECT_EQ(ids(), (QList<qint64>{9, 8}));
    EXPECT_TRUE(contactTab->Model()->Row(0)->cells.contains(QStringLiteral("Rossetti")));

    // Delete reaches the directory and the copy under the same ID; the
    // next refresh agrees.
    select(1);
    WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
    contactTab->OnBnClickedDelete();
    EXPECT_EQ(directory.query(QStringLiteral("SELECT COUNT(*) FROM Contact WHERE ID = 8")), "0");
    search->setText(QStringLiteral("ross"));
    EXPECT_EQ(ids(), QList<qint64>{9});
    contactTab->OnTimer(cContact::IDT_CONTACT_SYNC);
    search->setText(QStringLiteral("rossetti"));
    EXPECT_EQ(ids(), QList<qint64>{9});
}
