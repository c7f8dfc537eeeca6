// The preparation of the media engine begun ahead of the first instance: an
// instance made while it still runs waits for it and works, the first one
// reports how it found it, instances still work once every earlier one was
// released (the SRTP library stays up between them), and the core the
// preparation makes and lets go leaves no folder behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#include "LoopbackRegistrar.h"
#include "common/SdkPeer.h"
#include "platform/sipsdk/SdkWarmUp.h"

using namespace PortSIP;

TEST(SdkWarmUpTest, InstancesMadeOnceThePreparationBeganRegisterAlsoAfterAllWereReleased)
{
    QTemporaryDir temporary;
    ASSERT_TRUE(temporary.isValid());
    const char* previous = std::getenv("TMPDIR");
    const std::string restore = previous ? previous : "";
    setenv("TMPDIR", temporary.path().toUtf8().constData(), 1);

    LoopbackRegistrar registrar;
    SdkWarmUp::begin();
    SdkWarmUp::begin();  // once per process: the second call changes nothing
    {
        // Made at once: the preparation is most likely still running.
        SdkPeer first;
        ASSERT_TRUE(first.setUp("311", "", registrar.port()));
        EXPECT_EQ(first.registerAndWait(), SIP_REGISTER_SUCCESS);
        const SdkWarmUp::FirstUse use = SdkWarmUp::firstUse();
        EXPECT_NE(use.found, SdkWarmUp::Found::NotBegun);
        if (use.found == SdkWarmUp::Found::Ready) {
            EXPECT_EQ(use.waited.count(), 0);
        }
    }
    EXPECT_EQ(SdkWarmUp::await(), SdkWarmUp::Found::Ready);
    for (const char* user : {"312", "313"}) {
        SdkPeer next;
        ASSERT_TRUE(next.setUp(user, "", registrar.port()));
        EXPECT_EQ(next.registerAndWait(), SIP_REGISTER_SUCCESS) << user;
    }
    EXPECT_TRUE(QDir(temporary.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).join(' ').toStdString();
    if (previous)
        setenv("TMPDIR", restore.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
