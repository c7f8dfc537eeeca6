// SDK instances, registration results, failover order, line availability and
// the operator status at the PBX, over the recording fake SDK.
#include "EngineTestSupport.h"

#include "sipengine/LocalAddress.h"

#include <arpa/inet.h>

#include <set>

using Args = std::vector<std::string>;

namespace {
// Gives the address in network byte order, the form in which in_addr holds it; subnet tests on
// such values work because address and mask share that order.
std::uint32_t ip(const char* text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}
} // namespace

// The tests call the engine's registration handlers directly, in place of the SDK's callbacks, and
// then check the recorded SDK calls, the log, the host events and the timers. Accounts count from
// 0 but the fake's handles from 1, so a leading "1" in the recorded arguments means account 0.
class RegistrationTest : public AccountEngineTest {};

TEST_F(RegistrationTest, InitAccountPassesTheSettingsInTheirOrder)
{
    AppSettings.SRTPMode = 1;
    AppSettings.RTPPortMin = 10000;
    AppSettings.RTPPortMax = 10100;
    AppSettings.RTCPPortMin = 0; // no RTCP range
    AppSettings.RTCPPortMax = 20100;
    AppSettings.SIPKeepAliveTimer = 25;
    AppSettings.sipKeepAliveEnabled = 1;
    AppSettings.DTMFMode = 1;
    // The table mixes enabled, disabled, lower-case and unknown names. PCMA, OPUS and G7221 yield
    // payloads 8, 105 and 121 in table order; the disabled PCMU, the lower-case g729 and FOO add
    // nothing.
    const struct { const char* name; bool enabled; } codecs[] = {
        {"PCMA", true}, {"g729", true}, {"OPUS", true}, {"PCMU", false}, {"G7221", true}, {"FOO", true}};
    codecCount = 0;
    for (const auto& c : codecs) {
        codecEntries[codecCount].Name = QString::fromLatin1(c.name);
        codecEntries[codecCount].Enabled = c.enabled;
        ++codecCount;
    }
    sipAccounts[0].transport = 1;
    sipAccounts[0].Domain = QStringLiteral("example.org");
    sipAccounts[0].Proxy = QStringLiteral("proxy.example.org");
    sipAccounts[0].ProxySipPort = 5080;

    ASSERT_EQ(sipEngine.initSIPStack(), 0);

    // The stack starts more than one account, so the first recorded call of each kind is the one
    // for account 0.
    const auto init = sdk->callsOf("initialize").at(0).args;
    EXPECT_EQ(init[0], "2");  // TCP
    EXPECT_EQ(init[1], "3");  // SIPLogLevel 0
    EXPECT_EQ(init[3], "4");  // MaxLineButton
    EXPECT_EQ(init[4], "qvm-test");
    EXPECT_EQ(sdk->callsOf("setKeepAliveTime").at(0).args, (Args{"1", "25"}));
    const auto user = sdk->callsOf("setUser").at(0).args;
    // The sixth argument is compared with itself, so any value passes there. All the others must
    // match exactly, from the handle up to the proxy port at the end.
    EXPECT_EQ(user, (Args{"1", "200", "Desk 0", "200", "secret0", user[5], "5070", "example.org", "127.0.0.1", "5060",
                          "", "0", "proxy.example.org", "5080"}));
    EXPECT_EQ(sdk->callsOf("setSrtpPolicy").at(0).args, (Args{"1", "2"}));
    EXPECT_EQ(sdk->callsOf("setRtpPortRange").at(0).args, (Args{"1", "10000", "10100", "30000", "30100"}));
    // A minimum of 0 is enough to leave the RTCP range unset, even though the maximum is 20100.
    EXPECT_EQ(sdk->count("setRtcpPortRange"), 0);

    // Each instance adds its own codecs, so the calls are filtered by handle 1 before their order
    // is compared.
    std::vector<std::string> payloads;
    for (const auto& c : sdk->callsOf("addAudioCodec"))
        if (c.args[0] == "1")
            payloads.push_back(c.args[1]);
    EXPECT_EQ(payloads, (Args{"8", "105", "121", "101"}));
    EXPECT_EQ(sdk->callsOf("enableCallbackSendingSignaling").at(0).args, (Args{"1", "0"}));
    EXPECT_EQ(sdk->callsOf("enableCallbackReceivedSignaling").at(0).args, (Args{"1", "1"}));
    EXPECT_TRUE(logged("initSIPStack: OK"));
    // The password never reaches the log.
    for (const QString& line : logs)
        EXPECT_FALSE(line.contains("secret")) << line.toStdString();
}

