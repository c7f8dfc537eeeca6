// The contacts tab in the real main window, through Kamailio on loopback:
// the operator types a few letters, moves to the list and presses Enter, and
// the contact's phone rings.
#include "console/FaceTestSupport.h"

#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "contacts/CWebBrows.h"
#include "contacts/cContact.h"
#include "foundation/OperatorStatus.h"
#include "sipengine/SIPEngine.h"

#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QUdpSocket>

using namespace PortSIP;

namespace {

// The keyboard path is followed from the search field to a ringing phone, and Escape is shown not
// to hide a tab. For the call, the proxy must run and both the console's account and the second
// client, 300, must be registered before Enter is pressed, since the proxy finds the called phone
// by its registration. The account and the contacts are stored before the console starts. The
// account's local port comes from binding a UDP socket to port 0, which lets the system choose
// one, and is released when the socket goes out of scope.
int freeLoopbackPort()
{
    QUdpSocket socket;
    socket.bind(QHostAddress::LocalHost, 0);
    return socket.localPort();
}

class ContactsEndToEnd : public FaceWindowTest {};

TEST_F(ContactsEndToEnd, TypingAndEnterCallTheContactFound)
{
    KamailioRunner kamailio;
    ASSERT_TRUE(kamailio.start()) << kamailio.error();
    addAccount(QStringLiteral("Desk"), QStringLiteral("200"), kamailio.port(), freeLoopbackPort());
    ASSERT_TRUE(folder.exec(QStringLiteral("AddressBook.sqlite"),
                            QStringLiteral("INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES "
                                           "('Bob', 'Builder', '300'), ('Carol', 'Singer', '400')")));
    folder.setSetting(QStringLiteral("KeyboardMode_DNA"), QStringLiteral("1")); // the console's key commands
    start();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    operatorStatus = 0;
    // The registration completes while events are being processed, so the test pumps them until
    // the account is registered instead of checking once.
    ASSERT_TRUE(pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    SdkPeer bob;
    ASSERT_TRUE(bob.setUp("300", "", kamailio.port(), "Bob"));
    ASSERT_EQ(bob.registerAndWait(), SIP_REGISTER_SUCCESS) << kamailio.output();

    ASSERT_NE(contactTab, nullptr);
    contactTab->OnTimer(cContact::IDT_CONTACT_COPY); // the copy the tab builds 10 s after start
    dlg->ShowView(VIEW_CONTACT);
    EXPECT_EQ(contactTab->RowCount(), 0); // nothing typed, nothing listed
    auto* search = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_SEARCH_NAME));
    ASSERT_NE(search, nullptr);
    ASSERT_EQ(QApplication::focusWidget(), search);
    // "bui" occurs in Builder alone, so Carol stays out and the row selected later must be Bob's.
    QTest::keyClicks(search, QStringLiteral("bui"));
    ASSERT_EQ(contactTab->RowCount(), 1);

    // Escape in the tab leaves it on screen.
    QTest::keyClick(search, Qt::Key_Escape);
    EXPECT_TRUE(contactTab->isVisible());
    // The focus is put back so that Down leaves from the search field, whatever Escape did to it.
    search->setFocus();

    QTest::keyClick(search, Qt::Key_Down);
    QTableView* list = contactTab->List();
    ASSERT_EQ(QApplication::focusWidget(), list);
    // Selecting only prepares the number; it is Enter that dials it.
    list->selectRow(0);
    EXPECT_EQ(dialNumber, "300");
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(lastDialledNumber, "300");
    // The number dialled shows the console's side alone. The incoming call at the second client
    // shows that it went through the proxy.
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_INCOMING).has_value()) << kamailio.output();
}

TEST_F(ContactsEndToEnd, EscapeInATabLeavesItOnScreen)
{
    start();
    dlg->show();
    QApplication::setActiveWindow(dlg.get());
    ASSERT_NE(browserTab, nullptr);
    dlg->ShowView(VIEW_BROWSER);
    ASSERT_TRUE(browserTab->isVisible());
    browserTab->setFocus();
    // An Escape that a widget does not take goes on to its parent, and a QDialog answers it by
    // hiding, which would leave the view empty.
    QTest::keyClick(browserTab, Qt::Key_Escape);
    EXPECT_TRUE(browserTab->isVisible());

    dlg->ShowView(VIEW_CONTACT);
    QWidget* list = contactTab->GetDlgItem(cContact::IDC_CONTACT_LIST);
    ASSERT_NE(list, nullptr);
    // The list is tried as well, because the key starts from another widget there than in the
    // search field.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(contactTab->isVisible());
}

} // namespace
