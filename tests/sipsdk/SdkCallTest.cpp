// Two and three SDK instances calling each other through a Kamailio on loopback.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <thread>
#include <utility>

#include "common/KamailioRunner.h"
#include "common/SdkPeer.h"
#include "platform/sipsdk/linphone/LinphoneSdk.h"
#include "platform/sipsdk/linphone/SdkInstance.h"
#include "SdkEngineLockProbe.h"

using namespace PortSIP;


namespace {

class SdkCallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start({{"201", "pw201"}, {"202", "pw202"}, {"203", "pw203"}})) << server.error();
    }

    // Registers a peer for the user (password "pw" + user).
    void join(SdkPeer& peer, const std::string& user, const std::string& displayName = std::string())
    {
        ASSERT_TRUE(peer.setUp(user, "pw" + user, server.port(), displayName));
        ASSERT_EQ(peer.registerAndWait(), SIP_REGISTER_SUCCESS) << server.output();
    }

    // a calls b's user; b answers. Fills the two session ids.
    void connect(SdkPeer& a, SdkPeer& b, const std::string& bUser, int& aSession, int& bSession)
    {
        aSession = PortSIP_call(a.handle(), a.uriOf(bUser).c_str(), true, false);
        ASSERT_GE(aSession, 0);
        auto incoming = b.waitFor(SIP_INVITE_INCOMING);
        ASSERT_TRUE(incoming);
        bSession = incoming->sessionId;
        ASSERT_EQ(PortSIP_answerCall(b.handle(), bSession, false), 0);
        ASSERT_TRUE(a.waitFor(SIP_INVITE_CONNECTED, aSession));
        ASSERT_TRUE(b.waitFor(SIP_INVITE_CONNECTED, bSession));
    }

    KamailioRunner server;
};

// A WAV file whose head says what the test wants: channels, bits, sample rate.
std::string WriteWavHead(const std::string& path, quint16 channels, quint16 bits, quint32 rate)
{
    QByteArray b("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20);
    auto put = [&b](quint32 v, int n) {
        for (int i = 0; i < n; ++i)
            b.append(char((v >> (8 * i)) & 0xFF));
    };
    put(1, 2);
    put(channels, 2);
    put(rate, 4);
    put(rate * channels * (bits / 8), 4);
    put(quint32(channels * (bits / 8)), 2);
    put(bits, 2);
    b.append("data", 4);
    put(1600, 4);
    b.append(QByteArray(1600, '\x10'));
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::WriteOnly) || f.write(b) != b.size())
        return {};
    return path;
}

TEST_F(SdkCallTest, RegistrationSucceedsWithTheRightPasswordAndFailsWithAWrongOne)
{
    SdkPeer good, bad;
    join(good, "201");
    ASSERT_TRUE(bad.setUp("202", "wrong", server.port()));
    EXPECT_EQ(bad.registerAndWait(300, 3), SIP_REGISTER_FAILURE);
}

TEST_F(SdkCallTest, ServerThatNeverAnswersEndsInARegistrationFailure)
{
    LinphoneSdk::instance().setRegistrationTimeout(800);
    SdkPeer peer;
    server.stop();  // the port is now silent
    ASSERT_TRUE(peer.setUp("201", "pw201", server.port()));
    EXPECT_EQ(peer.registerAndWait(300, 0), SIP_REGISTER_FAILURE);
    LinphoneSdk::instance().setRegistrationTimeout(15000);
}

