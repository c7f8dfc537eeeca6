// Dial texts on their way to a SIP address.
#include "sipengine/CallControlNumber.h"

#include <gtest/gtest.h>

namespace {

// One dial text with its settings and the text that must come out.
struct NormaliseCase {
    const char* input;
    int mode;
    bool digitOnly;
    const char* expected; // nullptr: refused
};

// The text is changed in place. Unescaping repeats until nothing is left to decode: "%2523"
// becomes "%23" and then "#". Mode 1 turns a leading "+" into "00", while mode 5 drops it together
// with "tel:".
TEST(CallControlNumber, NormalisesDialTextsAndRefusesAddressChanges)
{
    const NormaliseCase cases[] = {
        {"+4930123", 1, false, "004930123"},
        // The "+" step runs before the unescaping: an escaped "+" stays.
        {"%2B4930", 1, false, "+4930"},
        {"%2B4930", 5, false, "4930"},
        {"12%2A34", 1, true, "12*34"},
        {"%2523", 1, false, "#"}, // decoded again from the start
        {"alice", 1, false, "alice"},
        {"alice", 1, true, nullptr}, // nothing left
        {"*21*0301234#", 3, false, "*21*0301234#"},
        {"030-123.45_(6)", 2, false, "030-123.45_(6)"},
        {"tel:+49 (30) 123", 5, false, "4930123"},
        {"+49 30 123", 1, true, "004930123"},
        // Anything that would change the SIP address is refused.
        {"201@evil.example", 1, false, nullptr},
        {"201%40evil.example", 1, false, nullptr},
        {"201;transport=tcp", 2, false, nullptr},
        {"201%3Bmaddr=10.0.0.1", 3, false, nullptr},
        {"201%0D%0AVia: x", 4, false, nullptr},
        {"201>x", 1, false, nullptr},
        {"2 01", 1, false, nullptr},
        {"201%", 1, false, nullptr},
        {"m\xc3\xbcller", 1, false, nullptr},
        {"", 1, false, nullptr},
    };
    for (const auto& c : cases) {
        // Read as UTF-8, so that the two bytes in the "ller" row become one letter outside ASCII.
        QString text = QString::fromUtf8(c.input);
        QString reason;
        const bool ok = CallControlNumber::normalize(text, c.mode, c.digitOnly, &reason);
        if (c.expected) {
            EXPECT_TRUE(ok) << c.input << ": " << reason.toStdString();
            EXPECT_EQ(text, QString::fromLatin1(c.expected)) << c.input;
        } else {
            EXPECT_FALSE(ok) << c.input << " gave " << text.toStdString();
            // A refused text is emptied, so a caller that overlooks the result has no half-cleaned
            // number to dial.
            EXPECT_TRUE(text.isEmpty()) << c.input;
            EXPECT_FALSE(reason.isEmpty()) << c.input;
        }
    }
}

TEST(CallControlNumber, NumberLongerThanALineFieldIsRefused)
{
    // The limit of 254 characters applies to the result, not the input: "+" and 253 digits are 254
    // characters going in but 255 coming out.
    QString fits(254, QLatin1Char('1'));
    EXPECT_TRUE(CallControlNumber::normalize(fits, 1, false));
    QString tooLong = QStringLiteral("+") + QString(253, QLatin1Char('1')); // 255 after "00"
    EXPECT_FALSE(CallControlNumber::normalize(tooLong, 1, false));
}

// A domain wins and takes no port. Without one the registrar is used, with its port left out when
// it is 5060, the SIP default.
TEST(CallControlNumber, CalleeUriNamesTheDomainOrTheRegistrar)
{
    EXPECT_EQ(CallControlNumber::calleeUri("305", "corp.example", "pbx", 5080), QStringLiteral("sip:305@corp.example"));
    EXPECT_EQ(CallControlNumber::calleeUri("305", "", "pbx", 5080), QStringLiteral("sip:305@pbx:5080"));
    EXPECT_EQ(CallControlNumber::calleeUri("305", "", "pbx", 5060), QStringLiteral("sip:305@pbx"));
}

} // namespace
