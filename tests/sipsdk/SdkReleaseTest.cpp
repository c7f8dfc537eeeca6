// Releasing SDK instances: each account unregisters exactly once, many
// instances are released in about a second even when the registrar stays
// silent, and no data folder is left behind. And the keep-alive interval
// reaches the wire.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "LoopbackRegistrar.h"
#include "common/SdkPeer.h"

using namespace PortSIP;

namespace {

// Points the temporary folder of the instances at a private one for the test.
class PrivateTemporaryFolder {
public:
    PrivateTemporaryFolder()
    {
        const char* old = getenv("TMPDIR");
        previous_ = old ? old : "";
        hadPrevious_ = old != nullptr;
        setenv("TMPDIR", dir_.path().toUtf8().constData(), 1);
    }
    ~PrivateTemporaryFolder()
    {
        if (hadPrevious_)
            setenv("TMPDIR", previous_.c_str(), 1);
        else
            unsetenv("TMPDIR");
    }
    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }

private:
    QTemporaryDir dir_;
    std::string previous_;
    bool hadPrevious_ = false;
};

using Clock = std::chrono::steady_clock;

// Registers n peers (users 301, 302, ...) at the registrar.
void registerPeers(std::vector<std::unique_ptr<SdkPeer>>& peers, int n, const LoopbackRegistrar& registrar)
{
    for (int i = 0; i < n; ++i) {
        peers.push_back(std::make_unique<SdkPeer>());
        ASSERT_TRUE(peers.back()->setUp(std::to_string(301 + i), "", registrar.port()));
        ASSERT_EQ(peers.back()->registerAndWait(), SIP_REGISTER_SUCCESS) << "peer " << i;
    }
}

// The console's shutdown: every account starts unregistering, then each
// instance is released. Returns how long it took.
Clock::duration releaseAll(std::vector<std::unique_ptr<SdkPeer>>& peers)
{
    const auto start = Clock::now();
    for (auto& peer : peers)
        EXPECT_EQ(PortSIP_unRegisterServer(peer->handle()), 0);
    for (auto& peer : peers) {
        EXPECT_EQ(PortSIP_unRegisterServer(peer->handle()), 0);  // a second request sends nothing more
        EXPECT_EQ(PortSIP_unInitialize(peer->handle()), 0);
        peer->forget();
    }
    return Clock::now() - start;
}

TEST(SdkReleaseTest, EveryAccountUnregistersOnceAndTheReleaseIsQuickAndLeavesNothing)
{
    // Whether the registrar answers the un-REGISTERs or stays silent, all the
    // instances are released in about a second, with one un-REGISTER each.
    for (const bool silent : {false, true}) {
        SCOPED_TRACE(silent ? "silent registrar" : "answering registrar");
        PrivateTemporaryFolder temporary;
        LoopbackRegistrar registrar;
        ASSERT_GT(registrar.port(), 0);
        std::vector<std::unique_ptr<SdkPeer>> peers;
        registerPeers(peers, 6, registrar);
        EXPECT_FALSE(temporary.entries().isEmpty()) << "each instance keeps its data in the temporary folder";
        registrar.ignoreUnregisters(silent);

        const auto took = releaseAll(peers);
        EXPECT_LT(took, std::chrono::milliseconds(3000));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(registrar.unregisters(std::to_string(301 + i)), 1) << "user " << 301 + i;
        EXPECT_TRUE(temporary.entries().isEmpty()) << temporary.entries().join(' ').toStdString();
    }
}