// One call serves the whole life of a call: progress events, the caller's
// identity and headers, DTMF both ways of signalling, hold, playing a file,
// recording, and the hang-up from the called side.
TEST_F(SdkCallTest, CallFromRingingToHangUpReportsEveryStepInOrder)
{
    SdkPeer alice, bob;
    join(alice, "201", "Alice Ünal");
    join(bob, "202");
    ASSERT_EQ(PortSIP_addExtensionHeader(alice.handle(), "x-cause", "DND"), 0);

    const int aSession = PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false);
    ASSERT_GE(aSession, 0);
    auto incoming = bob.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming);
    const int bSession = incoming->sessionId;
    EXPECT_GE(bSession, 0);
    EXPECT_STREQ(incoming->getCaller(), "sip:201@127.0.0.1");
    EXPECT_STREQ(incoming->getCallerDisplayName(), "Alice Ünal");
    // The incoming event carries the INVITE itself, with the proxy's Via on top.
    EXPECT_EQ(std::strncmp(incoming->getSignaling(), "INVITE sip:", 11), 0) << incoming->getSignaling();
    char via[512] = {};
    EXPECT_EQ(PortSIP_getExtensionHeaderValue(bob.handle(), incoming->getSignaling(), "Via", via, sizeof via), 0);
    EXPECT_NE(std::strstr(via, "127.0.0.1"), nullptr) << via;

    // The INVITE as received, with the caller's extension header.
    auto signaling = bob.waitFor(SIP_RECEIVED_SIGNALING, bSession);
    ASSERT_TRUE(signaling);
    char value[512] = {};
    EXPECT_EQ(PortSIP_getExtensionHeaderValue(bob.handle(), signaling->getSignaling(), "CSeq", value, sizeof value), 0);
    EXPECT_NE(std::strstr(value, "INVITE"), nullptr) << value;
    EXPECT_EQ(PortSIP_getExtensionHeaderValue(bob.handle(), signaling->getSignaling(), "x-cause", value, sizeof value), 0);
    EXPECT_STREQ(value, "DND");
    EXPECT_EQ(PortSIP_getExtensionHeaderValue(bob.handle(), signaling->getSignaling(), "x-ddi", value, sizeof value),
              PORTSIP_ERR_NOT_FOUND);

    auto ringing = alice.waitFor(SIP_INVITE_RINGING, aSession);
    ASSERT_TRUE(ringing);
    EXPECT_FALSE(ringing->getExistsEarlyMedia());

    // Recording starts when the call is answered; the caller plays a tone into it.
    QTemporaryDir dir;
    ASSERT_EQ(PortSIP_answerCall(bob.handle(), bSession, false), 0);
    ASSERT_TRUE(alice.waitFor(SIP_INVITE_ANSWERED, aSession));
    ASSERT_TRUE(alice.waitFor(SIP_INVITE_CONNECTED, aSession));
    ASSERT_TRUE(bob.waitFor(SIP_INVITE_CONNECTED, bSession));
    const std::string tone = WriteToneWav(dir.filePath("tone.wav").toStdString());
    EXPECT_EQ(PortSIP_playAudioFileToRemote(alice.handle(), aSession, tone.c_str(), 8000, true), 0);
    EXPECT_EQ(PortSIP_startRecord(bob.handle(), bSession, (dir.path() + "/").toUtf8().constData(), "call", false,
                                  FILEFORMAT_WAVE, RECORD_BOTH, -1, 0),
              0);

    // DTMF in RFC 2833 and in INFO requests.
    ASSERT_EQ(PortSIP_sendDtmf(alice.handle(), aSession, DTMF_RFC2833, 5, 160, false), 0);
    auto dtmf = bob.waitFor(SIP_RECV_DTMFTONE, bSession);
    ASSERT_TRUE(dtmf);
    EXPECT_EQ(dtmf->getDtmfTone(), 5);
    ASSERT_EQ(PortSIP_sendDtmf(alice.handle(), aSession, DTMF_INFO, 11, 160, false), 0);
    dtmf = bob.waitFor(SIP_RECV_DTMFTONE, bSession);
    ASSERT_TRUE(dtmf);
    EXPECT_EQ(dtmf->getDtmfTone(), 11);

    // Hold and take back from the caller's side.
    ASSERT_EQ(PortSIP_hold(alice.handle(), aSession), 0);
    ASSERT_TRUE(bob.waitFor(SIP_REMOTE_HOLD, bSession));
    ASSERT_EQ(PortSIP_unHold(alice.handle(), aSession), 0);
    ASSERT_TRUE(bob.waitFor(SIP_REMOTE_UNHOLD, bSession));
    EXPECT_EQ(PortSIP_stopPlayAudioFileToRemote(alice.handle(), aSession), 0);

    // The called side hangs up: only the caller hears of it.
    ASSERT_EQ(PortSIP_hangUp(bob.handle(), bSession), 0);
    ASSERT_TRUE(alice.waitFor(SIP_INVITE_CLOSED, aSession));
    EXPECT_FALSE(bob.waitFor(SIP_INVITE_CLOSED, bSession, std::chrono::milliseconds(300)));
    EXPECT_LT(PortSIP_hangUp(alice.handle(), aSession), 0);  // the call is over

    // Events of the caller's session, in the order the engine relies on.
    std::vector<int> order;
    for (int t : alice.typesSoFar(aSession))
        if (t == SIP_INVITE_TRYING || t == SIP_INVITE_RINGING || t == SIP_INVITE_ANSWERED
            || t == SIP_INVITE_CONNECTED || t == SIP_INVITE_CLOSED)
            order.push_back(t);
    EXPECT_EQ(order, (std::vector<int>{SIP_INVITE_TRYING, SIP_INVITE_RINGING, SIP_INVITE_ANSWERED,
                                       SIP_INVITE_CONNECTED, SIP_INVITE_CLOSED}));

    const auto recording = std::filesystem::path(dir.path().toStdString()) / "call.wav";
    ASSERT_TRUE(std::filesystem::exists(recording));
    EXPECT_GT(std::filesystem::file_size(recording), 44u);  // more than the WAV header
}

