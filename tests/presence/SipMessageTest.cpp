/*
 * Checks how SIP message text is built and read: random tokens, single header look-up, and the
 * copying of repeated header lines. Messages are literal strings, so no socket or agent is
 * involved. The look-up cases put near matches in the start line, in other headers' names and
 * values, and in the body, because only a name at the start of a header line may count.
 */
#include "presence/SipMessage.h"

#include <gtest/gtest.h>

#include <QSet>

TEST(SipMessage, TokensAreRandomLettersAndDigitsOfTheAskedLength)
{
    QSet<QString> seen;
    QSet<QChar> firstCharacters;
    for (int i = 0; i < 200; ++i) {
        const QString token = MakeSipToken(16);
        ASSERT_EQ(token.size(), 16);
        // isLetterOrNumber also accepts letters such as é, so the bound of 128 is what keeps a
        // token plain ASCII.
        for (QChar c : token)
            ASSERT_TRUE(c.isLetterOrNumber() && c.unicode() < 128) << token.toStdString();
        seen.insert(token);
        firstCharacters.insert(token[0]);
    }
    EXPECT_EQ(seen.size(), 200);
    // Every position is random: a token that began with a clock reading would
    // show a handful of leading digits here.
    EXPECT_GT(firstCharacters.size(), 30);
    EXPECT_EQ(MakeSipToken(64).size(), 64);
    EXPECT_TRUE(MakeSipToken(0).isEmpty());
}

TEST(SipMessage, HeaderLookup)
{
    const QString m = QStringLiteral(
        "NOTIFY sip:201@127.0.0.1:5070 SIP/2.0\r\n"
        "Via: SIP/2.0/UDP 127.0.0.1:5060;branch=z9hG4bKto1\r\n"
        "To: <sip:201@127.0.0.1>;tag=abc\r\n"
        "From: <sip:302@127.0.0.1>;tag=xyz\r\n"
        "Min-Expires: 1800\r\n"
        "call-id: Q1_302\r\n"
        "X-Note: Expires: 5\r\n"
        "Content-Type: application/dialog-info+xml\r\n"
        "\r\n"
        "<Expires: 9\r\n");
    // With keep false, exactly the characters passed as the name are cut from the front: "Call-ID:
    // " leaves the bare value, while "Min-Expires" without its colon leaves ": 1800".
    const struct {
        const char* name;
        bool keep;
        const char* expected;
    } cases[] = {
        {"Call-ID: ", false, "Q1_302"},
        {"CALL-ID", true, "call-id: Q1_302"},
        {"To", true, "To: <sip:201@127.0.0.1>;tag=abc"},  // not the "to" inside the Via branch
        {"Expires", true, ""},                             // neither Min-Expires nor a value nor the body
        {"Min-Expires", false, ": 1800"},
        {"NOTIFY", true, ""},                              // the start line is no header
        {"Content-Length", true, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetHeader(m, QString::fromLatin1(c.name), c.keep), QString::fromLatin1(c.expected)) << c.name;
    EXPECT_EQ(GetHeader(QStringLiteral("SIP/2.0 200 OK\r\nCSeq: 1 SUBSCRIBE"), QStringLiteral("CSeq"), true), QString())
        << "a header without CRLF";
    EXPECT_EQ(HeaderValue(QStringLiteral("Expires:  3600 ")), QStringLiteral("3600"));
}

TEST(SipMessage, HeaderLinesCopyEveryViaWholeAndInOrder)
{
    // At 300 characters, the branch would expose a copy that cuts long lines.
    const QString longBranch(300, QLatin1Char('b'));
    const QString m = QStringLiteral("NOTIFY sip:a SIP/2.0\r\nVia: SIP/2.0/UDP 10.0.0.1;branch=") + longBranch +
                      QStringLiteral("\r\nv: SIP/2.0/UDP 10.0.0.2;branch=2\r\nVIA: SIP/2.0/UDP 10.0.0.3\r\n"
                                     "X-Via: no\r\nCall-ID: 1\r\n\r\nVia: body\r\n");
    // The match ignores case, so VIA: is copied, but the compact v: has to be asked for by itself.
    // X-Via and the Via after the blank line stay out.
    EXPECT_EQ(GetHeaderLines(m, QStringLiteral("Via:")),
              QStringLiteral("Via: SIP/2.0/UDP 10.0.0.1;branch=") + longBranch +
                  QStringLiteral("\r\nVIA: SIP/2.0/UDP 10.0.0.3\r\n"));
    EXPECT_EQ(GetHeaderLines(m, QStringLiteral("v:")), QStringLiteral("v: SIP/2.0/UDP 10.0.0.2;branch=2\r\n"));
    EXPECT_TRUE(GetHeaderLines(m, QStringLiteral("Route:")).isEmpty());
}
