#include "device/CTimer.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CTimer, ExpiresOnlyAfterItsDurationAndStaysExpired) {
    CTimer t;
    t.Start(1000);
    EXPECT_FALSE(t.Expired());
    EXPECT_GT(t.Remaining(), 900u);

    CTimer shortOne;
    shortOne.Start(20);
    WaitMs(21); // strictly more than the duration has passed
    EXPECT_TRUE(shortOne.Expired());
    EXPECT_TRUE(shortOne.Expired());
    EXPECT_EQ(shortOne.Remaining(), 0u);
}

} // namespace
} // namespace lumo
