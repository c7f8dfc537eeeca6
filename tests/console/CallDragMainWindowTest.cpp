// Drag and drop of calls and the caller card in the real main window over
// the recording SDK: mouse presses, moves and releases on the line buttons,
// the drag timer driven directly, and the transfer the engine is asked for.
#include "HandsTestSupport.h"

#include "blf/CBlfLamp.h"
#include "blf/cBLFContainer.h"
#include "console/CallDrag.h"
#include "contacts/CWebBrows.h"
#include "platform/WebBrowserModule.h"
#include "contacts/cContact.h"
#include "contacts/cEditContact.h"
#include "common/WhenModal.h"
#include "foundation/BlfTypes.h"
#include "foundation/ConfigTables.h"
#include "foundation/OperatorStatus.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

namespace {

class CallDragWindow : public HandsWindowTest {
protected:
    void SetUp() override
    {
        HandsWindowTest::SetUp();
        ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                                QStringLiteral("INSERT INTO BLF (Label, Label2, Ext, MonitorAccountId, DialAccountId, "
                                               "MonitorMode, ShowExt, ShowLabel, GridPosX, GridPosY, GridBLFPageID) "
                                               "VALUES ('Front desk', '', '2 01', 0, 0, 0, 1, 1, 0, 0, -1)")));
        startRegistered();
        dlg->show();
        operatorStatus = 0;
        callOn(0, LINE_CONNECT);
        callOn(1, LINE_HOLD);
        settle();
    }
    void TearDown() override
    {
        operatorStatus = 0;
        HandsWindowTest::TearDown();
    }

    static QPoint centreOf(const QWidget* w) { return w->mapToGlobal(w->rect().center()); }

    // Presses line's button, moves dx sideways and dy down, runs the drag
    // timer once and releases over a screen point.
    void drag(int line, int dx, int dy, const QPoint& dropAt)
    {
        QWidget* source = dlg->LineButton(line);
        ASSERT_NE(source, nullptr);
        const QPoint press = source->rect().center();
        QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, press);
        QTest::mouseMove(source, press + QPoint(dx, dy));
        if (dlg->IsTimerArmed(IDT_DRAG_CALL))
            dlg->OnTimer(IDT_DRAG_CALL);
        dragged = callDragging;
        QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, source->mapFromGlobal(dropAt));
    }

    bool dragged = false;
};

} // namespace

TEST_F(CallDragWindow, LineOntoLineRunsTheAttendedTransferBetweenThem)
{
    drag(0, 11, 0, centreOf(dlg->LineButton(1)));
    EXPECT_TRUE(dragged);
    EXPECT_FALSE(callDragging);
    EXPECT_EQ(dropTargetLine, 1);
    ASSERT_EQ(sdk.count("attendedRefer"), 1) << logs.join('\n').toStdString();
    // The held call's session is replaced by the dragged one.
    EXPECT_EQ(sdk.lastArgs("attendedRefer").at(1), "10");
    EXPECT_EQ(sdk.lastArgs("attendedRefer").at(2), "11");
}

TEST_F(CallDragWindow, OnlyAConnectedOrHeldCallMovedSidewaysWhileAvailableIsDragged)
{
    // Straight down: no drag; the release away from the button clicks nothing.
    drag(0, 0, 30, centreOf(dlg->LineButton(1)));
    EXPECT_FALSE(dragged);
    // A ringing line never arms the drag.
    callOn(2, LINE_ALERT_IN);
    drag(2, 40, 0, centreOf(dlg->LineButton(1)));
    EXPECT_FALSE(dragged);
    // Not available: no drag.
    operatorStatus = 1;
    drag(0, 40, 0, centreOf(dlg->LineButton(1)));
    EXPECT_FALSE(dragged);
    EXPECT_EQ(sdk.count("attendedRefer"), 0);
    EXPECT_EQ(sdk.count("refer"), 0);

    // Dropped on its own button: nothing at all (not even the button's click).
    operatorStatus = 0;
    settle();
    drag(0, 11, 0, centreOf(dlg->LineButton(0)));
    EXPECT_TRUE(dragged);
    EXPECT_TRUE(sdk.calls.empty()) << sdk.names().front();
}

