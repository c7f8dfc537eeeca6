// Value mappings of the SDK and reading headers out of received messages.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/sipsdk/linphone/SdkMappings.h"
#include "platform/sipsdk/linphone/SipMessageText.h"

namespace {

// Checks value conversions and header lookup that need neither an SDK instance nor a server. The
// mapping tests cover payload numbers, DTMF codes in both directions and volume levels, including
// inputs outside each range. The header tests all lean on plain message text, mostly one shared
// INVITE whose headers vary in form on purpose.
TEST(SdkMappingsTest, EveryPayloadNumberOfTheCodecTableNamesItsCodec)
{
    // The rate is compared as well as the name because some names occur twice: speex is 100 at
    // 8000 and 102 at 16000, iSAC is 103 at 16000 and 104 at 32000.
    const struct { int payload; const char* mime; int rate; } table[] = {
        {18, "G729", 8000},   {8, "PCMA", 8000},     {0, "PCMU", 8000},     {3, "GSM", 8000},
        {9, "G722", 8000},    {97, "iLBC", 8000},    {98, "AMR", 8000},     {99, "AMR-WB", 16000},
        {100, "speex", 8000}, {102, "speex", 16000}, {103, "iSAC", 16000}, {104, "iSAC", 32000},
        {121, "G7221", 16000}, {105, "opus", 48000},
    };
    for (const auto& row : table) {
        SdkMappings::AudioCodec codec{};
        ASSERT_TRUE(SdkMappings::audioCodecForPayload(row.payload, codec)) << row.payload;
        EXPECT_STREQ(codec.mime, row.mime) << row.payload;
        EXPECT_EQ(codec.clockRate, row.rate) << row.payload;
    }
    SdkMappings::AudioCodec codec{};
    // 101 is a gap between two known numbers and 106 lies just past the last opus entry, while -1
    // and 255 do not fit RTP's seven-bit payload field.
    for (int unknown : {-1, 1, 101, 106, 127, 255})
        EXPECT_FALSE(SdkMappings::audioCodecForPayload(unknown, codec)) << unknown;
}

TEST(SdkMappingsTest, DtmfCodesAndKeysMapBothWays)
{
    // A key's position is its code: '*' is 10, '#' is 11 and 'D' is 15.
    const char keys[] = "0123456789*#ABCD";
    for (int code = 0; code < 16; ++code) {
        EXPECT_EQ(SdkMappings::dtmfCodeToChar(code), keys[code]);
        EXPECT_EQ(SdkMappings::dtmfCharToCode(keys[code]), code);
    }
    EXPECT_EQ(SdkMappings::dtmfCharToCode('b'), 13);
    EXPECT_EQ(SdkMappings::dtmfCodeToChar(16), '\0');
    EXPECT_EQ(SdkMappings::dtmfCodeToChar(-1), '\0');
    EXPECT_EQ(SdkMappings::dtmfCharToCode('x'), -1);
    // The terminator sits at index 16 of a key string like the one above, so a search that
    // includes it would wrongly return 16.
    EXPECT_EQ(SdkMappings::dtmfCharToCode('\0'), -1);
}

TEST(SdkMappingsTest, VolumeIsAGainThatGrowsUpToTheFullLevel)
{
    EXPECT_FLOAT_EQ(SdkMappings::volumeToGainDb(255), 0.0f);
    EXPECT_FLOAT_EQ(SdkMappings::volumeToGainDb(300), 0.0f);
    // The gain is logarithmic: 20 * log10(127 / 255) is about -6.06 dB. Zero has no finite
    // logarithm, so below only an upper bound of -100 is required.
    EXPECT_NEAR(SdkMappings::volumeToGainDb(127), -6.06f, 0.05f);
    EXPECT_LE(SdkMappings::volumeToGainDb(0), -100.0f);
    EXPECT_LT(SdkMappings::volumeToGainDb(1), SdkMappings::volumeToGainDb(2));
}

// Holds a compact name (f), padding around a value, a value folded onto a second line, and a body
// line shaped like a header.
const char* const invite =
    "INVITE sip:202@127.0.0.1 SIP/2.0\r\n"
    "Via: SIP/2.0/UDP 127.0.0.1:5070;branch=z9hG4bK1\r\n"
    "f: \"Alice\" <sip:201@127.0.0.1>;tag=1\r\n"
    "To: \"Reception\" <sip:0800123@pbx.example>\r\n"
    "CSeq: 20 INVITE\r\n"
    "X-DDI:   0800123  \r\n"
    "P-Called-Party-ID: <sip:0800999@pbx.example>,\r\n"
    " <tel:+41800999>\r\n"
    "Content-Type: application/sdp\r\n"
    "\r\n"
    "v=0\r\n"
    "x-cause: not-a-header\r\n";

TEST(SipMessageTextTest, HeadersAreFoundByNameWhateverTheCaseOrForm)
{
    // Long and compact names find each other both ways: "From" matches the f line and "t" matches
    // To. In the folded value the line break and indent become one space.
    const struct { const char* name; const char* value; } cases[] = {
        {"CSeq", "20 INVITE"},
        {"cseq", "20 INVITE"},
        {"x-ddi", "0800123"},
        {"to", "\"Reception\" <sip:0800123@pbx.example>"},
        {"t", "\"Reception\" <sip:0800123@pbx.example>"},
        {"From", "\"Alice\" <sip:201@127.0.0.1>;tag=1"},
        {"p-called-party-id", "<sip:0800999@pbx.example>, <tel:+41800999>"},
    };
    for (const auto& c : cases) {
        const auto value = SipMessageText::headerValue(invite, c.name);
        ASSERT_TRUE(value) << c.name;
        EXPECT_EQ(*value, c.value) << c.name;
    }
}

TEST(SipMessageTextTest, AbsentHeadersBodyLinesAndBrokenTextGiveNothing)
{
    EXPECT_FALSE(SipMessageText::headerValue(invite, "x-original-ddi-uri"));
    EXPECT_FALSE(SipMessageText::headerValue(invite, "x-cause"));  // only in the body
    EXPECT_FALSE(SipMessageText::headerValue(invite, ""));
    EXPECT_FALSE(SipMessageText::headerValue("", "To"));
    EXPECT_FALSE(SipMessageText::headerValue("garbage without lines", "To"));
    EXPECT_FALSE(SipMessageText::headerValue("INVITE x SIP/2.0\r\nno colon here\r\n: empty name\r\n", "no colon here"));
    // Bare line feeds, no closing blank line and an unterminated last header are accepted. A
    // header that is present but empty yields an empty string, which differs from an absent one.
    const auto bare = SipMessageText::headerValue("SIP/2.0 200 OK\nTo:\nCSeq: 1 BYE", "to");
    ASSERT_TRUE(bare);
    EXPECT_EQ(*bare, "");
    EXPECT_EQ(SipMessageText::headerValue("SIP/2.0 200 OK\nTo:\nCSeq: 1 BYE", "CSeq").value_or("?"), "1 BYE");
}

} // namespace
