// The contacts tab's context menu and Add's cap, in the real main window over
// the local address book: the menu offers what the selected row allows and
// its commands act; Add and a new contact from a caller are refused once the
// source holds MaxContacts contacts, whatever the list shows.
#include "common/WhenModal.h"
#include "console/FaceTestSupport.h"
#include "contacts/ContactListModel.h"
#include "contacts/cContact.h"
#include "contacts/cEditContact.h"
#include "controls/MessageAlert.h"
#include "foundation/TranslatedTexts.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>

namespace {

class ContactsMenu : public FaceWindowTest {
protected:
    void SetUp() override
    {
        FaceWindowTest::SetUp();
        ASSERT_TRUE(folder.exec(QStringLiteral("AddressBook.sqlite"),
                                QStringLiteral("INSERT INTO Contact (ID, Name, SecondName, PhoneNumber, Source) VALUES "
                                               "(1, 'Anna', 'Rossi', '100', 0), (2, 'Dir', 'Entry', '200', 1)")));
        folder.setSetting(QStringLiteral("ContactListDefaultEmpty"), QStringLiteral("0"));
    }
    void startOnContacts(const char* inMemory = "0")
    {
        folder.setSetting(QStringLiteral("ContactDBinMemory"), QString::fromLatin1(inMemory));
        start();
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        ASSERT_NE(contactTab, nullptr);
        contactTab->OnTimer(cContact::IDT_CONTACT_COPY); // the copy the tab builds 10 s after start
        dlg->ShowView(VIEW_CONTACT);
        ASSERT_EQ(contactTab->RowCount(), 2);
    }
    int rowOf(qint64 id) const
    {
        for (int r = 0; r < contactTab->RowCount(); ++r)
            if (contactTab->RowId(r) == id)
                return r;
        return -1;
    }
    // Right-clicks the row of that ID (none: below the rows) and returns the
    // menu's texts; act picks a command while the menu is open.
    QStringList rightClick(qint64 id, const QString& pick = QString())
    {
        QTableView* list = contactTab->List();
        QPoint at(list->viewport()->width() / 2, list->viewport()->height() - 5);
        if (id >= 0) {
            list->selectRow(rowOf(id));
            at = list->visualRect(contactTab->Model()->index(rowOf(id), 1)).center();
        }
        QStringList texts;
        auto* watcher = new QTimer;
        QObject::connect(watcher, &QTimer::timeout, [&texts, pick, watcher] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            watcher->stop();
            QAction* chosen = nullptr;
            for (QAction* a : menu->actions()) {
                texts << a->text();
                if (a->text() == pick)
                    chosen = a;
            }
            // As a click does: the menu closes, then the command runs.
            menu->close();
            if (chosen)
                chosen->trigger();
        });
        watcher->start(0);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        QCoreApplication::processEvents();
        delete watcher;
        return texts;
    }
};

} // namespace

TEST_F(ContactsMenu, TheMenuOffersWhatTheSelectedRowAllowsAndItsCommandsAct)
{
    folder.setSetting(QStringLiteral("Contact_EnableEdit"), QStringLiteral("1"));
    startOnContacts();
    const TranslatedTextsRecord& t = TranslatedTexts;
    // A contact of the source: add, edit, delete; an LDAP entry: add only.
    EXPECT_EQ(rightClick(2), QStringList{t.t_add});
    EXPECT_EQ(rightClick(1), (QStringList{t.t_add, t.t_edit, t.t_delete}));

    // Edit opens the editor on that contact.
    QString edited;
    WhenModalDialog<cEditContact>([&edited](cEditContact* e) {
        edited = e->Edit(cEditContact::IDC_LAST_NAME)->text();
        e->EndDialog(IDCANCEL);
    });
    rightClick(1, t.t_edit);
    EXPECT_EQ(edited, "Rossi");

    // Delete asks, then removes the contact from the book.
    WhenModalDialog<MessageAlert>([](MessageAlert* confirm) { confirm->EndDialog(IDOK); });
    rightClick(1, t.t_delete);
    EXPECT_EQ(folder.query(QStringLiteral("AddressBook.sqlite"), QStringLiteral("SELECT COUNT(*) FROM Contact")), "1");
    EXPECT_EQ(contactTab->RowCount(), 1);

    // Add opens the editor in add mode.
    bool adding = false;
    WhenModalDialog<cEditContact>([&adding](cEditContact* e) {
        adding = e->windowTitle() == TranslatedTexts.t_edit_contact_add;
        e->EndDialog(IDCANCEL);
    });
    rightClick(-1, t.t_add);
    EXPECT_TRUE(adding);
}

TEST_F(ContactsMenu, WithoutEditingThereIsNoMenu)
{
    folder.setSetting(QStringLiteral("Contact_EnableEdit"), QStringLiteral("0"));
    startOnContacts();
    EXPECT_TRUE(rightClick(1).isEmpty());
}

TEST_F(ContactsMenu, AddIsRefusedOnceTheSourceHoldsMaxContacts)
{
    for (const char* inMemory : {"0", "1"}) {
        SCOPED_TRACE(inMemory);
        folder.setSetting(QStringLiteral("MaxContacts"), QStringLiteral("2"));
        folder.setSetting(QStringLiteral("Contact_EnableEdit"), QStringLiteral("1"));
        startOnContacts(inMemory);
        // The search shows one row; the source holds two.
        QTest::keyClicks(qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_SEARCH_NAME)),
                         QStringLiteral("ross"));
        ASSERT_EQ(contactTab->RowCount(), 1);
        boxes.clear();
        bool opened = false;
        {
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
            contactTab->NewContact(QStringLiteral("Carla"), QString(), QString(), QStringLiteral("300"));
            EXPECT_FALSE(opened);
            EXPECT_EQ(boxes, (QStringList{"Overload Contact list capacity", "Overload Contact List capacity"}));
        }

        // One place left: the editor opens.
        dlg->OnClose();
        dlg.reset();
        shutdownStarted = false;
        windowPlaced = false;
        folder.setSetting(QStringLiteral("MaxContacts"), QStringLiteral("3"));
        startOnContacts(inMemory);
        WhenModalDialog<cEditContact>([&opened](cEditContact* e) {
            opened = true;
            e->EndDialog(IDCANCEL);
        });
        boxes.clear();
        contactTab->OnBnClickedAdd();
        EXPECT_TRUE(opened) << boxes.join('\n').toStdString();
        dlg->OnClose();
        dlg.reset();
        shutdownStarted = false;
        windowPlaced = false;
    }
}
