// The web lookup of callers' names against a loopback HTTP server: the name
// read from Atom feeds, the request the server sees (the number URL-encoded,
// "&key="), and every way a lookup ends without a name: a slow server beyond
// the time-out, an error status, a reply that is no feed or names nobody.
#include "common/LoopbackHttpServer.h"
#include "foundation/AppLog.h"
#include "foundation/AppSettings.h"
#include "sipengine/ReverseLookup.h"
#include "sipengine/ReverseLookupFeed.h"
#include "sipengine/SIPEngine.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// Checks reverseLookupName from request to result, and ReadAtomFeedName alone on prepared replies.
// Feed wraps an entry in a complete Atom document; a LoopbackHttpServer serves it, and useServer
// points the global settings at that server before a lookup runs. The fixture saves those settings
// and the time-out, collects log lines through the application's log hook, and puts everything
// back afterwards. Tests then compare the returned name, the request line the server recorded, the
// elapsed time and the collected log.
QByteArray Feed(const QByteArray& entry)
{
    // The feed carries a title of its own ahead of the entry, so a reader that took the first
    // title it met would return "Directory" where the cases expect an empty name.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<feed xmlns=\"http://www.w3.org/2005/Atom\" xmlns:tel=\"urn:example:tel\">\n"
           "  <title type=\"text\">Directory</title>\n"
           + entry + "</feed>\n";
}

class ReverseLookup : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Settings and time-out are process-wide and the tests overwrite them, so the copies must
        // be taken before a test body runs.
        saved = AppSettings;
        savedTimeout = sipEngine.reverseLookupTimeoutMs;
        SetAppLogHook([this](const QString& tag, const QString& text) {
            // The lock lets a line arrive from a thread other than the one reading the list.
            std::lock_guard<std::mutex> g(lock);
            logs << tag + QStringLiteral(": ") + text;
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed; a
        // later log line would otherwise reach a dead object.
        SetAppLogHook({});
        AppSettings = saved;
        sipEngine.reverseLookupTimeoutMs = savedTimeout;
    }
    // The service at the server, with the settings' shape of address.
    void useServer(const LoopbackHttpServer& server)
    {
        // The address ends in "was=", because the lookup puts the encoded number directly behind
        // it and then "&key=".
        AppSettings.YP_Search_URL = server.url(QStringLiteral("/api/?was="));
        AppSettings.YP_Search_KEY = QStringLiteral("s3cr3t-key");
    }
    QStringList logLines()
    {
        std::lock_guard<std::mutex> g(lock);
        return logs;
    }

    decltype(AppSettings) saved;
    int savedTimeout = 0;
    std::mutex lock;
    QStringList logs;
};

} // namespace

TEST(AtomFeedName, TheEntrysTelNameElseItsTitle)
{
    // An empty expected name means no name was found. Note the empty tel:name case: the element
    // being present is enough to rule out the title as a fallback. The binary reply passes its
    // length explicitly because it starts with a zero byte.
    const struct {
        const char* what;
        QByteArray reply;
        const char* name;
    } cases[] = {
        {"tel:name before title",
         Feed("<entry><title>Title Name</title><tel:name>Tel Name</tel:name></entry>"), "Tel Name"},
        {"title only", Feed("<entry><id>1</id><title type=\"text\">\n  Ann Smith\n</title></entry>"), "Ann Smith"},
        {"the first entry only",
         Feed("<entry><id>1</id></entry><entry><tel:name>Second</tel:name></entry>"), ""},
        {"no entry", Feed(""), ""},
        {"entry without a name", Feed("<entry><tel:phone>0301234</tel:phone></entry>"), ""},
        {"name with markup inside", Feed("<entry><tel:name><b>Bold</b></tel:name></entry>"), ""},
        {"empty name", Feed("<entry><tel:name></tel:name><title>Fallback</title></entry>"), ""},
        {"another root", "<html><entry><title>Nope</title></entry></html>", ""},
        {"not XML", "<<garbage>> & nothing", ""},
        {"cut inside the entry", Feed("<entry><tel:name>Cut</tel:name></entry>").left(150), ""},
        {"empty", "", ""},
        {"binary", QByteArray("\0\xff\xfe<feed>", 10), ""},
    };
    // QString treats null and empty as equal here, so either result satisfies a case that expects
    // "".
    for (const auto& c : cases)
        EXPECT_EQ(ReadAtomFeedName(c.reply), QString::fromLatin1(c.name)) << c.what;
    // The bytes C3 BC must become the single character U+00FC, and "&amp;" a plain ampersand,
    // which shows that both UTF-8 and entities are decoded.
    EXPECT_EQ(ReadAtomFeedName(Feed("<entry><tel:name>M\xc3\xbcller &amp; S\xc3\xb6hne</tel:name></entry>")),
              QStringLiteral("M\u00fcller & S\u00f6hne"));
}