TEST_F(SdkCallTest, CallerHangingUpWhileRingingClosesTheCalledSide)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    const int aSession = PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false);
    auto incoming = bob.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming);
    ASSERT_TRUE(alice.waitFor(SIP_INVITE_RINGING, aSession));
    ASSERT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, incoming->sessionId));
    EXPECT_FALSE(alice.waitFor(SIP_INVITE_FAILURE, aSession, std::chrono::milliseconds(300)));
}

TEST_F(SdkCallTest, CallerHangingUpAnAnsweredCallClosesTheCalledSideOnly)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    int aSession = -1, bSession = -1;
    connect(alice, bob, "202", aSession, bSession);
    ASSERT_GE(bSession, 0);
    ASSERT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, bSession));
    EXPECT_FALSE(alice.waitFor(SIP_INVITE_CLOSED, aSession, std::chrono::milliseconds(200)));
}

TEST_F(SdkCallTest, RejectWith486ReachesTheCallerAsAFailure)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    const int aSession = PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false);
    auto incoming = bob.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming);
    ASSERT_EQ(PortSIP_rejectCall(bob.handle(), incoming->sessionId, 486), 0);
    auto failure = alice.waitFor(SIP_INVITE_FAILURE, aSession);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getStatusCode(), 486);
    EXPECT_LT(PortSIP_rejectCall(bob.handle(), incoming->sessionId, 486), 0);  // only once
}

TEST_F(SdkCallTest, SpeakerMuteAndSessionMuteDoNotUndoEachOther)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    int aSession = -1, bSession = -1;
    connect(alice, bob, "202", aSession, bSession);
    ASSERT_GE(bSession, 0);
    LinphoneSdk& sdk = LinphoneSdk::instance();

    // A call held here with its received audio muted stays silent when the
    // operator mutes and unmutes the speaker.
    ASSERT_EQ(PortSIP_muteSession(bob.handle(), bSession, true, false, false, false), 0);
    EXPECT_EQ(sdk.speakerMuted(bob.handle(), bSession), 1);
    ASSERT_EQ(PortSIP_muteSpeaker(bob.handle(), true), 0);
    ASSERT_EQ(PortSIP_muteSpeaker(bob.handle(), false), 0);
    EXPECT_EQ(sdk.speakerMuted(bob.handle(), bSession), 1);

    // Taking the call back while the speaker is muted keeps it silent.
    ASSERT_EQ(PortSIP_muteSpeaker(bob.handle(), true), 0);
    ASSERT_EQ(PortSIP_muteSession(bob.handle(), bSession, false, false, false, false), 0);
    EXPECT_EQ(sdk.speakerMuted(bob.handle(), bSession), 1);
    ASSERT_EQ(PortSIP_muteSpeaker(bob.handle(), false), 0);
    EXPECT_EQ(sdk.speakerMuted(bob.handle(), bSession), 0);
    EXPECT_LT(sdk.speakerMuted(bob.handle(), bSession + 1000), 0);
}

