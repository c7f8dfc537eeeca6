// Code-page conversions, case folding, file search, whitespace stripping, the
// pumping wait and the version probe.
#include "foundation/TextHelpers.h"
#include "foundation/WinVersionInfo.h"

#include "platform/CWindow.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

// Checks the text helpers and the version probe, largely with tables of inputs and expected
// results. The ANSI code page is UTF-8 here, so one table of bytes serves both kinds of
// conversion. Case folding and whitespace stripping change their argument in place, so those tests
// pass in variables they can inspect afterwards. File search works on a real temporary folder, the
// wait on a real window with a worker thread, and the version tests on made-up records, except the
// last, which asks the running system.
TEST(TextHelpers, ConversionsRoundTripAndHandleEmptyAndNull)
{
    struct Case {
        const char* bytes;
        QString wide;
    };
    const Case cases[] = {
        {"", QString()},
        {"abc 123", QStringLiteral("abc 123")},
        {"M\xC3\xBCller", QStringLiteral("M\u00fcller")},
        {"\xE2\x82\xAC 5", QStringLiteral("\u20ac 5")},
        {"\xF0\x9F\x93\x9E", QString::fromUtf8("\xF0\x9F\x93\x9E")}, // outside the basic plane
    };
    for (const Case& c : cases) {
        // The std::string and the plain pointer overload must agree on every row.
        EXPECT_EQ(AnsiToWide(std::string(c.bytes)), c.wide) << c.bytes;
        EXPECT_EQ(AnsiToWide(c.bytes), c.wide) << c.bytes;
        EXPECT_EQ(Utf8ToWide(std::string(c.bytes)), c.wide) << c.bytes;
        EXPECT_EQ(WideToAnsi(c.wide), std::string(c.bytes)) << c.bytes;
        EXPECT_EQ(WideToUtf8(c.wide), std::string(c.bytes)) << c.bytes;
    }
    EXPECT_EQ(AnsiToWide(std::string()).size(), 0);
    EXPECT_TRUE(AnsiToWide(static_cast<const char*>(nullptr)).isEmpty());
    EXPECT_TRUE(Utf8ToWide(static_cast<const char*>(nullptr)).isEmpty());
    // Bytes that are not valid text do not vanish silently: they become the
    // replacement character, one per bad sequence.
    EXPECT_EQ(AnsiToWide(std::string("a\xFF" "b")), QStringLiteral("a\ufffdb"));
}

TEST(TextHelpers, CaseFoldingChangesOnlyAsciiLetters)
{
    QString w = QStringLiteral("Ab\u00c4\u00e4z9-");
    StrLowerW(w);
    EXPECT_EQ(w, QStringLiteral("ab\u00c4\u00e4z9-"));
    StrUpperW(w);
    EXPECT_EQ(w, QStringLiteral("AB\u00c4\u00e4Z9-"));

    // C3 84 is one letter in UTF-8; folding either byte on its own would break the character.
    std::string a = "Ab\xC3\x84z9-";
    StrLowerA(a);
    EXPECT_EQ(a, "ab\xC3\x84z9-");
    StrUpperA(a);
    EXPECT_EQ(a, "AB\xC3\x84Z9-");

    // An array and not a pointer to the literal, because the folding writes into it.
    char buf[] = "sip:Alice@Host";
    StrUpperA(buf);
    EXPECT_STREQ(buf, "SIP:ALICE@HOST");
    StrLowerA(buf);
    EXPECT_STREQ(buf, "sip:alice@host");
    StrLowerA(static_cast<char*>(nullptr)); // ignored
}

