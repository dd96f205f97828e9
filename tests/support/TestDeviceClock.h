#pragma once
// A device clock for tests: its time stands still while the far end of the link is at work,
// and jumps to the end of a wait once that end is quiet (everything read and answered), so the
// time-out of a silent device runs out at once instead of taking its seconds. It starts near
// the 32-bit wrap, as the system's tick may be.

#include "device/DeviceClock.h"

#include <algorithm>
#include <chrono>
#include <functional>

namespace lumo::test {

class TestDeviceClock : public DeviceClock {
  public:
    // quiet: whether the far end has nothing more to send (the simulator: PtyServer::Quiet).
    // Without it the test plays the device itself and has sent whatever comes before a read.
    explicit TestDeviceClock(std::function<bool()> quiet = {}) : quiet_(std::move(quiet)) {}

    std::uint32_t TickCount() override { return now; }
    void Sleep(std::uint32_t ms) override { now += ms; }
    bool WaitFor(std::uint32_t ms, const std::function<bool(std::uint32_t)>& wait) override {
        const auto start = std::chrono::steady_clock::now();
        if (quiet()) {
            // A byte on its way through the terminal's buffers arrives within the grace.
            if (wait(std::min(ms, kGraceMs))) return passed(start, true);
            if (quiet()) {
                now += ms;
                return false;
            }
        }
        return passed(start, wait(std::min(ms, kPollPassMs)));
    }

    std::uint32_t now = 4294960000u;

  private:
    static constexpr std::uint32_t kGraceMs = 20;

    bool quiet() const { return !quiet_ || quiet_(); }
    bool passed(std::chrono::steady_clock::time_point start, bool result) {
        now += static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
        return result;
    }

    std::function<bool()> quiet_;
};

} // namespace lumo::test
