/*
 * Puts the engine's global state into a known condition before a test, takes it apart afterwards,
 * and supplies helpers that seed calls, accounts and databases. EngineTest::SetUp lays the common
 * base and has to run first, because the derived set-ups fill in the accounts it has just wiped.
 * The log hook, the host pointer and the call-log clock point into the fixture, so TearDown
 * detaches them. EnginePeer stands apart: the SDK callback appends to its event list under a
 * mutex, and the test polls that list while running the Qt queue.
 */
#include "EngineTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

// The counters bracket the wait, so a test can catch a lookup in progress: while the gate is
// closed, the first call leaves lookupsStarted at 1 and lookupsDone at 0.
QString RecordingHost::reverseLookup(int, const QString&)
{
    // Runs on the lookup's worker thread: touches only its own members.
    ++lookupsStarted;
    // Waiting on a shared_future that has no state is undefined, so without a gate the answer
    // comes at once.
    if (lookupGate.valid())
        lookupGate.wait();
    const QString answer = lookupName;
    ++lookupsDone;
    return answer;
}

void EngineTest::SetUp()
{
    ASSERT_TRUE(dir.isValid());
    sdk.reset(); // restores the real backend before the new fake installs itself
    sdk = std::make_unique<FakeSipSdk>();
    for (int i = 0; i < MAX_ACCOUNTS; ++i)
        sipEngine.clearAccount(i); // also forgets the status told to the PBX
    // Clearing the accounts can itself leave SDK calls and log entries, which a test must not
    // count as its own.
    sdk->clearCalls();
    logs.clear();
    host.events.clear();
    host.confirmAnswer = true;

    AppSettings = AppSettingsRecord{};
    AppSettings.MaxLineButton = 4;
    AppSettings.ContactDBinMemory = 0;
    AppSettings.Contact_dbServer = dir.filePath(QStringLiteral("AddressBook.sqlite"));
    AppSettings.SIPLogLevel = 0;
    AppSettings.userAgent = QStringLiteral("qvm-test");
    codecCount = 0;
    blfRuntimeCount = 0;

    for (SIPLine& l : sipLines) {
        l = SIPLine{};
        l.reset();
    }
    rejectedCallRecord = RejectedCallRecord{};
    for (int i = 0; i < MAX_ACCOUNTS; ++i) {
        sipAccounts[i] = SIPAccount{};
        accountInitialised[i] = false;
    }
    selectedAccount = -1;
    currentLine = activeLine = transferSourceLine = -1;
    busyAfterHangup = false;
    writingTimeout = 5;
    operatorStatus = 0;
    ForwardNumber.clear();
    sipEngine.reverseLookupTimeoutMs = 2000;

    mainWindow.reset();
    mainWindow = std::make_unique<CWindow>();
    // The event pointer travels in WPARAM and the account index in LPARAM. parseSIPEvent releases
    // the event, so the handler must not touch it afterwards.
    mainWindow->OnMessage(WM_SIP_EVENT, [](WPARAM w, LPARAM l) -> LRESULT {
        sipEngine.parseSIPEvent(reinterpret_cast<SIPEventParams*>(w), static_cast<int>(l));
        return 0;
    });
    mainWindow->OnMessage(WM_REVERSE_LOOKUP, [](WPARAM w, LPARAM l) { return sipEngine.onReverseLookup(w, l); });
    mainWindowHandle = mainWindow->GetSafeHwnd();
    SetEngineHost(&host);
    SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });

    // A fresh database per SetUp.
    callLog.setClock(CallLogTime::Clock{[this] { return nowMs; }, QTimeZone::utc()});
    // The counter gives a repeated SetUp a new file in the same folder, Runtime1.sqlite and then
    // Runtime2.sqlite, so rows of an earlier case cannot show up.
    callLog.setDatabasePath(dir.filePath(QStringLiteral("Runtime%1.sqlite").arg(++databases)));
    execFile(callLog.databasePath(), QV_SOURCE_DIR "/resources/db/Runtime/10-schema.sql");
}

// Lookups stop first because they run in the host, a member of this fixture. The fake SDK goes
// last, so that the accounts are cleared while it is still installed.
void EngineTest::TearDown()
{
    sipEngine.stopReverseLookups();
    SetAppLogHook({});
    for (int i = 0; i < MAX_ACCOUNTS; ++i)
        sipEngine.clearAccount(i);
    SetEngineHost(nullptr);
    mainWindowHandle = nullptr;
    mainWindow.reset();
    accountCount = 0;
    codecCount = 0;
    callLog.setClock(CallLogTime::systemClock());
    callLog.setDatabasePath(QStringLiteral("Runtime.sqlite"));
    sdk.reset();
}