TEST_F(RegistrationTest, LogLevelAndTransportMappings)
{
    // The level runs the other way round in the SDK: 0, 1 and 2 become 3, 2 and 1, and 3 becomes
    // -1. Transports 1 and 2 change places, and the unknown 7 falls back to 0.
    const struct { int sipLogLevel; int transport; const char* level; const char* sdkTransport; } cases[] = {
        {0, 0, "3", "0"}, {1, 1, "2", "2"}, {2, 2, "1", "1"}, {3, 7, "-1", "0"}};
    for (const auto& c : cases) {
        // Clearing the recording in each round makes the first "initialize" below the one of this
        // round.
        sdk->clearCalls();
        AppSettings.SIPLogLevel = c.sipLogLevel;
        sipAccounts[0].transport = c.transport;
        accountCount = 1;
        sipEngine.initSIPStack();
        const auto init = sdk->callsOf("initialize").at(0).args;
        EXPECT_EQ(init[1], c.level) << c.sipLogLevel;
        EXPECT_EQ(init[0], c.sdkTransport) << c.transport;
        // The length is tested first because size() is unsigned: for a text shorter than five
        // characters the subtraction would wrap round to a huge offset.
        EXPECT_TRUE(init[2].size() > 5 && init[2].substr(init[2].size() - 5) == "/log/") << init[2];
    }
}

TEST_F(RegistrationTest, InstanceFailuresReleaseTheAccount)
{
    accountCount = 2;
    // The first failure strikes before there is a usable instance, so setUser must not be reached
    // and both the stack and the handle end up empty.
    sdk->initializeErrorCode = -1;
    EXPECT_FALSE(sipEngine.initAccount(0));
    EXPECT_TRUE(logged("initAccount: PortSIP_initialize failed"));
    EXPECT_EQ(sdk->count("setUser"), 0);
    EXPECT_EQ(sipEngine.stacks[0], nullptr);
    EXPECT_EQ(sipEngine.handles[0], 0);

    sdk->initializeErrorCode = 0;
    // The second failure comes later, when initialize has already succeeded. The instance then has
    // to be given back in the same way, and the user gets a message as well.
    sdk->setResult("setUser", -6);
    EXPECT_FALSE(sipEngine.initAccount(1));
    EXPECT_TRUE(logged("initAccount: PortSIP_setUser failed. Error Code: -6"));
    EXPECT_TRUE(host.events.contains("MessageAlert SetUser Error|See log for further details"));
    EXPECT_EQ(sdk->count("unInitialize"), 2); // both half-built instances released
    EXPECT_EQ(sipEngine.stacks[1], nullptr);
    EXPECT_EQ(sipEngine.handles[1], 0);
    EXPECT_TRUE(logged("clear Account: Clear Account OK: Desk 1"));

    // No account got an instance: -1 and no "OK".
    logs.clear();
    // setUser still returns -6 here, so no account can come up.
    EXPECT_EQ(sipEngine.initSIPStack(), -1);
    EXPECT_FALSE(logged("initSIPStack: OK"));
}