// The stack drops a call's audio stream at its end, a moment before it lets
// the call go. Mutes and levels the operator sets in that moment (the close
// event is still on its way to the window) leave the ended call alone.
TEST_F(SdkCallTest, MuteAndLevelsSetAsTheCallerHangsUpLeaveTheEndedCallAlone)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    QTemporaryDir dir;
    const std::string tone = WriteToneWav(dir.filePath("tone.wav").toStdString());
    const std::string folder = dir.path().toStdString() + "/";
    for (int round = 0; round < 5; ++round) {
        int aSession = -1, bSession = -1;
        connect(alice, bob, "202", aSession, bSession);
        ASSERT_GE(bSession, 0);
        if (round % 2) {
            ASSERT_EQ(PortSIP_muteSession(bob.handle(), bSession, true, true, false, false), 0);
        }
        ASSERT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
        ASSERT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, bSession));
        for (bool mute : {true, false}) {
            const int session = PortSIP_muteSession(bob.handle(), bSession, mute, mute, false, false);
            EXPECT_TRUE(session == 0 || session == PORTSIP_ERR_INVALID_SESSION) << session;
            EXPECT_EQ(PortSIP_muteSpeaker(bob.handle(), mute), 0);
            EXPECT_EQ(PortSIP_muteMicrophone(bob.handle(), mute), 0);
            EXPECT_EQ(PortSIP_setSpeakerVolume(bob.handle(), mute ? 40 : 200), 0);
            EXPECT_EQ(PortSIP_setMicVolume(bob.handle(), mute ? 40 : 200), 0);
        }
        EXPECT_NE(PortSIP_playAudioFileToRemote(bob.handle(), bSession, tone.c_str(), 8000, true), 0);
        EXPECT_NE(PortSIP_startRecord(bob.handle(), bSession, folder.c_str(), "late", false, FILEFORMAT_WAVE,
                                      RECORD_BOTH, -1, 0), 0);
    }
    // The next call is answered and its speaker follows the operator's mute.
    int aSession = -1, bSession = -1;
    connect(alice, bob, "202", aSession, bSession);
    ASSERT_GE(bSession, 0);
    ASSERT_EQ(PortSIP_muteSpeaker(bob.handle(), true), 0);
    EXPECT_EQ(LinphoneSdk::instance().speakerMuted(bob.handle(), bSession), 1);
    ASSERT_EQ(PortSIP_muteSpeaker(bob.handle(), false), 0);
    EXPECT_EQ(LinphoneSdk::instance().speakerMuted(bob.handle(), bSession), 0);
}

TEST_F(SdkCallTest, CallBeyondTheLinesStillReachesTheConsoleToBeTurnedAway)
{
    // One line, carrying a call: a second caller is still offered to the
    // console, which refuses it itself and records it.
    SdkPeer alice, bob, carol;
    join(alice, "201");
    ASSERT_TRUE(bob.setUp("202", "pw202", server.port(), std::string(), 1));
    ASSERT_EQ(bob.registerAndWait(), SIP_REGISTER_SUCCESS);
    join(carol, "203");
    int aSession = -1, bSession = -1;
    connect(alice, bob, "202", aSession, bSession);
    ASSERT_GE(bSession, 0);

    const int cSession = PortSIP_call(carol.handle(), carol.uriOf("202").c_str(), true, false);
    ASSERT_GE(cSession, 0);
    auto second = bob.waitFor(SIP_INVITE_INCOMING, -1, std::chrono::seconds(3));
    ASSERT_TRUE(second);
    ASSERT_EQ(PortSIP_rejectCall(bob.handle(), second->sessionId, 486), 0);
    auto failure = carol.waitFor(SIP_INVITE_FAILURE, cSession);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->getStatusCode(), 486);

    // The console's own calls stay within its lines.
    EXPECT_LT(PortSIP_call(bob.handle(), bob.uriOf("203").c_str(), true, false), 0);
}