TEST_F(ReverseLookup, TheNameComesFromTheServiceAndTheNumberIsEncoded)
{
    LoopbackHttpServer server(LoopbackHttpServer::Mode::Ok,
                              Feed("<entry><title>Carol C.</title><tel:name>Carol Caller</tel:name></entry>"));
    useServer(server);
    // The number holds characters with a meaning in a URL: a bare "&" would start another
    // parameter and a bare "#" would cut off the key.
    EXPECT_EQ(reverseLookupName(2, QStringLiteral("+41 44 123/45&x=1#")), QStringLiteral("Carol Caller"));
    EXPECT_EQ(reverseLookupName(-1, QStringLiteral("0301234")), QStringLiteral("Carol Caller"));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // Traced: "+" gives %2B, a blank %20, "/" %2F, "&" %26, "=" %3D and "#" %23. Matching through
    // the line end proves that nothing follows the key.
    EXPECT_TRUE(requests[0].startsWith("GET /api/?was=%2B41%2044%20123%2F45%26x%3D1%23&key=s3cr3t-key HTTP/1.1\r\n"))
        << requests[0].toStdString();
    EXPECT_TRUE(requests[1].startsWith("GET /api/?was=0301234&key=s3cr3t-key HTTP/1.1\r\n"))
        << requests[1].toStdString();
    EXPECT_TRUE(logLines().isEmpty()) << logLines().join('\n').toStdString();
}

TEST_F(ReverseLookup, LongRepliesAreReadUpToTheirLimit)
{
    // The first reply is padded to exactly 10000 bytes with the feed at its front. In the second
    // the entry starts only after 149 + 4 + 9000 + 3 = 9156 bytes, so it is lost and no name
    // results.
    const QByteArray feed = Feed("<entry><tel:name>Within</tel:name></entry>");
    const struct {
        const char* what;
        QByteArray reply;
        const char* name;
    } cases[] = {
        {"the feed within the kept bytes, blanks after it",
         feed + QByteArray(10000 - feed.size(), ' '), "Within"},
        {"the entry beyond the kept bytes",
         Feed("<!--" + QByteArray(9000, 'x') + "--><entry><tel:name>Beyond</tel:name></entry>"),
         ""},
    };
    for (const auto& c : cases) {
        LoopbackHttpServer server(LoopbackHttpServer::Mode::Ok, c.reply);
        useServer(server);
        EXPECT_EQ(reverseLookupName(0, QStringLiteral("123")), QString::fromLatin1(c.name)) << c.what;
    }
}

TEST_F(ReverseLookup, FailedLookupsGiveNoNameWithinTheTimeOutAndNeverLogTheKey)
{
    // A short time-out keeps the test quick; the 1500 ms bound below leaves room for a busy
    // machine.
    sipEngine.reverseLookupTimeoutMs = 400;
    const struct {
        const char* what;
        LoopbackHttpServer::Mode mode;
        QByteArray body;
        const char* logged;
    } cases[] = {
        {"silent server", LoopbackHttpServer::Mode::Silent, "", "lookup failed"},
        {"dripping server", LoopbackHttpServer::Mode::Drip, Feed("<entry><title>Slow</title></entry>"),
         "lookup failed"},
        {"not found", LoopbackHttpServer::Mode::NotFound, "", "HTTP status 404"},
        {"garbage", LoopbackHttpServer::Mode::Ok, "\x01\x02 this is <no> feed", "no name in the reply"},
        {"feed without a name", LoopbackHttpServer::Mode::Ok, Feed("<entry><id>7</id></entry>"),
         "no name in the reply"},
        {"cut short", LoopbackHttpServer::Mode::Partial, Feed("<entry><title>Cut</title></entry>"), "lookup failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoopbackHttpServer server(c.mode, c.body);
        useServer(server);
        {
            // Cleared so that the count of one line below concerns this case alone. The block ends
            // before the lookup because the hook takes the same mutex, which is not recursive.
            std::lock_guard<std::mutex> g(lock);
            logs.clear();
        }
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(reverseLookupName(1, QStringLiteral("0301234")), QString());
        EXPECT_LT(timer.elapsed(), 1500);
        const QStringList lines = logLines();
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith("reverseLookupName: Line 1: ")) << lines[0].toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(c.logged))) << lines[0].toStdString();
        // Just the beginning of the key is searched for, so a shortened key in the log would be
        // noticed too.
        EXPECT_FALSE(lines[0].contains("s3cr3t")) << lines[0].toStdString();
    }

    // Nobody listening, and an address that is no web address.
    AppSettings.YP_Search_URL = QStringLiteral("http://127.0.0.1:1/?n=");
    EXPECT_EQ(reverseLookupName(0, QStringLiteral("1")), QString());
    AppSettings.YP_Search_URL = QStringLiteral("file:///etc/passwd?");
    EXPECT_EQ(reverseLookupName(0, QStringLiteral("1")), QString());
    // The key is still set from the last useServer call, so these two lookups had it at hand and
    // the check means something.
    for (const QString& line : logLines())
        EXPECT_FALSE(line.contains("s3cr3t")) << line.toStdString();
}

TEST_F(ReverseLookup, TheRequestTimeOutNeverExceedsTwoSeconds)
{
    // A setting of 60 s must be cut to two. The lower bound of 1800 ms proves that the lookup
    // really waited, the upper one that the cap held.
    sipEngine.reverseLookupTimeoutMs = 60000;
    LoopbackHttpServer server(LoopbackHttpServer::Mode::Silent, "");
    useServer(server);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(reverseLookupName(0, QStringLiteral("0301234")), QString());
    EXPECT_GE(timer.elapsed(), 1800);
    EXPECT_LT(timer.elapsed(), 3000);
}