TEST_F(CallDragWindow, ADragEndsWithoutADropWhenTheWindowLosesTheMouse)
{
    QApplication::setActiveWindow(dlg.get());
    ASSERT_TRUE(dlg->isActiveWindow());
    QWidget* source = dlg->LineButton(0);
    const QPoint press = source->rect().center();
    QTest::mousePress(source, Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(source, press + QPoint(20, 0));
    dlg->OnTimer(IDT_DRAG_CALL);
    ASSERT_TRUE(callDragging);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);

    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other); // another window takes the mouse
    EXPECT_FALSE(callDragging);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseRelease(source, Qt::LeftButton, Qt::NoModifier, source->mapFromGlobal(centreOf(dlg->LineButton(1))));
    EXPECT_EQ(sdk.count("attendedRefer"), 0) << "no drop after the drag ended";
}

TEST_F(CallDragWindow, LineOntoALampTransfersToItsExtension)
{
    ASSERT_GE(blfRuntimeCount, 1);
    dlg->ShowView(VIEW_BLF);
    QWidget* lamp = blfContainer ? blfContainer->Lamp(0) : nullptr;
    ASSERT_NE(lamp, nullptr);
    ASSERT_TRUE(lamp->isVisible());
    drag(0, 11, 0, centreOf(lamp));
    EXPECT_TRUE(dragged);
    EXPECT_EQ(dropBlfIndex, 0);
    // "2 01" is no dial string: nothing is sent.
    EXPECT_EQ(sdk.count("refer"), 0);
    EXPECT_TRUE(loggedText(QStringLiteral("transferCall: Not a number to transfer to")));

    // Blind transfers configured: a REFER to the extension.
    AppSettings.SupportBlindTransfer = 1;
    BlfRuntimeTable[0].Ext = QStringLiteral("201");
    drag(0, 11, 0, centreOf(lamp));
    ASSERT_EQ(sdk.count("refer"), 1) << logs.join('\n').toStdString();
    EXPECT_EQ(sdk.lastArgs("refer").at(1), "10");
    EXPECT_EQ(sdk.lastArgs("refer").at(2), "sip:201@127.0.0.1");
}

TEST_F(CallDragWindow, LineOntoAContactRowTransfersToItsNumber)
{
    ASSERT_NE(contactTab, nullptr);
    ASSERT_TRUE(folder.exec(QStringLiteral("AddressBook.sqlite"),
                            QStringLiteral("INSERT INTO Contact (Name, SecondName, PhoneNumber) VALUES "
                                           "('Grace', 'Hopper', '0441234'), ('No', 'Empty', '')")));
    AppSettings.ContactListDefaultEmpty = 0;
    contactTab->OnTimer(cContact::IDT_CONTACT_COPY); // the in-memory copy, then the list
    dlg->ShowView(VIEW_CONTACT);
    ASSERT_TRUE(contactTab->isVisible());
    // The contact list of the contacts tab: the number in its last column.
    QTableView* list = contactTab->List();
    ASSERT_EQ(contactTab->RowCount(), 2);
    const auto rowOf = [list](const QString& lastName) {
        for (int r = 0; r < list->model()->rowCount(); ++r)
            if (list->model()->index(r, 1).data().toString() == lastName)
                return r;
        return -1;
    };
    const auto rowCentre = [list](int row) {
        return list->viewport()->mapToGlobal(list->visualRect(list->model()->index(row, 1)).center());
    };
    const int hopper = rowOf(QStringLiteral("Hopper")), empty = rowOf(QStringLiteral("Empty"));
    ASSERT_GE(hopper, 0);
    ASSERT_GE(empty, 0);

    {
        QWidget* under = dlg->ChildWindowFromPoint(dlg->mapFromGlobal(rowCentre(hopper)));
        ASSERT_EQ(under, list) << (under ? ::GetDlgCtrlID(under) : -1) << " tab " << contactTab->geometry().width()
                               << "x" << contactTab->geometry().height();
    }
    drag(0, 11, 0, rowCentre(empty)); // a row without a number
    EXPECT_TRUE(dragged);
    EXPECT_EQ(sdk.count("refer"), 0);

    // Without blind transfers the caller is parked while the number is called.
    AppSettings.SupportBlindTransfer = 0;
    drag(0, 11, 0, rowCentre(hopper));
    EXPECT_EQ(sdk.count("refer"), 0);
    EXPECT_EQ(sipLines[0].state, LINE_QUEUE);
    EXPECT_EQ(sipLines[0].transferMode, TRANSFER_PARKED);
    EXPECT_EQ(sipLines[0].transferTarget, "sip:0441234@127.0.0.1");
}

