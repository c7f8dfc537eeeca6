// The engine inside the real main window, in a private copy of the program
// folder, with a Kamailio registrar and a plain SDK instance as the caller:
// an INVITE relayed by the registrar (named by host name) rings, the web
// lookup's answer reaches the ringing line through the window's message map,
// and a call in forward status without a forward target is turned away busy.
#include "EngineTestSupport.h"

#include "common/KamailioRunner.h"
#include "common/ProgramFolderFixture.h"
#include "console/CTarnixDlg.h"
#include "platform/MessageBox.h"
#include "sipengine/ReverseLookupWorker.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <algorithm>

namespace {

// The engine fixtures' wait, which runs the user-interface thread's queue.
struct Pump : EngineTest {
    using EngineTest::pumpUntil;
};
class MainWindowEngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(kamailio.start()) << kamailio.error();
        SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
        shutdownStarted = false;
        windowPlaced = false;
    }
    void TearDown() override { SetMessageBoxHook({}); }

    // The console's one account: extension 200 at the registrar, by name.
    void addAccount(const QString& registrar)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QDir(folder.path()).filePath("Config.sqlite").toUtf8().constData(), &db), SQLITE_OK);
        const QByteArray sql = QStringLiteral("DELETE FROM Account; INSERT INTO Account (Name, Ext, RegServer, Login, "
                                              "ServerSipPort, LocalSipPort, MonitorOnly) VALUES ('Console', '200', "
                                              "'%1', '200', %2, %3, 0);")
                                   .arg(registrar)
                                   .arg(kamailio.port())
                                   .arg(freeUdpPort())
                                   .toUtf8();
        char* error = nullptr;
        const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
        sqlite3_free(error);
        sqlite3_close(db);
        ASSERT_EQ(rc, SQLITE_OK);
    }

    std::string callee() const { return "sip:200@127.0.0.1:" + std::to_string(kamailio.port()); }

    ProgramFolderFixture folder;
    KamailioRunner kamailio;
};

TEST_F(MainWindowEngineTest, IncomingCallsRingGetTheirWebNameOrAreTurnedAwayInForwardStatus)
{
    addAccount(QStringLiteral("localhost"));
    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    ASSERT_TRUE(Pump::pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; }))
        << kamailio.output();

    EnginePeer caller;
    ASSERT_TRUE(caller.start("caller", "300", "Carol", "", kamailio.port()));

    // Relayed by the registrar, whose name resolves to the INVITE's last hop.
    operatorStatus = 0;
    const int first = PortSIP_call(caller.handle, callee().c_str(), true, false);
    ASSERT_GE(first, 0);
    ASSERT_TRUE(Pump::pumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
    const int line = sipEngine.findRingingLine();
    EXPECT_EQ(sipLines[line].number, QStringLiteral("300"));

    // The lookup worker's answer arrives as a posted message.
    auto* answer = new ReverseLookupAnswer;
    answer->line = line;
    answer->session = sipLines[line].sessionId;
    answer->account = sipLines[line].account;
    answer->number = sipLines[line].number;
    answer->name = QStringLiteral("Carol from the Web");
    sipLines[line].displayName.clear(); // nobody else named the caller
    ASSERT_TRUE(PostMessage(mainWindowHandle, WM_REVERSE_LOOKUP, reinterpret_cast<WPARAM>(answer), 0));
    EXPECT_TRUE(Pump::pumpUntil([line] { return sipLines[line].displayName == "Carol from the Web"; }, 3000));
    EXPECT_EQ(folder.query("Runtime.sqlite", "SELECT CallerID FROM Recent ORDER BY ID DESC LIMIT 1"),
              QStringLiteral("Carol from the Web"));
    sipHangup(line);
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CLOSED));

    // Forward status without a forward number: busy at once, not ringing unseen.
    operatorStatus = 3;
    AppSettings.DND_Status = 0;
    ForwardNumber.clear();
    const int second = PortSIP_call(caller.handle, callee().c_str(), true, false);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_FAILURE)) << kamailio.output();
    const auto codes = caller.codes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 486), codes.end()) << ::testing::PrintToString(codes);
    EXPECT_EQ(sipEngine.findRingingLine(), -1);
    operatorStatus = 0;

    const auto start = std::chrono::steady_clock::now();
    dlg.OnClose();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
}