TEST_F(SdkCallTest, ACallerAlreadyOnALineCanCallAgain)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    int aSession = -1, bSession = -1;
    connect(alice, bob, "202", aSession, bSession);
    ASSERT_GE(bSession, 0);

    const int aSession2 = PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false);
    ASSERT_GE(aSession2, 0);
    auto again = bob.waitFor(SIP_INVITE_INCOMING, -1, std::chrono::seconds(3));
    ASSERT_TRUE(again);
    EXPECT_NE(again->sessionId, bSession);
    EXPECT_STREQ(again->getCaller(), "sip:201@127.0.0.1");
    ASSERT_EQ(PortSIP_answerCall(bob.handle(), again->sessionId, false), 0);
    EXPECT_TRUE(alice.waitFor(SIP_INVITE_CONNECTED, aSession2));
}

TEST_F(SdkCallTest, InviteWithoutSdpLetsTheCalledSideOfferAndConnects)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    const int aSession = PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), false, false);
    ASSERT_GE(aSession, 0);
    auto incoming = bob.waitFor(SIP_INVITE_INCOMING);
    ASSERT_TRUE(incoming);
    ASSERT_EQ(PortSIP_answerCall(bob.handle(), incoming->sessionId, false), 0);
    EXPECT_TRUE(alice.waitFor(SIP_INVITE_CONNECTED, aSession));
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_CONNECTED, incoming->sessionId));
    ASSERT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, incoming->sessionId));
}

// Calls carry audio only: the media engine never looks for a camera or a
// display, so a call adds no error to its log.
TEST_F(SdkCallTest, ACallAddsNoErrorToTheMediaEngineLog)
{
    QTemporaryDir logs;
    setenv("QV_SDK_LOG_DIR", logs.path().toUtf8().constData(), 1);
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    unsetenv("QV_SDK_LOG_DIR");
    QFile log(logs.filePath("sipsdk.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << "the media engine writes its log there";
    log.seek(log.size());

    int aSession = -1, bSession = -1;
    connect(alice, bob, "202", aSession, bSession);
    ASSERT_GE(bSession, 0);
    ASSERT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
    ASSERT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, bSession));

    QStringList errors;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains("-error") && !line.contains("soundcard") && !line.contains("alsa"))
            errors << QString::fromUtf8(line);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// Sound files whose head would make the media engine's player divide by zero
// are refused before they reach it; the call goes on and a good file still plays.
TEST_F(SdkCallTest, BadWavFilesAreNotPlayedIntoACall)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    int aSession = -1, bSession = -1;
    connect(alice, bob, "202", aSession, bSession);

    QTemporaryDir dir;
    const struct {
        quint16 channels, bits;
    } bad[] = {{0, 16}, {1, 0}, {65535, 16}};
    for (const auto& c : bad) {
        const std::string path =
            WriteWavHead(dir.filePath(QStringLiteral("bad-%1-%2.wav").arg(c.channels).arg(c.bits)).toStdString(),
                         c.channels, c.bits, 8000);
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(PortSIP_playAudioFileToRemote(alice.handle(), aSession, path.c_str(), 8000, true), PORTSIP_ERR_FILE)
            << c.channels << " channels, " << c.bits << " bits";
    }
    EXPECT_FALSE(bob.waitFor(SIP_INVITE_CLOSED, bSession, std::chrono::milliseconds(500)));
    const std::string good = WriteWavHead(dir.filePath("good.wav").toStdString(), 1, 16, 8000);
    EXPECT_EQ(PortSIP_playAudioFileToRemote(alice.handle(), aSession, good.c_str(), 8000, true), 0);
    EXPECT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, bSession));
}