// The console with its browser tab enabled in the Tab table (the browser
// module taken from the private program folder).
class CallDragWindowWithBrowser : public CallDragWindow {
protected:
    void SetUp() override
    {
        WebBrowserModule::setProgramFolder(folder.path());
        ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                                QStringLiteral("UPDATE Tab SET Enabled = 1 WHERE Name = 'Browser'")));
        CallDragWindow::SetUp();
    }
    void TearDown() override
    {
        CallDragWindow::TearDown();
        WebBrowserModule::setProgramFolder(QString());
    }
};

TEST_F(CallDragWindowWithBrowser, CallerCardSearchesTheWebWithTheEncodedNumber)
{
    callOn(2, LINE_ALERT_IN, QStringLiteral("+41&x=1"));
    AppSettings.WebSearchEnabled = 1;
    AppSettings.WebSearchOpenTab = 1;
    AppSettings.WebSearchURL = QStringLiteral("https://find.example/?who=$&lang=en");
    ASSERT_NE(browserTab, nullptr);
    click(dlg->CardButton(2));
    EXPECT_EQ(browserTab->CurrentAddress(), "https://find.example/?who=%2B41%26x%3D1&lang=en");
    ASSERT_TRUE(tabBrowserEnabled);
    EXPECT_EQ(currentView, VIEW_BROWSER);
    EXPECT_EQ(tabEntries[currentTab].Type, TAB_BROWSER);
    // The tab shown brought the page view in, and it is on its way there.
    ASSERT_NE(browserTab->Browser(), nullptr) << browserTab->Notice().toStdString();
    EXPECT_TRUE(pumpUntil([] {
        return browserTab->Browser()->LocationURL().toString(QUrl::FullyEncoded) ==
               "https://find.example/?who=%2B41%26x%3D1&lang=en";
    })) << browserTab->Browser()->LocationURL().toString().toStdString();

    // With no enabled browser tab no view changes and every tab shows released.
    for (int i = 0; i < tabCount; ++i)
        if (tabEntries[i].Type == TAB_BROWSER)
            tabEntries[i].Enabled = false;
    currentView = VIEW_BLF;
    dlg->OpenCard(2);
    EXPECT_EQ(currentView, VIEW_BLF);
    for (int i = 0; i < tabCount; ++i)
        EXPECT_EQ(tabEntries[i].Active, 0) << i;

    // A free line has no card.
    browserTab->NavigateToURL(QStringLiteral("about:blank"));
    dlg->OpenCard(5);
    EXPECT_EQ(browserTab->CurrentAddress(), "about:blank");
}

TEST_F(CallDragWindow, CallerCardOfAnUnknownCallerShowsTheContacts)
{
    AppSettings.WebSearchEnabled = 0;
    callOn(2, LINE_ALERT_IN, QStringLiteral("0799999"));
    for (int i = 0; i < tabCount; ++i)
        if (tabEntries[i].Type == TAB_CONTACT)
            tabEntries[i].Enabled = true;
    // The unknown caller's number waits in the contact editor.
    QString presetNumber = QStringLiteral("(no editor)");
    WhenModalDialog<cEditContact>([&presetNumber](cEditContact* editor) {
        presetNumber = editor->Edit(cEditContact::IDC_NUMBER)->text();
        editor->EndDialog(IDCANCEL);
    });
    dlg->OpenCard(2);
    EXPECT_EQ(presetNumber, "0799999");
    EXPECT_EQ(currentView, VIEW_CONTACT);
    EXPECT_EQ(tabEntries[currentTab].Type, TAB_CONTACT);
    EXPECT_EQ(tabEntries[currentTab].Active, 1);
}

TEST_F(CallDragWindow, CallerCardOfAKnownCallerSelectsTheContact)
{
    AppSettings.WebSearchEnabled = 0;
    AppSettings.ContactListDefaultEmpty = 0;
    ASSERT_TRUE(folder.exec(QStringLiteral("AddressBook.sqlite"),
                            QStringLiteral("INSERT INTO Contact (ID, Name, SecondName, PhoneNumber) VALUES "
                                           "(7, 'Grace', 'Hopper', '0441234'), (9, 'Ada', 'Lovelace', '0799999')")));
    contactTab->OnTimer(cContact::IDT_CONTACT_COPY);
    ASSERT_EQ(contactTab->RowCount(), 2);
    callOn(2, LINE_ALERT_IN, QStringLiteral("0799999"));
    dlg->OpenCard(2);
    EXPECT_EQ(currentView, VIEW_CONTACT);
    ASSERT_GE(contactTab->SelectedRow(), 0);
    EXPECT_EQ(contactTab->RowId(contactTab->SelectedRow()), 9);
    EXPECT_EQ(dialNumber, "0799999");
}