TEST_F(RegistrationTest, RegisterAccountExpiryRetriesAndResults)
{
    initAccounts(1);
    // An expiry below 60 seconds is replaced by 3600: 59 becomes 3600, while 60 is passed on
    // unchanged. In failover mode the SDK gets 0 retries instead of 3, as the engine itself moves
    // on to the next account after a failure.
    const struct { int regExpires; bool failover; const char* expiry; const char* retries; } cases[] = {
        {59, false, "3600", "3"}, {60, false, "60", "3"}, {0, true, "3600", "0"}, {1800, true, "1800", "0"}};
    for (const auto& c : cases) {
        sipAccounts[0].regExpires = c.regExpires;
        AppSettings.FailoverModeSIPAccounts = c.failover;
        sipEngine.registerAccount(0);
        EXPECT_EQ(sdk->lastArgs("registerServer"), (Args{"1", c.expiry, c.retries})) << c.regExpires;
    }
    EXPECT_EQ(sipAccounts[0].regState, REG_REGISTERING);
    EXPECT_TRUE(logged("registerAccount: Registering Server: Desk 0"));
    EXPECT_TRUE(host.events.contains("UpdateAccountButton 0"));

    // A refused REGISTER: logged, the state stays, no retry armed.
    sipAccounts[0].regState = REG_FAILED;
    sdk->setResult("registerServer", -1);
    sipEngine.registerAccount(0);
    EXPECT_TRUE(logged("registerAccount: PortSIP_registerServer failed"));
    // The state was REG_FAILED before the call, so a REG_REGISTERING left behind by the refused
    // attempt would show here.
    EXPECT_EQ(sipAccounts[0].regState, REG_FAILED);
    EXPECT_FALSE(timerArmed(IDT_REREGISTER(0)));

    // Accounts without an instance, or out of range, send nothing.
    sdk->clearCalls();
    sipEngine.registerAccount(1);
    sipEngine.registerAccount(-1);
    sipEngine.registerAccount(MAX_ACCOUNTS);
    EXPECT_EQ(sdk->count("registerServer"), 0);
}

TEST_F(RegistrationTest, MonitorOnlyAccountNeverRegistersButBecomesTheDefault)
{
    sipAccounts[1].MonitorOnly = 1;
    initAccounts(2);
    // The call only marks the account as REG_MONITOR_ONLY and sends nothing. With no account
    // registered, it may still become the selected one.
    sipEngine.registerAccount(1);
    EXPECT_EQ(sipAccounts[1].regState, REG_MONITOR_ONLY);
    EXPECT_EQ(sdk->count("registerServer"), 0);
    EXPECT_EQ(selectedAccount, 1);

    // A registered account takes precedence.
    sipEngine.onSIPRegisterSuccess(nullptr, 0);
    EXPECT_EQ(selectedAccount, 0);
}

TEST_F(RegistrationTest, StartupRegistersOnlyTheFirstAccountInFailoverMode)
{
    AppSettings.FailoverModeSIPAccounts = true;
    sipEngine.initSIPStack();
    EXPECT_EQ(sdk->count("registerServer"), 1);

    // Releasing the instances lets the second start begin from nothing, as the first did. Doing so
    // records SDK calls of its own, which is why the recording is cleared afterwards.
    for (int i = 0; i < MAX_ACCOUNTS; ++i)
        sipEngine.clearAccount(i);
    sdk->clearCalls();
    AppSettings.FailoverModeSIPAccounts = false;
    sipEngine.initSIPStack();
    EXPECT_EQ(sdk->count("registerServer"), 3);
}

TEST_F(RegistrationTest, FailoverTriesTheAccountsInOrderThenRetriesTheFirst)
{
    AppSettings.FailoverModeSIPAccounts = true;
    initAccounts(3);

    // Each failure is reported by hand for the account just tried, and the handler itself has to
    // start the next one.
    sipEngine.onSIPRegisterFailure(nullptr, 0);
    EXPECT_EQ(sdk->lastArgs("registerServer"), (Args{"2", "120", "0"})); // account 1 at once
    EXPECT_TRUE(logged("onSIPRegisterFailure: Account - Desk 0"));
    EXPECT_EQ(sipAccounts[0].regState, REG_FAILED);

    sipEngine.onSIPRegisterFailure(nullptr, 1);
    EXPECT_EQ(sdk->lastArgs("registerServer"), (Args{"3", "120", "0"}));

    sdk->clearCalls();
    // Account 2 is the last, so nothing is sent at once. The handler arms the timer of account 0
    // instead, and the round begins again after 60 seconds.
    sipEngine.onSIPRegisterFailure(nullptr, 2);
    EXPECT_EQ(sdk->count("registerServer"), 0);
    ASSERT_TRUE(timerArmed(IDT_REREGISTER(0)));
    EXPECT_EQ(timerPeriod(IDT_REREGISTER(0)), 60000);

    // The timer's case registers account 0 again.
    const int account = reregisterAccountOf(IDT_REREGISTER(0));
    sipEngine.registerAccount(account);
    EXPECT_EQ(sdk->lastArgs("registerServer"), (Args{"1", "120", "0"}));
}

