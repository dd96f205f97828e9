#pragma once
// The time the device link keeps: the millisecond tick its time-outs count, its pauses, and
// its waits for input. The system's clock is the steady clock; a test hands the link a clock
// of its own, so a time-out runs out without the test sitting through it.

#include <cstdint>
#include <functional>

namespace lumo {

class DeviceClock {
  public:
    virtual ~DeviceClock() = default;

    // Milliseconds, truncated to 32 bits (callers subtract in unsigned arithmetic, so the
    // wrap-around is harmless).
    virtual std::uint32_t TickCount() = 0;
    // Lets ms pass.
    virtual void Sleep(std::uint32_t ms) = 0;
    // Waits for the link for at most ms of this clock's time. wait(n) blocks for at most n
    // milliseconds of real time on the link and returns true as soon as the link has
    // something (input, a hang-up); its result is returned. The wait ends after one polling
    // pass at the latest (10 ms on the system clock), so that the caller can dispatch window
    // messages and look at the abort request before waiting again.
    virtual bool WaitFor(std::uint32_t ms, const std::function<bool(std::uint32_t)>& wait) = 0;
};

// The steady clock, real sleeps and real waits. Keeps no state; shared by every link.
DeviceClock& systemDeviceClock();

// A polling pass of the system clock's waits.
inline constexpr std::uint32_t kPollPassMs = 10;

} // namespace lumo