TEST(TextHelpers, FileExistsFindsFilesFoldersAndPatterns)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QDir(tmp.path()).mkdir(QStringLiteral("theme"));
    QFile f(tmp.filePath(QStringLiteral("Ring.wav")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();

    struct Case {
        QString path;
        bool exists;
    };
    const Case cases[] = {
        {tmp.filePath(QStringLiteral("Ring.wav")), true},
        {tmp.filePath(QStringLiteral("theme")), true},
        {tmp.path(), true},
        {tmp.filePath(QStringLiteral("missing.wav")), false},
        {tmp.filePath(QStringLiteral("*.wav")), true},
        {tmp.filePath(QStringLiteral("*.WAV")), true},
        {tmp.filePath(QStringLiteral("R??g.*")), true},
        {tmp.filePath(QStringLiteral("*.*")), true},
        {tmp.filePath(QStringLiteral("*.mp3")), false},
        {tmp.filePath(QStringLiteral("nofolder/*")), false},
        {QString(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FileExists(c.path), c.exists) << c.path.toStdString();
}

TEST(TextHelpers, StripWhitespaceRemovesWholeWhiteCharactersOnly)
{
    struct Case {
        QString in;
        QString out;
    };
    // In the last row the low bytes are 20, 09 and 0A, those of blank, tab and line feed, so a
    // test on a single byte would wrongly drop the letters.
    const Case cases[] = {
        {QStringLiteral("a b"), QStringLiteral("ab")},
        {QStringLiteral("   "), QString()},
        {QString(), QString()},
        {QStringLiteral(" +49 (30)\t123\r\n45 "), QStringLiteral("+49(30)12345")},
        {QStringLiteral("1\u00a02\u20033"), QStringLiteral("123")}, // no-break and em spaces
        // A character whose low eight bits look like a blank is kept whole.
        {QStringLiteral("a\u0120b\u0109c\u010Ad"), QStringLiteral("a\u0120b\u0109c\u010Ad")},
    };
    for (const Case& c : cases) {
        QString s = c.in;
        StripWhitespace(s);
        EXPECT_EQ(s, c.out) << c.in.toStdString();
    }
    // 3000 digits, a blank and an 8 make 3002 characters, and only the blank goes.
    QString longText = QString(3000, QLatin1Char('7')) + QStringLiteral(" 8");
    StripWhitespace(longText);
    EXPECT_EQ(longText.size(), 3002 - 1) << "texts beyond 1023 characters are not cut";
}

TEST(TextHelpers, WaitWithMessagePumpDispatchesWhileWaiting)
{
    CWindow w;
    int handled = 0;
    w.OnMessage(WM_USER + 5, [&](WPARAM, LPARAM) {
        ++handled;
        return LRESULT(0);
    });
    // Already queued when the wait begins; the worker's message arrives during it.
    w.PostMessage(WM_USER + 5);
    // A worker posts while the wait is running.
    std::thread worker([h = w.GetSafeHwnd()] {
        // 5 ms lies well inside the 60 ms wait. The thread works with a copy of the handle and
        // does not touch the window object.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        PostMessage(h, WM_USER + 5, 0, 0);
    });
    const auto start = std::chrono::steady_clock::now();
    WaitWithMessagePump(60);
    // Taken before the join, so time spent waiting for the worker does not count as time in the
    // pump.
    const auto elapsed = std::chrono::steady_clock::now() - start;
    worker.join();
    EXPECT_EQ(handled, 2);
    // Leaves 5 ms of slack below the requested 60 for timer granularity.
    EXPECT_GE(elapsed, std::chrono::milliseconds(55));

    w.PostMessage(WM_USER + 5);
    WaitWithMessagePump(0);
    EXPECT_EQ(handled, 3) << "a zero wait still dispatches what is queued";
}

TEST(WinVersionInfoTest, VersionCodesNamesAndPredicates)
{
    using R = WinVersionInfo::Record;
    // The build may be left out because only the platform 1 rows depend on it; other fields keep
    // their defaults.
    auto rec = [](std::uint32_t platform, std::uint32_t major, std::uint32_t minor, std::uint32_t build = 0) {
        R r;
        r.platformId = platform;
        r.major = major;
        r.minor = minor;
        r.build = build;
        return r;
    };
    struct Case {
        R record;
        int code;
        const char* name;
    };
    // On Windows 9x the upper half of the build number repeats the version, so 0x04000000 | 1000
    // must be read as build 1000, between 950 and 1111. The known NT versions end at 6.0: 6.1 and
    // 10.0 give code 0, as does 5.1 on platform 0, which must not pass for XP.
    const Case cases[] = {
        {rec(1, 4, 0, 950), 1, "Windows 95"},
        {rec(1, 4, 0, 0x04000000 | 1000), 2, "Windows 95 SP1"},
        {rec(1, 4, 0, 1111), 3, "Windows 95 OSR2"},
        {rec(1, 4, 10, 1998), 4, "Windows 98"},
        {rec(1, 4, 10, 2000), 5, "Windows 98 SP1"},
        {rec(1, 4, 10, 2222), 6, "Windows 98 SE"},
        {rec(1, 4, 90, 3000), 7, "Windows ME"},
        {rec(2, 3, 51), 101, "Windows NT 3.51"},
        {rec(2, 4, 0), 102, "Windows NT 4"},
        {rec(2, 5, 0), 103, "Windows 2000"},
        {rec(2, 5, 1), 104, "Windows XP"},
        {rec(2, 5, 2), 105, "Windows Server 2003"},
        {rec(2, 6, 0), 106, "Windows Vista"},
        {rec(2, 6, 1), 0, "unknown Windows version"},
        {rec(2, 10, 0), 0, "unknown Windows version"},
        {rec(3, 5, 0), 201, "Windows CE"},
        {rec(0, 5, 1), 0, "unknown Windows version"},
    };
    for (const Case& c : cases) {
        WinVersionInfo v(c.record);
        EXPECT_EQ(v.GetVersionCode(), c.code) << c.name;
        EXPECT_EQ(v.GetVersionName(), QString::fromLatin1(c.name));
        EXPECT_EQ(v.IsWindowsXP(), c.code == 104) << c.name;
    }

    // One XP record changed step by step: suite mask 0x200 makes it Home, and a mask of 0 with
    // product type 1 makes it Professional.
    R xp = rec(2, 5, 1);
    xp.servicePack = QStringLiteral("Service Pack 2");
    xp.suiteMask = 0x200;
    EXPECT_TRUE(WinVersionInfo(xp).IsXPHome());
    EXPECT_TRUE(WinVersionInfo(xp).IsXPSP2());
    EXPECT_EQ(WinVersionInfo(xp).GetServicePack(), 2);
    xp.suiteMask = 0;
    xp.productTypeByte = 1;
    // The number is read up to the first other character, giving 12. It must not pass for service
    // pack 2 just because a 2 occurs in it.
    xp.servicePack = QStringLiteral("Service Pack 12a");
    EXPECT_TRUE(WinVersionInfo(xp).IsXPProfessional());
    EXPECT_EQ(WinVersionInfo(xp).GetServicePack(), 12);
    EXPECT_FALSE(WinVersionInfo(xp).IsXPSP2());

    // The second constructor argument supplies the edition number that the Vista predicates and
    // the edition name go by.
    const R vista = rec(2, 6, 0);
    EXPECT_TRUE(WinVersionInfo(vista, 26).IsVistaHome());
    EXPECT_TRUE(WinVersionInfo(vista, 16).IsVistaBusiness());
    EXPECT_TRUE(WinVersionInfo(vista, 15).IsVistaEnterprise());
    EXPECT_TRUE(WinVersionInfo(vista, 28).IsVistaUltimate());
    EXPECT_FALSE(WinVersionInfo(vista, 7).IsVistaHome());
    EXPECT_EQ(WinVersionInfo(vista, 7).GetEditionName(), QStringLiteral("Server Standard Edition (full installation)"));
    EXPECT_EQ(WinVersionInfo::EditionName(0), QStringLiteral("An unknown product"));
    // Numbers without an entry, above or below the range, give an empty name, while 0 has a text
    // of its own.
    EXPECT_EQ(WinVersionInfo::EditionName(29), QString());
    EXPECT_EQ(WinVersionInfo::EditionName(-1), QString());

    EXPECT_TRUE(WinVersionInfo(rec(2, 5, 0)).IsNT5OrLater());
    EXPECT_FALSE(WinVersionInfo(rec(2, 5, 0)).IsXPOrLater());
    // 6.1 has no version code, yet it counts as XP or later, so this predicate cannot rely on the
    // code.
    EXPECT_TRUE(WinVersionInfo(rec(2, 6, 1)).IsXPOrLater());
    EXPECT_TRUE(WinVersionInfo(rec(2, 5, 2)).IsServer2003());
    // Minor 3 matches no release in the table but still counts as Windows 95.
    EXPECT_TRUE(WinVersionInfo(rec(1, 4, 3)).IsWindows95());
    EXPECT_TRUE(WinVersionInfo(rec(1, 4, 90)).IsWindows98OrME());
    EXPECT_TRUE(WinVersionInfo(rec(3, 1, 0)).IsWindowsCE());
}

TEST(WinVersionInfoTest, ThisSystemIsNeverWindowsXP)
{
    WinVersionInfo v;
    EXPECT_TRUE(v.IsValid());
    EXPECT_FALSE(v.IsWindowsXP());
    // The record is valid, but the running system matches none of the known versions, so the code
    // is 0.
    EXPECT_EQ(v.GetVersionCode(), 0);
    EXPECT_FALSE(v.IsMediaCenter());
}