TEST_F(RegistrationTest, WithoutFailoverEachAccountRetriesOnItsOwnTimer)
{
    // The added accounts get just a name and a server. The high count lets the timer ids be tried
    // far beyond the first few accounts.
    accountCount = 26;
    for (int i = 3; i < 26; ++i) {
        sipAccounts[i].Name = QStringLiteral("Desk %1").arg(i);
        sipAccounts[i].RegServer = QStringLiteral("127.0.0.1");
    }
    initAccounts(26);
    for (int account : {4, 7, 10, 25}) {
        sipEngine.onSIPRegisterFailure(nullptr, account);
        ASSERT_TRUE(timerArmed(IDT_REREGISTER(account))) << account;
        EXPECT_EQ(timerPeriod(IDT_REREGISTER(account)), 60000);
    }
    // Without failover a failure does not pass the turn to another account; each one waits for its
    // own timer.
    EXPECT_EQ(sdk->count("registerServer"), 0);

    // A success stops the timer of account 10 alone, and account 25 goes on waiting.
    sipEngine.onSIPRegisterSuccess(nullptr, 10);
    EXPECT_FALSE(timerArmed(IDT_REREGISTER(10)));
    EXPECT_TRUE(timerArmed(IDT_REREGISTER(25)));
    // Line and presence timers were never touched by the account timers.
    EXPECT_FALSE(timerArmed(IDT_QUEUE_CALL(0)));
}

TEST_F(RegistrationTest, TimerIdsOfAllAccountsAreDistinct)
{
    // A set keeps equal values once, so an id from the ranges added below that collides with
    // another leaves the set smaller than the expected count.
    std::set<UINT_PTR> ids = {IDT_STARTUP, IDT_PRESENCE_START, IDT_CSTA_CLOSE, IDT_LINE_CLEANUP, IDT_DRAG_CALL,
                              IDT_NOTES_POLL, IDT_FWD_BLINK, IDT_RING_REFRESH, IDT_TALK_REFRESH, IDT_HOLD_REFRESH,
                              IDT_BLF_RING, IDT_TRANSFER_BLINK, IDT_CLICK_GUARD, IDT_AM_GREETING, IDT_AM_BEEP,
                              IDT_MANAGER_KEEPALIVE, IDT_AUTO_LOGOFF, IDT_DIAL_TIMEOUT, IDT_BUSY_DELAY,
                              IDT_PRESENCE_POLL, IDT_NOTIFY_QUEUE, IDT_SIP_KEEPALIVE, IDT_CSTA_POLL,
                              IDT_HOOK_FOLLOWUP};
    size_t expected = ids.size();
    for (int line = 0; line < MAX_LINES; ++line) {
        ids.insert(IDT_QUEUE_CALL(line));
        // The way back from an id to its line must be exact, because the timer handler has only
        // the id to go by.
        EXPECT_EQ(queueCallLineOf(IDT_QUEUE_CALL(line)), line);
    }
    for (int account = 0; account < MAX_ACCOUNTS; ++account) {
        ids.insert(IDT_REREGISTER(account));
        ids.insert(IDT_PRESENCE_SEND(account));
        EXPECT_EQ(reregisterAccountOf(IDT_REREGISTER(account)), account);
        EXPECT_EQ(presenceSendAccountOf(IDT_PRESENCE_SEND(account)), account);
        // An id from one range must be refused by the decoder of the other with -1, otherwise a
        // presence timer would register an account again.
        EXPECT_EQ(reregisterAccountOf(IDT_PRESENCE_SEND(account)), -1);
    }
    // Each line adds one id and each account two, one for registering and one for presence.
    expected += MAX_LINES + 2 * MAX_ACCOUNTS;
    EXPECT_EQ(ids.size(), expected);
    EXPECT_EQ(reregisterAccountOf(IDT_STARTUP), -1);
    EXPECT_EQ(presenceSendAccountOf(IDT_PRESENCE_POLL), -1);
}