void EngineTest::exec(const QString& path, const QByteArray& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    char* error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    // Copied before sqlite3_free takes the text away; the pointer stays null when the script
    // succeeds.
    const QString message = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    // Checked after the close, since a failing ASSERT returns from the function at once.
    ASSERT_EQ(rc, SQLITE_OK) << message.toStdString();
}

void EngineTest::execFile(const QString& path, const char* sqlFile)
{
    QFile file(QString::fromUtf8(sqlFile));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << sqlFile;
    exec(path, "BEGIN;\n" + file.readAll() + "\nCOMMIT;"); // one commit: fast
}

// Values come back as text whatever the column type, so a session 70 compares equal to "70". If
// the statement cannot be prepared, as for an unknown table, the list is empty.
QList<QMap<QString, QVariant>> EngineTest::rows(const char* table) const
{
    QList<QMap<QString, QVariant>> result;
    sqlite3* db = nullptr;
    sqlite3_open(callLog.databasePath().toUtf8().constData(), &db);
    sqlite3_stmt* stmt = nullptr;
    const QByteArray sql = QByteArray("SELECT * FROM ") + table + " ORDER BY ID";
    if (sqlite3_prepare_v2(db, sql.constData(), -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QMap<QString, QVariant> row;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
                // The text is valid only until the next step, so it is copied here. A null pointer
                // marks SQL NULL, which stays distinct from an empty string.
                const auto* text = sqlite3_column_text(stmt, c);
                row.insert(QString::fromUtf8(sqlite3_column_name(stmt, c)),
                           text ? QVariant(QString::fromUtf8(reinterpret_cast<const char*>(text))) : QVariant());
            }
            result << row;
        }
    }
    // The statement goes before the connection, because sqlite3_close refuses while one is
    // outstanding. Finalizing a null statement does nothing.
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return result;
}

// Sets just these fields; others, such as callTime or failureCode, keep what an earlier call on
// the line left. The returned reference lets a test adjust the seeded call.
SIPLine& EngineTest::putCall(int line, int state, int session, int account)
{
    SIPLine& l = sipLines[line];
    l.state = state;
    l.sessionId = session;
    l.account = account;
    l.number = l.dialledNumber = QStringLiteral("0301234");
    return l;
}

int EngineTest::countEvents(const QString& prefix) const
{
    return static_cast<int>(std::count_if(host.events.begin(), host.events.end(),
                                          [&](const QString& e) { return e.startsWith(prefix); }));
}

void EngineTest::useConsoleAccount(int port)
{
    for (int i = 0; i < MAX_ACCOUNTS; ++i)
        sipEngine.handles[i] = 0;
    accountCount = 1;
    SIPAccount& acc = sipAccounts[0];
    acc = SIPAccount{};
    acc.Name = QStringLiteral("Console");
    acc.Ext = acc.Login = QStringLiteral("200");
    acc.Password = QStringLiteral("pw200");
    acc.RegServer = QStringLiteral("127.0.0.1");
    acc.ServerSipPort = port;
    acc.LocalSipPort = freeUdpPort();
    acc.regExpires = 300;
    AppSettings.SIPLogLevel = 3;
}

void CallEngineTest::SetUp()
{
    EngineTest::SetUp();
    accountCount = 2;
    sipAccounts[0].Ext = QStringLiteral("201");
    sipAccounts[0].RegServer = QStringLiteral("pbx.example");
    sipAccounts[0].ServerSipPort = 5060;
    sipAccounts[1].Ext = QStringLiteral("202");
    sipAccounts[1].RegServer = QStringLiteral("10.0.0.9");
    sipAccounts[1].ServerSipPort = 5080;
    sipAccounts[0].regState = REG_REGISTERED;
    sipAccounts[1].regState = REG_REGISTERED;
    sipEngine.handles[0] = kHandle0;
    sipEngine.handles[1] = kHandle1;
    sipEngine.placingFeatureCode = false;
    selectedAccount = 0;

    // 2026-03-01 10:00:00 UTC (11:00 in Berlin).
    nowMs = 1772359200000LL;
    // Replaces the UTC clock of the base set-up. The lambda reads nowMs at each call, so
    // advance(60) moves the log's time by 60000 ms without setting the clock again.
    callLog.setClock(CallLogTime::Clock{[this] { return nowMs; }, QTimeZone("Europe/Berlin")});
}

