// The preparation of the media engine begun ahead of the first instance: an
// instance made while it still runs waits for it and works, the first one
// reports how it found it, and instances still work once every earlier one
// was released (the SRTP library stays up between them).
#include <gtest/gtest.h>

#include "LoopbackRegistrar.h"
#include "common/SdkPeer.h"
#include "platform/sipsdk/SdkWarmUp.h"

using namespace PortSIP;

TEST(SdkWarmUpTest, InstancesMadeOnceThePreparationBeganRegisterAlsoAfterAllWereReleased)
{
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
}