TEST_F(RegistrationTest, LinesFollowTheRegistrationButLiveCallsKeepTheirState)
{
    initAccounts(2);
    // All lines start as unavailable, so a LINE_READY below can come only from the success
    // handlers.
    for (SIPLine& l : sipLines)
        l.state = LINE_UNAVAILABLE;
    sipEngine.onSIPRegisterSuccess(nullptr, 0);
    sipEngine.onSIPRegisterSuccess(nullptr, 1);
    for (int line = 0; line < 4; ++line)
        EXPECT_EQ(sipLines[line].state, LINE_READY) << line;
    EXPECT_EQ(sipLines[4].state, LINE_UNAVAILABLE); // beyond MaxLineButton
    EXPECT_TRUE(logged("onSIPRegisterSuccess: Account - Desk 0"));

    // These two calls are in progress when the registrations are lost, and the handlers must pass
    // over them.
    putCall(1, LINE_CONNECT, 7);
    putCall(2, LINE_HOLD, 8);
    sipEngine.onSIPRegisterFailure(nullptr, 0);
    EXPECT_EQ(sipLines[0].state, LINE_READY); // account 1 is still registered
    sipEngine.onSIPRegisterFailure(nullptr, 1);
    EXPECT_EQ(sipLines[0].state, LINE_UNAVAILABLE);
    EXPECT_EQ(sipLines[1].state, LINE_CONNECT);
    EXPECT_EQ(sipLines[2].state, LINE_HOLD);
    EXPECT_EQ(sipLines[3].state, LINE_UNAVAILABLE);
    // With no registered account left, there is none to select either.
    EXPECT_EQ(selectedAccount, -1);
}

TEST_F(RegistrationTest, ClearAccountReleasesTheInstance)
{
    initAccounts(1);
    sipAccounts[0].regState = REG_REGISTERED;
    sipEngine.clearAccount(0);
    // The exact list also fixes the order: the account signs off while its instance still exists,
    // and only then is the instance released. initAccounts leaves the recording empty, so its own
    // calls do not appear.
    EXPECT_EQ(sdk->names(), (Args{"unRegisterServer", "unInitialize"}));
    EXPECT_EQ(sipEngine.handles[0], 0);
    EXPECT_EQ(sipEngine.stacks[0], nullptr);
    EXPECT_EQ(sipAccounts[0].regState, REG_REGISTERED); // left as it was
    EXPECT_TRUE(logged("clear Account: Clear Account OK: Desk 0"));

    // Nothing to release: logged all the same, no SDK call.
    sdk->clearCalls();
    sipEngine.clearAllAccounts();
    EXPECT_EQ(sdk->calls.size(), 0u);
    // One entry comes from clearAccount above and the second from clearAllAccounts, which goes
    // through the account again although its handle is already 0.
    EXPECT_EQ(logs.count("clear Account: Clear Account OK: Desk 0"), 2);
}