// The operator goes "not available" and back twice with a caller on the line:
// the headers of the status come and go at the registrar, the console stays
// registered and the call stays up.
TEST_F(MainWindowEngineTest, StatusRoundTripsKeepTheRegistrationAndTheCall)
{
    addAccount(QStringLiteral("127.0.0.1"));
    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    dlg.show();
    ASSERT_TRUE(Pump::pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    AppSettings.AM_Mode = 1;  // the forward control switches the status at once
    AppSettings.DND_Status = 0;
    AppSettings.DoLoginAtOperatorAvailable = 0;
    operatorStatus = 0;

    EnginePeer caller;
    ASSERT_TRUE(caller.start("caller", "301", "Carl", "", kamailio.port()));
    ASSERT_GE(PortSIP_call(caller.handle, callee().c_str(), true, false), 0);
    ASSERT_TRUE(Pump::pumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
    sipAnswer(sipEngine.findRingingLine());
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CONNECTED)) << kamailio.output();

    QWidget* control = dlg.GetDlgItem(IDC_FORWARD_INDICATOR);
    ASSERT_NE(control, nullptr);
    for (int round = 0; round < 2; ++round) {
        QTest::mouseClick(control, Qt::LeftButton);
        ASSERT_EQ(operatorStatus, 1) << round;
        QTest::mouseClick(control, Qt::LeftButton);
        ASSERT_EQ(operatorStatus, 0) << round;
    }
    // The console registers again without the header and is still reachable.
    EXPECT_FALSE(Pump::pumpUntil([] { return sipAccounts[0].regState != REG_REGISTERED; }, 1500));
    const auto types = caller.types();
    EXPECT_EQ(std::find(types.begin(), types.end(), PortSIP::SIP_INVITE_CLOSED), types.end())
        << ::testing::PrintToString(types);
    EnginePeer second;
    ASSERT_TRUE(second.start("second", "302", "Sue", "", kamailio.port()));
    ASSERT_GE(PortSIP_call(second.handle, callee().c_str(), true, false), 0);
    EXPECT_TRUE(second.waitFor(PortSIP::SIP_INVITE_RINGING)) << kamailio.output();
    AppSettings.AM_Mode = 0;
    dlg.OnClose();
}

// Hold music that no player can take (a WAV with no channels) on a call held
// locally through the main window's engine: the console plays nothing, stays
// up, and the caller stays connected through hold and resume.
TEST_F(MainWindowEngineTest, HoldWithABrokenHoldMusicFileKeepsTheCall)
{
    {
        const QByteArray fmt = QByteArray("\x01\x00\x00\x00", 4) + QByteArray("\x40\x1f\x00\x00", 4) +
                               QByteArray(4, '\0') + QByteArray("\x00\x00\x10\x00", 4);
        const QByteArray body = QByteArray("WAVE") + "fmt " + QByteArray("\x10\x00\x00\x00", 4) + fmt + "data" +
                                QByteArray("\x00\x10\x00\x00", 4) + QByteArray(4096, '\x11');
        QFile f(QDir(folder.path()).filePath(QStringLiteral("sound/hold.wav")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const quint32 size = static_cast<quint32>(body.size());
        f.write(QByteArray("RIFF") + QByteArray(reinterpret_cast<const char*>(&size), 4) + body);
    }
    QStringList logs;
    SetAppLogHook([&](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
    addAccount(QStringLiteral("127.0.0.1"));
    CTarnixDlg dlg;
    dlg.Create();
    dlg.OnTimer(IDT_STARTUP);
    dlg.show();
    ASSERT_TRUE(Pump::pumpUntil([] { return sipAccounts[0].regState == REG_REGISTERED; })) << kamailio.output();
    AppSettings.LocalHoldEnabled = true;

    EnginePeer caller;
    ASSERT_TRUE(caller.start("caller", "301", "Carl", "", kamailio.port()));
    ASSERT_GE(PortSIP_call(caller.handle, callee().c_str(), true, false), 0);
    ASSERT_TRUE(Pump::pumpUntil([] { return sipEngine.findRingingLine() >= 0; })) << kamailio.output();
    const int line = sipEngine.findRingingLine();
    sipAnswer(line);
    ASSERT_TRUE(caller.waitFor(PortSIP::SIP_INVITE_CONNECTED)) << kamailio.output();
    ASSERT_EQ(sipLines[line].state, LINE_CONNECT);

    for (int round = 0; round < 2; ++round) {
        sipEngine.holdCall(line);
        EXPECT_EQ(sipLines[line].state, LINE_HOLD) << round;
        // The call's media keeps running for a moment with the hold applied.
        EXPECT_FALSE(Pump::pumpUntil([&] { return sipLines[line].state != LINE_HOLD; }, 500)) << round;
        sipEngine.unholdCall(line);
        EXPECT_EQ(sipLines[line].state, LINE_CONNECT) << round;
        EXPECT_FALSE(Pump::pumpUntil([&] { return sipLines[line].state != LINE_CONNECT; }, 300)) << round;
    }
    SetAppLogHook({});
    EXPECT_TRUE(std::any_of(logs.begin(), logs.end(), [](const QString& l) {
        return l.startsWith(QStringLiteral("ReadWaveSampleRate: 0 channels are not supported"));
    })) << logs.join('\n').toStdString();
    const auto types = caller.types();
    EXPECT_EQ(std::find(types.begin(), types.end(), PortSIP::SIP_INVITE_CLOSED), types.end())
        << ::testing::PrintToString(types);
    AppSettings.LocalHoldEnabled = false;
    dlg.OnClose();
}

} // namespace
