// The password lock and the operator login: stored passwords are scrambled;
// an empty stored password opens the lock, a missing or unreadable one never
// does; wrong tries are slowed down (the clock is the test's); the manager's
// answer is matched to the login it answers.
#include "ConfigTestSupport.h"

#include "configdlg/CConfigPWD.h"
#include "configdlg/CLogin.h"
#include "configdlg/LoginThrottle.h"
#include "console/CTarnixDlg.h"
#include "foundation/AppSettings.h"
#include "foundation/CSQLiteDB.h"
#include "presence/ManagerLogin.h"

#include <QLineEdit>

namespace {

// Keeps the state that outlives a dialog, the two throttles, the clock and the manager sender,
// from leaking between tests: SetUp clears failure counts and installs a fake clock, TearDown
// takes out the clock and sender. The dialogs are driven through tryLock and tryLogin, which press
// OK directly, so no modal loop is needed and a test can read the result at once.
class LockAndLoginTest : public ConfigTest {
protected:
    void SetUp() override
    {
        ConfigTest::SetUp();
        CConfigPWD::ResetForTests();
        CLogin::Throttle().Succeeded();
        // The lambda holds a pointer to this fixture and reads its current value at each call, so
        // adding to now is all a test needs to let time pass.
        LoginThrottle::SetClock([this] { return now; });
    }
    void TearDown() override
    {
        // The clock lambda must go before the fixture does, or a later call would read now from a
        // destroyed object.
        LoginThrottle::SetClock({});
        ManagerLogin::SetSender({});
        ConfigTest::TearDown();
    }
    void storePassword(const QString& clear)
    {
        // Scrambling rewrites its argument in place, so a copy is handed over and the caller keeps
        // the clear text.
        QString scrambled = clear;
        CSQLiteDB::scramble(scrambled);
        exec("Config.sqlite", QString("UPDATE Settings SET Val = '%1' WHERE Name = 'Password'").arg(scrambled));
    }
    bool tryLock(CConfigPWD& lock, const QString& typed)
    {
        qobject_cast<QLineEdit*>(lock.GetDlgItem(CConfigPWD::IDC_PASSWORD))->setText(typed);
        lock.OnBnClickedOk();
        return lock.result() == IDOK;
    }
    bool tryLogin(CLogin& login, const QString& user, const QString& password)
    {
        qobject_cast<QLineEdit*>(login.GetDlgItem(CLogin::IDC_USER))->setText(user);
        qobject_cast<QLineEdit*>(login.GetDlgItem(CLogin::IDC_PASSWORD))->setText(password);
        login.OnBnClickedOk();
        return login.result() == IDOK;
    }
    qint64 now = 1'000'000;
};

} // namespace

TEST_F(LockAndLoginTest, EmptyStoredPasswordOpensAtOnce)
{
    storePassword("");
    CConfigPWD lock;
    // Nobody types or clicks here, so a lock that waited for input would hang the test at this
    // call.
    EXPECT_EQ(lock.DoModal(), IDOK);
    EXPECT_FALSE(lock.isVisible());
}

TEST_F(LockAndLoginTest, MissingOrUnreadablePasswordNeverUnlocks)
{
    // The order matters: the DELETE needs the table that the second round drops. Both rounds work
    // on the same database, with the first damage still in place.
    for (const char* damage : {"DELETE FROM Settings WHERE Name = 'Password'", "DROP TABLE Settings"}) {
        SCOPED_TRACE(damage);
        CConfigPWD::ResetForTests();
        logs.clear();
        exec("Config.sqlite", damage);
        EXPECT_FALSE(CConfigPWD::ReadStoredPassword());
        EXPECT_FALSE(CConfigPWD::PasswordKnown());
        CConfigPWD lock;
        lock.Create();
        // The empty string is the telling input, because a failed read mistaken for an empty
        // stored password would match it.
        EXPECT_FALSE(tryLock(lock, ""));
        EXPECT_EQ(lock.Message(), "Login failed.");
        EXPECT_FALSE(logs.isEmpty()) << "the damaged table is logged";
        // A minute is more than the longest throttle delay of 30000 ms, so this round's wrong try
        // cannot hold up the next one.
        now += 60'000;
    }
}

TEST_F(LockAndLoginTest, StoredPasswordOpensOnlyExactlyAndWrongTriesAreSlowedDown)
{
    storePassword("Secret");
    ASSERT_TRUE(CConfigPWD::ReadStoredPassword());
    EXPECT_EQ(adminPassword, "Secret");
    CConfigPWD lock;
    lock.Create();
    EXPECT_FALSE(tryLock(lock, "secret"));
    EXPECT_EQ(lock.Message(), "Login failed.");
    EXPECT_EQ(qobject_cast<QLineEdit*>(lock.GetDlgItem(CConfigPWD::IDC_PASSWORD))->text(), "");
    EXPECT_FALSE(tryLock(lock, "Secret")) << "refused within the delay, even when right";
    // The first wrong try blocks for one kFirstDelayMs and the second for two. So "wrong" is
    // really checked here, "Secret" one step later is still refused, and after the next step it
    // opens. Refused tries must not count as failures, or the last step would still fall inside a
    // delay.
    now += LoginThrottle::kFirstDelayMs;
    EXPECT_FALSE(tryLock(lock, "wrong"));
    now += LoginThrottle::kFirstDelayMs;
    EXPECT_FALSE(tryLock(lock, "Secret")) << "the second delay is longer";
    now += LoginThrottle::kFirstDelayMs;
    EXPECT_TRUE(tryLock(lock, "Secret"));
    EXPECT_EQ(CConfigPWD::Throttle().Failures(), 0);
    EXPECT_FALSE(logs.join('\n').contains("Secret"));
}