// However a call ends, neither side keeps anything of it once the stack has
// released it: no session, and no record of the ended call in the media
// engine, which would otherwise hold one per call for the life of the core.
TEST_F(SdkCallTest, EndedCallsLeaveNothingBehindOnEitherSide)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    LinphoneSdk& sdk = LinphoneSdk::instance();
    const auto released = [&sdk](const SdkPeer& peer) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::pair<int, int> held = sdk.callsHeld(peer.handle());
        while (held != std::pair<int, int>{0, 0} && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
            held = sdk.callsHeld(peer.handle());
        }
        return held;
    };
    enum class End { CallerHangsUp, CalledHangsUp, Rejected, CancelledWhileRinging };
    const End ends[] = {End::CallerHangsUp, End::CalledHangsUp, End::Rejected, End::CancelledWhileRinging};
    for (int round = 0; round < 3; ++round) {
        for (const End end : ends) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", end " << static_cast<int>(end));
            int aSession = -1, bSession = -1;
            if (end == End::CallerHangsUp || end == End::CalledHangsUp) {
                connect(alice, bob, "202", aSession, bSession);
                ASSERT_GE(bSession, 0);
                if (end == End::CallerHangsUp) {
                    ASSERT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
                    ASSERT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, bSession));
                } else {
                    ASSERT_EQ(PortSIP_hangUp(bob.handle(), bSession), 0);
                    ASSERT_TRUE(alice.waitFor(SIP_INVITE_CLOSED, aSession));
                }
            } else {
                aSession = PortSIP_call(alice.handle(), alice.uriOf("202").c_str(), true, false);
                auto incoming = bob.waitFor(SIP_INVITE_INCOMING);
                ASSERT_TRUE(incoming);
                ASSERT_TRUE(alice.waitFor(SIP_INVITE_RINGING, aSession));
                if (end == End::Rejected) {
                    ASSERT_EQ(PortSIP_rejectCall(bob.handle(), incoming->sessionId, 486), 0);
                    ASSERT_TRUE(alice.waitFor(SIP_INVITE_FAILURE, aSession));
                } else {
                    ASSERT_EQ(PortSIP_hangUp(alice.handle(), aSession), 0);
                    ASSERT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, incoming->sessionId));
                }
            }
            EXPECT_EQ(released(alice), (std::pair<int, int>{0, 0}));
            EXPECT_EQ(released(bob), (std::pair<int, int>{0, 0}));
        }
    }
    EXPECT_EQ(sdk.callsHeld(12345), (std::pair<int, int>{-1, -1}));
}

TEST_F(SdkCallTest, HangingUpAnEndedOrUnknownSessionDoesNotWaitForTheEngine)
{
    SdkPeer alice, bob;
    join(alice, "201");
    join(bob, "202");
    LinphoneSdk& sdk = LinphoneSdk::instance();

    // A call the remote side ends: alice's session is released.
    int endedSession = -1, bSession = -1;
    connect(alice, bob, "202", endedSession, bSession);
    ASSERT_EQ(PortSIP_hangUp(bob.handle(), bSession), 0);
    ASSERT_TRUE(alice.waitFor(SIP_INVITE_CLOSED, endedSession));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (sdk.callsHeld(alice.handle()).first != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_EQ(sdk.callsHeld(alice.handle()).first, 0);

    int liveSession = -1;
    connect(alice, bob, "202", liveSession, bSession);
    ASSERT_GE(bSession, 0);

    // The engine lock is busy for a second, as during a long iteration.
    constexpr auto busyFor = std::chrono::seconds(1);
    std::promise<void> held;
    std::thread busy([&held, busyFor] {
        std::lock_guard lock(SdkEngineLockProbe::engineLock());
        held.set_value();
        std::this_thread::sleep_for(busyFor);
    });
    held.get_future().wait();
    const int neverMade = 987654321;
    for (const int session : {endedSession, neverMade}) {
        SCOPED_TRACE(session);
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(PortSIP_hangUp(alice.handle(), session), PORTSIP_ERR_INVALID_SESSION);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(SdkInstance::lastFailure(), "unknown session " + std::to_string(session));
        EXPECT_LT(waited, std::chrono::milliseconds(50));
    }
    // A live session goes through the engine: it waits for the lock and hangs up.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PortSIP_hangUp(alice.handle(), liveSession), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    busy.join();
    EXPECT_TRUE(bob.waitFor(SIP_INVITE_CLOSED, bSession));
}

} // namespace
