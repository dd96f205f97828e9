#pragma once
// The millisecond time-out of the device link: started once, then polled. Elapsed time is
// measured in unsigned 32-bit milliseconds of the link's clock, so the wrap-around of the tick
// counter is harmless.

#include "device/DeviceClock.h"

#include <cstdint>

namespace lumo {

// Milliseconds of the system's monotonic clock, truncated to 32 bits.
std::uint32_t TickCount();

class CTimer {
  public:
    explicit CTimer(DeviceClock& clock = systemDeviceClock()) : clock_(&clock) {}

    void Start(std::uint32_t durationMs);
    // True once more than the duration has passed since Start; sticky once true.
    bool Expired();
    // Milliseconds left before Expired() turns true (0 when it has).
    std::uint32_t Remaining();

  private:
    DeviceClock* clock_;
    std::uint32_t start_ = 0;
    std::uint32_t duration_ = 0;
    bool expired_ = false;
};

// Blocks for the given milliseconds of the clock. It sleeps rather than spins, and it
// dispatches no window messages: the user interface does not respond for that time.
void WaitMs(std::uint32_t ms, DeviceClock& clock = systemDeviceClock());

} // namespace lumo
