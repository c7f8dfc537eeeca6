// The in-memory copy built in the real main window while its MySQL
// directory takes the connection and never answers (a loopback listener
// that stays silent): the window keeps working while the build waits, and
// a close during the wait ends at once, the abandoned build ending on its
// own afterwards.
#include "console/FaceTestSupport.h"

#include "contacts/ContactMemoryCopy.h"
#include "contacts/cContact.h"
#include "foundation/AppLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>

namespace {

class SilentDirectory : public FaceWindowTest {
protected:
    void SetUp() override
    {
        FaceWindowTest::SetUp();
        ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&silent, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = silent.nextPendingConnection()) {
                peers << s;
                QObject::connect(s, &QTcpSocket::disconnected, [this] { ++closed; });
            }
        });
        folder.setSetting(QStringLiteral("Contact_dbType"), QStringLiteral("mysql"));
        folder.setSetting(QStringLiteral("Contact_dbServer"), QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        folder.setSetting(QStringLiteral("Contact_dbCatalog"), QStringLiteral("rubrica"));
        folder.setSetting(QStringLiteral("Contact_dbUsername"), QStringLiteral("reader"));
        folder.setSetting(QStringLiteral("Contact_dbPassword"), QStringLiteral("secret"));
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
        start();
        dlg->show();
        QApplication::setActiveWindow(dlg.get());
        ASSERT_NE(contactTab, nullptr);
        dlg->ShowView(VIEW_CONTACT);
    }
    void TearDown() override
    {
        FaceWindowTest::TearDown();
        SetAppLogHook({});
    }
    // The client's end of every connection the directory took has closed.
    bool clientsGone() const { return !peers.isEmpty() && closed == peers.size(); }

    QTcpServer silent;
    QList<QTcpSocket*> peers;
    qsizetype closed = 0;
    QStringList logs;
};

} // namespace

TEST_F(SilentDirectory, TheWindowKeepsWorkingWhileTheBuildWaits)
{
    auto* search = qobject_cast<QLineEdit*>(contactTab->GetDlgItem(cContact::IDC_SEARCH_NAME));
    ASSERT_NE(search, nullptr);
    // The longest time the window's thread went without dispatching.
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer ticker;
    ticker.setInterval(5);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    QTimer::singleShot(300, [&] { QTest::keyClicks(search, QStringLiteral("ab")); });
    clock.start();
    ticker.start();
    contactTab->OnTimer(cContact::IDT_CONTACT_COPY);
    ticker.stop();
    const qint64 waited = clock.elapsed();
    longest = std::max(longest, waited - last);

    // The build waited for the directory's time-out (seconds) ...
    EXPECT_GE(waited, 1000);
    EXPECT_TRUE(logs.join('\n').contains(QStringLiteral("BuildMemoryCopy: MySQL: "))) << logs.join('\n').toStdString();
    // ... while the window dispatched all along and took the operator's keys.
    EXPECT_LT(longest, 250) << "waited " << waited << " ms";
    EXPECT_EQ(search->text(), "ab");
    // The copy is there, without the directory's contacts.
    ASSERT_NE(ContactMemoryCopy(), nullptr);
    EXPECT_EQ(contactTab->RowCount(), 0);
}

TEST_F(SilentDirectory, ACloseWhileTheBuildWaitsEndsAtOnce)
{
    QElapsedTimer clock;
    qint64 closedAt = -1;
    QTimer::singleShot(300, [&] {
        ASSERT_TRUE(pumpUntil([this] { return !peers.isEmpty(); }, 5000)); // the build is waiting
        closedAt = clock.elapsed();
        dlg->OnClose();
    });
    clock.start();
    contactTab->OnTimer(cContact::IDT_CONTACT_COPY);
    dlg.reset();
    ASSERT_GE(closedAt, 0);
    // From the close to the window gone, with the directory still silent.
    EXPECT_LT(clock.elapsed() - closedAt, 1000);
    EXPECT_FALSE(clientsGone());
    EXPECT_EQ(ContactMemoryCopy(), nullptr);

    // The abandoned build ends once its connection times out and delivers
    // nothing to the window that is gone.
    ASSERT_TRUE(pumpUntil([this] { return clientsGone(); }, 20000));
    pumpUntil([] { return false; }, 200);
    EXPECT_EQ(ContactMemoryCopy(), nullptr);
}