TEST_F(RegistrationTest, ShutdownStartsEveryUnregisterBeforeReleasingTheInstances)
{
    initAccounts(3);
    sipEngine.clearAllAccounts();
    // Nine calls in two passes: first an unregister for each of the three accounts while all
    // instances exist, then the unregister and release pair of clearAccount for each in turn.
    EXPECT_EQ(sdk->names(), (Args{"unRegisterServer", "unRegisterServer", "unRegisterServer", "unRegisterServer",
                                  "unInitialize", "unRegisterServer", "unInitialize", "unRegisterServer",
                                  "unInitialize"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(sipEngine.handles[i], 0);
}

// Feature codes: which calls reach the PBX for each status.
TEST_F(RegistrationTest, StatusCodesAreDialledOncePerChange)
{
    AppSettings.DNDRemoteActivationCode = QStringLiteral("*78");
    AppSettings.DNDRemoteDeActivationCode = QStringLiteral("*79");
    AppSettings.fwdActivationCode = QStringLiteral("*72");
    AppSettings.FWDRemoteDeActivationCode = QStringLiteral("*73");
    AppSettings.vmActivationCode = QStringLiteral("*90");
    AppSettings.VMRemoteDeActivationCode = QStringLiteral("*91");
    // The forward number is appended directly to the activation code, so "*72" and "0800" are
    // dialled as "*720800".
    ForwardNumber = QStringLiteral("0800");
    initAccounts(1);

    // Collects the dialled addresses from the current recording, so each use reflects the calls
    // since the last clearCalls.
    auto dialled = [this] {
        std::vector<std::string> out;
        for (const auto& c : sdk->callsOf("call"))
            out.push_back(c.args[1]);
        return out;
    };
    auto registerOnce = [this] {
        // As the dispatch runs it: the handler, then the status once more.
        sipEngine.onSIPRegisterSuccess(nullptr, 0);
        sipEngine.applyOperatorStatus(0);
    };

    registerOnce();
    // Status 0 switches all three features off, in this order. The status is applied twice in
    // registerOnce, yet each code is dialled once.
    EXPECT_EQ(dialled(), (Args{"sip:*79@127.0.0.1", "sip:*73@127.0.0.1", "sip:*91@127.0.0.1"}));
    EXPECT_EQ(sdk->count("hangUp"), 0); // the codes do not end each other
    // Unlike the codes, the header step runs on each application of the status, which makes two
    // here.
    EXPECT_EQ(sdk->count("clearAddExtensionHeaders"), 2);

    // A registration refresh with the same status sends nothing again.
    sdk->clearCalls();
    // The status already told to the PBX is remembered, so applying it again dials nothing.
    registerOnce();
    EXPECT_EQ(sdk->count("call"), 0);

    // The order of the rows matters, as codes are sent only when the status differs from the one
    // before. With DND_Status 1 the code *78 is still dialled, but the header is left out.
    const struct { int status; int dnd; Args codes; bool header; } cases[] = {
        {1, 0, {"sip:*78@127.0.0.1"}, true},
        {3, 0, {"sip:*720800@127.0.0.1"}, false},
        {4, 0, {"sip:*90@127.0.0.1"}, false}, // also in status 4
        {1, 1, {"sip:*78@127.0.0.1"}, false},
        {0, 0, {"sip:*79@127.0.0.1", "sip:*73@127.0.0.1", "sip:*91@127.0.0.1"}, false},
    };
    for (const auto& c : cases) {
        for (int line = 0; line < 4; ++line)
            sipLines[line].reset(); // the code calls of the previous case are gone
        sdk->clearCalls();
        operatorStatus = c.status;
        AppSettings.DND_Status = c.dnd;
        sipEngine.applyOperatorStatus(0);
        EXPECT_EQ(dialled(), c.codes) << c.status << "/" << c.dnd;
        EXPECT_EQ(sdk->count("addExtensionHeader"), c.header ? 1 : 0) << c.status;
        if (c.header) {
            EXPECT_EQ(sdk->lastArgs("addExtensionHeader"), (Args{"1", "x-cause", "DND"}));
        }
    }

    // Not registered: only the header step runs.
    sdk->clearCalls();
    sipAccounts[0].regState = REG_REGISTERING;
    // The last row left status 0 and DND_Status 0, so this is a real change that calls for the
    // header; the code has to wait because the account is not registered.
    operatorStatus = 1;
    sipEngine.applyOperatorStatus(0);
    EXPECT_EQ(sdk->count("call"), 0);
    EXPECT_EQ(sdk->count("addExtensionHeader"), 1);

    // A failure makes the next registration tell the PBX again.
    sipEngine.onSIPRegisterFailure(nullptr, 0);
    sdk->clearCalls();
    registerOnce();
    EXPECT_EQ(dialled(), (Args{"sip:*78@127.0.0.1"}));
}

TEST_F(RegistrationTest, StatusWithoutAnAccountTouchesNoInstance)
{
    initAccounts(1);
    sipEngine.applyOperatorStatus(-1);
    // Index 5 lies past the one account that was started, and -1 is no account at all. Both end in
    // the log entry before the SDK is used.
    sipEngine.applyOperatorStatus(5);
    EXPECT_EQ(sdk->calls.size(), 0u);
    EXPECT_TRUE(logged("applyOperatorStatus: No SDK instance for the account"));
}

TEST(LocalAddressTest, InSubnet)
{
    const struct { const char* address; const char* network; const char* mask; bool inside; } cases[] = {
        {"192.168.1.20", "192.168.1.5", "255.255.255.0", true},
        {"192.168.2.20", "192.168.1.5", "255.255.255.0", false},
        {"192.168.1.255", "192.168.1.5", "255.255.255.0", true},
        {"10.1.2.3", "10.200.0.1", "255.0.0.0", true},
        {"11.0.0.0", "10.200.0.1", "255.0.0.0", false},
        {"1.2.3.4", "9.9.9.9", "0.0.0.0", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inSubnet(ip(c.address), ip(c.network), ip(c.mask)), c.inside) << c.address << " in " << c.network;
}

TEST(LocalAddressTest, PreferenceOrder)
{
    // The row without a mask has to be skipped explicitly, since a zero mask would place any
    // registrar or gateway inside its subnet.
    const std::vector<Ipv4AddressRow> rows = {
        {ip("127.0.0.1"), ip("255.0.0.0")},
        {ip("0.0.0.0"), ip("255.0.0.0")},
        {ip("10.0.0.5"), ip("0.0.0.0")},      // no mask: skipped
        {ip("192.168.1.10"), ip("255.255.255.0")},
        {ip("172.16.0.10"), ip("255.255.0.0")},
        {ip("172.16.5.11"), ip("255.255.0.0")},
    };
    auto none = [] { return std::optional<std::uint32_t>(); };
    auto own = [] { return std::optional<std::uint32_t>(ip("10.9.9.9")); };
    const struct { const char* registrar; const char* gateway; std::function<std::optional<std::uint32_t>()> host; const char* expected; } cases[] = {
        {"172.16.9.9", "192.168.1.1", none, "172.16.5.11"},  // the registrar's subnet, last row wins
        {"8.8.8.8", "192.168.1.1", none, "192.168.1.10"},    // else the gateway's
        {nullptr, "172.16.0.1", none, "172.16.0.10"},        // the first gateway row stays the output
        {"8.8.8.8", nullptr, own, "10.9.9.9"},               // else the host name's address
        {"8.8.8.8", nullptr, none, ""},
    };
    for (const auto& c : cases) {
        LocalAddressInputs in;
        // A null in the table leaves the input unset, which differs from an address that matches
        // no row only in that no comparison can be made.
        if (c.registrar)
            in.registrar = ip(c.registrar);
        if (c.gateway)
            in.gateway = ip(c.gateway);
        in.rows = rows;
        in.hostNameAddress = c.host;
        EXPECT_EQ(pickLocalAddress(in), c.expected) << (c.registrar ? c.registrar : "-");
    }
}

TEST_F(RegistrationTest, BindIpWinsOnlyWhenTheSdkSeesIt)
{
    sdk->nicAddresses = {"127.0.0.1", "127.0.0.2"};
    sipAccounts[0].BindIP = QStringLiteral("127.0.0.2");
    sipAccounts[1].BindIP = QStringLiteral("192.0.2.77");
    initAccounts(2);
    EXPECT_EQ(sipAccounts[0].localIp, QStringLiteral("127.0.0.2"));
    // Which address is chosen instead depends on the machine running the test, so only the
    // rejected one is ruled out.
    EXPECT_NE(sipAccounts[1].localIp, QStringLiteral("192.0.2.77"));
}