TEST(SdkReleaseTest, KeepAliveIntervalReachesTheRegistrar)
{
    LoopbackRegistrar registrar;
    SdkPeer peer;
    ASSERT_TRUE(peer.setUp("311", "", registrar.port(), "", 4, 1));
    ASSERT_EQ(peer.registerAndWait(), SIP_REGISTER_SUCCESS);
    // Once the account is set the core runs: the interval can no longer change.
    EXPECT_EQ(PortSIP_setKeepAliveTime(peer.handle(), 5), PORTSIP_ERR_WRONG_STATE);

    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (registrar.keepAlives() == 0 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_GE(registrar.keepAlives(), 1) << "the default interval (30 s) would send none yet";
}

// An extension header goes on the instance's registrations as on its calls.
TEST(SdkReleaseTest, ExtensionHeaderRidesOnTheRegister)
{
    LoopbackRegistrar registrar;
    SdkPeer peer;
    ASSERT_TRUE(peer.setUp("312", "", registrar.port()));
    ASSERT_EQ(PortSIP_addExtensionHeader(peer.handle(), "x-cause", "DND"), 0);
    ASSERT_EQ(peer.registerAndWait(), SIP_REGISTER_SUCCESS);
    EXPECT_NE(registrar.request("REGISTER").find("x-cause: DND"), std::string::npos) << registrar.request("REGISTER");
}

// A status round trip on a registered instance: the header leaves the
// registrations once cleared, an empty header is refused, and nothing throws.
TEST(SdkReleaseTest, ClearedExtensionHeadersLeaveTheRegistrations)
{
    LoopbackRegistrar registrar;
    SdkPeer peer;
    ASSERT_TRUE(peer.setUp("313", "", registrar.port()));
    EXPECT_EQ(PortSIP_addExtensionHeader(peer.handle(), "x-cause", ""), PORTSIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PortSIP_addExtensionHeader(peer.handle(), "x-cause", nullptr), PORTSIP_ERR_INVALID_ARGUMENT);
    ASSERT_EQ(PortSIP_addExtensionHeader(peer.handle(), "x-cause", "DND"), 0);
    ASSERT_EQ(PortSIP_addExtensionHeader(peer.handle(), "x-cause", "DND"), 0);
    ASSERT_EQ(peer.registerAndWait(), SIP_REGISTER_SUCCESS);
    const std::string first = registrar.request("REGISTER");
    EXPECT_NE(first.find("x-cause: DND"), std::string::npos) << first;
    EXPECT_EQ(first.find("x-cause: DND"), first.rfind("x-cause: DND")) << "once only: " << first;

    // The n-th distinct REGISTER (by its Call-ID), waited for.
    auto registerNumber = [&](int n) {
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (registrar.request("REGISTER", n).empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return registrar.request("REGISTER", n);
    };
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(PortSIP_clearAddExtensionHeaders(peer.handle()), 0);
        const std::string without = registerNumber(round);
        ASSERT_FALSE(without.empty()) << "round " << round;
        EXPECT_EQ(without.find("x-cause"), std::string::npos) << without;
        ASSERT_EQ(PortSIP_addExtensionHeader(peer.handle(), "x-cause", "DND"), 0);
    }
    EXPECT_FALSE(peer.waitFor(SIP_REGISTER_FAILURE, -1, std::chrono::milliseconds(300)));
}

// The offer as it leaves the instance: codecs in their order, the media port
// range, comfort noise with voice activity detection, no SDP when asked.
TEST(SdkOfferTest, InviteCarriesWhatTheSettingsAsk)
{
    LoopbackRegistrar peer;  // the calls go to its address and are never answered
    SdkPeer alice;
    ASSERT_TRUE(alice.setUp("321", "", peer.port()));
    const int h = alice.handle();
    ASSERT_EQ(PortSIP_clearAudioCodec(h), 0);
    ASSERT_EQ(PortSIP_addAudioCodec(h, 8), 0);
    ASSERT_EQ(PortSIP_addAudioCodec(h, 0), 0);
    ASSERT_EQ(PortSIP_addAudioCodec(h, 101), 0);
    ASSERT_EQ(PortSIP_setRtpPortRange(h, 41000, 41010, 61000, 61010), 0);
    // RTCP can only follow its RTP port.
    EXPECT_EQ(PortSIP_setRtcpPortRange(h, 41001, 41011, 61001, 61011), 0);
    EXPECT_EQ(PortSIP_setRtcpPortRange(h, 45000, 45010, 65000, 65010), PORTSIP_ERR_FAILED);

    struct Case { bool sendSdp; bool vad; };
    const Case cases[] = {{true, true}, {true, false}, {false, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "sdp " << c.sendSdp << " vad " << c.vad);
        ASSERT_EQ(PortSIP_enableVAD(h, c.vad), 0);
        const std::string uri = "sip:" + std::to_string(400 + n) + "@127.0.0.1:" + std::to_string(peer.port());
        const int session = PortSIP_call(h, uri.c_str(), c.sendSdp, false);
        ASSERT_GE(session, 0);
        const auto deadline = Clock::now() + std::chrono::seconds(5);
        while (peer.request("INVITE", n).empty() && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string invite = peer.request("INVITE", n++);
        ASSERT_FALSE(invite.empty());
        const size_t media = invite.find("m=audio ");
        if (!c.sendSdp) {
            EXPECT_EQ(invite.find("v=0"), std::string::npos) << invite;
            continue;
        }
        ASSERT_NE(media, std::string::npos) << invite;
        const int port = std::stoi(invite.substr(media + 8));
        EXPECT_GE(port, 41000);
        EXPECT_LE(port, 41010);
        const std::string line = invite.substr(media, invite.find('\r', media) - media);
        EXPECT_NE(line.find("RTP/AVP 8 0 "), std::string::npos) << line;
        EXPECT_EQ(line.find(" 3 "), std::string::npos) << line;  // GSM was not chosen
        // Comfort noise is the static payload 13.
        EXPECT_EQ(line.find(" 13") != std::string::npos, c.vad) << line;
        EXPECT_NE(invite.find("telephone-event/8000"), std::string::npos);
    }
}

} // namespace
