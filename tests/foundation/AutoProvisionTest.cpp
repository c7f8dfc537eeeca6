// Auto-provisioning: URL rule, download against a loopback HTTP server
// (authentication, failures keep the old file), and the apply rules.
#include "SettingsTestDb.h"
#include "LogCapture.h"
#include "common/LoopbackHttpServer.h"
#include "common/ProgramFolderFixture.h"
#include "console/CTarnixDlg.h"
#include "platform/MessageBox.h"

#include "console/ProvisioningAtStart.h"
#include "foundation/AppSettings.h"
#include "foundation/AutoProvision.h"
#include "foundation/BlfTypes.h"
#include "foundation/ProcessRules.h"
#include "foundation/SIPAccount.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

using FakeHttpServer = LoopbackHttpServer;

// Gives the provisioning tests a known start: settings, machine id, account table and BLF table
// are process-wide, so each is put back before a test, and `local` names the provisioning file
// inside a temporary folder. A test usually writes an earlier file with WriteLocal, then calls
// AutoProvisionTo, which downloads from the address in AppSettings and applies the result, or just
// one half of that: DownloadProvisioningFile or ApplyProvisioningFile. The outcome is read from
// the file itself, from sipAccounts and BlfRuntimeTable with their counts, and from the captured
// log.
class Provisioning : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppSettings = BuiltInSettings();
        // This id becomes the file name in the request, so the download test expects
        // /prov/00AABBCCDDEE.cfg.
        std::strcpy(machineId, "00AABBCCDDEE");
        accountCount = 0;
        blfRuntimeCount = 0;
        // Applying a file leaves fields it has no key for as they were, so values from an earlier
        // test would otherwise show through.
        for (auto& a : sipAccounts)
            a = SIPAccount();
        for (auto& e : BlfRuntimeTable)
            e = blf_t();
        local = work.path("AutoProvisioning.cnf");
        // Some tests shorten these process-wide limits; setting them here keeps such a change from
        // reaching the next test.
        SetProvisioningTimeouts(2000, 5000);
    }
    // A failed ASSERT leaves only this helper, not the calling test. The text is on disk when the
    // helper returns, because the QFile closes at the end of its scope.
    void WriteLocal(const QByteArray& text)
    {
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    QByteArray ReadLocal() const
    {
        QFile f(local);
        // The marker keeps a file that cannot be opened apart from one that exists but is empty.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Nothing but the provisioning file in the folder: no temporary left.
    bool OnlyTheFileIsLeft() const
    {
        // Hidden files are listed too, so a temporary whose name starts with a dot would also be
        // noticed. The comparison fails as well when the provisioning file itself is gone.
        const QStringList names = QDir(work.root()).entryList(QDir::Files | QDir::Hidden);
        return names == QStringList{"AutoProvisioning.cnf"};
    }

    TempWorkDir work;
    QString local;
};

TEST(ProvisioningUrlRule, FileUrlsStayOthersGetTheMachineFile)
{
    const struct {
        const char* setting;
        const char* url;
    } cases[] = {
        {"http://prov.example/site.cnf", "http://prov.example/site.cnf"},
        {"http://prov.example/site.cfg", "http://prov.example/site.cfg"},
        {"http://prov.example/site.CFG", "http://prov.example/site.CFG/ID42.cfg"},
        {"http://prov.example/site.", "http://prov.example/site./ID42.cfg"},
        {"http://prov.example/", "http://prov.example/ID42.cfg"},
        {"http://prov.example", "http://prov.example/ID42.cfg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProvisioningUrl(c.setting, "ID42"), QString(c.url)) << c.setting;
}

TEST_F(Provisioning, LocalFileLivesInAnOwnerOnlyFolderOfTheApplicationData)
{
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    // The data folder is looked up through this variable, so the test points it into its temporary
    // folder and puts the old value back before checking anything.
    qputenv("XDG_DATA_HOME", work.path("data").toUtf8());
    const QString path = ProvisioningLocalPath();
    qputenv("XDG_DATA_HOME", previous);
    EXPECT_EQ(path, work.path("data/QVM/AutoProvisioning.cnf"));
    EXPECT_EQ(QFile::permissions(work.path("data/QVM")) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
}

// No local file is written first, so the last check shows that a setting this short does not even
// create one.
TEST_F(Provisioning, ShortServerSettingDoesNothing)
{
    FakeHttpServer server(FakeHttpServer::Mode::Ok, "account.1.enable=1\n");
    AppSettings.AP_ServerURL = "http://a"; // 8 characters
    AutoProvisionTo(local);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(QFile::exists(local));
}

TEST_F(Provisioning, CompleteDownloadReplacesTheFileOwnerOnly)
{
    const QByteArray body = "account.1.enable=1\naccount.1.auth_name=201\naccount.1.label=201\n";
    FakeHttpServer server(FakeHttpServer::Mode::Ok, body);
    WriteLocal("old");
    AppSettings.AP_ServerURL = server.url("/prov/");
    AutoProvisionTo(local);
    // ASSERT rather than EXPECT, because the next lines index the first request.
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /prov/00AABBCCDDEE.cfg HTTP/1.1\r\n"));
    EXPECT_FALSE(server.requests()[0].contains("Authorization:"));
    EXPECT_EQ(ReadLocal(), body);
    // Masks out the group and other bits that must be clear; the owner's bits are left out of the
    // check.
    EXPECT_EQ(QFile::permissions(local) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    EXPECT_TRUE(OnlyTheFileIsLeft());
    // The downloaded text was also applied in the same call: its one enabled account gives a count
    // of 1 and the login 201.
    EXPECT_EQ(accountCount, 1);
    EXPECT_EQ(sipAccounts[0].Login, "201");
}

TEST_F(Provisioning, FailedDownloadsKeepThePreviousFileAndAreLogged)
{
    const QByteArray previous = "account.1.enable=1\naccount.1.auth_name=old\n";
    // Three ways to fail: an error answer, a body that breaks off, and no answer. The server's
    // text says "new" and the kept file says "old", so the login shows which of them was applied.
    for (auto mode : {FakeHttpServer::Mode::NotFound, FakeHttpServer::Mode::Partial, FakeHttpServer::Mode::Silent}) {
        WriteLocal(previous);
        // Shortened so that the silent server costs well under a second; set inside the loop,
        // before the download it applies to.
        SetProvisioningTimeouts(500, 700);
        FakeHttpServer server(mode, "account.1.enable=1\naccount.1.auth_name=new\n");
        LogCapture log;
        // The previous round left the count at 1; without this reset the check below could pass
        // with nothing applied.
        accountCount = 0;
        AppSettings.AP_ServerURL = server.url("/x.cfg");
        AutoProvisionTo(local);
        EXPECT_EQ(ReadLocal(), previous) << int(mode);
        EXPECT_TRUE(OnlyTheFileIsLeft()) << int(mode);
        bool logged = false;
        // An entry is a pair of tag and text; here the tag alone is matched.
        for (const auto& e : log.entries())
            logged = logged || e.first == "AutoProvision";
        EXPECT_TRUE(logged) << int(mode);
        // The earlier file is applied.
        EXPECT_EQ(accountCount, 1);
        EXPECT_EQ(sipAccounts[0].Login, "old");
    }
}

TEST_F(Provisioning, UnreachableServerKeepsTheFile)
{
    quint16 closedPort = 0;
    {
        // Port 0 lets the system pick a free port. The probe stops listening at the end of this
        // block, so the later connection to that port is refused.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    WriteLocal("kept");
    LogCapture log;
    // The download half is called directly, so "kept", which is no valid provisioning text, is not
    // parsed.
    EXPECT_FALSE(DownloadProvisioningFile(QStringLiteral("http://127.0.0.1:%1/a.cfg").arg(closedPort), "", "", local));
    EXPECT_EQ(ReadLocal(), "kept");
    EXPECT_FALSE(log.entries().empty());
}

// Basic authentication sends the password merely base64-encoded, readable on a plain http
// connection, whereas digest sends a hash. The password contains a colon, the character that
// separates user and password in both schemes.
TEST_F(Provisioning, CredentialsOverPlainHttpGoOnlyAsDigestAndAreNeverLogged)
{
    const QByteArray body = "account.1.enable=0\n";
    {
        // A server asking for Basic over plain http never sees the password.
        FakeHttpServer server(FakeHttpServer::Mode::BasicAuth, body);
        WriteLocal("old");
        LogCapture log;
        // With Basic refused, the download has no way to authenticate: it fails and the earlier
        // file stays.
        EXPECT_FALSE(DownloadProvisioningFile(server.url("/a.cfg"), "op", "se:cret", local));
        EXPECT_EQ(ReadLocal(), "old");
        for (const auto& r : server.requests())
            EXPECT_FALSE(r.contains("Authorization: Basic")) << r.toStdString();
        bool warned = false;
        for (const auto& e : log.entries()) {
            EXPECT_FALSE(e.second.contains("se:cret"));
            warned = warned || e.second.contains("digest only");
        }
        EXPECT_TRUE(warned);
    }
    {
        FakeHttpServer server(FakeHttpServer::Mode::DigestAuth, body);
        // A user name without a password counts as no credentials, so the server's challenge stays
        // unanswered and the download fails.
        EXPECT_FALSE(DownloadProvisioningFile(server.url("/a.cfg"), "op:se", "", local)) << "one credential is none";
        EXPECT_TRUE(DownloadProvisioningFile(server.url("/a.cfg"), "op", "se:cret", local));
        EXPECT_EQ(ReadLocal(), body);
        const auto requests = server.requests();
        // At least one request comes from the failed call above and two from the successful one:
        // the first without credentials, the repeat with the digest answer. That is why the last
        // request is the one checked for the header.
        ASSERT_GE(requests.size(), 3u);
        EXPECT_FALSE(requests[0].contains("Authorization:"));
        EXPECT_TRUE(requests.back().contains("Authorization: Digest username=\"op\""));
        for (const auto& r : requests)
            EXPECT_FALSE(r.contains("se:cret")) << r.toStdString();
    }
}

TEST_F(Provisioning, AccountsApplyRules)
{
    accountCount = 3;
    sipAccounts[0].Proxy = "proxy.keep";
    sipAccounts[0].Domain = "domain.keep";
    // The first line shows that key case and spaces around "=" do not matter. Account 2 has "yes"
    // where 1 is needed, and account 4 stands below a section line, where keys are no longer
    // taken.
    WriteLocal("Account.1.Enable = 1\n"
               "account.1.auth_name=auth1\n"
               "account.1.password=pw1\n"
               "account.1.label=201\n"
               "account.1.display_name=Front desk\n"
               "account.1.sip_server_host=pbx.example\n"
               "account.1.outbound_proxy_enable=1\n"
               "account.1.outbound_host=edge.example\n"
               "account.1.outbound_port=5080\n"
               "account.1.transport=1\n"
               "account.1.expires=0x3c\n"
               "account.1.method=3\n"
               "account.2.enable=1\n"
               "account.2.auth_name=auth2\n"
               "account.2.outbound_proxy_enable=yes\n"
               "account.2.outbound_host=ignored.example\n"
               "account.3.enable=1\n"
               "account.3.auth_name=auth3\n"
               "[section]\n"
               "account.4.enable=1\n"
               "account.4.auth_name=auth4\n");
    ApplyProvisioningFile(local);
    // Stays at 3 although four accounts are in the text, because the fourth is below "[section]".
    EXPECT_EQ(accountCount, 3);
    const SIPAccount& a = sipAccounts[0];
    // One key can fill several fields: auth_name sets both Login and RegisterName, and expires
    // sets both expiry fields.
    EXPECT_EQ(a.Login, "auth1");
    EXPECT_EQ(a.RegisterName, "auth1");
    EXPECT_EQ(a.Password, "pw1");
    EXPECT_EQ(a.Ext, "201");
    EXPECT_EQ(a.Name, "Front desk");
    EXPECT_EQ(a.Domain, "pbx.example");
    // sip_server_host goes to Domain, while outbound_host goes to RegServer, and only when the
    // outbound proxy is enabled.
    EXPECT_EQ(a.RegServer, "edge.example");
    EXPECT_EQ(a.ProxySipPort, 5080);
    EXPECT_EQ(a.ServerSipPort, 5060);
    EXPECT_EQ(a.transport, 1);
    // Hexadecimal is accepted: 0x3c is 3 * 16 + 12 = 60.
    EXPECT_EQ(a.regExpires, 60);
    EXPECT_EQ(a.presenceExpires, 60);
    EXPECT_EQ(a.Accept, 3);
    // The file names no listening port, so ports are derived from the account's position: 5060 for
    // the first and 5064 for the third, with the monitor port 10 higher in both cases.
    EXPECT_EQ(a.LocalSipPort, 5060);
    EXPECT_EQ(a.MonitorSipPort, 5070);
    // No key in the file sets Proxy, so the value from before survives; Domain had one and was
    // replaced.
    EXPECT_EQ(a.Proxy, "proxy.keep");
    EXPECT_EQ(sipAccounts[1].RegServer, ""); // outbound not enabled by "yes"
    EXPECT_EQ(sipAccounts[1].Accept, 1);
    EXPECT_EQ(sipAccounts[2].LocalSipPort, 5064);
    EXPECT_EQ(sipAccounts[2].MonitorSipPort, 5074);
}

// Accounts are read from 1 upwards until one is missing, so account 3 in the first case is not
// reached. When not even account 1 is usable (disabled, or with an empty auth_name), or the file
// is empty or missing, the count already loaded, 5 here, is left alone.
TEST_F(Provisioning, AccountListEndsAtTheFirstGap)
{
    const struct {
        const char* file;
        int count;
    } cases[] = {
        {"account.1.enable=1\naccount.1.auth_name=a\naccount.3.enable=1\naccount.3.auth_name=c\n", 1},
        {"account.1.enable=0\naccount.1.auth_name=a\n", 5},
        {"account.1.enable=1\naccount.1.auth_name=\n", 5},
        {"", 5},
    };
    for (const auto& c : cases) {
        accountCount = 5;
        WriteLocal(c.file);
        ApplyProvisioningFile(local);
        EXPECT_EQ(accountCount, c.count) << c.file;
    }
    QFile::remove(local);
    ApplyProvisioningFile(local);
    EXPECT_EQ(accountCount, 5);
}

TEST_F(Provisioning, BlfKeysAreAppendedAfterTheLoadedEntries)
{
    accountCount = 2;
    blfRuntimeCount = 1;
    BlfRuntimeTable[0].ID = 7;
    BlfRuntimeTable[0].Ext = "100";
    WriteLocal("programablekey.1.value=201\n"
               "programablekey.1.label=Reception Desk\n"
               "programablekey.1.line=2\n"
               "programablekey.1.type=16\n"
               "programablekey.2.value=202\n"
               "programablekey.2.line=0\n"
               "programablekey.2.pickup_value=0\n"
               "programablekey.2.type=19\n"
               "programablekey.3.value=0\n"
               "programablekey.4.value=204\n"
               "programablekey.4.label=Solo\n"
               "programablekey.4.line=9\n"
               "linekey.1.value=301\n"
               "linekey.1.line=5\n");
    ApplyProvisioningFile(local);
    ASSERT_EQ(blfRuntimeCount, 5);
    EXPECT_EQ(BlfRuntimeTable[0].Ext, "100");
    const blf_t& k1 = BlfRuntimeTable[1];
    EXPECT_EQ(k1.Ext, "201");
    // The label is split at the space into two display lines; "Solo" and a missing label leave the
    // second one empty and hidden.
    EXPECT_EQ(k1.Label, "Reception");
    EXPECT_EQ(k1.Label2, "Desk");
    EXPECT_TRUE(k1.ShowLabel2);
    EXPECT_EQ(k1.DialAccountId, 1);
    EXPECT_EQ(k1.MonitorAccountId, 1);
    // Types 16 and 19 both switch monitoring on, but of the two only 16 sets DialEver. A key with
    // no type, like number 4, is not monitored and starts as BLF_RESET instead of BLF_UNKNOWN.
    EXPECT_EQ(k1.MonitorMode, 1);
    EXPECT_EQ(k1.PresenceState, BLF_UNKNOWN);
    EXPECT_TRUE(k1.DialEver);
    // Pickup is on unless the file says otherwise: this key has no pickup_value, the next one has
    // 0.
    EXPECT_TRUE(k1.PickupEnabled);
    EXPECT_EQ(k1.DialMode, 1);
    EXPECT_EQ(k1.RetriesLeft, 10);
    const blf_t& k2 = BlfRuntimeTable[2];
    // Without a label, the key shows its value.
    EXPECT_EQ(k2.Label, "202");
    EXPECT_TRUE(k2.Label2.isEmpty());
    EXPECT_FALSE(k2.ShowLabel2);
    EXPECT_EQ(k2.DialAccountId, 0); // line 0: programmable key gets account 0
    EXPECT_FALSE(k2.PickupEnabled);
    EXPECT_EQ(k2.MonitorMode, 1);
    EXPECT_FALSE(k2.DialEver);
    const blf_t& k4 = BlfRuntimeTable[3];
    // Unlike the account list, a key with value 0 is passed over without ending the list, so
    // number 4 lands right after number 2.
    EXPECT_EQ(k4.Ext, "204"); // N = 3 skipped, N = 4 still read
    EXPECT_EQ(k4.Label, "Solo");
    EXPECT_EQ(k4.DialAccountId, 0);
    EXPECT_EQ(k4.MonitorMode, 0);
    EXPECT_EQ(k4.PresenceState, BLF_RESET);
    const blf_t& l1 = BlfRuntimeTable[4];
    EXPECT_EQ(l1.Ext, "301");
    EXPECT_EQ(l1.DialAccountId, -1); // line key beyond the accounts: the default account
    EXPECT_EQ(l1.GridPosX, -1);
    // Provisioned entries match no row of table BLF.
    EXPECT_TRUE(BlfEntryHasTableRow(BlfRuntimeTable[0]));
    for (int i = 1; i < 5; ++i) {
        // Provisioned entries carry negative ids, which keeps them from being taken for rows of
        // the table; the loaded entry with id 7 does have one.
        EXPECT_FALSE(BlfEntryHasTableRow(BlfRuntimeTable[i])) << i;
        EXPECT_LT(BlfRuntimeTable[i].ID, 0) << i;
    }
}

// Exactly 1000 keys fit. Key 1000 lands at index 999, and its label "Name 1000" splits so that the
// second part is "1000".
TEST_F(Provisioning, FullFileOfKeysFillsTheTable)
{
    QByteArray file;
    for (int n = 1; n <= 1000; ++n) {
        const QByteArray k = "programablekey." + QByteArray::number(n);
        file += k + ".value=" + QByteArray::number(1000 + n) + "\n" + k + ".label=Name " + QByteArray::number(n) + "\n"
                + k + ".line=1\n" + k + ".type=16\n" + k + ".pickup_value=1\n";
    }
    WriteLocal(file);
    ApplyProvisioningFile(local);
    EXPECT_EQ(blfRuntimeCount, 1000);
    EXPECT_EQ(BlfRuntimeTable[999].Label2, "1000");
}

TEST_F(Provisioning, BlfKeysStopAtCapacity)
{
    // Ten places are left, so line keys 1 to 10 fit and the last entry is 500 + 10 = 510; keys 11
    // to 20 are dropped.
    blfRuntimeCount = 990;
    QByteArray file;
    for (int n = 1; n <= 20; ++n)
        file += "linekey." + QByteArray::number(n) + ".value=" + QByteArray::number(500 + n) + "\n";
    WriteLocal(file);
    ApplyProvisioningFile(local);
    EXPECT_EQ(blfRuntimeCount, 1000);
    EXPECT_EQ(BlfRuntimeTable[999].Ext, "510");
}

// The download blocks its caller but keeps the event loop turning, so the window can repaint and
// show progress. Silent and Drip have to be ended by the time limits; Huge is refused for its
// size.
TEST_F(Provisioning, HangingDrippingOrHugeServersDelayTheStartBrieflyWhileTheWindowLives)
{
    const QByteArray previous = "account.1.enable=1\naccount.1.auth_name=kept\n";
    SetProvisioningTimeouts(1000, 1500);
    for (auto mode : {FakeHttpServer::Mode::Silent, FakeHttpServer::Mode::Drip, FakeHttpServer::Mode::Huge}) {
        SCOPED_TRACE(int(mode));
        WriteLocal(previous);
        FakeHttpServer server(mode, "account.1.enable=1\naccount.1.auth_name=new\n");
        AppSettings.AP_ServerURL = server.url("/x.cfg");
        accountCount = 0;
        LogCapture log;
        int ticks = 0;
        bool progressShown = false;
        QTimer tick;
        // This fires only while the event loop runs, so the count proves that the wait did not
        // freeze the program. It also looks for the progress window, which exists just for the
        // length of the download.
        QObject::connect(&tick, &QTimer::timeout, [&] {
            ++ticks;
            for (QWidget* w : QApplication::topLevelWidgets())
                progressShown = progressShown || (w->inherits("MessageProgressBar") && w->isVisible());
        });
        tick.start(10);
        QElapsedTimer timer;
        timer.start();
        AutoProvisionTo(local);
        // Twice the longer limit of 1500 ms, which leaves room for a slow machine.
        EXPECT_LT(timer.elapsed(), 3000);
        if (mode != FakeHttpServer::Mode::Huge) {
            // A wait of about a second with a 10 ms timer would give up to 100 ticks; 20 is a
            // cautious lower bound.
            EXPECT_GT(ticks, 20) << "the event loop ran during the download";
            EXPECT_TRUE(progressShown);
        } else {
            bool refused = false;
            for (const auto& e : log.entries())
                refused = refused || e.second.contains("larger than");
            EXPECT_TRUE(refused);
        }
        EXPECT_EQ(ReadLocal(), previous);
        EXPECT_EQ(sipAccounts[0].Login, "kept");
        EXPECT_TRUE(OnlyTheFileIsLeft());
    }
}

// A file address would otherwise copy a local file into the provisioning file. Each refused
// address leaves one log entry, hence four in total.
TEST_F(Provisioning, OnlyHttpAndHttpsAddressesAreFetched)
{
    LogCapture log;
    for (const char* url : {"file:///etc/passwd", "ftp://127.0.0.1/a.cfg", "dict://127.0.0.1:1/x", "gopher://127.0.0.1/x"}) {
        EXPECT_FALSE(DownloadProvisioningFile(url, "", "", local)) << url;
        EXPECT_FALSE(QFile::exists(local)) << url;
    }
    ASSERT_EQ(log.entries().size(), 4u);
    EXPECT_TRUE(log.entries()[0].second.contains("only http and https"));
}

TEST_F(Provisioning, NumbersOutsideTheirRangeFallBackToTheirDefaults)
{
    accountCount = 1;
    // Values too large for a port, for an int or even for 64 bits, and negative ones. 65530 is a
    // valid port by itself, but the monitor port 10 above it would be 65540, past the limit of
    // 65535.
    WriteLocal("account.1.enable=1\naccount.1.auth_name=a\n"
               "account.1.sip_server_port=2147483647\naccount.1.sip_listen_port=65530\n"
               "account.1.expires=99999999999999999999\naccount.1.transport=7\naccount.1.method=0x7FFFFFFF\n"
               "account.1.outbound_proxy_enable=1\naccount.1.outbound_port=-1\n"
               "programablekey.1.value=202\nprogramablekey.1.line=2147483647\n"
               "linekey.1.value=201\nlinekey.1.line=-2147483648\nlinekey.1.type=-9223372036854775808\n");
    LogCapture log;
    ApplyProvisioningFile(local);
    const SIPAccount& a = sipAccounts[0];
    EXPECT_EQ(a.Login, "a");
    EXPECT_EQ(a.ServerSipPort, 5060);
    EXPECT_EQ(a.LocalSipPort, 5060);
    EXPECT_EQ(a.MonitorSipPort, 5070);
    EXPECT_EQ(a.regExpires, 3600);
    EXPECT_EQ(a.transport, 0);
    EXPECT_EQ(a.Accept, 1);
    EXPECT_EQ(a.ProxySipPort, 5060);
    ASSERT_EQ(blfRuntimeCount, 2);
    // Extreme line numbers end up like any other line outside the accounts: account 0 for a
    // programmable key, -1 for a line key. Subtracting 1 from the smallest int would overflow, so
    // the range matters before the index is computed.
    EXPECT_EQ(BlfRuntimeTable[0].DialAccountId, 0);
    EXPECT_EQ(BlfRuntimeTable[1].DialAccountId, -1);
    // Six account numbers are refused: server port, listening port, expiry, transport, method and
    // outbound port. The line numbers of the keys add no entry.
    EXPECT_EQ(log.entries().size(), 6u) << "each refused number is logged";
}

// A refusal is remembered between calls: the first attempt reads the text and rejects it, the
// second skips the file with a different message. New content lifts the refusal, so a later good
// download is applied.
TEST_F(Provisioning, KeptFileThatIsNoProvisioningFileIsRefusedOnceUntilItChanges)
{
    WriteLocal("<html><body>Service unavailable</body></html>\n");
    {
        LogCapture log;
        ApplyProvisioningFile(local);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_TRUE(log.entries()[0].second.contains("refused until it changes"));
    }
    {
        LogCapture log;
        ApplyProvisioningFile(local);
        ASSERT_EQ(log.entries().size(), 1u);
        EXPECT_TRUE(log.entries()[0].second.contains("not read"));
    }
    WriteLocal("account.1.enable=1\naccount.1.auth_name=fresh\n");
    ApplyProvisioningFile(local);
    EXPECT_EQ(sipAccounts[0].Login, "fresh");
}

TEST(ProvisioningAtStart, MainWindowComesUpBrieflyWhenTheServerHangs)
{
    ProgramFolderFixture folder;
    ASSERT_TRUE(folder.isValid());
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    // Keeps the provisioning file of this start inside the fixture's folder instead of the user's
    // own data folder.
    qputenv("XDG_DATA_HOME", folder.path().toUtf8());
    // Answers every message box at once, so that none can hold up the start being timed.
    SetMessageBoxHook([](const QString&, const QString&, UINT) { return IDOK; });
    SetProvisioningTimeouts(1000, 1500);
    LoopbackHttpServer server(LoopbackHttpServer::Mode::Silent, "");
    // The address contains the server's port, so the server must exist first; the setting must be
    // stored before the window is created, since Create runs the provisioning.
    folder.setSetting("AP_ServerURL", server.url("/prov/"));
    bool progressShown = false;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            progressShown = progressShown || (w->inherits("MessageProgressBar") && w->isVisible());
    });
    tick.start(10);
    QElapsedTimer timer;
    timer.start();
    {
        CTarnixDlg dlg;
        dlg.Create();
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_TRUE(progressShown);
        ASSERT_EQ(server.requests().size(), 1u);
        // The name is built from machineId as it stands after Create, not from a fixed id as in
        // the fixture's tests.
        EXPECT_TRUE(server.requests()[0].startsWith("GET /prov/" + QByteArray(machineId) + ".cfg"));
    }
    SetMessageBoxHook({});
    qputenv("XDG_DATA_HOME", previousData);
}

} // namespace
