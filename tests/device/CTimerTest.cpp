#include "device/CTimer.h"
#include "tests/support/TestDeviceClock.h"

#include <gtest/gtest.h>

namespace lumo {
namespace {

TEST(CTimer, ExpiresOnlyAfterItsDurationAcrossTheWrapAndStaysExpired) {
    test::TestDeviceClock clock;
    clock.now = 0xFFFFFFFFu - 5; // the tick wraps in the middle of the duration
    CTimer t(clock);
    t.Start(20);
    clock.now += 20;
    EXPECT_FALSE(t.Expired()); // exactly the duration is not more than it
    EXPECT_EQ(t.Remaining(), 0u);
    clock.now += 1;
    EXPECT_TRUE(t.Expired());
    clock.now -= 10; // sticky: the clock is not looked at again
    EXPECT_TRUE(t.Expired());
}

TEST(CTimer, WaitMsLetsMoreThanItsTimePassOnItsClock) {
    test::TestDeviceClock clock;
    const std::uint32_t start = clock.now;
    WaitMs(200, clock);
    EXPECT_EQ(static_cast<std::uint32_t>(clock.now - start), 201u);

    // The system's clock really sleeps.
    CTimer t;
    t.Start(20);
    WaitMs(21);
    EXPECT_TRUE(t.Expired());
}

} // namespace
} // namespace lumo