TEST(LoginThrottleTest, DelaysGrowAndStopAtTheCeiling)
{
    qint64 now = 0;
    LoginThrottle::SetClock([&now] { return now; });
    LoginThrottle t;
    QList<qint64> delays;
    // Time stands still in the loop, so each value is the full delay set by that failure. It
    // doubles from 1000 up to 16000; the next doubling would give 32000 and is held at 30000.
    for (int i = 0; i < 8; ++i) {
        t.Failed();
        delays << t.RemainingMs();
    }
    EXPECT_EQ(delays, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    now += 30000;
    EXPECT_TRUE(t.MayTry());
    // The clock refers to the local now, so it must be removed before this function returns; there
    // is no fixture here to do it.
    LoginThrottle::SetClock({});
}

TEST_F(LockAndLoginTest, LocalLoginChecksTheScrambledUsersTable)
{
    QString scrambled = "pw1";
    CSQLiteDB::scramble(scrambled);
    exec("Config.sqlite", QString("INSERT INTO Users (Username, Password) VALUES ('Anna', '%1')").arg(scrambled));
    AppSettings.KR_TCP_Manager = false;
    CLogin login;
    login.Create();
    EXPECT_FALSE(tryLogin(login, "", "pw1"));
    EXPECT_EQ(login.Message(), "Inserire username e password") << "an empty name does nothing";
    EXPECT_FALSE(tryLogin(login, "anna", "pw1")) << "the name is matched exactly";
    EXPECT_EQ(login.Message(), "Login ERRATA.");
    // The clock moves by exactly the delay due: 1000 ms after the first wrong try, 2000 ms after
    // the second.
    now += 1000;
    EXPECT_FALSE(tryLogin(login, "Anna", "PW1"));
    now += 2000;
    EXPECT_TRUE(tryLogin(login, "Anna", "pw1"));
    EXPECT_EQ(AppSettings.OperatorID, "Anna");
}

TEST_F(LockAndLoginTest, ManagerAnswerBelongsToItsOwnLogin)
{
    AppSettings.KR_TCP_Manager = true;
    QList<QByteArray> sent;
    // Returning true reports the line as sent, so the login goes on to wait for an answer that the
    // test supplies itself.
    ManagerLogin::SetSender([&sent](const QByteArray& line) {
        sent << line;
        return true;
    });
    CLogin login;
    login.Create();
    EXPECT_FALSE(tryLogin(login, "Bob", "first"));
    EXPECT_FALSE(tryLogin(login, "Carl", "second")) << "a second OK while waiting sends a new login";
    EXPECT_EQ(sent, (QList<QByteArray>{"LOGIN$Bob$first\r\n", "LOGIN$Carl$second\r\n"}));
    EXPECT_TRUE(login.IsTimerArmed(CLogin::IDT_LOGIN_WAIT));

    ManagerLogin::Answered(true); // the late answer to Bob's login
    // An answer takes effect at the dialog's next timer tick, which is run by hand. Answers are
    // matched in sending order: the first belongs to Bob, whose login was replaced, and the second
    // to Carl.
    login.OnTimer(CLogin::IDT_LOGIN_WAIT);
    EXPECT_NE(login.result(), IDOK) << "Bob's answer does not log Carl in";
    ManagerLogin::Answered(true);
    login.OnTimer(CLogin::IDT_LOGIN_WAIT);
    EXPECT_EQ(login.result(), IDOK);
    EXPECT_EQ(AppSettings.OperatorID, "Carl");
}

TEST_F(LockAndLoginTest, ManagerLoginFailsWithoutALinkAndTimesOut)
{
    AppSettings.KR_TCP_Manager = true;
    CLogin login;
    login.Create();
    tryLogin(login, "Bob", "pw"); // the shipped link is not connected
    login.OnTimer(CLogin::IDT_LOGIN_WAIT);
    EXPECT_EQ(login.Message(), "Login ERRATA.");

    ManagerLogin::SetSender([](const QByteArray&) { return true; });
    now += 60'000;
    tryLogin(login, "Bob", "pw");
    // Nine ticks without an answer keep the wait timer armed; the tenth ends the wait with the
    // timeout message.
    for (int i = 0; i < 9; ++i) {
        login.OnTimer(CLogin::IDT_LOGIN_WAIT);
        EXPECT_TRUE(login.IsTimerArmed(CLogin::IDT_LOGIN_WAIT));
    }
    login.OnTimer(CLogin::IDT_LOGIN_WAIT);
    EXPECT_FALSE(login.IsTimerArmed(CLogin::IDT_LOGIN_WAIT));
    EXPECT_EQ(login.Message(), "Login Timeout");
    ManagerLogin::Answered(false); // the unanswered login takes its late answer
}
