// Calls with unknown handles, sessions or malformed text change nothing and
// report an error; the header reader copes with any buffer.
#include <gtest/gtest.h>

#include <cstring>

#include "common/SdkPeer.h"
#include "platform/sipsdk/linphone/LinphoneSdk.h"

using namespace PortSIP;

namespace {

// No instance has been created under this handle. The error must name the handle, even for calls
// such as the header reader whose other arguments would be enough to do the work.
TEST(SdkBadInputTest, UnknownHandlesAreRefusedByEveryKindOfCall)
{
    const int nobody = 987654;
    char buffer[64] = {};
    EXPECT_EQ(PortSIP_setUser(nobody, "201", "", "201", "pw", "", 0, "", "127.0.0.1", 5060, "", 0, "", 0),
              PORTSIP_ERR_INVALID_HANDLE);
    EXPECT_EQ(PortSIP_registerServer(nobody, 60, 0), PORTSIP_ERR_INVALID_HANDLE);
    EXPECT_EQ(PortSIP_call(nobody, "sip:202@127.0.0.1", true, false), PORTSIP_ERR_INVALID_HANDLE);
    EXPECT_EQ(PortSIP_hangUp(nobody, 1), PORTSIP_ERR_INVALID_HANDLE);
    EXPECT_EQ(PortSIP_getLocalIpAddress(nobody, 0, buffer, sizeof buffer), PORTSIP_ERR_INVALID_HANDLE);
    EXPECT_EQ(PortSIP_getExtensionHeaderValue(nobody, "SIP/2.0 200 OK\r\nTo: x\r\n", "To", buffer, sizeof buffer),
              PORTSIP_ERR_INVALID_HANDLE);
    EXPECT_EQ(PortSIP_unInitialize(nobody), PORTSIP_ERR_INVALID_HANDLE);
    // Zero is what PortSIP_initialize returns when it fails, so cleaning up after a failed start
    // ends in a plain error.
    EXPECT_EQ(PortSIP_unInitialize(0), PORTSIP_ERR_INVALID_HANDLE);

    int error = 0;
    // Without a callback object there is no instance. The failure shows twice: the handle is 0 and
    // a negative code is written to `error`, which starts at 0 so that the write can be seen.
    EXPECT_EQ(PortSIP_initialize(nullptr, TRANSPORT_UDP, PORTSIP_LOG_NONE, "", 8, "", AUDIO_DEVICE_LAYER_FILES, 0,
                                 &error),
              0);
    EXPECT_LT(error, 0);
}

// Gives each test a live instance of its own. `peer` is a member and is destroyed only after
// TearDown has shut the instance down, so the callback pointer stays valid for as long as the
// instance exists.
class SdkInstanceInputTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Starts at -1, so the check for 0 below proves that PortSIP_initialize wrote its result.
        int error = -1;
        handle = PortSIP_initialize(&peer, TRANSPORT_UDP, PORTSIP_LOG_NONE, "", 4, "QuorvelTest/1.0",
                                    AUDIO_DEVICE_LAYER_FILES, 0, &error);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(error, 0);
    }
    // Runs even when SetUp failed; the handle is then 0 and the call merely returns an error.
    void TearDown() override { PortSIP_unInitialize(handle); }

    SdkPeer peer;  // only its callback is used
    int handle = 0;
};