SIPLine& CallEngineTest::putCall(int line, int state, int session, int account)
{
    SIPLine& l = EngineTest::putCall(line, state, session, account);
    l.displayName = QStringLiteral("Ann Smith");
    return l;
}

void AccountEngineTest::SetUp()
{
    EngineTest::SetUp();
    accountCount = 3;
    for (int i = 0; i < 3; ++i) {
        SIPAccount& a = sipAccounts[i];
        a.Name = QStringLiteral("Desk %1").arg(i);
        a.Ext = QStringLiteral("20%1").arg(i);
        a.Login = a.Ext;
        a.Password = QStringLiteral("secret%1").arg(i);
        a.RegServer = QStringLiteral("127.0.0.1");
        a.ServerSipPort = 5060;
        a.LocalSipPort = 5070 + i;
        a.regExpires = 120;
    }
}

void AccountEngineTest::initAccounts(int n)
{
    for (int i = 0; i < n; ++i)
        accountInitialised[i] = sipEngine.initAccount(i);
    // Building the instances leaves traces of its own; they are dropped so that a test sees what
    // its own steps cause.
    sdk->clearCalls();
    host.events.clear();
    logs.clear();
}

// Port 0 in the zeroed address makes bind pick a free port, and getsockname then tells which one.
// Closing the socket gives the port up again, so nothing reserves it for the caller.
int freeUdpPort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
    socklen_t len = sizeof(a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    return ntohs(a.sin_port);
}

// Runs while the mutex and the event list still exist, so a callback arriving during the shutdown
// finds them intact. A handle of 0 or less means that no instance was built.
EnginePeer::~EnginePeer()
{
    if (handle > 0) {
        PortSIP_unRegisterServer(handle);
        PortSIP_unInitialize(handle);
    }
}

::testing::AssertionResult EnginePeer::start(const char* name, const char* ext, const char* displayName,
                                          const char* password, int port)
{
    int error = 0;
    handle = PortSIP_initialize(this, TRANSPORT_UDP, -1, "", 4, name, AUDIO_DEVICE_LAYER_FILES, 0, &error);
    if (handle <= 0 || error != 0)
        return ::testing::AssertionFailure() << "initialize: handle " << handle << ", error " << error;
    if (PortSIP_setUser(handle, ext, displayName, ext, password, "127.0.0.1", freeUdpPort(), "", "127.0.0.1", port,
                        "", 0, "", 0) != 0)
        return ::testing::AssertionFailure() << "setUser failed";
    if (PortSIP_registerServer(handle, 300, 0) != 0)
        return ::testing::AssertionFailure() << "registerServer failed";
    if (!waitFor(PortSIP::SIP_REGISTER_SUCCESS))
        return ::testing::AssertionFailure() << "no registration";
    return ::testing::AssertionSuccess();
}

void EnginePeer::onSDKEvent(PortSIP::CallbackParameters* p)
{
    {
        std::lock_guard<std::mutex> g(lock);
        events.push_back(Event{p->getEventType(), p->getSessionId(), p->getStatusCode()});
    }
    // The needed values were copied above, because the parameters are gone after this call.
    PortSIP_delCallbackParameters(p);
}

// Searches from the oldest event and removes nothing: an event that came before the call satisfies
// it at once, and a second wait for the same type finds the same event again.
bool EnginePeer::waitFor(int type, int* session, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        {
            std::lock_guard<std::mutex> g(lock);
            const auto it = std::find_if(events.begin(), events.end(), [&](const Event& e) { return e.type == type; });
            if (it != events.end()) {
                if (session)
                    *session = it->session;
                return true;
            }
        }
        // Runs outside the inner block, so the mutex is free and the callback can append while the
        // queue is worked off.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return false;
}

std::vector<int> EnginePeer::types()
{
    std::lock_guard<std::mutex> g(lock);
    std::vector<int> result;
    for (const Event& e : events)
        result.push_back(e.type);
    return result;
}

// Events without a status are skipped, so positions do not match those of types(): codes 0, 200,
// 0, 486 give 200, 486, while types() returns four entries.
std::vector<int> EnginePeer::codes()
{
    std::lock_guard<std::mutex> g(lock);
    std::vector<int> result;
    for (const Event& e : events)
        if (e.code != 0)
            result.push_back(e.code);
    return result;
}
