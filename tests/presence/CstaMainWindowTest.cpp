// The CSTA client inside the real main window, started in a private copy of
// the program folder whose Config.sqlite holds a CSTA account and lamps
// monitored through it: the presence step connects to a switch on loopback,
// the polling timer sets the lamps up and the switch's events drive them.
#include "foundation/BlfTypes.h"
#include "blf/cBLFContainer.h"
#include "common/FakeCstaSwitch.h"
#include "common/FakeSipSdk.h"
#include "common/ProgramFolderFixture.h"
#include "common/PumpUntil.h"
#include "console/CTarnixDlg.h"
#include "sipengine/TimerIds.h"
#include "platform/MessageBox.h"
#include "presence/CstaCodec.h"
#include "presence/CstaTestPdus.h"
#include "foundation/SIPAccount.h"
#include "sipengine/SIPLine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <mutex>

using namespace cstatest;

namespace {

int lamp(int entry)
{
    std::lock_guard<std::mutex> guard(presenceLock);
    return BlfRuntimeTable[entry].PresenceState;
}

} // namespace

TEST(CstaMainWindow, TheSwitchDrivesTheLampsOfTheRunningConsole)
{
    ProgramFolderFixture folder;
    ASSERT_TRUE(folder.isValid());
    FakeCstaSwitch pbx;
    ProgramFolderFixture::Account account;
    account.name = QStringLiteral("csta");
    account.ext = QStringLiteral("100");
    ASSERT_TRUE(folder.addAccount(account));
    ASSERT_TRUE(folder.exec(QStringLiteral("Config.sqlite"),
                            QStringLiteral("UPDATE Account SET Accept = 5, MonitorSipPort = %1;"
                                           "DELETE FROM BLF;"
                                           "INSERT INTO BLF (ID, Ext, Label, MonitorMode, MonitorAccountId, DialMode) "
                                           "VALUES (1, '201', 'Ann', 1, 0, 1), (2, '202', 'Bob', 1, 0, 1);")
                                    .arg(pbx.port())));
    SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
    shutdownStarted = false;
    for (SIPLine& l : sipLines)
        l.reset();

    FakeSipSdk sdk;
    {
        CTarnixDlg dlg;
        dlg.Create();
        dlg.OnTimer(IDT_STARTUP);
        QCoreApplication::processEvents();
        ASSERT_EQ(accountCount, 1);
        ASSERT_EQ(blfRuntimeCount, 2);
        ASSERT_NE(blfContainer, nullptr);

        dlg.OnTimer(IDT_PRESENCE_START);
        ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 1; }, 5000));
        EXPECT_EQ(pbx.pdus()[0], CstaCodec::associate(false, {}, {}));
        EXPECT_EQ(dlg.TimerPeriod(IDT_CSTA_POLL), 1000);

        // Each tick sends one set-up request and comes back 100 ms later
        // until every lamp is set up.
        for (int tick = 0; tick < 4; ++tick) {
            dlg.OnTimer(IDT_CSTA_POLL);
            EXPECT_EQ(dlg.TimerPeriod(IDT_CSTA_POLL), 100) << tick;
        }
        dlg.OnTimer(IDT_CSTA_POLL);
        EXPECT_EQ(dlg.TimerPeriod(IDT_CSTA_POLL), 1000);
        ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 5; }, 5000));
        EXPECT_EQ(pbx.pdus()[1], CstaCodec::monitorStart(1, "201"));
        EXPECT_EQ(pbx.pdus()[4], CstaCodec::snapshotDevice(4, "202"));

        pbx.send(snapshotResult(hex("04"), "202", 3));
        pbx.send(eventReport(0xA0, 0xA4, "201"));
        ASSERT_TRUE(PumpUntil([] { return lamp(0) == BLF_ALERT && lamp(1) == BLF_CONNECT; }, 5000));

        // Closing the window releases the association.
        dlg.OnClose();
        ASSERT_TRUE(PumpUntil([&] { return pbx.pdus().size() == 6; }, 5000));
        EXPECT_EQ(pbx.pdus()[5], CstaCodec::release());
        EXPECT_EQ(sipAccounts[0].socket, -1);
    }
    SetMessageBoxHook({});
    accountCount = 0;
}
