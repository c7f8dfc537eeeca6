// The screen-saver closer over the desktop's screen-saver service, on a
// private session bus: a running screen saver is told to end, one that is
// off is left alone, and a desktop without bus or service is quietly passed.
#include "PrivateSessionBus.h"

#include "common/PumpUntil.h"
#include "foundation/AppLog.h"
#include "platform/DesktopScreenSaver.h"
#include "sipengine/ScreenSaver.h"

#include <gtest/gtest.h>

namespace {

class ScreenSaver : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppLogHook([this](const QString& tag, const QString& text) { logs << tag + QStringLiteral(": ") + text; });
    }
    void TearDown() override
    {
        SetScreenSaverBusAddress(QString());
        SetAppLogHook({});
    }
    QStringList logs;
};

} // namespace

TEST_F(ScreenSaver, ARunningScreenSaverIsEndedAndOneThatIsOffIsLeftAlone)
{
    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(true));
    SetScreenSaverBusAddress(bus.address());

    EXPECT_EQ(CloseDesktopScreenSaver().outcome, ScreenSaverOutcome::NotRunning);
    EXPECT_EQ(bus.service.calls(), QStringList{"GetActive"});

    bus.service.active = true;
    EXPECT_EQ(CloseDesktopScreenSaver().outcome, ScreenSaverOutcome::Closed);
    ASSERT_TRUE(PumpUntil([&] { return bus.service.calls().size() == 4; }, 5000));
    EXPECT_EQ(bus.service.calls(), (QStringList{"GetActive", "GetActive", "SimulateUserActivity", "SetActive false"}));
    EXPECT_FALSE(bus.service.active.load());
    CloseScreenSaver();
    EXPECT_TRUE(logs.isEmpty()) << logs.join('\n').toStdString();
}

TEST_F(ScreenSaver, WithoutBusOrServiceNothingHappensQuietly)
{
    SetScreenSaverBusAddress(QStringLiteral("unix:path=/nonexistent/quorvel-bus"));
    EXPECT_EQ(CloseDesktopScreenSaver().outcome, ScreenSaverOutcome::NoSessionBus);
    CloseScreenSaver();

    PrivateSessionBus bus;
    ASSERT_TRUE(bus.start(false));
    SetScreenSaverBusAddress(bus.address());
    EXPECT_EQ(CloseDesktopScreenSaver().outcome, ScreenSaverOutcome::NoService);
    CloseScreenSaver();
    EXPECT_TRUE(logs.isEmpty()) << logs.join('\n').toStdString();
}