TEST_F(SdkInstanceInputTest, UnknownSessionsAndMalformedTextAreErrors)
{
    // Has to come before the successful setUser below, because it checks that registering without
    // an account is refused.
    EXPECT_EQ(PortSIP_registerServer(handle, 60, 0), PORTSIP_ERR_USER_NOT_SET);
    EXPECT_EQ(PortSIP_setUser(handle, "", "", "", "", "", 0, "", "127.0.0.1", 5060, "", 0, "", 0),
              PORTSIP_ERR_INVALID_ARGUMENT);
    // 70000 does not fit a 16-bit port number, the largest being 65535.
    EXPECT_EQ(PortSIP_setUser(handle, "201", "", "", "", "", 70000, "", "127.0.0.1", 5060, "", 0, "", 0),
              PORTSIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PortSIP_setUser(handle, "201", "", "", "", "", 0, "", "bad server<>;x", 5060, "", 0, "", 0),
              PORTSIP_ERR_INVALID_ARGUMENT);
    // Spaces, semicolons and quotes are accepted in the user and display names, whereas similar
    // characters in the server name above are refused.
    ASSERT_EQ(PortSIP_setUser(handle, "2 01;lr", "A \"quoted\" name", "201", "pw", "", 0, "", "127.0.0.1", 5999, "", 0,
                              "", 0),
              0);

    // No call has been made, so no session exists: the values cover a negative number, zero and a
    // plausible positive one.
    for (int session : {-1, 0, 12345}) {
        EXPECT_EQ(PortSIP_answerCall(handle, session, false), PORTSIP_ERR_INVALID_SESSION);
        EXPECT_EQ(PortSIP_hangUp(handle, session), PORTSIP_ERR_INVALID_SESSION);
        EXPECT_EQ(PortSIP_rejectCall(handle, session, 486), PORTSIP_ERR_INVALID_SESSION);
        EXPECT_EQ(PortSIP_hold(handle, session), PORTSIP_ERR_INVALID_SESSION);
        EXPECT_EQ(PortSIP_sendDtmf(handle, session, DTMF_RFC2833, 1, 160, false), PORTSIP_ERR_INVALID_SESSION);
        EXPECT_EQ(PortSIP_refer(handle, session, "sip:203@127.0.0.1"), PORTSIP_ERR_INVALID_SESSION);
        EXPECT_EQ(PortSIP_attendedRefer(handle, session, session, "sip:203@127.0.0.1"), PORTSIP_ERR_INVALID_SESSION);
        EXPECT_EQ(PortSIP_startRecord(handle, session, "/tmp/", "x", false, FILEFORMAT_WAVE, RECORD_BOTH, -1, 0),
                  PORTSIP_ERR_INVALID_SESSION);
    }
    // Session 1 does not exist either, yet the expected error is about the argument: the file name
    // is checked before the session is looked up.
    EXPECT_EQ(PortSIP_startRecord(handle, 1, "/tmp/", "../escape", false, FILEFORMAT_WAVE, RECORD_BOTH, -1, 0),
              PORTSIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PortSIP_call(handle, "", true, false), PORTSIP_ERR_INVALID_ARGUMENT);
    // A line break in a value would end this header and begin another one in the message, and a
    // space or colon cannot be part of a header name.
    EXPECT_EQ(PortSIP_addExtensionHeader(handle, "x-cause", "DND\r\nVia: injected"), PORTSIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PortSIP_addExtensionHeader(handle, "bad name:", "x"), PORTSIP_ERR_INVALID_ARGUMENT);
    // A payload number the SDK does not know is an invalid argument; one it knows but the engine
    // lacks gives PORTSIP_ERR_NOT_FOUND, as the next test shows.
    EXPECT_EQ(PortSIP_addAudioCodec(handle, 77), PORTSIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PortSIP_enableCallForward(handle, false, "not a < uri"), PORTSIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PortSIP_setMicVolume(handle, 256), PORTSIP_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(PortSIP_setSrtpPolicy(handle, 7), PORTSIP_ERR_INVALID_ARGUMENT);
}

TEST_F(SdkInstanceInputTest, SettingsTheMediaEngineCannotTakeAreErrors)
{
    // Codecs the media engine lacks are skipped with an error, never a crash.
    std::string missing;
    for (int payload : {18, 3, 97, 98, 99, 100, 102, 103, 104, 121, 105}) {
        const int result = PortSIP_addAudioCodec(handle, payload);
        // Both results pass because the set of codecs depends on how the media engine was built.
        // The missing ones are collected and stored with the test result instead of failing it.
        EXPECT_TRUE(result == 0 || result == PORTSIP_ERR_NOT_FOUND) << payload;
        if (result != 0)
            missing += std::to_string(payload) + " ";
    }
    RecordProperty("codecs_not_available", missing);
    EXPECT_EQ(PortSIP_setRtpPortRange(handle, 0, 0, 20000, 20000), PORTSIP_ERR_INVALID_ARGUMENT);
    // RTCP follows its RTP port: no range of its own, and none before an RTP range.
    EXPECT_EQ(PortSIP_setRtcpPortRange(handle, 20001, 20101, 40001, 40101), PORTSIP_ERR_FAILED);
    EXPECT_EQ(PortSIP_setKeepAliveTime(handle, -1), PORTSIP_ERR_INVALID_ARGUMENT);
    // Events for sent messages do not exist in the media engine.
    EXPECT_EQ(PortSIP_enableCallbackSendingSignaling(handle, true), PORTSIP_ERR_FAILED);
    // A local address must be one of this machine's.
    EXPECT_EQ(PortSIP_setUser(handle, "201", "", "201", "pw", "192.0.2.77", 0, "", "127.0.0.1", 5999, "", 0, "", 0),
              PORTSIP_ERR_INVALID_ARGUMENT);

    // Device names fit any buffer; an index past the end is an error.
    const int inputs = PortSIP_getNumOfRecordingDevices(handle);
    const int outputs = PortSIP_getNumOfPlayoutDevices(handle);
    ASSERT_GE(inputs, 0);
    ASSERT_GE(outputs, 0);
    // Filled without a terminator, so strlen stays below 4 only if the call cuts the name to three
    // characters and ends it with a zero.
    char name[4] = {'x', 'x', 'x', 'x'};
    // A machine without sound hardware reports zero devices, and then there is no name to read.
    if (inputs > 0) {
        EXPECT_EQ(PortSIP_getRecordingDeviceName(handle, 0, name, sizeof name), 0);
        EXPECT_LT(std::strlen(name), sizeof name);
    }
    // Indexes start at 0, so the count is the first one past the end. This holds with no devices
    // too, where index 0 is already invalid.
    EXPECT_LT(PortSIP_getRecordingDeviceName(handle, inputs, name, sizeof name), 0);
    EXPECT_LT(PortSIP_getPlayoutDeviceName(handle, outputs, name, sizeof name), 0);
    EXPECT_LT(PortSIP_setAudioDeviceId(handle, inputs, outputs), 0);

    // The loopback interface is among the addresses.
    const int count = PortSIP_getNICNums(handle);
    bool loopback = false;
    // If the count were zero or negative the loop would not run, `loopback` would stay false and
    // the check after it would fail.
    for (int i = 0; i < count; ++i) {
        char ip[32] = {};
        ASSERT_EQ(PortSIP_getLocalIpAddress(handle, i, ip, sizeof ip), 0);
        loopback = loopback || std::strcmp(ip, "127.0.0.1") == 0;
    }
    EXPECT_TRUE(loopback);
    char ip[32];
    EXPECT_LT(PortSIP_getLocalIpAddress(handle, count, ip, sizeof ip), 0);
}

TEST_F(SdkInstanceInputTest, HeaderValuesAreCutToTheBufferAndAbsentOnesReported)
{
    const char* message = "SIP/2.0 180 Ringing\r\nX-DDI: 0123456789\r\n\r\n";
    // Five bytes hold four characters and the terminator, so "0123456789" becomes "0123". The call
    // still returns 0, which means a caller is not told about the cut. The lower-case name also
    // shows that header names match regardless of case.
    char small[5] = {};
    EXPECT_EQ(PortSIP_getExtensionHeaderValue(handle, message, "x-ddi", small, sizeof small), 0);
    EXPECT_STREQ(small, "0123");
    // Starts with "?" so that the empty string below proves the buffer is cleared when the header
    // is absent, and no old value is left for the caller to read.
    char value[512] = {'?'};
    EXPECT_EQ(PortSIP_getExtensionHeaderValue(handle, message, "x-original-ddi-uri", value, sizeof value),
              PORTSIP_ERR_NOT_FOUND);
    EXPECT_STREQ(value, "");
    EXPECT_LT(PortSIP_getExtensionHeaderValue(handle, nullptr, "x-ddi", value, sizeof value), 0);
    // A size of zero leaves no room even for the terminator, so it is an error and not an empty
    // result.
    EXPECT_LT(PortSIP_getExtensionHeaderValue(handle, message, "x-ddi", value, 0), 0);
}

} // namespace
